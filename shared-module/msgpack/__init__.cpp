// MessagePack on streams: the encodings chosen when writing, every format
// family accepted when reading. Counts and lengths from the input are never
// trusted to size memory: containers and byte strings grow as their
// entries arrive, and nesting is bounded by the interpreter's stack check.
#include "shared-module/msgpack/__init__.h"

#include <string.h>

#include "py/objdict.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/unicode.h"

namespace {

struct msgpack_stream_t {
    ov_obj_t stream;
    const ov_stream_p_t *proto;
};

// ---- writing ----

void write_bytes(msgpack_stream_t *s, const void *buf, size_t len) {
    if (len == 0) {
        return;
    }
    int errcode;
    ov_uint_t n = s->proto->write(s->stream, buf, len, &errcode);
    if (n == OV_STREAM_ERROR) {
        ov_raise_OSError(errcode);
    }
    if (n == 0) {
        ov_raise_type(&ov_type_EOFError);
    }
}

void write_byte(msgpack_stream_t *s, uint8_t b) { write_bytes(s, &b, 1); }

// A code byte followed by size bytes of val, big-endian.
void write_code_val(msgpack_stream_t *s, uint8_t code, size_t size, uint32_t val) {
    uint8_t buf[5] = {code};
    for (size_t i = 0; i < size; i++) {
        buf[1 + i] = (uint8_t)(val >> (8 * (size - 1 - i)));
    }
    write_bytes(s, buf, 1 + size);
}

// The sized header: code with a 1-, 2- or 4-byte length at code, code + 1,
// code + 2.
void write_sized(msgpack_stream_t *s, uint8_t code, size_t len) {
    if (len < 256) {
        write_code_val(s, code, 1, (uint32_t)len);
    } else if (len <= 0xffff) {
        write_code_val(s, code + 1, 2, (uint32_t)len);
    } else {
        write_code_val(s, code + 2, 4, (uint32_t)len);
    }
}

void pack(msgpack_stream_t *s, ov_obj_t obj, ov_obj_t default_handler);

void pack_array_items(msgpack_stream_t *s, ov_obj_t obj, size_t n, ov_obj_t default_handler) {
    for (size_t i = 0; i < n; i++) {
        // A default handler may change the list: its items are fetched anew
        // each time, so nothing stale is read.
        size_t len;
        ov_obj_t *items;
        ov_obj_get_array(obj, &len, &items);
        if (len != n) {
            ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("list changed size during iteration"));
        }
        pack(s, items[i], default_handler);
    }
}

void pack_dict(msgpack_stream_t *s, ov_obj_t obj, ov_obj_t default_handler) {
    ov_map_t *map = ov_obj_dict_get_map(obj);
    size_t n = map->used;
    if (n < 16) {
        write_byte(s, (uint8_t)(0x80 | n));
    } else if (n > 0xffff) {
        write_code_val(s, 0xdf, 4, (uint32_t)n);
    } else {
        write_code_val(s, 0xde, 2, (uint32_t)n);
    }
    // A default handler may change the dict: the pairs written must still be
    // the n the header announced, or the stream would be malformed.
    size_t written = 0;
    for (size_t pos = 0; pos < map->alloc; pos++) {
        if (map->used != n) {
            break;
        }
        if (ov_map_slot_is_filled(map, pos)) {
            ov_obj_t key = map->table[pos].key;
            ov_obj_t value = map->table[pos].value;
            pack(s, key, default_handler);
            pack(s, value, default_handler);
            written++;
        }
    }
    if (map->used != n || written != n) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("dictionary changed size during iteration"));
    }
}

void pack(msgpack_stream_t *s, ov_obj_t obj, ov_obj_t default_handler) {
    ov_cstack_check(); // containers nest
    if (ov_obj_is_small_int(obj)) {
        ov_int_t v = OV_OBJ_SMALL_INT_VALUE(obj);
        if (v >= -31 && v <= 127) {
            write_byte(s, (uint8_t)v);
        } else if (v >= -128 && v <= 127) {
            write_code_val(s, 0xd0, 1, (uint32_t)v);
        } else if (v >= -32768 && v <= 32767) {
            write_code_val(s, 0xd1, 2, (uint32_t)v);
        } else {
            write_code_val(s, 0xd2, 4, (uint32_t)v);
        }
        return;
    }
    if (ov_obj_is_str(obj)) {
        size_t len;
        const char *data = ov_obj_str_get_data(obj, &len);
        if (len <= 31) {
            write_byte(s, (uint8_t)(0xa0 | len));
        } else {
            write_sized(s, 0xd9, len);
        }
        write_bytes(s, data, len);
        return;
    }
    if (ov_obj_is_type(obj, &mod_msgpack_exttype_type)) {
        mod_msgpack_extype_obj_t *ext = (mod_msgpack_extype_obj_t *)OV_OBJ_TO_PTR(obj);
        ov_buffer_info_t info;
        ov_get_buffer(ext->data, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
        size_t len = info.len;
        switch (len) {
            case 1:
                write_byte(s, 0xd4);
                break;
            case 2:
                write_byte(s, 0xd5);
                break;
            case 4:
                write_byte(s, 0xd6);
                break;
            case 8:
                write_byte(s, 0xd7);
                break;
            case 16:
                write_byte(s, 0xd8);
                break;
            default:
                write_sized(s, 0xc7, len);
                break;
        }
        write_byte(s, (uint8_t)ext->code);
        write_bytes(s, info.buf, len);
        return;
    }
    if (ov_obj_is_tuple_compatible(obj) || ov_obj_is_type(obj, &ov_type_list)) {
        size_t n;
        ov_obj_t *items;
        ov_obj_get_array(obj, &n, &items);
        if (n <= 15) {
            write_byte(s, (uint8_t)(0x90 | n));
        } else if (n <= 0xffff) {
            write_code_val(s, 0xdc, 2, (uint32_t)n);
        } else {
            write_code_val(s, 0xdd, 4, (uint32_t)n);
        }
        pack_array_items(s, obj, n, default_handler);
        return;
    }
    if (ov_obj_is_float(obj)) {
        ov_float_t f = ov_obj_float_get(obj);
        uint32_t bits;
        memcpy(&bits, &f, sizeof(bits));
        write_code_val(s, 0xca, 4, bits);
        return;
    }
    if (ov_obj_is_type(obj, &ov_type_dict) || ov_obj_is_type(obj, &ov_type_ordereddict)) {
        pack_dict(s, obj, default_handler);
        return;
    }
    if (obj == ov_const_none) {
        write_byte(s, 0xc0);
        return;
    }
    if (obj == ov_const_false || obj == ov_const_true) {
        write_byte(s, obj == ov_const_true ? 0xc3 : 0xc2);
        return;
    }
    ov_buffer_info_t info;
    if (ov_get_buffer(obj, &info, OV_BUFFER_READ)) {
        write_sized(s, 0xc4, info.len);
        write_bytes(s, info.buf, info.len);
        return;
    }
    if (default_handler == OV_OBJ_NULL) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("no default packer"));
    }
    pack(s, ov_call_function_1(default_handler, obj), OV_OBJ_NULL);
}

// ---- reading ----

// One read of exactly len bytes (at most what one request may ask).
void read_bytes(msgpack_stream_t *s, void *buf, size_t len) {
    int errcode;
    ov_uint_t n = s->proto->read(s->stream, buf, len, &errcode);
    if (n == OV_STREAM_ERROR) {
        ov_raise_OSError(errcode);
    }
    if (n == 0) {
        ov_raise_type(&ov_type_EOFError);
    }
    if (n != len) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("short read"));
    }
}

uint32_t read_uint(msgpack_stream_t *s, size_t size) {
    uint8_t buf[4];
    read_bytes(s, buf, size);
    uint32_t v = 0;
    for (size_t i = 0; i < size; i++) {
        v = v << 8 | buf[i];
    }
    return v;
}

uint64_t read_uint64(msgpack_stream_t *s) {
    uint64_t hi = read_uint(s, 4);
    return hi << 32 | read_uint(s, 4);
}

// len bytes in pieces of at most 256, so that a length from the input
// takes memory only as the bytes themselves arrive.
void read_into_vstr(msgpack_stream_t *s, vstr_t *vstr, size_t len) {
    while (len > 0) {
        size_t piece = len < 256 ? len : 256;
        char *dest = vstr_add_len(vstr, piece);
        read_bytes(s, dest, piece);
        len -= piece;
    }
}

ov_obj_t read_bytes_obj(msgpack_stream_t *s, size_t len) {
    vstr_t vstr;
    vstr_init(&vstr, len < 256 ? len : 256);
    read_into_vstr(s, &vstr, len);
    return ov_obj_new_bytes_from_vstr(&vstr);
}

ov_obj_t read_str(msgpack_stream_t *s, size_t len) {
    vstr_t vstr;
    vstr_init(&vstr, len < 256 ? len : 256);
    read_into_vstr(s, &vstr, len);
    if (!utf8_check_strict((const uint8_t *)vstr.buf, vstr.len)) {
        ov_raise_type(&ov_type_UnicodeError);
    }
    return ov_obj_new_str_from_vstr(&vstr);
}

struct unpack_opts_t {
    ov_obj_t ext_hook;
    bool use_list;
};

ov_obj_t unpack(msgpack_stream_t *s, const unpack_opts_t *opts);

ov_obj_t read_array(msgpack_stream_t *s, const unpack_opts_t *opts, size_t n) {
    ov_obj_t list = ov_obj_new_list(0, nullptr);
    for (size_t i = 0; i < n; i++) {
        ov_obj_list_append(list, unpack(s, opts));
    }
    if (opts->use_list) {
        return list;
    }
    size_t len;
    ov_obj_t *items;
    ov_obj_list_get(list, &len, &items);
    return ov_obj_new_tuple(len, items);
}

ov_obj_t read_map(msgpack_stream_t *s, const unpack_opts_t *opts, size_t n) {
    ov_obj_t dict = ov_obj_new_dict(0);
    for (size_t i = 0; i < n; i++) {
        ov_obj_t key = unpack(s, opts);
        ov_obj_t value = unpack(s, opts);
        ov_obj_dict_store(dict, key, value);
    }
    return dict;
}

ov_obj_t read_ext(msgpack_stream_t *s, const unpack_opts_t *opts, size_t len) {
    int8_t code = (int8_t)read_uint(s, 1);
    ov_obj_t data = read_bytes_obj(s, len);
    if (opts->ext_hook != OV_OBJ_NULL) {
        return ov_call_function_2(opts->ext_hook, OV_OBJ_NEW_SMALL_INT(code), data);
    }
    return mod_msgpack_new_exttype(code, data);
}

// 64-bit values: small integers when they fit.
ov_obj_t int_from_u64(uint64_t v) {
    return v <= (uint64_t)OV_SMALL_INT_MAX ? OV_OBJ_NEW_SMALL_INT((ov_int_t)v) : ov_obj_new_int_from_ull(v);
}

ov_obj_t int_from_s64(int64_t v) {
    return v >= OV_SMALL_INT_MIN && v <= OV_SMALL_INT_MAX ? OV_OBJ_NEW_SMALL_INT((ov_int_t)v)
                                                          : ov_obj_new_int_from_ll(v);
}

ov_obj_t float_from_bits(uint32_t bits) {
    ov_float_t f;
    memcpy(&f, &bits, sizeof(f));
    return ov_obj_new_float(f);
}

ov_obj_t unpack(msgpack_stream_t *s, const unpack_opts_t *opts) {
    ov_cstack_check(); // containers nest
    uint8_t b = (uint8_t)read_uint(s, 1);
    if (b <= 0x7f) {
        return OV_OBJ_NEW_SMALL_INT(b);
    }
    if (b >= 0xe0) {
        return OV_OBJ_NEW_SMALL_INT((ov_int_t)b - 256);
    }
    if (b <= 0x8f) {
        return read_map(s, opts, b & 15);
    }
    if (b <= 0x9f) {
        return read_array(s, opts, b & 15);
    }
    if (b <= 0xbf) {
        return read_str(s, b & 31);
    }
    switch (b) {
        case 0xc0:
            return ov_const_none;
        case 0xc2:
            return ov_const_false;
        case 0xc3:
            return ov_const_true;
        case 0xc4:
        case 0xc5:
        case 0xc6:
            return read_bytes_obj(s, read_uint(s, (size_t)1 << (b - 0xc4)));
        case 0xc7:
        case 0xc8:
        case 0xc9:
            return read_ext(s, opts, read_uint(s, (size_t)1 << (b - 0xc7)));
        case 0xca:
            return float_from_bits(read_uint(s, 4));
        case 0xcb: {
            uint64_t bits = read_uint64(s);
            double d;
            memcpy(&d, &bits, sizeof(d));
            return ov_obj_new_float((ov_float_t)d);
        }
        case 0xcc:
        case 0xcd:
        case 0xce:
            return ov_obj_new_int_from_uint(read_uint(s, (size_t)1 << (b - 0xcc)));
        case 0xcf:
            return int_from_u64(read_uint64(s));
        case 0xd0:
            return OV_OBJ_NEW_SMALL_INT((int8_t)read_uint(s, 1));
        case 0xd1:
            return OV_OBJ_NEW_SMALL_INT((int16_t)read_uint(s, 2));
        case 0xd2:
            return ov_obj_new_int((int32_t)read_uint(s, 4));
        case 0xd3:
            return int_from_s64((int64_t)read_uint64(s));
        case 0xd4:
        case 0xd5:
        case 0xd6:
        case 0xd7:
        case 0xd8:
            return read_ext(s, opts, (size_t)1 << (b - 0xd4));
        case 0xd9:
        case 0xda:
        case 0xdb:
            return read_str(s, read_uint(s, (size_t)1 << (b - 0xd9)));
        case 0xdc:
        case 0xdd:
            return read_array(s, opts, read_uint(s, b == 0xdc ? 2 : 4));
        case 0xde:
        case 0xdf:
            return read_map(s, opts, read_uint(s, b == 0xde ? 2 : 4));
        default: // 0xc1
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Invalid format"));
    }
}

} // namespace

ov_obj_t mod_msgpack_new_exttype(int32_t code, ov_obj_t data) {
    mod_msgpack_extype_obj_t *o = ov_obj_malloc(mod_msgpack_extype_obj_t, &mod_msgpack_exttype_type);
    o->code = code;
    o->data = data;
    return OV_OBJ_FROM_PTR(o);
}

void common_hal_msgpack_pack(ov_obj_t obj, ov_obj_t stream, ov_obj_t default_handler) {
    msgpack_stream_t s = {stream, ov_get_stream_raise(stream, OV_STREAM_OP_WRITE)};
    pack(&s, obj, default_handler);
}

ov_obj_t common_hal_msgpack_unpack(ov_obj_t stream, ov_obj_t ext_hook, bool use_list) {
    msgpack_stream_t s = {stream, ov_get_stream_raise(stream, OV_STREAM_OP_READ)};
    unpack_opts_t opts = {ext_hook, use_list};
    return unpack(&s, &opts);
}
