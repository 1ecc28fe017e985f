// The float type: single-precision values packed into the object word.
#include <math.h>
#include <stdio.h>

#include "py/objfloat.h"
#include "py/objtuple.h"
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
    if (ov_obj_is_type(rhs, &ov_type_complex)) {
        return ov_obj_complex_binary_op(op, ov_obj_float_get(lhs), 0, rhs);
    }
    return ov_obj_float_binary_op(op, ov_obj_float_get(lhs), rhs);
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_float, OV_QSTR_float,
                         OV_TYPE_FLAG_EQ_NOT_REFLEXIVE | OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE | OV_TYPE_FLAG_JSON_PRINTABLE,
                         print, float_print, unary_op, float_unary_op, binary_op, float_binary_op);

void ov_obj_float_divmod(ov_float_t *x, ov_float_t *y) {
    ov_float_t m = fmodf(*x, *y);
    ov_float_t d = (*x - m) / *y;
    if (m == 0) {
        m = copysignf(0, *y);
    } else if ((m < 0) != (*y < 0)) {
        m += *y;
        d -= 1;
    }
    ov_float_t q;
    if (d != 0) {
        q = floorf(d);
        if (d - q > 0.5f) {
            q += 1;
        }
    } else {
        q = copysignf(0, *x / *y);
    }
    *x = q;
    *y = m;
}

ov_obj_t ov_obj_float_binary_op(ov_binary_op_t op, ov_float_t lhs_val, ov_obj_t rhs) {
    ov_float_t b;
    if (!ov_obj_get_float_maybe(rhs, &b)) {
        return OV_OBJ_NULL;
    }
    ov_float_t a = lhs_val;
    if (op >= OV_BINARY_OP_INPLACE_OR && op <= OV_BINARY_OP_INPLACE_POWER) {
        op = (ov_binary_op_t)(op + (OV_BINARY_OP_OR - OV_BINARY_OP_INPLACE_OR));
    }
    switch (op) {
        // IEEE comparisons: false whenever a NaN takes part.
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
        case OV_BINARY_OP_ADD:
            return ov_obj_new_float(a + b);
        case OV_BINARY_OP_SUBTRACT:
            return ov_obj_new_float(a - b);
        case OV_BINARY_OP_MULTIPLY:
            return ov_obj_new_float(a * b);
        case OV_BINARY_OP_TRUE_DIVIDE:
            if (b == 0) {
                ov_raise_ZeroDivisionError();
            }
            return ov_obj_new_float(a / b);
        case OV_BINARY_OP_FLOOR_DIVIDE:
            if (b == 0) {
                ov_raise_ZeroDivisionError();
            }
            ov_obj_float_divmod(&a, &b);
            return ov_obj_new_float(a);
        case OV_BINARY_OP_MODULO: {
            if (b == 0) {
                ov_raise_ZeroDivisionError();
            }
            ov_float_t m = fmodf(a, b);
            if (m == 0) {
                m = copysignf(0, b);
            } else if ((m < 0) != (b < 0)) {
                m += b;
            }
            return ov_obj_new_float(m);
        }
        case OV_BINARY_OP_POWER:
            if (a == 0 && b < 0 && !isinf(b)) {
                ov_raise_ZeroDivisionError();
            }
            if (a < 0 && b != floorf(b) && !isnan(b)) {
                return ov_obj_complex_binary_op(OV_BINARY_OP_POWER, a, 0, rhs);
            }
            return ov_obj_new_float(powf(a, b));
        case OV_BINARY_OP_DIVMOD: {
            if (b == 0) {
                ov_raise_ZeroDivisionError();
            }
            ov_obj_float_divmod(&a, &b);
            ov_obj_t items[2] = {ov_obj_new_float(a), ov_obj_new_float(b)};
            return ov_obj_new_tuple(2, items);
        }
        default:
            return OV_OBJ_NULL;
    }
}

// ---- complex numbers ----

namespace {

typedef struct {
    ov_obj_base_t base;
    ov_float_t real;
    ov_float_t imag;
} ov_obj_complex_t;

void complex_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_obj_complex_t *self = (ov_obj_complex_t *)OV_OBJ_TO_PTR(o);
    char buf[40];
    if (self->real == 0) {
        snprintf(buf, sizeof(buf), "%.9gj", (double)self->imag);
    } else {
        snprintf(buf, sizeof(buf), "(%.9g%+.9gj)", (double)self->real, (double)self->imag);
    }
    ov_print_str(print, buf);
}

ov_obj_t complex_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    ov_obj_complex_t *self = (ov_obj_complex_t *)OV_OBJ_TO_PTR(lhs);
    return ov_obj_complex_binary_op(op, self->real, self->imag, rhs);
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_complex, OV_QSTR_complex,
                         OV_TYPE_FLAG_EQ_NOT_REFLEXIVE | OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE, print, complex_print,
                         binary_op, complex_binary_op);

ov_obj_t ov_obj_new_complex(ov_float_t real, ov_float_t imag) {
    ov_obj_complex_t *o = ov_obj_malloc(ov_obj_complex_t, &ov_type_complex);
    o->real = real;
    o->imag = imag;
    return OV_OBJ_FROM_PTR(o);
}

bool ov_obj_complex_get_maybe(ov_obj_t o, ov_float_t *real, ov_float_t *imag) {
    if (!ov_obj_is_type(o, &ov_type_complex)) {
        return false;
    }
    ov_obj_complex_t *self = (ov_obj_complex_t *)OV_OBJ_TO_PTR(o);
    *real = self->real;
    *imag = self->imag;
    return true;
}

ov_obj_t ov_obj_complex_binary_op(ov_binary_op_t op, ov_float_t lhs_real, ov_float_t lhs_imag, ov_obj_t rhs) {
    ov_float_t rr, ri;
    if (!ov_obj_get_complex_maybe(rhs, &rr, &ri)) {
        return OV_OBJ_NULL;
    }
    if (op >= OV_BINARY_OP_INPLACE_OR && op <= OV_BINARY_OP_INPLACE_POWER) {
        op = (ov_binary_op_t)(op + (OV_BINARY_OP_OR - OV_BINARY_OP_INPLACE_OR));
    }
    switch (op) {
        case OV_BINARY_OP_EQUAL:
            return ov_obj_new_bool(lhs_real == rr && lhs_imag == ri);
        case OV_BINARY_OP_ADD:
            return ov_obj_new_complex(lhs_real + rr, lhs_imag + ri);
        case OV_BINARY_OP_SUBTRACT:
            return ov_obj_new_complex(lhs_real - rr, lhs_imag - ri);
        case OV_BINARY_OP_MULTIPLY:
            return ov_obj_new_complex(lhs_real * rr - lhs_imag * ri, lhs_real * ri + lhs_imag * rr);
        case OV_BINARY_OP_FLOOR_DIVIDE:
            ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("can't truncate-divide a complex number"));
        case OV_BINARY_OP_TRUE_DIVIDE: {
            if (ri == 0) {
                if (rr == 0) {
                    ov_raise_msg(&ov_type_ZeroDivisionError, OV_COMPRESSED_ROM_TEXT("complex divide by zero"));
                }
                return ov_obj_new_complex(lhs_real / rr, lhs_imag / rr);
            }
            if (rr == 0) {
                return ov_obj_new_complex(lhs_imag / ri, -lhs_real / ri);
            }
            ov_float_t den = rr * rr + ri * ri;
            ov_float_t cr = rr / den;
            ov_float_t ci = -ri / den;
            return ov_obj_new_complex(lhs_real * cr - lhs_imag * ci, lhs_real * ci + lhs_imag * cr);
        }
        case OV_BINARY_OP_POWER: {
            // z1 ** z2 = exp(z2 * log(z1))
            ov_float_t abs1 = sqrtf(lhs_real * lhs_real + lhs_imag * lhs_imag);
            if (abs1 == 0) {
                if (ri == 0 && rr >= 0) {
                    return ov_obj_new_complex(rr == 0 ? 1 : 0, 0);
                }
                ov_raise_msg(&ov_type_ZeroDivisionError, OV_COMPRESSED_ROM_TEXT("0.0 to a complex power"));
            }
            ov_float_t ln1 = logf(abs1);
            ov_float_t arg1 = atan2f(lhs_imag, lhs_real);
            ov_float_t x3 = rr * ln1 - ri * arg1;
            ov_float_t y3 = rr * arg1 + ri * ln1;
            ov_float_t ex = expf(x3);
            return ov_obj_new_complex(ex * cosf(y3), ex * sinf(y3));
        }
        default:
            return OV_OBJ_NULL;
    }
}
