// Floats and complex numbers.
#pragma once

#include "py/obj.h"

extern const ov_obj_type_t ov_type_complex;

// A float operation with a float left operand and any right operand; null
// when unsupported.
ov_obj_t ov_obj_float_binary_op(ov_binary_op_t op, ov_float_t lhs_val, ov_obj_t rhs);
void ov_obj_float_divmod(ov_float_t *x, ov_float_t *y);
ov_obj_t ov_obj_new_complex(ov_float_t real, ov_float_t imag);
ov_obj_t ov_obj_complex_binary_op(ov_binary_op_t op, ov_float_t lhs_real, ov_float_t lhs_imag, ov_obj_t rhs);
