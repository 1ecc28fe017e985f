// Growable or fixed byte buffers on the heap (unscanned by the collector).
// A fixed buffer that would have to grow raises RuntimeError.
#include "py/vstr.h"

#include <string.h>

#include "py/gc.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "py/unicode.h"

namespace {
// Text builds up in a vstr_t by one main path: vstr_add_len asks vstr_ensure_extra for room, moves
// len forward and returns the place to write, and the add functions copy into that place. Printing
// joins the same path, since a print sink carries the vstr_t as its data and this callback appends
// each piece. Growth can move buf, so a pointer into the text holds only until the next call that
// may grow it. The bytes carry no terminator until vstr_null_terminated_str writes one.
void vstr_print_strn(void *data, const char *str, size_t len) { vstr_add_strn((vstr_t *)data, str, len); }

// A fixed buffer may not grow; a buffer on the caller's stack moves to a
// heap block of new_alloc bytes instead.
void leave_fixed_buf(vstr_t *vstr, size_t new_alloc) {
#if OV_TEXT_STACK_BYTES
    if (vstr->on_stack) {
        // Only the len bytes in use are copied, and alloc is left alone: the caller either passes
        // the present alloc or stores the new size itself.
        char *buf = (char *)m_malloc_without_collect(new_alloc);
        memcpy(buf, vstr->buf, vstr->len);
        vstr->buf = buf;
        vstr->fixed_buf = false;
        vstr->on_stack = false;
        return;
    }
#else
    (void)vstr;
    (void)new_alloc;
#endif
    ov_raise_type(&ov_type_RuntimeError);
}
} // namespace

void vstr_init(vstr_t *vstr, size_t alloc) {
    if (alloc < 1) {
        alloc = 1;
    }
    vstr->alloc = alloc;
    vstr->len = 0;
    // Text holds no references: the collector does not scan it.
    vstr->buf = (char *)m_malloc_without_collect(alloc);
    vstr->fixed_buf = false;
    vstr->on_stack = false;
}

void vstr_init_len(vstr_t *vstr, size_t len) {
    // For SIZE_MAX the len + 1 below would wrap to 0 and give a tiny buffer with a huge len. The
    // extra byte leaves room for a terminator without growing.
    if (len == SIZE_MAX) {
        m_malloc_fail(len);
    }
    vstr_init(vstr, len + 1);
    vstr->len = len;
}

void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf) {
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = buf;
    vstr->fixed_buf = true;
    vstr->on_stack = false;
}

void vstr_init_print(vstr_t *vstr, size_t alloc, ov_print_t *print) {
    vstr_init(vstr, alloc);
    print->data = vstr;
    print->print_strn = vstr_print_strn;
}

#if OV_TEXT_STACK_BYTES
void vstr_init_print_on_stack(vstr_t *vstr, size_t alloc, char *buf, ov_print_t *print) {
    vstr_init_fixed_buf(vstr, alloc, buf);
    vstr->on_stack = true;
    print->data = vstr;
    print->print_strn = vstr_print_strn;
}
#endif

vstr_t *vstr_new(size_t alloc) {
    vstr_t *vstr = (vstr_t *)m_malloc(sizeof(vstr_t));
    vstr_init(vstr, alloc);
    return vstr;
}

void vstr_free(vstr_t *vstr) {
    if (vstr) {
        // The record itself came from the heap in vstr_new, but a fixed buffer belongs to the
        // caller and is not freed here.
        if (!vstr->fixed_buf) {
            m_free(vstr->buf);
        }
        m_free(vstr);
    }
}

void vstr_clear(vstr_t *vstr) {
    if (!vstr->fixed_buf) {
        m_free(vstr->buf);
    }
    vstr->buf = nullptr;
}

void vstr_ensure_extra(vstr_t *vstr, size_t size) {
    if (vstr->len + size > vstr->alloc) {
        // Rounds up with slack so that short appends seldom reallocate. With len 10 and size 10,
        // 36 rounds down to 32 and 8 more makes 40 bytes for the 20 needed.
        size_t new_alloc = ((vstr->len + size + 16) & ~(size_t)7) + 8;
        if (vstr->fixed_buf) {
            leave_fixed_buf(vstr, new_alloc);
        } else {
            vstr->buf = (char *)m_realloc(vstr->buf, new_alloc);
        }
        // Set only after the buffer has changed, so a fixed buffer that raises above keeps its
        // true alloc.
        vstr->alloc = new_alloc;
    }
}

// Grows the allocation by exactly size bytes and returns the start of the new part, which is the
// old alloc, not the old len. len stays as it was.
char *vstr_extend(vstr_t *vstr, size_t size) {
    if (vstr->fixed_buf) {
        leave_fixed_buf(vstr, vstr->alloc);
    }
    char *new_buf = (char *)m_realloc(vstr->buf, vstr->alloc + size);
    char *p = new_buf + vstr->alloc;
    vstr->alloc += size;
    vstr->buf = new_buf;
    return p;
}

char *vstr_add_len(vstr_t *vstr, size_t len) {
    vstr_ensure_extra(vstr, len);
    char *p = vstr->buf + vstr->len;
    vstr->len += len;
    return p;
}

void vstr_add_byte(vstr_t *vstr, uint8_t v) { *vstr_add_len(vstr, 1) = (char)v; }

void vstr_add_char(vstr_t *vstr, unichar c) {
    char enc[4];
    size_t n = utf8_encode(c, enc);
    memcpy(vstr_add_len(vstr, n), enc, n);
}

void vstr_add_str(vstr_t *vstr, const char *str) { vstr_add_strn(vstr, str, strlen(str)); }

void vstr_add_strn(vstr_t *vstr, const char *str, size_t len) {
    if (len == 0) {
        return;
    }
    memcpy(vstr_add_len(vstr, len), str, len);
}

char *vstr_null_terminated_str(vstr_t *vstr) {
    if (vstr->len == vstr->alloc) {
        // A full buffer grows by one byte for the terminator.
        if (vstr->fixed_buf) {
            leave_fixed_buf(vstr, vstr->alloc);
        }
        vstr->buf = (char *)m_realloc(vstr->buf, vstr->alloc + 1);
        vstr->alloc += 1;
    }
    // The terminator lies outside len, so the next append overwrites it.
    vstr->buf[vstr->len] = '\0';
    return vstr->buf;
}

void vstr_ins_byte(vstr_t *vstr, size_t byte_pos, uint8_t b) {
    if (byte_pos > vstr->len) {
        byte_pos = vstr->len;
    }
    // Room comes first because growing may move buf; the addresses below are worked out
    // afterwards.
    vstr_ensure_extra(vstr, 1);
    memmove(vstr->buf + byte_pos + 1, vstr->buf + byte_pos, vstr->len - byte_pos);
    vstr->buf[byte_pos] = (char)b;
    vstr->len++;
}

void vstr_ins_char(vstr_t *vstr, size_t char_pos, unichar chr) {
    // Encode at the end, then rotate the bytes into place.
    size_t pos = char_pos > vstr->len ? vstr->len : char_pos;
    size_t old_len = vstr->len;
    vstr_add_char(vstr, chr);
    size_t n = vstr->len - old_len;
    char tmp[4];
    memcpy(tmp, vstr->buf + old_len, n);
    // The shift may overwrite the freshly encoded bytes, hence the copy in tmp. Putting a two-byte
    // character at 1 in "ab" moves "b" from 1 to 3, then fills 1 and 2.
    memmove(vstr->buf + pos + n, vstr->buf + pos, old_len - pos);
    memcpy(vstr->buf + pos, tmp, n);
}

void vstr_cut_head_bytes(vstr_t *vstr, size_t bytes_to_cut) { vstr_cut_out_bytes(vstr, 0, bytes_to_cut); }

void vstr_cut_tail_bytes(vstr_t *vstr, size_t bytes_to_cut) {
    vstr->len = bytes_to_cut > vstr->len ? 0 : vstr->len - bytes_to_cut;
}

void vstr_cut_out_bytes(vstr_t *vstr, size_t byte_pos, size_t bytes_to_cut) {
    if (byte_pos >= vstr->len) {
        return;
    }
    // A cut that reaches the end needs no move, just a shorter len.
    if (byte_pos + bytes_to_cut >= vstr->len) {
        vstr->len = byte_pos;
        return;
    }
    // Cutting 2 bytes at 1 from "abcdef" moves the 3 bytes "def" down to 1 and leaves a len of 4.
    memmove(vstr->buf + byte_pos, vstr->buf + byte_pos + bytes_to_cut, vstr->len - byte_pos - bytes_to_cut);
    vstr->len -= bytes_to_cut;
}

void vstr_printf(vstr_t *vstr, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vstr_vprintf(vstr, fmt, ap);
    va_end(ap);
}

void vstr_vprintf(vstr_t *vstr, const char *fmt, va_list ap) {
    ov_print_t print = {vstr, vstr_print_strn};
    ov_vprintf(&print, fmt, ap);
}
