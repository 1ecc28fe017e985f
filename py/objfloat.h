// Floats (in the object word) and complex numbers (two floats on the heap).
#pragma once

#include <float.h>
#include <math.h>
#include <stdint.h>

#include "py/obj.h"

extern const ov_obj_type_t ov_type_complex;

typedef struct {
    ov_obj_base_t base;
    ov_float_t real;
    ov_float_t imag;
} ov_obj_complex_t;

// A float operation with a float left operand and any right operand (also
// the mixed operations of int and bool); null when unsupported.
ov_obj_t ov_obj_float_binary_op(ov_binary_op_t op, ov_float_t lhs_val, ov_obj_t rhs);
// In: dividend *x, divisor *y (not 0). Out: floor quotient *x, modulo *y.
void ov_obj_float_divmod(ov_float_t *x, ov_float_t *y);

ov_obj_t ov_obj_new_complex(ov_float_t real, ov_float_t imag);
// The parts of o, which must be a complex object.
void ov_obj_complex_get(ov_obj_t o, ov_float_t *real, ov_float_t *imag);
// A complex operation with any right operand; null when unsupported. Used
// by complex, float and int.
ov_obj_t ov_obj_complex_binary_op(ov_binary_op_t op, ov_float_t lhs_real, ov_float_t lhs_imag, ov_obj_t rhs);

// Rounds to single precision. The chip rounds every float operation; a host
// build on the x87 unit may keep intermediate results wider
// (FLT_EVAL_METHOD 2), so steps whose rounding decides a result go
// through here.
static inline ov_float_t ov_float_round(ov_float_t x) {
#if FLT_EVAL_METHOD != 0
    volatile ov_float_t v = x;
    return v;
#else
    return x;
#endif
}

// An unsigned 64-bit integer as a float: high word * 2^32 + low word.
ov_float_t uint64_to_float(uint64_t v);

// The integer behind hash() of a float part: truncation toward zero to 32
// bits, saturating at the limits (NaN and infinities by their sign).
static inline int32_t ov_float_hash_int(ov_float_t f) {
    if (isnan(f)) {
        return signbit(f) ? INT32_MIN : INT32_MAX;
    }
    if (f >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (f <= -2147483648.0f) {
        return INT32_MIN;
    }
    return (int32_t)f;
}
