// Ranges: arithmetic progressions of machine integers, and their iterator.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"

typedef struct {
    ov_obj_base_t base;
    ov_int_t start;
    ov_int_t stop;
    ov_int_t step;
} ov_obj_range_t;

// The iterator, also made directly by the virtual machine for `for` loops.
typedef struct {
    ov_obj_base_t base;
    ov_int_t cur;
    ov_int_t stop;
    ov_int_t step;
} ov_obj_range_it_t;

extern const ov_obj_type_t ov_type_range;
extern const ov_obj_type_t ov_type_range_it;

// Number of values in the range (0 when it is empty); up to 2^32 - 1.
long long ov_obj_range_len(const ov_obj_range_t *self);
// An iterator over start, start + step, ... before stop (step is not 0);
// built in iter_buf when one is given.
ov_obj_t ov_obj_new_range_iterator(ov_int_t cur, ov_int_t stop, ov_int_t step, ov_obj_iter_buf_t *iter_buf);

// The counting loop `for x in range(a, b)` calls no range(): it passes a start
// or end that is not a literal through this check first, so that the loop
// accepts and refuses what range() does. It is the builtin `<range_bound>`.
extern const ov_obj_fun_builtin_fixed_t ov_range_loop_bound_obj;
