// Printing through output sinks: plain text, padded text, integers and the
// firmware's own printf.
#pragma once

#include <stdarg.h>

#include "py/obj.h"
#include "py/romtext.h"

#define PF_FLAG_LEFT_ADJUST (0x001)
#define PF_FLAG_SHOW_SIGN (0x002)
#define PF_FLAG_SPACE_SIGN (0x004)
#define PF_FLAG_NO_TRAILZ (0x008)
#define PF_FLAG_SHOW_PREFIX (0x010)
#define PF_FLAG_PAD_AFTER_SIGN (0x040)
#define PF_FLAG_CENTER_ADJUST (0x080)
#define PF_FLAG_ADD_PERCENT (0x100)
#define PF_FLAG_SHOW_OCTAL_LETTER (0x200)

// The console (platform standard output with newline conversion) and the
// Python sys.stdout stream.
extern const ov_print_t ov_plat_print;
extern const ov_print_t ov_sys_stdout_print;

int ov_print_str(const ov_print_t *print, const char *str);
int ov_print_strn(const ov_print_t *print, const char *str, size_t len, int flags, char fill, int width);
int ov_print_int(const ov_print_t *print, ov_uint_t x, int sgn, int base, int base_char, int flags, char fill,
                 int width);
int ov_printf(const ov_print_t *print, const char *fmt, ...);
int ov_vprintf(const ov_print_t *print, const char *fmt, va_list args);
// The format itself is a stored message text.
int ov_cprintf(const ov_print_t *print, ov_rom_error_text_t compressed_fmt, ...);
int ov_vcprintf(const ov_print_t *print, ov_rom_error_text_t compressed_fmt, va_list args);
