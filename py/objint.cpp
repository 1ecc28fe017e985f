// The int type: small integers printed, hashed and converted here; big
// integers join through the same type record.
#include "py/objint.h"
#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

void int_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    if (ov_obj_is_small_int(o)) {
        ov_print_int(print, (ov_uint_t)OV_OBJ_SMALL_INT_VALUE(o), 1, 10, 'a', 0, ' ', 0);
    }
}

ov_obj_t int_unary_op(ov_unary_op_t op, ov_obj_t o) {
    if (!ov_obj_is_small_int(o)) {
        return OV_OBJ_NULL;
    }
    ov_int_t v = OV_OBJ_SMALL_INT_VALUE(o);
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(v != 0);
        case OV_UNARY_OP_HASH:
        case OV_UNARY_OP_INT_MAYBE:
        case OV_UNARY_OP_POSITIVE:
            return o;
        default:
            return OV_OBJ_NULL;
    }
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_int, OV_QSTR_int, OV_TYPE_FLAG_JSON_PRINTABLE, print, int_print, unary_op,
                         int_unary_op);

// Big integers arrive with the arbitrary-precision layer; until then every
// int object is a small integer and values beyond that range overflow.
ov_obj_t ov_obj_new_int(ov_int_t value) {
    if (ov_small_int_fits(value)) {
        return OV_OBJ_NEW_SMALL_INT(value);
    }
    return ov_obj_new_int_from_ll(value);
}

ov_obj_t ov_obj_new_int_from_uint(ov_uint_t value) {
    if (value <= (ov_uint_t)OV_SMALL_INT_MAX) {
        return OV_OBJ_NEW_SMALL_INT(value);
    }
    return ov_obj_new_int_from_ull(value);
}

ov_obj_t ov_obj_new_int_from_ll(long long value) {
    if (value >= OV_SMALL_INT_MIN && value <= OV_SMALL_INT_MAX) {
        return OV_OBJ_NEW_SMALL_INT((ov_int_t)value);
    }
    ov_raise_OverflowError_varg(OV_COMPRESSED_ROM_TEXT("small int overflow"));
}

ov_obj_t ov_obj_new_int_from_ull(unsigned long long value) {
    if (value <= (unsigned long long)OV_SMALL_INT_MAX) {
        return OV_OBJ_NEW_SMALL_INT((ov_int_t)value);
    }
    ov_raise_OverflowError_varg(OV_COMPRESSED_ROM_TEXT("small int overflow"));
}

ov_int_t ov_obj_int_get_checked(ov_obj_t self_in) { return OV_OBJ_SMALL_INT_VALUE(self_in); }
ov_int_t ov_obj_int_get_truncated(ov_obj_t self_in) { return OV_OBJ_SMALL_INT_VALUE(self_in); }
ov_float_t ov_obj_int_as_float_impl(ov_obj_t self_in) { return (ov_float_t)OV_OBJ_SMALL_INT_VALUE(self_in); }

ov_obj_t ov_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned int base) {
    // Values within 64 bits are accumulated here; beyond that they overflow
    // until the arbitrary-precision layer takes over.
    unsigned long long v = 0;
    const char *p = *str;
    const char *top = p + len;
    for (; p < top; p++) {
        unsigned d;
        char c = *p;
        if (c >= '0' && c <= '9') {
            d = (unsigned)(c - '0');
        } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
            d = (unsigned)((c | 0x20) - 'a' + 10);
        } else if (c == '_') {
            continue;
        } else {
            break;
        }
        if (d >= base) {
            break;
        }
        if (v > (~0ull - d) / base) {
            ov_raise_OverflowError_varg(OV_COMPRESSED_ROM_TEXT("small int overflow"));
        }
        v = v * base + d;
    }
    *str = p;
    if (neg) {
        return ov_obj_new_int_from_ll(-(long long)v);
    }
    return ov_obj_new_int_from_ull(v);
}
