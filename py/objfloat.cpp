// The float type: single-precision values packed into the object word, with
// IEEE arithmetic and Python's floor division and modulo.
#include <math.h>
#include <string.h>

#include "py/formatfloat.h"
#include "py/objfloat.h"
#include "py/objfun.h"
#include "py/objtuple.h"
#include "py/parsenum.h"
#include "py/runtime.h"

namespace {

// Supplies the constructor, printer and operators of the float type, which its type object ties
// together. A binary operation goes to the complex code when the right operand is complex;
// otherwise that operand is converted to a float, a fast path is tried, and division, modulo,
// power and divmod are worked out here. Unsupported operations return OV_OBJ_NULL instead of
// raising. ov_obj_float_divmod does not test for a zero divisor, so its callers here raise
// ZeroDivisionError first.
ov_obj_t float_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(0, 1, false));
    if (n_args == 0) {
        return ov_obj_new_float(0);
    }
    ov_obj_t x = args[0];
    ov_buffer_info_t info;
    // An object that offers a buffer is parsed as decimal text; the length is passed along, so the
    // text needs no terminator.
    if (ov_get_buffer(x, &info, OV_BUFFER_READ)) {
        return ov_parse_num_decimal((const char *)info.buf, info.len, false, false, nullptr);
    }
    if (ov_obj_is_float(x)) {
        return x;
    }
    return ov_obj_new_float(ov_obj_get_float(x));
}

// repr and str alike: the shortest text that reads back as the same float,
// with ".0" when it would otherwise look like an integer.
void float_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    char buf[32];
    // Two bytes stay free for the ".0".
    size_t len = (size_t)ov_format_float(ov_obj_float_get(o), buf, sizeof(buf) - 2, 'g', OV_FLOAT_PREC_REPR, 0);
    // The 'n' test covers both "nan" and "inf", and the 'e' test covers exponents. Thus 3.0,
    // formatted as "3", becomes "3.0", while "1e+20" and "inf" stay as they are.
    if (memchr(buf, '.', len) == nullptr && memchr(buf, 'e', len) == nullptr && memchr(buf, 'n', len) == nullptr) {
        buf[len++] = '.';
        buf[len++] = '0';
    }
    print->print_strn(print->data, buf, len);
}

ov_obj_t float_unary_op(ov_unary_op_t op, ov_obj_t o) {
    ov_float_t f = ov_obj_float_get(o);
    switch (op) {
        case OV_UNARY_OP_POSITIVE:
            return o;
        case OV_UNARY_OP_NEGATIVE:
            return ov_obj_new_float(-f);
        case OV_UNARY_OP_ABS:
            // The sign bit is tested rather than f < 0, because -0.0 is not below zero and yet its
            // absolute value must be 0.0.
            return signbit(f) ? ov_obj_new_float(-f) : o;
        case OV_UNARY_OP_BOOL:
            // NaN compares unequal to 0 and so counts as true, while -0.0 is false.
            return ov_obj_new_bool(f != 0);
        case OV_UNARY_OP_HASH:
            // Integral floats hash as the equal int.
            return OV_OBJ_NEW_SMALL_INT(ov_float_hash_int(f));
        default:
            return OV_OBJ_NULL;
    }
}

ov_obj_t float_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    // Checked before any conversion of rhs to a float; lhs takes part as a complex number with
    // imaginary part 0.
    if (ov_obj_is_type(rhs, &ov_type_complex)) {
        return ov_obj_complex_binary_op(op, ov_obj_float_get(lhs), 0, rhs);
    }
    return ov_obj_float_binary_op(op, ov_obj_float_get(lhs), rhs);
}

} // namespace

// Equality is not reflexive because NaN differs from itself, so identity must not be taken as
// proof of equality.
OV_DEFINE_CONST_OBJ_TYPE(ov_type_float, OV_QSTR_float,
                         OV_TYPE_FLAG_EQ_NOT_REFLEXIVE | OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE | OV_TYPE_FLAG_JSON_PRINTABLE,
                         make_new, float_make_new, print, float_print, unary_op, float_unary_op, binary_op,
                         float_binary_op);

void ov_obj_float_divmod(ov_float_t *x, ov_float_t *y) {
    // fmodf gives the remainder the dividend's sign, while Python wants the divisor's. For -7 and
    // 2, m is -1 and d is -3; the signs differ, so m becomes 1 and d becomes -4, and -4 * 2 + 1 is
    // -7 again.
    ov_float_t m = fmodf(*x, *y);
    ov_float_t d = ov_float_round(ov_float_round(*x - m) / *y);
    if (m == 0) {
        m = copysignf(0, *y);
    } else if ((m < 0) != (*y < 0)) {
        m = ov_float_round(m + *y);
        d = ov_float_round(d - 1);
    }
    ov_float_t q;
    if (d != 0) {
        // d is an integer up to rounding error.
        q = floorf(d);
        // If rounding left d just below an integer, such as 2.9999998, floorf gives 2 and this
        // step restores 3.
        if (d - q > 0.5f) {
            q += 1;
        }
    } else {
        // A zero quotient keeps the sign of the true quotient, so -0.0 // 2.0 is -0.0. This reads
        // *x and *y before they are overwritten.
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
    ov_obj_t fast;
    if (ov_float_binary_op_fast(op, a, b, &fast)) {
        return fast;
    }
    // From here an in-place operation such as //= shares the case of its plain form.
    op = ov_binary_op_without_inplace(op);
    switch (op) {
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
            // The same sign correction as in ov_obj_float_divmod, without computing the quotient:
            // -7 % 2 goes from -1 to 1.
            ov_float_t m = fmodf(a, b);
            if (m == 0) {
                m = copysignf(0, b);
            } else if ((m < 0) != (b < 0)) {
                m += b;
            }
            return ov_obj_new_float(m);
        }
        case OV_BINARY_OP_POWER:
            // An exponent of minus infinity is let through, since powf defines zero to that power
            // as infinity.
            if (a == 0 && b < 0 && !isinf(b)) {
                ov_raise_ZeroDivisionError();
            }
            // Integral and infinite exponents equal their floor and stay real. NaN differs from
            // its floor, so it needs the explicit exclusion to reach powf.
            if (a < 0 && b != floorf(b) && !isnan(b)) {
                // A negative base with a fractional exponent has a complex result.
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

ov_float_t uint64_to_float(uint64_t v) {
    // Each word is rounded on its own, then the sum: two roundings, as the
    // chip does them.
    ov_float_t high = ov_float_round((ov_float_t)(uint32_t)(v >> 32));
    ov_float_t low = ov_float_round((ov_float_t)(uint32_t)v);
    // Scaling by 2^32 changes only the exponent, so the sum is what rounds here. For 2^32 + 3,
    // high is 1 and low is 3, and the result is 4294967296 because floats just above that are 512
    // apart.
    return ov_float_round(high * 4294967296.0f + low);
}
