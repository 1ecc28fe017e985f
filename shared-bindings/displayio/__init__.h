// The displayio module: its types, and the helpers its bindings share.
#pragma once

#include "py/obj.h"

extern const ov_obj_type_t displayio_colorspace_type;

// ValueError for any use of a released object.
OV_NORETURN void displayio_raise_deinited_error();
// The input encoding of a displayio.Colorspace value; TypeError naming arg_name otherwise.
uint8_t displayio_colorspace_from_obj(ov_obj_t obj, qstr arg_name);
// The displayio.Colorspace value of an encoding.
ov_obj_t displayio_colorspace_to_obj(uint8_t colorspace);
// A (x, y) pair out of a sequence of exactly two items.
void displayio_get_xy(ov_obj_t seq, ov_obj_t *x, ov_obj_t *y);
