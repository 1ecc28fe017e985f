// Growable or fixed byte buffers. A fixed buffer drops what does not fit.
#include "py/vstr.h"

#include <string.h>

#include "py/gc.h"

void vstr_init(vstr_t *vstr, size_t alloc) {
    if (alloc < 1) {
        alloc = 1;
    }
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = (char *)m_malloc(alloc);
    vstr->fixed_buf = false;
    if (!vstr->buf) {
        vstr->alloc = 0;
    }
}

void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf) {
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = buf;
    vstr->fixed_buf = true;
}

void vstr_clear(vstr_t *vstr) {
    if (!vstr->fixed_buf) {
        m_free(vstr->buf);
    }
    vstr->buf = nullptr;
    vstr->alloc = vstr->len = 0;
}

void vstr_reset(vstr_t *vstr) { vstr->len = 0; }

// Makes room for `size` more bytes; returns how many fit.
static size_t ensure(vstr_t *vstr, size_t size) {
    if (vstr->len + size <= vstr->alloc) {
        return size;
    }
    if (!vstr->fixed_buf) {
        size_t want = vstr->len + size + 16;
        char *n = (char *)m_malloc(want);
        if (n) {
            if (vstr->buf) {
                memcpy(n, vstr->buf, vstr->len);
                m_free(vstr->buf);
            }
            vstr->buf = n;
            vstr->alloc = want;
            return size;
        }
    }
    return vstr->alloc - vstr->len;
}

void vstr_add_strn(vstr_t *vstr, const char *str, size_t len) {
    len = ensure(vstr, len);
    memcpy(vstr->buf + vstr->len, str, len);
    vstr->len += len;
}

void vstr_add_str(vstr_t *vstr, const char *str) { vstr_add_strn(vstr, str, strlen(str)); }

void vstr_add_byte(vstr_t *vstr, unsigned char b) {
    char c = (char)b;
    vstr_add_strn(vstr, &c, 1);
}

char *vstr_null_terminated_str(vstr_t *vstr) {
    if (ensure(vstr, 1) == 0 && vstr->len > 0) {
        vstr->len--; // a full fixed buffer gives up its last byte to the terminator
    }
    if (vstr->alloc == 0) {
        return (char *)"";
    }
    vstr->buf[vstr->len] = '\0';
    return vstr->buf;
}
