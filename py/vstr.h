// Growable or fixed byte buffers, and printing into them.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

typedef struct {
    size_t alloc;
    size_t len;
    char *buf;
    bool fixed_buf;
    // The caller's buffer (fixed_buf is set too) until the text outgrows
    // it, when the text moves to a heap block and both flags clear.
    bool on_stack;
} vstr_t;

typedef uint32_t unichar;

void vstr_init(vstr_t *vstr, size_t alloc);
void vstr_init_len(vstr_t *vstr, size_t len);
void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf);
// The buffer also becomes the data of a print sink.
void vstr_init_print(vstr_t *vstr, size_t alloc, ov_print_t *print);
#if OV_TEXT_STACK_BYTES
// A sink that starts in the caller's buffer buf[0..alloc) and moves to the
// heap only if the text grows beyond it: short texts take no heap block
// while they are made.
void vstr_init_print_on_stack(vstr_t *vstr, size_t alloc, char *buf, ov_print_t *print);
// A sink for a text made to become a str or bytes: on the stack where the
// build keeps text there (OV_TEXT_STACK_BYTES), else in a heap buffer of
// `alloc` bytes.
#define VSTR_INIT_PRINT_FOR_TEXT(vstr, alloc, print) \
    char vstr##_stack[OV_TEXT_STACK_BYTES];          \
    vstr_init_print_on_stack(&(vstr), sizeof(vstr##_stack), vstr##_stack, &(print))
#else
#define VSTR_INIT_PRINT_FOR_TEXT(vstr, alloc, print) vstr_init_print(&(vstr), (alloc), &(print))
#endif
vstr_t *vstr_new(size_t alloc);
void vstr_free(vstr_t *vstr);
void vstr_clear(vstr_t *vstr);
static inline void vstr_reset(vstr_t *vstr) { vstr->len = 0; }
static inline char *vstr_str(vstr_t *vstr) { return vstr->buf; }
static inline size_t vstr_len(const vstr_t *vstr) { return vstr->len; }
void vstr_ensure_extra(vstr_t *vstr, size_t size);
char *vstr_extend(vstr_t *vstr, size_t size);
char *vstr_add_len(vstr_t *vstr, size_t len);
void vstr_add_byte(vstr_t *vstr, uint8_t v);
void vstr_add_char(vstr_t *vstr, unichar chr);
void vstr_add_str(vstr_t *vstr, const char *str);
void vstr_add_strn(vstr_t *vstr, const char *str, size_t len);
char *vstr_null_terminated_str(vstr_t *vstr);
void vstr_ins_byte(vstr_t *vstr, size_t byte_pos, uint8_t b);
void vstr_ins_char(vstr_t *vstr, size_t char_pos, unichar chr);
void vstr_cut_head_bytes(vstr_t *vstr, size_t bytes_to_cut);
void vstr_cut_tail_bytes(vstr_t *vstr, size_t bytes_to_cut);
void vstr_cut_out_bytes(vstr_t *vstr, size_t byte_pos, size_t bytes_to_cut);
void vstr_printf(vstr_t *vstr, const char *fmt, ...);
void vstr_vprintf(vstr_t *vstr, const char *fmt, va_list ap);
