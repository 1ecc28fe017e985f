// Growable or fixed byte buffers, and printing into them.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

// Carries a byte buffer's address, capacity and used length through the calls below. One of the
// init functions or vstr_new must run first; the adding, inserting and cutting calls then work on
// the bytes before len.
typedef struct {
    // Capacity of buf in bytes, including unused room.
    size_t alloc;
    // Bytes in use; a terminator is not counted.
    size_t len;
    char *buf;
    // True when the caller supplied buf: it is then neither reallocated nor freed here.
    bool fixed_buf;
} vstr_t;

typedef uint32_t unichar;

void vstr_init(vstr_t *vstr, size_t alloc);
void vstr_init_len(vstr_t *vstr, size_t len);
void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf);
// The buffer also becomes the data of a print sink.
void vstr_init_print(vstr_t *vstr, size_t alloc, ov_print_t *print);
vstr_t *vstr_new(size_t alloc);
void vstr_free(vstr_t *vstr);
void vstr_clear(vstr_t *vstr);
static inline void vstr_reset(vstr_t *vstr) { vstr->len = 0; }
// The bytes are not necessarily NUL-terminated; vstr_null_terminated_str ensures that.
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
