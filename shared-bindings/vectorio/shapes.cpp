// vectorio.Circle, vectorio.Rectangle and vectorio.Polygon: construction
// (every argument by keyword), their own geometry members, and the drawing
// protocol through which groups paint them.
#include "shared-module/vectorio/shapes.h"

#include "py/argcheck.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/vectorio/VectorShape.h"

namespace {

// Geometry sizes stay within 16 bits, as the shapes keep them.
ov_int_t size_arg(ov_int_t v, qstr name) {
    // The minimum is tested on its own so that zero and negative sizes get that error; the range
    // check after it then fails only above 32767. A value that passes fits both int16_t and
    // uint16_t.
    ov_arg_validate_int_min(v, 1, name);
    return ov_arg_validate_int_range(v, 1, 32767, name);
}

// Used by the size setters: keeps the low 16 bits and reads them as signed, so 65537 becomes 1 and
// 40000 becomes -25536.
int16_t truncated16(ov_obj_t o) { return (int16_t)ov_obj_get_int_truncated(o); }
// Used by the color index setters: keeps the low 16 bits as unsigned, so 65536 becomes 0 and -1
// becomes 65535.
uint16_t truncated_u16(ov_obj_t o) { return (uint16_t)ov_obj_get_int_truncated(o); }

// ---- Circle ----

ov_obj_t circle_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    // These names index args, so their order must be that of the allowed table.
    enum { ARG_pixel_shader, ARG_radius, ARG_x, ARG_y, ARG_color_index };
    // The default of a required entry is a filler, since the parser raises when the argument is
    // left out. Position and color index may be omitted and are then 0.
    static const ov_arg_t allowed[] = {
        {OV_QSTR_pixel_shader, OV_ARG_OBJ | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_radius, OV_ARG_INT | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_int = 0}},
        {OV_QSTR_x, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_y, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_color_index, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
    };
    ov_arg_val_t args[5];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 5, allowed, args);
    // Checked before the allocation, so a bad radius raises with no object made.
    ov_int_t radius = size_arg(args[ARG_radius].u_int, OV_QSTR_radius);
    vectorio_circle_t *self = ov_obj_malloc(vectorio_circle_t, type);
    // Holds null until the companion exists, so that no stale pointer sits in the field while the
    // geometry is set.
    self->draw_protocol_instance = nullptr;
    // The radius fits after size_arg. The color index has no range check and keeps its low 16
    // bits, so 65537 is stored as 1, the same as through the setter.
    common_hal_vectorio_circle_construct(self, (uint16_t)radius, (uint16_t)args[ARG_color_index].u_int);
    // Comes last because the companion is given the shape itself, whose geometry must be in place
    // by then. The position goes to the companion and is not part of the circle record.
    self->draw_protocol_instance = vectorio_vector_shape_make_new(OV_OBJ_FROM_PTR(self), args[ARG_pixel_shader].u_obj,
                                                                  args[ARG_x].u_int, args[ARG_y].u_int);
    return OV_OBJ_FROM_PTR(self);
}

// A plain cast with no type test: the accessors below count on self being a Circle.
vectorio_circle_t *as_circle(ov_obj_t o) { return (vectorio_circle_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t circle_get_radius(ov_obj_t self) { return OV_OBJ_NEW_SMALL_INT(common_hal_vectorio_circle_get_radius(as_circle(self))); }
ov_obj_t circle_set_radius(ov_obj_t self, ov_obj_t v) {
    // Goes through truncated16 and not size_arg, so the constructor's limits of 1 and 32767 are
    // not applied at this point.
    common_hal_vectorio_circle_set_radius(as_circle(self), truncated16(v));
    return ov_const_none;
}
ov_obj_t circle_get_color_index(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_vectorio_circle_get_color_index(as_circle(self)));
}
ov_obj_t circle_set_color_index(ov_obj_t self, ov_obj_t v) {
    common_hal_vectorio_circle_set_color_index(as_circle(self), truncated_u16(v));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(circle_get_radius_obj, circle_get_radius);
OV_DEFINE_CONST_FUN_OBJ_2(circle_set_radius_obj, circle_set_radius);
OV_DEFINE_CONST_FUN_OBJ_1(circle_get_color_index_obj, circle_get_color_index);
OV_DEFINE_CONST_FUN_OBJ_2(circle_set_color_index_obj, circle_set_color_index);
// The size and color index properties belong to each type, because their functions cast self to
// that type's own record; the shared members go through the companion instead.
const ov_obj_property_t circle_radius_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&circle_get_radius_obj), OV_ROM_PTR(&circle_set_radius_obj), ov_const_none}};
const ov_obj_property_t circle_color_index_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&circle_get_color_index_obj), OV_ROM_PTR(&circle_set_color_index_obj), ov_const_none}};

// Mixes the circle's own radius and color_index with the shared members from VectorShape.cpp,
// which appear in the tables of all three types.
const ov_map_elem_t circle_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_contains), OV_ROM_PTR(&vectorio_vector_shape_contains_obj)},
    {OV_ROM_QSTR(OV_QSTR_radius), OV_ROM_PTR(&circle_radius_obj)},
    {OV_ROM_QSTR(OV_QSTR_x), OV_ROM_PTR(&vectorio_vector_shape_x_obj)},
    {OV_ROM_QSTR(OV_QSTR_y), OV_ROM_PTR(&vectorio_vector_shape_y_obj)},
    {OV_ROM_QSTR(OV_QSTR_hidden), OV_ROM_PTR(&vectorio_vector_shape_hidden_obj)},
    {OV_ROM_QSTR(OV_QSTR_color_index), OV_ROM_PTR(&circle_color_index_obj)},
    {OV_ROM_QSTR(OV_QSTR_location), OV_ROM_PTR(&vectorio_vector_shape_location_obj)},
    {OV_ROM_QSTR(OV_QSTR_pixel_shader), OV_ROM_PTR(&vectorio_vector_shape_pixel_shader_obj)},
};
OV_DEFINE_CONST_DICT(circle_locals, circle_locals_table);

// The first field is the name under which vectorio_shape_companion looks the protocol up, the
// second the function it then calls to get the companion, and the third the drawing functions
// shared by all shapes.
const vectorio_draw_protocol_t circle_draw_protocol = {OV_QSTR_protocol_draw, vectorio_shape_get_protocol_self,
                                                       &vectorio_vector_shape_draw_protocol_impl};

// ---- Rectangle ----

ov_obj_t rectangle_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    // Six entries here, one more than for a circle: the enum, the table, the size of args and the
    // count given to the parser must change together.
    enum { ARG_pixel_shader, ARG_width, ARG_height, ARG_x, ARG_y, ARG_color_index };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_pixel_shader, OV_ARG_OBJ | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_width, OV_ARG_INT | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_int = 0}},
        {OV_QSTR_height, OV_ARG_INT | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_int = 0}},
        {OV_QSTR_x, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_y, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_color_index, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
    };
    ov_arg_val_t args[6];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 6, allowed, args);
    // Width is checked before height, so it is the one named when both are wrong; either error
    // comes before the allocation.
    ov_int_t width = size_arg(args[ARG_width].u_int, OV_QSTR_width);
    ov_int_t height = size_arg(args[ARG_height].u_int, OV_QSTR_height);
    vectorio_rectangle_t *self = ov_obj_malloc(vectorio_rectangle_t, type);
    // As in the circle, null stands here until the companion is made from the finished rectangle.
    self->draw_protocol_instance = nullptr;
    // The casts of width and height lose nothing after size_arg, while the color index is cut to
    // 16 bits.
    common_hal_vectorio_rectangle_construct(self, (uint16_t)width, (uint16_t)height, (uint16_t)args[ARG_color_index].u_int);
    self->draw_protocol_instance = vectorio_vector_shape_make_new(OV_OBJ_FROM_PTR(self), args[ARG_pixel_shader].u_obj,
                                                                  args[ARG_x].u_int, args[ARG_y].u_int);
    return OV_OBJ_FROM_PTR(self);
}

// Unchecked like as_circle, so it must be given a Rectangle.
vectorio_rectangle_t *as_rectangle(ov_obj_t o) { return (vectorio_rectangle_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t rectangle_get_width(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_vectorio_rectangle_get_width(as_rectangle(self)));
}
ov_obj_t rectangle_set_width(ov_obj_t self, ov_obj_t v) {
    // The value is cut to signed 16 bits, so 65546 is passed on as 10. Height is treated the same
    // way.
    common_hal_vectorio_rectangle_set_width(as_rectangle(self), truncated16(v));
    return ov_const_none;
}
ov_obj_t rectangle_get_height(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_vectorio_rectangle_get_height(as_rectangle(self)));
}
ov_obj_t rectangle_set_height(ov_obj_t self, ov_obj_t v) {
    common_hal_vectorio_rectangle_set_height(as_rectangle(self), truncated16(v));
    return ov_const_none;
}
ov_obj_t rectangle_get_color_index(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_vectorio_rectangle_get_color_index(as_rectangle(self)));
}
ov_obj_t rectangle_set_color_index(ov_obj_t self, ov_obj_t v) {
    // Reads the value as unsigned, unlike the sizes, so indexes from 32768 to 65535 keep their
    // value.
    common_hal_vectorio_rectangle_set_color_index(as_rectangle(self), truncated_u16(v));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(rectangle_get_width_obj, rectangle_get_width);
OV_DEFINE_CONST_FUN_OBJ_2(rectangle_set_width_obj, rectangle_set_width);
OV_DEFINE_CONST_FUN_OBJ_1(rectangle_get_height_obj, rectangle_get_height);
OV_DEFINE_CONST_FUN_OBJ_2(rectangle_set_height_obj, rectangle_set_height);
OV_DEFINE_CONST_FUN_OBJ_1(rectangle_get_color_index_obj, rectangle_get_color_index);
OV_DEFINE_CONST_FUN_OBJ_2(rectangle_set_color_index_obj, rectangle_set_color_index);
const ov_obj_property_t rectangle_width_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&rectangle_get_width_obj), OV_ROM_PTR(&rectangle_set_width_obj), ov_const_none}};
const ov_obj_property_t rectangle_height_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&rectangle_get_height_obj), OV_ROM_PTR(&rectangle_set_height_obj), ov_const_none}};
const ov_obj_property_t rectangle_color_index_obj = {
    {&ov_type_property},
    {OV_ROM_PTR(&rectangle_get_color_index_obj), OV_ROM_PTR(&rectangle_set_color_index_obj), ov_const_none}};

// Holds width and height where the circle has radius; the shared entries are the very same
// objects.
const ov_map_elem_t rectangle_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_contains), OV_ROM_PTR(&vectorio_vector_shape_contains_obj)},
    {OV_ROM_QSTR(OV_QSTR_x), OV_ROM_PTR(&vectorio_vector_shape_x_obj)},
    {OV_ROM_QSTR(OV_QSTR_y), OV_ROM_PTR(&vectorio_vector_shape_y_obj)},
    {OV_ROM_QSTR(OV_QSTR_hidden), OV_ROM_PTR(&vectorio_vector_shape_hidden_obj)},
    {OV_ROM_QSTR(OV_QSTR_color_index), OV_ROM_PTR(&rectangle_color_index_obj)},
    {OV_ROM_QSTR(OV_QSTR_width), OV_ROM_PTR(&rectangle_width_obj)},
    {OV_ROM_QSTR(OV_QSTR_height), OV_ROM_PTR(&rectangle_height_obj)},
    {OV_ROM_QSTR(OV_QSTR_location), OV_ROM_PTR(&vectorio_vector_shape_location_obj)},
    {OV_ROM_QSTR(OV_QSTR_pixel_shader), OV_ROM_PTR(&vectorio_vector_shape_pixel_shader_obj)},
};
OV_DEFINE_CONST_DICT(rectangle_locals, rectangle_locals_table);

// Differs from the circle's record in name only, because the shared getter tells the types apart
// by itself.
const vectorio_draw_protocol_t rectangle_draw_protocol = {OV_QSTR_protocol_draw, vectorio_shape_get_protocol_self,
                                                          &vectorio_vector_shape_draw_protocol_impl};

// ---- Polygon ----

ov_obj_t polygon_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    // Points take the place of a size, so there are five entries again.
    enum { ARG_pixel_shader, ARG_points, ARG_x, ARG_y, ARG_color_index };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_pixel_shader, OV_ARG_OBJ | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_points, OV_ARG_OBJ | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_x, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_y, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_color_index, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
    };
    ov_arg_val_t args[5];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 5, allowed, args);
    // Unlike the other two constructors, this one allocates before its geometry has been looked
    // at. Should the construct step raise on the points, the unfinished record is left to the
    // garbage collector.
    vectorio_polygon_t *self = ov_obj_malloc(vectorio_polygon_t, type);
    self->draw_protocol_instance = nullptr;
    // The points go on as the object the caller gave; nothing here looks at their number or
    // values.
    common_hal_vectorio_polygon_construct(self, args[ARG_points].u_obj, (uint16_t)args[ARG_color_index].u_int);
    // Stored only after the points are set, because the companion is built around the polygon
    // passed to it.
    self->draw_protocol_instance = vectorio_vector_shape_make_new(OV_OBJ_FROM_PTR(self), args[ARG_pixel_shader].u_obj,
                                                                  args[ARG_x].u_int, args[ARG_y].u_int);
    return OV_OBJ_FROM_PTR(self);
}

// Unchecked like the other two casts, so it must be given a Polygon.
vectorio_polygon_t *as_polygon(ov_obj_t o) { return (vectorio_polygon_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t polygon_get_points(ov_obj_t self) { return common_hal_vectorio_polygon_get_points(as_polygon(self)); }
ov_obj_t polygon_set_points(ov_obj_t self, ov_obj_t points) {
    // Takes the same kind of object as the constructor's points argument and likewise passes it on
    // without a look inside.
    common_hal_vectorio_polygon_set_points(as_polygon(self), points);
    return ov_const_none;
}
ov_obj_t polygon_get_color_index(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_vectorio_polygon_get_color_index(as_polygon(self)));
}
ov_obj_t polygon_set_color_index(ov_obj_t self, ov_obj_t v) {
    common_hal_vectorio_polygon_set_color_index(as_polygon(self), truncated_u16(v));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(polygon_get_points_obj, polygon_get_points);
OV_DEFINE_CONST_FUN_OBJ_2(polygon_set_points_obj, polygon_set_points);
OV_DEFINE_CONST_FUN_OBJ_1(polygon_get_color_index_obj, polygon_get_color_index);
OV_DEFINE_CONST_FUN_OBJ_2(polygon_set_color_index_obj, polygon_set_color_index);
const ov_obj_property_t polygon_points_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&polygon_get_points_obj), OV_ROM_PTR(&polygon_set_points_obj), ov_const_none}};
const ov_obj_property_t polygon_color_index_obj = {
    {&ov_type_property},
    {OV_ROM_PTR(&polygon_get_color_index_obj), OV_ROM_PTR(&polygon_set_color_index_obj), ov_const_none}};

// points is the polygon's only geometry member; it has no size members.
const ov_map_elem_t polygon_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_contains), OV_ROM_PTR(&vectorio_vector_shape_contains_obj)},
    {OV_ROM_QSTR(OV_QSTR_points), OV_ROM_PTR(&polygon_points_obj)},
    {OV_ROM_QSTR(OV_QSTR_x), OV_ROM_PTR(&vectorio_vector_shape_x_obj)},
    {OV_ROM_QSTR(OV_QSTR_y), OV_ROM_PTR(&vectorio_vector_shape_y_obj)},
    {OV_ROM_QSTR(OV_QSTR_hidden), OV_ROM_PTR(&vectorio_vector_shape_hidden_obj)},
    {OV_ROM_QSTR(OV_QSTR_color_index), OV_ROM_PTR(&polygon_color_index_obj)},
    {OV_ROM_QSTR(OV_QSTR_location), OV_ROM_PTR(&vectorio_vector_shape_location_obj)},
    {OV_ROM_QSTR(OV_QSTR_pixel_shader), OV_ROM_PTR(&vectorio_vector_shape_pixel_shader_obj)},
};
OV_DEFINE_CONST_DICT(polygon_locals, polygon_locals_table);

// The getter reaches polygons through its last branch, the one without a type test.
const vectorio_draw_protocol_t polygon_draw_protocol = {OV_QSTR_protocol_draw, vectorio_shape_get_protocol_self,
                                                        &vectorio_vector_shape_draw_protocol_impl};

} // namespace

// The types stand outside the unnamed namespace because VectorShape.cpp compares against them. The
// flag is needed since the member table holds property objects: attribute access must run their
// getters and setters, not hand back the property itself.
OV_DEFINE_CONST_OBJ_TYPE(vectorio_circle_type, OV_QSTR_Circle, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new, circle_make_new,
                         protocol, &circle_draw_protocol, locals_dict, &circle_locals);
OV_DEFINE_CONST_OBJ_TYPE(vectorio_rectangle_type, OV_QSTR_Rectangle, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         rectangle_make_new, protocol, &rectangle_draw_protocol, locals_dict, &rectangle_locals);
// The protocol slot is what lets vectorio_shape_companion find the companion; a shape type without
// it could not use the shared members.
OV_DEFINE_CONST_OBJ_TYPE(vectorio_polygon_type, OV_QSTR_Polygon, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         polygon_make_new, protocol, &polygon_draw_protocol, locals_dict, &polygon_locals);

namespace {

// Lists just the three constructible types; the companion drawable has no name of its own in the
// module.
const ov_map_elem_t vectorio_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_vectorio)},
    {OV_ROM_QSTR(OV_QSTR_Circle), OV_ROM_PTR(&vectorio_circle_type)},
    {OV_ROM_QSTR(OV_QSTR_Polygon), OV_ROM_PTR(&vectorio_polygon_type)},
    {OV_ROM_QSTR(OV_QSTR_Rectangle), OV_ROM_PTR(&vectorio_rectangle_type)},
};
OV_DEFINE_CONST_DICT(vectorio_module_globals, vectorio_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_vectorio = {{&ov_type_module}, (ov_obj_dict_t *)&vectorio_module_globals};
