// Slices: start, stop and step words, and their bounds over a length.
#pragma once

#include "py/obj.h"
#include "py/runtime.h"

typedef struct {
    ov_obj_base_t base;
    ov_obj_t start;
    ov_obj_t stop;
    ov_obj_t step;
} ov_obj_slice_t;

extern const ov_obj_type_t ov_type_slice;

// None stands for an omitted part.
ov_obj_t ov_obj_new_slice(ov_obj_t start, ov_obj_t stop, ov_obj_t step);
// The bounds of the slice over a sequence of `length` items: for a positive
// step 0 <= start, stop <= length; for a negative one -1 <= start, stop <
// length. A zero step raises ValueError.
void ov_obj_slice_indices(ov_obj_t self_in, ov_int_t length, ov_bound_slice_t *result);
