// The members every vector shape shares (position, visibility, shader and
// hit test), reached through the shape's drawing protocol.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "shared-module/vectorio/VectorShape.h"

extern const ov_obj_fun_builtin_fixed_t vectorio_vector_shape_contains_obj;
extern const ov_obj_property_t vectorio_vector_shape_x_obj;
extern const ov_obj_property_t vectorio_vector_shape_y_obj;
extern const ov_obj_property_t vectorio_vector_shape_location_obj;
extern const ov_obj_property_t vectorio_vector_shape_hidden_obj;
extern const ov_obj_property_t vectorio_vector_shape_pixel_shader_obj;

// The companion drawable of a shape object.
vectorio_vector_shape_t *vectorio_shape_companion(ov_obj_t shape);
// The protocol record of each shape type.
void *vectorio_shape_get_protocol_self(ov_obj_t shape);
