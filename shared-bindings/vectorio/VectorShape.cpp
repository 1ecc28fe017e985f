// The shared members of vector shapes: each acts on the shape's companion
// drawable, found through the shape type's drawing protocol.
#include "shared-bindings/vectorio/VectorShape.h"

#include "py/argcheck.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-module/vectorio/shapes.h"

// Gives circles, rectangles and polygons their common position, visibility, shader and hit-test
// members. An accessor first calls vectorio_shape_companion, which asks the draw protocol of the
// shape's type for the companion; for these types the answer comes from
// vectorio_shape_get_protocol_self, which reads the pointer out of the shape record. The accessor
// then converts the Python value and passes it on with the companion, so no state is kept here.
// The shape must have a draw protocol, and its constructor must have stored the companion before a
// member is used.
vectorio_vector_shape_t *vectorio_shape_companion(ov_obj_t shape) {
    const vectorio_draw_protocol_t *p = (const vectorio_draw_protocol_t *)ov_proto_get(OV_QSTR_protocol_draw, shape);
    return (vectorio_vector_shape_t *)p->draw_get_protocol_self(shape);
}

void *vectorio_shape_get_protocol_self(ov_obj_t shape) {
    // Each shape record keeps its companion in the same place after its
    // geometry; the three types are told apart here.
    if (ov_obj_is_type(shape, &vectorio_circle_type)) {
        return ((vectorio_circle_t *)OV_OBJ_TO_PTR(shape))->draw_protocol_instance;
    }
    if (ov_obj_is_type(shape, &vectorio_rectangle_type)) {
        return ((vectorio_rectangle_t *)OV_OBJ_TO_PTR(shape))->draw_protocol_instance;
    }
    // Whatever is neither a circle nor a rectangle is read as a polygon record, so a further shape
    // type needs its own test above.
    return ((vectorio_polygon_t *)OV_OBJ_TO_PTR(shape))->draw_protocol_instance;
}

namespace {

ov_int_t coordinate(ov_obj_t o, qstr name) {
    ov_int_t v;
    // The maybe form reports failure instead of raising, which lets the error name the coordinate
    // that was wrong.
    if (!ov_obj_get_int_maybe(o, &v)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, not %q"), name, (qstr)OV_QSTR_int,
                                (qstr)ov_obj_get_type(o)->name);
    }
    return v;
}

ov_obj_t shape_contains(ov_obj_t self, ov_obj_t x_obj, ov_obj_t y_obj) {
    // The limits are those of int16_t, so the casts below lose nothing: 32768 raises and does not
    // wrap to -32768.
    ov_int_t x = ov_arg_validate_int_range(ov_obj_get_int(x_obj), -32768, 32767, OV_QSTR_x);
    ov_int_t y = ov_arg_validate_int_range(ov_obj_get_int(y_obj), -32768, 32767, OV_QSTR_y);
    return ov_obj_new_bool(common_hal_vectorio_vector_shape_contains(vectorio_shape_companion(self), (int16_t)x, (int16_t)y));
}

ov_obj_t shape_get_x(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_vectorio_vector_shape_get_x(vectorio_shape_companion(self)));
}
ov_obj_t shape_set_x(ov_obj_t self, ov_obj_t x) {
    common_hal_vectorio_vector_shape_set_x(vectorio_shape_companion(self), ov_obj_get_int(x));
    return ov_const_none;
}
ov_obj_t shape_get_y(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_vectorio_vector_shape_get_y(vectorio_shape_companion(self)));
}
ov_obj_t shape_set_y(ov_obj_t self, ov_obj_t y) {
    common_hal_vectorio_vector_shape_set_y(vectorio_shape_companion(self), ov_obj_get_int(y));
    return ov_const_none;
}

ov_obj_t shape_get_location(ov_obj_t self) {
    vectorio_vector_shape_t *c = vectorio_shape_companion(self);
    // Takes both fields straight from the companion into a new tuple, so a result already handed
    // out does not follow later moves.
    ov_obj_t xy[2] = {OV_OBJ_NEW_SMALL_INT(c->x), OV_OBJ_NEW_SMALL_INT(c->y)};
    return ov_obj_new_tuple(2, xy);
}
ov_obj_t shape_set_location(ov_obj_t self, ov_obj_t location) {
    // The test is for an exact tuple, so a list of two numbers raises TypeError.
    if (!ov_obj_is_type(location, &ov_type_tuple)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, not %q"), (qstr)OV_QSTR_location,
                                (qstr)OV_QSTR_tuple, (qstr)ov_obj_get_type(location)->name);
    }
    size_t n;
    ov_obj_t *items;
    ov_obj_tuple_get(location, &n, &items);
    ov_arg_validate_length(n, 2, OV_QSTR_location);
    // Both coordinates are converted before the companion is touched, so a bad y leaves the shape
    // where it was. x is converted first and is the one named when both are wrong.
    ov_int_t x = coordinate(items[0], OV_QSTR_x), y = coordinate(items[1], OV_QSTR_y);
    common_hal_vectorio_vector_shape_set_location(vectorio_shape_companion(self), x, y);
    return ov_const_none;
}

ov_obj_t shape_get_hidden(ov_obj_t self) {
    return ov_obj_new_bool(common_hal_vectorio_vector_shape_get_hidden(vectorio_shape_companion(self)));
}
ov_obj_t shape_set_hidden(ov_obj_t self, ov_obj_t hidden) {
    // Goes by the truth value of the object, so 1 hides the shape as True does, and None shows it.
    common_hal_vectorio_vector_shape_set_hidden(vectorio_shape_companion(self), ov_obj_is_true(hidden));
    return ov_const_none;
}

ov_obj_t shape_get_pixel_shader(ov_obj_t self) {
    return common_hal_vectorio_vector_shape_get_pixel_shader(vectorio_shape_companion(self));
}
ov_obj_t shape_set_pixel_shader(ov_obj_t self, ov_obj_t shader) {
    common_hal_vectorio_vector_shape_set_pixel_shader(vectorio_shape_companion(self), shader);
    return ov_const_none;
}

OV_DEFINE_CONST_FUN_OBJ_1(shape_get_x_obj, shape_get_x);
OV_DEFINE_CONST_FUN_OBJ_2(shape_set_x_obj, shape_set_x);
OV_DEFINE_CONST_FUN_OBJ_1(shape_get_y_obj, shape_get_y);
OV_DEFINE_CONST_FUN_OBJ_2(shape_set_y_obj, shape_set_y);
OV_DEFINE_CONST_FUN_OBJ_1(shape_get_location_obj, shape_get_location);
OV_DEFINE_CONST_FUN_OBJ_2(shape_set_location_obj, shape_set_location);
OV_DEFINE_CONST_FUN_OBJ_1(shape_get_hidden_obj, shape_get_hidden);
OV_DEFINE_CONST_FUN_OBJ_2(shape_set_hidden_obj, shape_set_hidden);
OV_DEFINE_CONST_FUN_OBJ_1(shape_get_pixel_shader_obj, shape_get_pixel_shader);
OV_DEFINE_CONST_FUN_OBJ_2(shape_set_pixel_shader_obj, shape_set_pixel_shader);

} // namespace

// This object and the properties below stand outside the unnamed namespace because the member
// tables of the three shape types refer to them.
OV_DEFINE_CONST_FUN_OBJ_3(vectorio_vector_shape_contains_obj, shape_contains);
// The three slots are getter, setter and deleter; None in the last means the attribute cannot be
// deleted.
const ov_obj_property_t vectorio_vector_shape_x_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&shape_get_x_obj), OV_ROM_PTR(&shape_set_x_obj), ov_const_none}};
const ov_obj_property_t vectorio_vector_shape_y_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&shape_get_y_obj), OV_ROM_PTR(&shape_set_y_obj), ov_const_none}};
const ov_obj_property_t vectorio_vector_shape_location_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&shape_get_location_obj), OV_ROM_PTR(&shape_set_location_obj), ov_const_none}};
const ov_obj_property_t vectorio_vector_shape_hidden_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&shape_get_hidden_obj), OV_ROM_PTR(&shape_set_hidden_obj), ov_const_none}};
const ov_obj_property_t vectorio_vector_shape_pixel_shader_obj = {
    {&ov_type_property},
    {OV_ROM_PTR(&shape_get_pixel_shader_obj), OV_ROM_PTR(&shape_set_pixel_shader_obj), ov_const_none}};
