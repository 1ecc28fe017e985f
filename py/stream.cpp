// The stream layer: reading and writing through a type's stream protocol,
// and the Python methods (read, readinto, readline, readlines, write, seek,
// tell, flush, close, __exit__, iteration) every stream type shares, so that
// all streams, blocking or not, behave alike.
#include "py/stream.h"

#include <string.h>

#include "py/gc.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/unicode.h"

namespace {

// Implements the shared stream methods on top of a type's read, write and ioctl functions. Each
// entry point first looks up the protocol record and checks that the needed function exists. Sized
// reads and all writes go through ov_stream_rw, which repeats short transfers, while reading to
// the end and reading lines call the type's read directly. The exposed methods turn error codes
// into OSError, except that EAGAIN with nothing transferred becomes None. Bit 0 of is_text decides
// whether sizes count characters and results are str, or bytes for both.
constexpr size_t read_chunk = 256;

bool is_text(const ov_stream_p_t *proto) { return proto->is_text & 1; }

ov_obj_t text_result(const ov_stream_p_t *proto, vstr_t *vstr) {
    return is_text(proto) ? ov_obj_new_str_from_vstr(vstr) : ov_obj_new_bytes_from_vstr(vstr);
}

// Everything up to the end of the stream.
ov_obj_t stream_readall(ov_obj_t self, const ov_stream_p_t *proto) {
    vstr_t vstr;
    vstr_init(&vstr, read_chunk);
    size_t total = 0;
    // Reads write straight into the buffer, past vstr.len, so total and room track how full it is.
    // After a read of 100 bytes, room is 156 and p has moved by 100. The vstr's own length is
    // updated only before it grows and at the end.
    size_t room = read_chunk;
    char *p = vstr.buf;
    for (;;) {
        int error;
        ov_uint_t n = proto->read(self, p, room, &error);
        if (n == OV_STREAM_ERROR) {
            if (error == OV_STREAM_EAGAIN) {
                // None means nothing was available at all; if some data came first, that data is
                // returned instead.
                if (total == 0) {
                    return ov_const_none;
                }
                break;
            }
            ov_raise_OSError(error);
        }
        if (n == 0) {
            break;
        }
        total += n;
        if (n < room) {
            room -= n;
            p += n;
        } else {
            // The buffer is full: it grows by another chunk.
            vstr.len = total;
            p = vstr_extend(&vstr, read_chunk);
            room = read_chunk;
        }
    }
    vstr.len = total;
    return text_result(proto, &vstr);
}

// n characters of a text stream: bytes are read until the last character
// read is complete, so a character is never cut.
ov_obj_t stream_read_chars(ov_obj_t self, size_t n) {
    vstr_t vstr;
    vstr_init(&vstr, n + 1);
    size_t more = n;    // bytes to ask for next
    size_t counted = 0; // bytes counted as whole characters
    while (more > 0) {
        char *p = vstr_add_len(&vstr, more);
        int error;
        ov_uint_t got = ov_stream_read_exactly(self, p, more, &error);
        if (error != 0) {
            // An error is reported only when the result is to be dropped or nothing new arrived,
            // so the whole space just added is removed.
            vstr_cut_tail_bytes(&vstr, more);
            if (error == OV_STREAM_EAGAIN) {
                if (vstr.len == 0) {
                    return ov_const_none;
                }
                break;
            }
            ov_raise_OSError(error);
        }
        vstr_cut_tail_bytes(&vstr, more - got);
        if (got == 0) {
            break; // end of stream
        }
        // Count the characters that arrived; an incomplete last one asks for
        // its missing bytes along with the characters still owed.
        more = 0;
        // Walks the new bytes by character size, lowering n for each complete character. For one
        // two-byte character with n = 1, the first read brings one byte, and more becomes 0 + 2 -
        // 1 + 0 = 1. The second read completes it and n drops to 0. Each character still owed is
        // asked for as a single byte, the least it can take, so the read never goes past the last
        // one.
        while (counted < vstr.len) {
            size_t size = utf8_lead_size((uint8_t)vstr.buf[counted]);
            if (counted + size > vstr.len) {
                more = counted + size - vstr.len + (n - 1);
                break;
            }
            counted += size;
            n--;
        }
        if (counted == vstr.len) {
            more = n;
        }
    }
    return ov_obj_new_str_from_vstr(&vstr);
}

// A missing size, None or a negative number reads to the end. Text streams take the
// character-counting path; otherwise the size is in bytes.
ov_obj_t stream_read(size_t n_args, const ov_obj_t *args) {
    const ov_stream_p_t *proto = ov_get_stream_raise(args[0], OV_STREAM_OP_READ);
    ov_int_t size = -1;
    if (n_args > 1 && args[1] != ov_const_none) {
        size = ov_obj_get_int(args[1]);
    }
    if (size < 0) {
        return stream_readall(args[0], proto);
    }
    if (is_text(proto)) {
        return stream_read_chars(args[0], (size_t)size);
    }
    vstr_t vstr;
    vstr_init_len(&vstr, (size_t)size);
    int error;
    ov_uint_t got = ov_stream_read_exactly(args[0], vstr.buf, (size_t)size, &error);
    if (error != 0) {
        if (error == OV_STREAM_EAGAIN) {
            // No data is lost here, since ov_stream_rw leaves EAGAIN set only when it moved
            // nothing.
            return ov_const_none;
        }
        ov_raise_OSError(error);
    }
    vstr.len = got;
    return ov_obj_new_bytes_from_vstr(&vstr);
}

ov_obj_t stream_readinto(size_t n_args, const ov_obj_t *args) {
    ov_get_stream_raise(args[0], OV_STREAM_OP_READ);
    ov_buffer_info_t info;
    ov_get_buffer(args[1], &info, OV_BUFFER_WRITE | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    size_t len = info.len;
    if (n_args > 2) {
        ov_int_t n = ov_obj_get_int(args[2]);
        // The count can only shorten the read: for a 10-byte buffer, 4 reads 4 bytes, while 20 or
        // a negative number uses all 10.
        if (n >= 0 && (size_t)n < len) {
            len = (size_t)n;
        }
    }
    int error;
    ov_uint_t got = ov_stream_read_exactly(args[0], info.buf, len, &error);
    if (error != 0) {
        if (error == OV_STREAM_EAGAIN) {
            return ov_const_none;
        }
        ov_raise_OSError(error);
    }
    return ov_obj_new_int_from_uint(got);
}

// Reads one byte per call, because there is no buffer in which to keep bytes read beyond the
// newline. The newline stays in the result, so an empty result means the stream ended or the limit
// was 0.
ov_obj_t stream_readline(size_t n_args, const ov_obj_t *args) {
    const ov_stream_p_t *proto = ov_get_stream_raise(args[0], OV_STREAM_OP_READ);
    ov_int_t limit = -1;
    if (n_args > 1 && args[1] != ov_const_none) {
        limit = ov_obj_get_int(args[1]);
    }
    // The limit counts bytes, or characters of a text stream: a character
    // begun before the limit is completed, so the line stays valid text.
    bool text = is_text(proto);
    size_t pending = 0; // continuation bytes still owed to the last character
    vstr_t vstr;
    vstr_init(&vstr, limit < 0 ? 16 : (size_t)limit + 1);
    // A negative limit never reaches 0 and so means no limit. With limit 1 and a two-byte
    // character, the lead byte brings limit to 0 and pending to 1, and the loop runs once more to
    // fetch the second byte.
    while (limit != 0 || pending != 0) {
        char *p = vstr_add_len(&vstr, 1);
        int error;
        ov_uint_t got = proto->read(args[0], p, 1, &error);
        if (got == OV_STREAM_ERROR) {
            vstr_cut_tail_bytes(&vstr, 1);
            if (error == OV_STREAM_EAGAIN) {
                if (vstr.len == 0) {
                    return ov_const_none;
                }
                break;
            }
            ov_raise_OSError(error);
        }
        if (got == 0) {
            vstr_cut_tail_bytes(&vstr, 1); // end of stream
            break;
        }
        uint8_t b = (uint8_t)*p;
        // Continuation bytes belong to a character already counted, so they leave the limit alone.
        if (text && UTF8_IS_CONT(b) && pending > 0) {
            pending--;
            continue;
        }
        pending = text ? utf8_lead_size(b) - 1 : 0;
        if (limit > 0) {
            limit--;
        }
        if (b == '\n') {
            break;
        }
    }
    return text_result(proto, &vstr);
}

ov_obj_t stream_readlines(ov_obj_t self) {
    ov_obj_t lines = ov_obj_new_list(0, nullptr);
    for (;;) {
        ov_obj_t line = stream_readline(1, &self);
        // A blank line in the stream is "\n", which is not empty, so it does not end the list.
        // None from a stream with nothing available ends it like the end of the stream.
        if (line == ov_const_none || !ov_obj_is_true(line)) {
            break;
        }
        ov_obj_list_append(lines, line);
    }
    return lines;
}

// The argument count includes self, so three arguments are write(buf, max_len) and four are
// write(buf, off, max_len). For 10 bytes, write(buf, 2, 3) sends bytes 2 to 4.
ov_obj_t stream_write_method(size_t n_args, const ov_obj_t *args) {
    ov_buffer_info_t info;
    ov_get_buffer(args[1], &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    size_t off = 0;
    size_t len = info.len;
    size_t max_len = (size_t)-1;
    if (n_args == 3) {
        max_len = (size_t)ov_obj_get_int(args[2]);
    } else if (n_args == 4) {
        ov_int_t o = ov_obj_get_int(args[2]);
        off = o < 0 ? 0 : (size_t)o;
        // Without this clamp the subtraction below would wrap around for an offset past the end;
        // with it, nothing is left to write.
        if (off > len) {
            off = len;
        }
        max_len = (size_t)ov_obj_get_int(args[3]);
    }
    len -= off;
    if (len > max_len) {
        len = max_len;
    }
    return ov_stream_write(args[0], (const uint8_t *)info.buf + off, len, OV_STREAM_RW_WRITE);
}

ov_obj_t stream_seek(size_t n_args, const ov_obj_t *args) {
    ov_off_t offset = ov_obj_get_int(args[1]);
    int whence = n_args > 2 ? (int)ov_obj_get_int(args[2]) : 0;
    // An absolute position cannot be negative, so this is refused before the stream is asked.
    // Relative offsets may be negative.
    if (whence == 0 && offset < 0) {
        ov_raise_OSError(OV_STREAM_EINVAL);
    }
    int error;
    ov_off_t pos = ov_stream_seek(args[0], offset, whence, &error);
    if (pos == -1) {
        ov_raise_OSError(error);
    }
    return ov_obj_new_int_from_uint((ov_uint_t)pos);
}

ov_obj_t stream_tell(ov_obj_t self) {
    // Moving by 0 from the current position (whence 1) changes nothing and reports where the
    // stream is.
    ov_obj_t args[3] = {self, OV_OBJ_NEW_SMALL_INT(0), OV_OBJ_NEW_SMALL_INT(1)};
    return stream_seek(3, args);
}

ov_obj_t stream_flush(ov_obj_t self) {
    ov_stream_flush(self);
    return ov_const_none;
}

ov_obj_t stream_close(ov_obj_t self) {
    ov_stream_close(self);
    return ov_const_none;
}

// The None from stream_close is false, so an exception raised in the with block goes on to the
// caller.
ov_obj_t stream___exit__(size_t, const ov_obj_t *args) { return stream_close(args[0]); }

} // namespace

const ov_stream_p_t *ov_get_stream(ov_obj_t obj) {
    return (const ov_stream_p_t *)ov_proto_get(OV_QSTR_protocol_stream, obj);
}

const ov_stream_p_t *ov_get_stream_raise(ov_obj_t obj, int flags) {
    const ov_stream_p_t *proto = ov_get_stream(obj);
    // The null test must come first, as the others read the record. Only functions named in flags
    // are required.
    if (!proto || ((flags & OV_STREAM_OP_READ) && !proto->read) || ((flags & OV_STREAM_OP_WRITE) && !proto->write) ||
        ((flags & OV_STREAM_OP_IOCTL) && !proto->ioctl)) {
        ov_raise_OSError_msg(OV_COMPRESSED_ROM_TEXT("stream operation not supported"));
    }
    return proto;
}

// The caller must already have checked the needed function, since neither the record nor its
// pointers are tested here. Failure shows only in *errcode: the return value is always the count
// moved, even if a later call failed. A size of 0 succeeds without calling the type.
ov_uint_t ov_stream_rw(ov_obj_t obj, void *buf_in, ov_uint_t size, int *errcode, uint8_t flags) {
    const ov_stream_p_t *proto = ov_get_stream(obj);
    uint8_t *buf = (uint8_t *)buf_in;
    *errcode = 0;
    ov_uint_t done = 0;
    while (size > 0) {
        ov_uint_t n = (flags & OV_STREAM_RW_WRITE) ? proto->write(obj, buf, size, errcode)
                                                     : proto->read(obj, buf, size, errcode);
        // Nothing moved: end of a read; a write making no progress stops too.
        if (n == 0) {
            return done;
        }
        if (n == OV_STREAM_ERROR) {
            if (*errcode == OV_STREAM_EAGAIN && done != 0) {
                *errcode = 0; // what was moved is reported, the next call sees EAGAIN
            }
            return done;
        }
        done += n;
        // One call that moved something is enough in this mode, even if it was short.
        if (flags & OV_STREAM_RW_ONCE) {
            return done;
        }
        buf += n;
        size -= n;
    }
    return done;
}

ov_obj_t ov_stream_write(ov_obj_t obj, const void *buf, size_t len, uint8_t flags) {
    ov_get_stream_raise(obj, OV_STREAM_OP_WRITE);
    int error;
    // The cast only satisfies the shared signature; with the write flag set the buffer is passed
    // to write, which takes it as const.
    ov_uint_t n = ov_stream_rw(obj, (void *)buf, len, &error, flags | OV_STREAM_RW_WRITE);
    if (error != 0) {
        if (error == OV_STREAM_EAGAIN) {
            return ov_const_none;
        }
        ov_raise_OSError(error);
    }
    return ov_obj_new_int_from_uint(n);
}

void ov_stream_write_adaptor(void *self, const char *buf, size_t len) {
    ov_stream_write(OV_OBJ_FROM_PTR(self), buf, len, OV_STREAM_RW_WRITE);
}

ov_off_t ov_stream_seek(ov_obj_t obj, ov_off_t offset, int whence, int *errcode) {
    const ov_stream_p_t *proto = ov_get_stream_raise(obj, OV_STREAM_OP_IOCTL);
    // The struct carries data both ways: the request goes in, and ioctl replaces offset with the
    // new position.
    ov_stream_seek_t seek = {offset, whence};
    if (proto->ioctl(obj, OV_STREAM_SEEK, (uintptr_t)&seek, errcode) == OV_STREAM_ERROR) {
        return -1;
    }
    return seek.offset;
}

void ov_stream_close(ov_obj_t obj) {
    const ov_stream_p_t *proto = ov_get_stream_raise(obj, OV_STREAM_OP_IOCTL);
    int error;
    if (proto->ioctl(obj, OV_STREAM_CLOSE, 0, &error) == OV_STREAM_ERROR) {
        ov_raise_OSError(error);
    }
}

void ov_stream_flush(ov_obj_t obj) {
    const ov_stream_p_t *proto = ov_get_stream_raise(obj, OV_STREAM_OP_IOCTL);
    int error;
    if (proto->ioctl(obj, OV_STREAM_FLUSH, 0, &error) == OV_STREAM_ERROR) {
        ov_raise_OSError(error);
    }
}

// Each step reads one line without a limit. An empty line value or None ends the iteration, so a
// non-blocking stream with nothing ready stops it too.
ov_obj_t ov_stream_unbuffered_iter(ov_obj_t self) {
    ov_obj_t line = stream_readline(1, &self);
    if (line == ov_const_none || !ov_obj_is_true(line)) {
        return OV_OBJ_STOP_ITERATION;
    }
    return line;
}

// The argument counts of these objects include self: read takes at most one argument of its own,
// and __exit__ exactly three.
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ov_stream_read_obj, 1, 2, stream_read);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ov_stream_readinto_obj, 2, 3, stream_readinto);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ov_stream_unbuffered_readline_obj, 1, 2, stream_readline);
OV_DEFINE_CONST_FUN_OBJ_1(ov_stream_unbuffered_readlines_obj, stream_readlines);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ov_stream_write_obj, 2, 4, stream_write_method);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ov_stream_seek_obj, 2, 3, stream_seek);
OV_DEFINE_CONST_FUN_OBJ_1(ov_stream_tell_obj, stream_tell);
OV_DEFINE_CONST_FUN_OBJ_1(ov_stream_flush_obj, stream_flush);
OV_DEFINE_CONST_FUN_OBJ_1(ov_stream_close_obj, stream_close);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ov_stream___exit___obj, 4, 4, stream___exit__);
