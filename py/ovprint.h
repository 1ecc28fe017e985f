// Printing through output sinks: plain and padded text, integers and floats
// with the Python formatting options, and the firmware's own printf.
#pragma once

#include <stdarg.h>

#include "py/obj.h"
#include "py/romtext.h"

typedef uint32_t unichar;

// Print flags. Without LEFT_ADJUST and CENTER_ADJUST text is right-aligned.
#define PF_FLAG_LEFT_ADJUST (0x001)
#define PF_FLAG_SHOW_SIGN (0x002)
#define PF_FLAG_SPACE_SIGN (0x004)
#define PF_FLAG_SHOW_PREFIX (0x008)
// Padding goes between the sign (and prefix) and the digits.
#define PF_FLAG_PAD_AFTER_SIGN (0x010)
#define PF_FLAG_CENTER_ADJUST (0x020)
#define PF_FLAG_ADD_PERCENT (0x040)
// The octal prefix is "0o" rather than "0".
#define PF_FLAG_SHOW_OCTAL_LETTER (0x080)
// A float's text shows a decimal point (".0" is appended when it has none).
#define PF_FLAG_ALWAYS_DECIMAL (0x100)
// Bits 9 to 16: the thousands separator character (',' or '_'), 0 for none.
#define PF_FLAG_SEP_POS (9)
#define PF_FLAG_SEP_MASK (0xffu << PF_FLAG_SEP_POS)
static inline char pf_flag_separator(int flags) { return (char)((unsigned)flags >> PF_FLAG_SEP_POS); }

// The console (platform standard output with newline conversion) and the
// Python sys.stdout stream.
extern const ov_print_t ov_plat_print;
extern const ov_print_t ov_sys_stdout_print;

// Emits a NUL-terminated string; returns its length.
int ov_print_str(const ov_print_t *print, const char *str);
// Emits str padded to width with fill (a code point, written as UTF-8) by
// the alignment flags; with fill '0' and a separator in the flags, padding
// on the left carries separators in line with those of the digits. Returns
// the number of characters emitted.
int ov_print_strn(const ov_print_t *print, const char *str, size_t len, int flags, unichar fill, int width);
// A machine word as printf prints it: signed when sgn, digits of `base` with
// letters from base_char ('a' or 'A'); zero fill goes after the sign.
int ov_print_int(const ov_print_t *print, ov_uint_t x, int sgn, int base, int base_char, int flags, unichar fill,
                 int width);
// An int object (small or big; bools and int-like objects are converted) in
// base 2, 8, 10 or 16, with sign, prefix, separator, padding and a minimum
// number of digits prec (used when above 1).
int ov_print_ov_int(const ov_print_t *print, ov_obj_t x, int base, int base_char, int flags, unichar fill, int width,
                    int prec);
// A float in one of the formats e E f F g G; prec < 0 means the default.
int ov_print_float(const ov_print_t *print, ov_float_t f, char fmt, int flags, unichar fill, int width, int prec);

// printf with the firmware's directives: %% %c %s %q (qstr) %S (message text)
// %b (truth value) %d %u %x %X %p %P %e %E %f %F %g %G; flags - + space 0 #,
// a width, a precision (.n or .*), and l (ignored) or ll (64-bit).
int ov_printf(const ov_print_t *print, const char *fmt, ...);
int ov_vprintf(const ov_print_t *print, const char *fmt, va_list args);
// The format itself is a stored message text, expanded on the stack.
int ov_cprintf(const ov_print_t *print, ov_rom_error_text_t compressed_fmt, ...);
int ov_vcprintf(const ov_print_t *print, ov_rom_error_text_t compressed_fmt, va_list args);
