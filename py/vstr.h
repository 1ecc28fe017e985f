// Growable or fixed byte buffers.
#pragma once

#include <stddef.h>

typedef struct {
    size_t alloc;
    size_t len;
    char *buf;
    bool fixed_buf;
} vstr_t;

void vstr_init(vstr_t *vstr, size_t alloc);
void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf);
void vstr_clear(vstr_t *vstr);
void vstr_reset(vstr_t *vstr);
void vstr_add_strn(vstr_t *vstr, const char *str, size_t len);
void vstr_add_str(vstr_t *vstr, const char *str);
void vstr_add_byte(vstr_t *vstr, unsigned char b);
char *vstr_null_terminated_str(vstr_t *vstr);
static inline size_t vstr_len(const vstr_t *vstr) { return vstr->len; }
static inline char *vstr_str(vstr_t *vstr) { return vstr->buf; }
