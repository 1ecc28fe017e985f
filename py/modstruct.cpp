// The struct module: format strings of a mode character and counted type
// characters, packed into and unpacked from byte buffers through the binary
// value codecs.
#include <string.h>

#include "py/argcheck.h"
#include "py/binary.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

// Sizes and counts stay below this bound; a format whose record would be
// larger fits no buffer of a 32-bit machine, so it is refused before any
// arithmetic can wrap.
constexpr size_t struct_size_limit = SIZE_MAX / 2;

[[noreturn]] void raise_buffer_too_small() { ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Buffer too small")); }

// A cursor over the items of a format: the mode character, then items of
// an optional decimal count and a type character.
struct fmt_cursor_t {
    const char *p;
    const char *end;
    char mode;
};

fmt_cursor_t fmt_start(ov_obj_t fmt_in) {
    size_t len;
    const char *fmt = ov_obj_str_get_data(fmt_in, &len);
    fmt_cursor_t c = {fmt, fmt + len, '@'};
    if (c.p < c.end) {
        switch (*c.p) {
            case '!':
                c.mode = '>';
                c.p++;
                break;
            case '<':
            case '>':
            case '@':
            case '=':
                c.mode = *c.p++;
                break;
            default:
                break;
        }
    }
    return c;
}

// The next item: false at the end of the format. A count beyond the limit
// is refused here, so it can never wrap a size.
bool fmt_next(fmt_cursor_t *c, size_t *count, char *type) {
    if (c->p >= c->end) {
        return false;
    }
    size_t n = 1;
    if (*c->p >= '0' && *c->p <= '9') {
        n = 0;
        while (c->p < c->end && *c->p >= '0' && *c->p <= '9') {
            size_t digit = (size_t)(*c->p++ - '0');
            if (n > (struct_size_limit - digit) / 10) {
                raise_buffer_too_small(); // checked before the step, which could wrap
            }
            n = n * 10 + digit;
        }
    }
    *count = n;
    *type = c->p < c->end ? *c->p++ : '\0';
    return true;
}

// The record size and the number of values it holds.
size_t calc_size_items(ov_obj_t fmt_in, size_t *n_items) {
    fmt_cursor_t c = fmt_start(fmt_in);
    size_t size = 0, items = 0, count;
    char type;
    while (fmt_next(&c, &count, &type)) {
        if (type == 's') {
            size += count;
            items += 1;
        } else {
            size_t align;
            size_t one = ov_binary_get_size(c.mode, type, &align);
            if (count > 0) {
                size = (size + align - 1) / align * align; // the first value's alignment
                // Later values stay aligned: every size is a multiple of its alignment.
                if (count > (struct_size_limit - size) / one) {
                    raise_buffer_too_small();
                }
                size += one * count;
            }
            if (type != 'x') {
                items += count;
            }
        }
        if (size > struct_size_limit) {
            raise_buffer_too_small();
        }
    }
    if (n_items) {
        *n_items = items;
    }
    return size;
}

ov_obj_t struct_calcsize(ov_obj_t fmt_in) { return ov_obj_new_int_from_uint(calc_size_items(fmt_in, nullptr)); }
OV_DEFINE_CONST_FUN_OBJ_1(struct_calcsize_obj, struct_calcsize);

// Writes the record at p (size bytes available are checked by the caller)
// from the values; their number must match what the format consumes.
void pack_record(ov_obj_t fmt_in, uint8_t *p, size_t n_args, const ov_obj_t *args) {
    fmt_cursor_t c = fmt_start(fmt_in);
    uint8_t *base = p;
    size_t i = 0, count;
    char type;
    while (fmt_next(&c, &count, &type)) {
        if (type == 's') {
            if (i < n_args) {
                ov_buffer_info_t info;
                ov_get_buffer(args[i], &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
                size_t n = info.len < count ? info.len : count;
                memcpy(p, info.buf, n);
                memset(p + n, 0, count - n);
            }
            p += count;
            i++;
            continue;
        }
        for (size_t k = 0; k < count; k++) {
            if (type == 'x') {
                ov_binary_get_size(c.mode, type, nullptr); // "=" refuses even a pad byte
                *p++ = 0;
            } else {
                if (i < n_args) {
                    ov_binary_set_val(c.mode, type, args[i], base, &p);
                } else {
                    // No value left: the space stays zero, as the count check
                    // below refuses the call anyway.
                    size_t align;
                    size_t one = ov_binary_get_size(c.mode, type, &align);
                    size_t off = (size_t)(p - base);
                    p += (align - off % align) % align + one;
                }
                i++;
            }
        }
    }
    if (n_args != i) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q length must be %d"), (qstr)OV_QSTR_values, (int)i);
    }
}

ov_obj_t struct_pack(size_t n_args, const ov_obj_t *args) {
    size_t size = calc_size_items(args[0], nullptr);
    vstr_t vstr;
    vstr_init_len(&vstr, size);
    memset(vstr.buf, 0, size);
    pack_record(args[0], (uint8_t *)vstr.buf, n_args - 1, args + 1);
    return ov_obj_new_bytes_from_vstr(&vstr);
}
OV_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_obj, 1, struct_pack);

// An offset that counts from the end when negative, and must land inside
// [0, len].
size_t resolve_offset(ov_int_t offset, size_t len) {
    if (offset < 0) {
        if ((size_t)-offset > len) {
            raise_buffer_too_small();
        }
        return len - (size_t)-offset;
    }
    return (size_t)offset;
}

// The values are packed apart and copied in after: converting them can run
// Python code (__index__) that resizes the buffer, so it is taken and
// checked again once they are all converted.
ov_obj_t struct_pack_into(size_t n_args, const ov_obj_t *args) {
    size_t size = calc_size_items(args[0], nullptr);
    ov_int_t offset_in = ov_obj_get_int(args[2]);
    ov_buffer_info_t info;
    auto place = [&]() -> size_t {
        ov_get_buffer(args[1], &info, OV_BUFFER_WRITE | OV_BUFFER_RAISE_IF_UNSUPPORTED);
        size_t offset = resolve_offset(offset_in, info.len);
        if (offset > info.len || size > info.len - offset) {
            raise_buffer_too_small();
        }
        return offset;
    };
    place();
    vstr_t vstr;
    vstr_init_len(&vstr, size);
    memset(vstr.buf, 0, size);
    pack_record(args[0], (uint8_t *)vstr.buf, n_args - 3, args + 3);
    size_t offset = place();
    memcpy((uint8_t *)info.buf + offset, vstr.buf, size);
    vstr_clear(&vstr);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_into_obj, 3, struct_pack_into);

ov_obj_t unpack_record(ov_obj_t fmt_in, const uint8_t *p, size_t n_items) {
    ov_obj_t tuple = ov_obj_new_tuple(n_items, nullptr);
    ov_obj_t *items = ((ov_obj_tuple_t *)OV_OBJ_TO_PTR(tuple))->items;
    fmt_cursor_t c = fmt_start(fmt_in);
    const uint8_t *base = p;
    size_t i = 0, count;
    char type;
    while (fmt_next(&c, &count, &type)) {
        if (type == 's') {
            items[i++] = ov_obj_new_bytes(p, count);
            p += count;
            continue;
        }
        for (size_t k = 0; k < count; k++) {
            ov_obj_t v = ov_binary_get_val(c.mode, type, base, &p);
            if (type != 'x') {
                items[i++] = v;
            }
        }
    }
    return tuple;
}

ov_obj_t struct_unpack(ov_obj_t fmt_in, ov_obj_t data_in) {
    size_t n_items;
    size_t size = calc_size_items(fmt_in, &n_items);
    ov_buffer_info_t info;
    ov_get_buffer(data_in, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    if (info.len != size) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("buffer size must match format"));
    }
    return unpack_record(fmt_in, (const uint8_t *)info.buf, n_items);
}
OV_DEFINE_CONST_FUN_OBJ_2(struct_unpack_obj, struct_unpack);

ov_obj_t struct_unpack_from(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_format, ARG_buffer, ARG_offset };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_format, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_buffer, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_offset, OV_ARG_INT, {.u_int = 0}},
    };
    ov_arg_val_t args[3];
    ov_arg_parse_all(n_args, pos_args, kw_args, 3, allowed, args);
    size_t n_items;
    size_t size = calc_size_items(args[ARG_format].u_obj, &n_items);
    ov_buffer_info_t info;
    ov_get_buffer(args[ARG_buffer].u_obj, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    size_t offset = resolve_offset(args[ARG_offset].u_int, info.len);
    if (offset > info.len || size > info.len - offset) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("buffer too small"));
    }
    return unpack_record(args[ARG_format].u_obj, (const uint8_t *)info.buf + offset, n_items);
}
OV_DEFINE_CONST_FUN_OBJ_KW(struct_unpack_from_obj, 0, struct_unpack_from);

const ov_map_elem_t struct_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_struct)},
    {OV_ROM_QSTR(OV_QSTR_calcsize), OV_ROM_PTR(&struct_calcsize_obj)},
    {OV_ROM_QSTR(OV_QSTR_pack), OV_ROM_PTR(&struct_pack_obj)},
    {OV_ROM_QSTR(OV_QSTR_pack_into), OV_ROM_PTR(&struct_pack_into_obj)},
    {OV_ROM_QSTR(OV_QSTR_unpack), OV_ROM_PTR(&struct_unpack_obj)},
    {OV_ROM_QSTR(OV_QSTR_unpack_from), OV_ROM_PTR(&struct_unpack_from_obj)},
};
OV_DEFINE_CONST_DICT(struct_module_globals, struct_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_struct = {{&ov_type_module}, (ov_obj_dict_t *)&struct_module_globals};
