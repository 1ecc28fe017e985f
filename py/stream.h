// The stream protocol behind every file-like object, the helpers over it and
// the Python methods every stream type shares.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"

// Platform error numbers the stream layer reports itself.
enum : int {
    OV_STREAM_EPERM = 1,
    OV_STREAM_EAGAIN = 11,
    OV_STREAM_EINVAL = 22,
    OV_STREAM_EFBIG = 27,
};

// read and write return the bytes moved (0 from read: end of stream) or
// OV_STREAM_ERROR with an errno in *errcode (EAGAIN: nothing available now
// on a non-blocking stream); ioctl returns 0 or OV_STREAM_ERROR.
#define OV_STREAM_ERROR ((ov_uint_t)-1)

// ioctl requests.
#define OV_STREAM_FLUSH (1)
#define OV_STREAM_SEEK (2)
#define OV_STREAM_POLL (3)
#define OV_STREAM_CLOSE (4)
// Sets the bool at arg: whether closing calls Python code, so that the
// finaliser must run with the heap unlocked (ov_gc_finaliser_needs_unlocked).
// Asked during a collection: it must not allocate or raise.
#define OV_STREAM_FINALISE_UNLOCKED (5)

typedef ov_int_t ov_off_t;

// The argument of OV_STREAM_SEEK; offset receives the new position.
struct ov_stream_seek_t {
    ov_off_t offset;
    int whence;
};

typedef struct {
    uint16_t name; // OV_QSTR_protocol_stream, as every protocol record begins
    ov_uint_t (*read)(ov_obj_t obj, void *buf, ov_uint_t size, int *errcode);
    ov_uint_t (*write)(ov_obj_t obj, const void *buf, ov_uint_t size, int *errcode);
    ov_uint_t (*ioctl)(ov_obj_t obj, ov_uint_t request, uintptr_t arg, int *errcode);
    ov_uint_t is_text; // bit 0: reads give str, not bytes
} ov_stream_p_t;

// Functions a caller needs from a stream.
#define OV_STREAM_OP_READ (1)
#define OV_STREAM_OP_WRITE (2)
#define OV_STREAM_OP_IOCTL (4)

// Flags of ov_stream_rw.
#define OV_STREAM_RW_READ (0)
#define OV_STREAM_RW_WRITE (2)
#define OV_STREAM_RW_ONCE (1)

// The protocol record of obj's type, or null.
const ov_stream_p_t *ov_get_stream(ov_obj_t obj);
// The record having the functions of `flags`; otherwise OSError "stream
// operation not supported".
const ov_stream_p_t *ov_get_stream_raise(ov_obj_t obj, int flags);
// Moves up to size bytes, repeating until done, a call moves nothing, or a
// call fails (with RW_ONCE: after the first call that moved anything).
// Returns the bytes moved; *errcode is 0, or the errno of the failing call,
// except that EAGAIN after some bytes counts as success.
ov_uint_t ov_stream_rw(ov_obj_t obj, void *buf, ov_uint_t size, int *errcode, uint8_t flags);
#define ov_stream_write_exactly(stream, buf, size, err) \
    ov_stream_rw(stream, (void *)(buf), size, err, OV_STREAM_RW_WRITE)
#define ov_stream_read_exactly(stream, buf, size, err) ov_stream_rw(stream, buf, size, err, OV_STREAM_RW_READ)
// ov_stream_rw writing: the count as an int, None on EAGAIN; other errors
// raise OSError.
ov_obj_t ov_stream_write(ov_obj_t obj, const void *buf, size_t len, uint8_t flags);
// Output function of a print sink whose data is a stream object.
void ov_stream_write_adaptor(void *self, const char *buf, size_t len);
// The new position, or -1 with *errcode set.
ov_off_t ov_stream_seek(ov_obj_t obj, ov_off_t offset, int whence, int *errcode);
// ioctl CLOSE / FLUSH; failure raises OSError.
void ov_stream_close(ov_obj_t obj);
void ov_stream_flush(ov_obj_t obj);
// The line iterator of stream types: readline() until it gives an empty value.
ov_obj_t ov_stream_unbuffered_iter(ov_obj_t self);

// The shared Python methods, for the locals tables of stream types.
extern const ov_obj_fun_builtin_var_t ov_stream_read_obj;
extern const ov_obj_fun_builtin_var_t ov_stream_readinto_obj;
extern const ov_obj_fun_builtin_var_t ov_stream_unbuffered_readline_obj;
extern const ov_obj_fun_builtin_fixed_t ov_stream_unbuffered_readlines_obj;
extern const ov_obj_fun_builtin_var_t ov_stream_write_obj;
extern const ov_obj_fun_builtin_var_t ov_stream_seek_obj;
extern const ov_obj_fun_builtin_fixed_t ov_stream_tell_obj;
extern const ov_obj_fun_builtin_fixed_t ov_stream_flush_obj;
extern const ov_obj_fun_builtin_fixed_t ov_stream_close_obj;
extern const ov_obj_fun_builtin_var_t ov_stream___exit___obj;
