// The complex type: an immutable pair of single-precision floats on the heap.
// Each intermediate product is rounded to single precision, as on the chip.
#include <math.h>

#include "py/formatfloat.h"
#include "py/objfloat.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/parsenum.h"
#include "py/runtime.h"

namespace {

// Builds, prints, compares and computes complex numbers held as two floats in a heap object.
// Operations read the parts of their operands and, where the result is complex and differs from
// the operand, allocate a new object for it through ov_obj_new_complex. The type's binary slot
// unpacks its left operand and passes on to ov_obj_complex_binary_op, which takes that side as
// bare floats, so a caller with a real left operand can use the same arithmetic. An operator slot
// answers null when it does not handle the operation or the other operand.
ov_obj_complex_t *complex_of(ov_obj_t o) { return (ov_obj_complex_t *)OV_OBJ_TO_PTR(o); }

// One argument of complex(a, b): a complex gives its parts, anything else
// must convert to float.
void complex_arg(ov_obj_t o, ov_float_t *real, ov_float_t *imag) {
    if (!ov_obj_complex_get_maybe(o, real, imag)) {
        *real = ov_obj_get_float(o);
        *imag = 0;
    }
}

ov_obj_t complex_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(0, 2, false));
    if (n_args == 0) {
        return ov_obj_new_complex(0, 0);
    }
    if (n_args == 1) {
        ov_obj_t x = args[0];
        // Text is parsed as a number in this one-argument form alone. With two arguments each one
        // must be a complex or convert to float.
        if (ov_obj_is_str(x)) {
            size_t len;
            const char *data = ov_obj_str_get_data(x, &len);
            return ov_parse_num_decimal(data, len, true, true, nullptr);
        }
        // The parts do not change after creation, so handing back the same object is as good as a
        // copy.
        if (ov_obj_is_type(x, &ov_type_complex)) {
            return x;
        }
        ov_float_t real;
        ov_float_t imag;
        ov_obj_get_complex(x, &real, &imag);
        return ov_obj_new_complex(real, imag);
    }
    ov_float_t ar;
    ov_float_t ai;
    ov_float_t br;
    ov_float_t bi;
    // Both arguments may be complex themselves. For complex(1+2j, 3+4j) the parts are ar=1, ai=2,
    // br=3, bi=4, and the result is (1-4) + (2+3)j, that is -3+5j.
    complex_arg(args[0], &ar, &ai);
    complex_arg(args[1], &br, &bi);
    // a + b * 1j
    return ov_obj_new_complex(ar - bi, ai + br);
}

// "1j" when the real part is zero (of either sign), else "(1+2j)"; the parts
// get no ".0".
void complex_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_obj_complex_t *self = complex_of(o);
    char buf[32];
    int len;
    // Negative zero compares equal to zero and takes this branch too, so its sign is not printed.
    // A NaN real part compares unequal and gets the bracketed form.
    if (self->real == 0) {
        len = ov_format_float(self->imag, buf, sizeof(buf), 'g', OV_FLOAT_PREC_REPR, 0);
        print->print_strn(print->data, buf, (size_t)len);
        print->print_strn(print->data, "j", 1);
        return;
    }
    print->print_strn(print->data, "(", 1);
    len = ov_format_float(self->real, buf, sizeof(buf), 'g', OV_FLOAT_PREC_REPR, 0);
    print->print_strn(print->data, buf, (size_t)len);
    // The '+' asks for an explicit sign on a positive imaginary part. Without it 1 and 2 would run
    // together as "(12j)".
    len = ov_format_float(self->imag, buf, sizeof(buf), 'g', OV_FLOAT_PREC_REPR, '+');
    print->print_strn(print->data, buf, (size_t)len);
    print->print_strn(print->data, "j)", 2);
}

ov_obj_t complex_unary_op(ov_unary_op_t op, ov_obj_t o) {
    ov_obj_complex_t *self = complex_of(o);
    switch (op) {
        case OV_UNARY_OP_POSITIVE:
            // Unary plus changes nothing, so the immutable operand itself is the result.
            return o;
        case OV_UNARY_OP_NEGATIVE:
            return ov_obj_new_complex(-self->real, -self->imag);
        case OV_UNARY_OP_BOOL:
            // NaN differs from zero, so a value with a NaN in either part counts as true.
            return ov_obj_new_bool(self->real != 0 || self->imag != 0);
        case OV_UNARY_OP_HASH:
            // Exclusive or is symmetric: 1+2j and 2+1j get the same hash, and equality has to tell
            // them apart.
            return OV_OBJ_NEW_SMALL_INT(ov_float_hash_int(self->real) ^ ov_float_hash_int(self->imag));
        case OV_UNARY_OP_ABS: {
            // The squares are rounded before they are added and the sum before the root, which
            // keeps wider host arithmetic out of the result. 3+4j gives 9 + 16 = 25 and then 5.
            ov_float_t sum = ov_float_round(self->real * self->real) + ov_float_round(self->imag * self->imag);
            return ov_obj_new_float(sqrtf(ov_float_round(sum)));
        }
        default:
            return OV_OBJ_NULL;
    }
}

ov_obj_t complex_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    ov_obj_complex_t *self = complex_of(lhs);
    return ov_obj_complex_binary_op(op, self->real, self->imag, rhs);
}

void complex_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    // A read arrives with dest[0] null. For a store or delete dest is left as it came, which
    // reports that nothing was done. A read of an unknown name likewise leaves dest[0] null.
    if (dest[0] != OV_OBJ_NULL) {
        return; // the parts are read-only
    }
    ov_obj_complex_t *self = complex_of(self_in);
    if (attr == OV_QSTR_real) {
        dest[0] = ov_obj_new_float(self->real);
    } else if (attr == OV_QSTR_imag) {
        dest[0] = ov_obj_new_float(self->imag);
    }
}

} // namespace

// A NaN part makes a value unequal to itself, so equality may not be assumed from identity. A
// complex can also equal a number of another type, as 2+0j equals 2, so the slot must be asked for
// foreign operands too.
OV_DEFINE_CONST_OBJ_TYPE(ov_type_complex, OV_QSTR_complex,
                         OV_TYPE_FLAG_EQ_NOT_REFLEXIVE | OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE, make_new, complex_make_new,
                         print, complex_print, unary_op, complex_unary_op, binary_op, complex_binary_op, attr,
                         complex_attr);

ov_obj_t ov_obj_new_complex(ov_float_t real, ov_float_t imag) {
    ov_obj_complex_t *o = ov_obj_malloc(ov_obj_complex_t, &ov_type_complex);
    o->real = real;
    o->imag = imag;
    return OV_OBJ_FROM_PTR(o);
}

void ov_obj_complex_get(ov_obj_t o, ov_float_t *real, ov_float_t *imag) {
    // The type must be known beforehand. Code that is unsure goes through
    // ov_obj_complex_get_maybe, which tests it first.
    OV_ASSERT(ov_obj_is_type(o, &ov_type_complex));
    ov_obj_complex_t *self = complex_of(o);
    *real = self->real;
    *imag = self->imag;
}

bool ov_obj_complex_get_maybe(ov_obj_t o, ov_float_t *real, ov_float_t *imag) {
    // On false neither output is written, so the caller must fill them in, as complex_arg does.
    if (!ov_obj_is_type(o, &ov_type_complex)) {
        return false;
    }
    ov_obj_complex_get(o, real, imag);
    return true;
}

ov_obj_t ov_obj_complex_binary_op(ov_binary_op_t op, ov_float_t lhs_real, ov_float_t lhs_imag, ov_obj_t rhs) {
    ov_float_t rhs_real;
    ov_float_t rhs_imag;
    // A right operand that has no complex value is not an error here: null leaves the decision to
    // the caller.
    if (!ov_obj_get_complex_maybe(rhs, &rhs_real, &rhs_imag)) {
        return OV_OBJ_NULL;
    }
    // The in-place operators are shifted onto their plain counterparts, which needs both runs of
    // the enum to be in the same order. The object is immutable, so a += b yields a new object
    // just as a + b does.
    if (op >= OV_BINARY_OP_INPLACE_OR && op <= OV_BINARY_OP_INPLACE_POWER) {
        op = (ov_binary_op_t)(op + (OV_BINARY_OP_OR - OV_BINARY_OP_INPLACE_OR));
    }
    ov_float_t a = lhs_real;
    ov_float_t b = lhs_imag;
    ov_float_t c = rhs_real;
    ov_float_t d = rhs_imag;
    switch (op) {
        case OV_BINARY_OP_EQUAL:
            return ov_obj_new_bool(a == c && b == d);
        case OV_BINARY_OP_ADD:
            return ov_obj_new_complex(a + c, b + d);
        case OV_BINARY_OP_SUBTRACT:
            return ov_obj_new_complex(a - c, b - d);
        case OV_BINARY_OP_MULTIPLY:
            // (1+2j) * (3+4j) gives 3 - 8 = -5 and 4 + 6 = 10.
            return ov_obj_new_complex(ov_float_round(a * c) - ov_float_round(b * d),
                                      ov_float_round(a * d) + ov_float_round(b * c));
        case OV_BINARY_OP_FLOOR_DIVIDE:
            // The raise leaves the function, so control does not run on into the true division. It
            // comes before any test for a zero divisor.
            ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("can't truncate-divide a complex number"));
        case OV_BINARY_OP_TRUE_DIVIDE: {
            // A purely real divisor divides the parts directly, with a single rounding for each
            // instead of the several in the reciprocal.
            if (d == 0) {
                if (c == 0) {
                    ov_raise_msg(&ov_type_ZeroDivisionError, OV_COMPRESSED_ROM_TEXT("complex divide by zero"));
                }
                return ov_obj_new_complex(a / c, b / c);
            }
            // Dividing by dj turns the parts round: (4+6j) / 2j is 6/2 - (4/2)j = 3-2j.
            if (c == 0) {
                return ov_obj_new_complex(b / d, -a / d);
            }
            // Multiply by the reciprocal (c - dj) / (c^2 + d^2).
            ov_float_t den = ov_float_round(ov_float_round(c * c) + ov_float_round(d * d));
            // For (1+2j) / (3+4j), den is 25, rr about 0.12 and ri about -0.16. The parts come to
            // 0.12 + 0.32 = 0.44 and -0.16 + 0.24 = 0.08.
            ov_float_t rr = ov_float_round(c / den);
            ov_float_t ri = ov_float_round(-d / den);
            return ov_obj_new_complex(ov_float_round(a * rr) - ov_float_round(b * ri),
                                      ov_float_round(a * ri) + ov_float_round(b * rr));
        }
        case OV_BINARY_OP_POWER: {
            ov_float_t abs_lhs = sqrtf(ov_float_round(ov_float_round(a * a) + ov_float_round(b * b)));
            if (abs_lhs == 0) {
                // A zero base gives 1 for exponent 0 and a real part of 0 for a positive real
                // exponent. Negative and non-real exponents raise.
                if (d == 0 && c >= 0) {
                    return ov_obj_new_complex(c == 0 ? 1 : 0, b);
                }
                ov_raise_msg(&ov_type_ZeroDivisionError, OV_COMPRESSED_ROM_TEXT("0.0 to a complex power"));
            }
            // A small whole exponent multiplies out, exact where the
            // operands allow it (the polar form rounds (1+2j)**2 off).
            if (d == 0 && c == (ov_float_t)(int)c && c >= -64 && c <= 64) {
                int n = (int)c;
                unsigned k = (unsigned)(n < 0 ? -n : n);
                // Square and multiply: rr, ri hold the product for the bits of k used so far, and
                // br, bi the base raised to the current power of two. For (1+2j)**3 the product
                // becomes 1+2j, the base -3+4j, and the last bit gives -11-2j. Exponent 0 skips
                // the loop and gives 1.
                ov_float_t rr = 1, ri = 0, br = a, bi = b;
                while (k != 0) {
                    if (k & 1) {
                        // The new real part waits in t because the imaginary line still needs the
                        // old rr.
                        ov_float_t t = ov_float_round(ov_float_round(rr * br) - ov_float_round(ri * bi));
                        ri = ov_float_round(ov_float_round(rr * bi) + ov_float_round(ri * br));
                        rr = t;
                    }
                    k >>= 1;
                    // After the last bit the squared base would go unused.
                    if (k != 0) {
                        ov_float_t t = ov_float_round(ov_float_round(br * br) - ov_float_round(bi * bi));
                        bi = ov_float_round(2 * ov_float_round(br * bi));
                        br = t;
                    }
                }
                // A negative exponent takes the reciprocal of the positive power: (1+2j)**-1 is
                // 1/5 - (2/5)j.
                if (n < 0) {
                    ov_float_t den = ov_float_round(ov_float_round(rr * rr) + ov_float_round(ri * ri));
                    return ov_obj_new_complex(ov_float_round(rr / den), ov_float_round(-ri / den));
                }
                return ov_obj_new_complex(rr, ri);
            }
            // z ** w = exp(w * log(z)) in polar form.
            // The host's library may return these wider than single precision.
            ov_float_t ln = ov_float_round(logf(abs_lhs));
            ov_float_t theta = ov_float_round(atan2f(b, a));
            ov_float_t magnitude = ov_float_round(expf(ov_float_round(c * ln) - ov_float_round(d * theta)));
            ov_float_t angle = ov_float_round(ov_float_round(d * ln) + ov_float_round(c * theta));
            return ov_obj_new_complex(magnitude * ov_float_round(cosf(angle)), magnitude * ov_float_round(sinf(angle)));
        }
        default:
            return OV_OBJ_NULL;
    }
}
