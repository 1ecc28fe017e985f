// io.StringIO and io.BytesIO: the stream protocol over a byte buffer. A
// stream made from a str or bytes reads that object's bytes in place and
// copies them to its own buffer at the first write, so the object never
// changes.
#include "py/objstringio.h"

#include <string.h>

#include "py/gc.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "py/stream.h"

namespace {

// Byte-level read, write and seek for both stream types, which differ in their stream table and in
// what getvalue and printing produce. The generic stream functions named in the method table reach
// the content through the read, write and ioctl functions here. They share one position, so a read
// after a write continues where the write ended. ref_obj says who owns the bytes: while it is set,
// vstr is only a header over another object's data. Writing and closing must therefore look at it
// before they touch or free the buffer.
ov_obj_stringio_t *stringio_of(ov_obj_t o) { return (ov_obj_stringio_t *)OV_OBJ_TO_PTR(o); }

// Closing leaves vstr null, so this must run before the content is used. It raises instead of
// returning an error code, and the callers need no test after it.
void check_open(const ov_obj_stringio_t *self) {
    if (self->vstr == nullptr) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("I/O operation on closed file"));
    }
}

ov_uint_t stringio_read(ov_obj_t self_in, void *buf, ov_uint_t size, int *) {
    ov_obj_stringio_t *self = stringio_of(self_in);
    check_open(self);
    size_t len = self->vstr->len;
    // A seek may have put pos beyond the end. The comparison keeps the unsigned subtraction from
    // wrapping: with len 5 and pos 8, remaining is 0 and not a huge number.
    size_t remaining = self->pos < len ? len - self->pos : 0;
    if (size > remaining) {
        size = remaining;
    }
    memcpy(buf, self->vstr->buf + self->pos, size);
    self->pos += size;
    // A short count is normal near the end, and 0 means end of stream. With len 10 and pos 8, a
    // request for 4 bytes returns 2 and leaves pos at 10.
    return size;
}

// The shared bytes become the stream's own before the first change.
void copy_on_write(ov_obj_stringio_t *self) {
    if (self->ref_obj == OV_OBJ_NULL) {
        return;
    }
    // shared is the same pointer as self->vstr, so the bytes have to be copied before that header
    // is freed.
    const vstr_t *shared = self->vstr;
    vstr_t *own = vstr_new(shared->len + 1);
    vstr_add_strn(own, shared->buf, shared->len);
    // Only the header is freed here, because the bytes still belong to ref_obj.
    m_free(self->vstr);
    self->vstr = own;
    // Clearing ref_obj marks the buffer as owned. Later writes then return early above, and
    // closing frees the bytes together with the header.
    self->ref_obj = OV_OBJ_NULL;
}

ov_uint_t stringio_write(ov_obj_t self_in, const void *buf, ov_uint_t size, int *errcode) {
    ov_obj_stringio_t *self = stringio_of(self_in);
    check_open(self);
    // Must come before vstr is loaded into v below, since it can replace self->vstr.
    copy_on_write(self);
    size_t new_pos = self->pos + size;
    // Unsigned addition wraps on overflow, which shows as a sum smaller than either operand. The
    // position and the content are unchanged at this point.
    if (new_pos < size) {
        *errcode = OV_STREAM_EFBIG;
        return OV_STREAM_ERROR;
    }
    vstr_t *v = self->vstr;
    // Kept from before the growth step, which moves len past the old content. The gap fill needs
    // the true old end.
    size_t old_len = v->len;
    // For example, with alloc 16, len 10, pos 18 and 4 bytes to write, new_pos is 22. len becomes
    // 16 and 6 more are added, then bytes 10 to 17 are zeroed and the data goes to 18 to 21.
    if (new_pos > v->alloc) {
        // All that is allocated is taken into use, then the rest added.
        v->len = v->alloc;
        vstr_add_len(v, new_pos - v->alloc);
    }
    // A seek past the end leaves a gap of zero bytes.
    if (self->pos > old_len) {
        memset(v->buf + old_len, 0, self->pos - old_len);
    }
    memcpy(v->buf + self->pos, buf, size);
    self->pos = new_pos;
    // Overwriting in the middle must not shorten the stream: with len 10, writing 3 bytes at pos 2
    // ends at 5 and len stays 10.
    if (new_pos > v->len) {
        v->len = new_pos;
    }
    return size;
}

// Expects an open stream. Both fields are reset, so the stream reads as closed and no longer
// refers to the initial object.
void release(ov_obj_stringio_t *self) {
    if (self->ref_obj != OV_OBJ_NULL) {
        m_free(self->vstr); // the bytes belong to ref_obj
    } else {
        vstr_free(self->vstr);
    }
    self->vstr = nullptr;
    self->ref_obj = OV_OBJ_NULL;
}

ov_uint_t stringio_ioctl(ov_obj_t self_in, ov_uint_t request, uintptr_t arg, int *errcode) {
    ov_obj_stringio_t *self = stringio_of(self_in);
    switch (request) {
        case OV_STREAM_SEEK: {
            check_open(self);
            ov_stream_seek_t *s = (ov_stream_seek_t *)arg;
            // Base of the move: 0 for whence 0, the position for 1, the end of the content for 2.
            size_t ref = 0;
            if (s->whence == 1) {
                ref = self->pos;
            } else if (s->whence == 2) {
                ref = self->vstr->len;
            } else if (s->whence != 0) {
                *errcode = OV_STREAM_EINVAL;
                return OV_STREAM_ERROR;
            }
            // A negative offset becomes a large unsigned value, and the addition wraps to the
            // right result. From 3, an offset of -2 gives 1, while -5 wraps to a value above 3,
            // which is how a position before the start is noticed.
            size_t new_pos = ref + (size_t)s->offset;
            if (s->offset < 0) {
                if (new_pos > ref) {
                    new_pos = 0; // before the start: clamped
                }
            } else if (new_pos < ref || new_pos > (size_t)INTPTR_MAX) {
                *errcode = OV_STREAM_EINVAL; // beyond the address range
                return OV_STREAM_ERROR;
            }
            // The end of the content is no limit here. Nothing is allocated until a write fills
            // the gap.
            self->pos = new_pos;
            // The caller gets the resulting position back in the same request structure.
            s->offset = (ov_off_t)new_pos;
            return 0;
        }
        case OV_STREAM_FLUSH:
            return 0;
        case OV_STREAM_CLOSE:
            // Closing twice is allowed: the second call finds vstr null and succeeds.
            if (self->vstr) {
                release(self);
            }
            return 0;
        default:
            *errcode = OV_STREAM_EINVAL;
            return OV_STREAM_ERROR;
    }
}

// Does not touch the content, so a closed stream can be printed too.
void stringio_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    bool text = ov_obj_is_type(o, &ov_type_stringio);
    ov_printf(print, text ? "<io.StringIO 0x%x>" : "<io.BytesIO 0x%x>", (unsigned)(uintptr_t)OV_OBJ_TO_PTR(o));
}

ov_obj_t stringio_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(0, 1, false));
    // Streams are their own line iterators (their type flags say so).
    ov_set_stream_iternext(ov_stream_unbuffered_iter);
    ov_obj_stringio_t *o = ov_obj_malloc(ov_obj_stringio_t, type);
    o->pos = 0;
    o->ref_obj = OV_OBJ_NULL;
    if (n_args == 0) {
        o->vstr = vstr_new(16);
        return OV_OBJ_FROM_PTR(o);
    }
    ov_obj_t init = args[0];
    // An integer is a capacity to reserve, not content: the stream starts empty, and a negative
    // value reserves 0.
    if (ov_obj_is_small_int(init)) {
        ov_int_t n = OV_OBJ_SMALL_INT_VALUE(init);
        o->vstr = vstr_new(n < 0 ? 0 : (size_t)n);
        return OV_OBJ_FROM_PTR(o);
    }
    if (ov_obj_is_str(init) || ov_obj_is_type(init, &ov_type_bytes)) {
        size_t len;
        const char *data = ov_obj_str_get_data(init, &len);
        // Only a header is allocated. The const cast is acceptable because writing goes through
        // copy_on_write first.
        o->vstr = (vstr_t *)m_malloc(sizeof(vstr_t));
        vstr_init_fixed_buf(o->vstr, len, (char *)data);
        // The fixed buffer is set up with its capacity, so the length is set separately to make
        // the content readable.
        o->vstr->len = len;
        o->ref_obj = init;
        return OV_OBJ_FROM_PTR(o);
    }
    // Other buffer objects, such as a bytearray, can change later, so their bytes are copied at
    // once and ref_obj stays null.
    ov_buffer_info_t info;
    ov_get_buffer(init, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    o->vstr = vstr_new(info.len + 1);
    vstr_add_strn(o->vstr, (const char *)info.buf, info.len);
    return OV_OBJ_FROM_PTR(o);
}

// Gives the whole content whatever the position is, and does not move it.
ov_obj_t stringio_getvalue(ov_obj_t self_in) {
    ov_obj_stringio_t *self = stringio_of(self_in);
    check_open(self);
    const vstr_t *v = self->vstr;
    if (ov_obj_is_type(self_in, &ov_type_stringio)) {
        return ov_obj_new_str(v->buf, v->len);
    }
    return ov_obj_new_bytes((const uint8_t *)v->buf, v->len);
}

OV_DEFINE_CONST_FUN_OBJ_1(stringio_getvalue_obj, stringio_getvalue);
OV_DEFINE_CONST_FUN_OBJ_1(stringio___enter___obj, ov_identity);

// Serves both types. getvalue tells them apart by the type of self, and a with statement gets the
// stream itself from __enter__.
const ov_map_elem_t stringio_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_read), OV_ROM_PTR(&ov_stream_read_obj)},
    {OV_ROM_QSTR(OV_QSTR_readinto), OV_ROM_PTR(&ov_stream_readinto_obj)},
    {OV_ROM_QSTR(OV_QSTR_readline), OV_ROM_PTR(&ov_stream_unbuffered_readline_obj)},
    {OV_ROM_QSTR(OV_QSTR_readlines), OV_ROM_PTR(&ov_stream_unbuffered_readlines_obj)},
    {OV_ROM_QSTR(OV_QSTR_write), OV_ROM_PTR(&ov_stream_write_obj)},
    {OV_ROM_QSTR(OV_QSTR_seek), OV_ROM_PTR(&ov_stream_seek_obj)},
    {OV_ROM_QSTR(OV_QSTR_tell), OV_ROM_PTR(&ov_stream_tell_obj)},
    {OV_ROM_QSTR(OV_QSTR_flush), OV_ROM_PTR(&ov_stream_flush_obj)},
    {OV_ROM_QSTR(OV_QSTR_close), OV_ROM_PTR(&ov_stream_close_obj)},
    {OV_ROM_QSTR(OV_QSTR_getvalue), OV_ROM_PTR(&stringio_getvalue_obj)},
    {OV_ROM_QSTR(OV_QSTR___enter__), OV_ROM_PTR(&stringio___enter___obj)},
    {OV_ROM_QSTR(OV_QSTR___exit__), OV_ROM_PTR(&ov_stream___exit___obj)},
};
OV_DEFINE_CONST_DICT(stringio_locals_dict, stringio_locals_table);

// Both tables hold the same three functions and differ only in the last field, 1 for StringIO and
// 0 for BytesIO.
constexpr ov_stream_p_t stringio_stream_p = {OV_QSTR_protocol_stream, stringio_read, stringio_write, stringio_ioctl,
                                             1};
constexpr ov_stream_p_t bytesio_stream_p = {OV_QSTR_protocol_stream, stringio_read, stringio_write, stringio_ioctl,
                                            0};

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_stringio, OV_QSTR_StringIO, OV_TYPE_FLAG_ITER_SLOT_STREAM, make_new,
                         stringio_make_new, print, stringio_print, protocol, &stringio_stream_p, locals_dict,
                         &stringio_locals_dict);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_bytesio, OV_QSTR_BytesIO, OV_TYPE_FLAG_ITER_SLOT_STREAM, make_new, stringio_make_new,
                         print, stringio_print, protocol, &bytesio_stream_p, locals_dict, &stringio_locals_dict);
