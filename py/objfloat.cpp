// The float type: single-precision values packed into the object word.
#include <stdio.h>

#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

void float_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    char buf[32];
    // The shortest round-tripping text comes with the float formatter; until
    // then nine significant digits always read back as the same value.
    int n = snprintf(buf, sizeof(buf), "%.9g", (double)ov_obj_float_get(o));
    print->print_strn(print->data, buf, (size_t)n);
}

ov_obj_t float_unary_op(ov_unary_op_t op, ov_obj_t o) {
    ov_float_t f = ov_obj_float_get(o);
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(f != 0);
        case OV_UNARY_OP_FLOAT_MAYBE:
        case OV_UNARY_OP_POSITIVE:
            return o;
        default:
            return OV_OBJ_NULL;
    }
}

ov_obj_t float_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    ov_float_t a = ov_obj_float_get(lhs);
    ov_float_t b;
    if (!ov_obj_get_float_maybe(rhs, &b)) {
        return OV_OBJ_NULL;
    }
    // IEEE comparisons: false whenever a NaN takes part.
    switch (op) {
        case OV_BINARY_OP_EQUAL:
            return ov_obj_new_bool(a == b);
        case OV_BINARY_OP_LESS:
            return ov_obj_new_bool(a < b);
        case OV_BINARY_OP_MORE:
            return ov_obj_new_bool(a > b);
        case OV_BINARY_OP_LESS_EQUAL:
            return ov_obj_new_bool(a <= b);
        case OV_BINARY_OP_MORE_EQUAL:
            return ov_obj_new_bool(a >= b);
        default:
            return OV_OBJ_NULL;
    }
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_float, OV_QSTR_float,
                         OV_TYPE_FLAG_EQ_NOT_REFLEXIVE | OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE | OV_TYPE_FLAG_JSON_PRINTABLE,
                         print, float_print, unary_op, float_unary_op, binary_op, float_binary_op);

// Complex numbers join with their own type; no value is complex before that.
bool ov_obj_complex_get_maybe(ov_obj_t, ov_float_t *, ov_float_t *) { return false; }
