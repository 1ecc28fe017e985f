// tilepalettemapper.TilePaletteMapper: construction, the read-only
// properties, and each tile's mapping by index or (column, row).
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/ColorConverter.h"
#include "shared-module/displayio/Palette.h"

namespace {

ov_obj_t mapper_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    enum { ARG_pixel_shader, ARG_input_color_count };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_pixel_shader, OV_ARG_OBJ | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_input_color_count, OV_ARG_INT | OV_ARG_REQUIRED, {.u_int = 0}},
    };
    ov_arg_val_t args[2];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 2, allowed, args);
    ov_obj_t shader = args[ARG_pixel_shader].u_obj;
    if (!ov_obj_is_type(shader, &displayio_palette_type) && !ov_obj_is_type(shader, &displayio_colorconverter_type)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("unsupported %q type"), (qstr)OV_QSTR_pixel_shader);
    }
    // A mapper of no colours would map nothing; the count is kept in 16 bits.
    ov_int_t count = ov_arg_validate_int_range(args[ARG_input_color_count].u_int, 1, 65535, OV_QSTR_input_color_count);
    tilepalettemapper_tilepalettemapper_t *self = ov_obj_malloc(tilepalettemapper_tilepalettemapper_t, type);
    common_hal_tilepalettemapper_tilepalettemapper_construct(self, shader, (uint16_t)count);
    return OV_OBJ_FROM_PTR(self);
}

tilepalettemapper_tilepalettemapper_t *as_mapper(ov_obj_t o) { return (tilepalettemapper_tilepalettemapper_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t mapper_subscr(ov_obj_t self_in, ov_obj_t index, ov_obj_t value) {
    tilepalettemapper_tilepalettemapper_t *self = as_mapper(self_in);
    // Deleting and assigning None are not supported (the caller says so).
    if (value == OV_OBJ_NULL || value == ov_const_none) {
        return OV_OBJ_NULL;
    }
    if (ov_obj_is_type(index, &ov_type_slice)) {
        ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("Slices not supported"));
    }
    uint16_t x, y;
    uint16_t width = common_hal_tilepalettemapper_tilepalettemapper_get_width(self);
    uint16_t height = common_hal_tilepalettemapper_tilepalettemapper_get_height(self);
    if (ov_obj_is_int(index)) {
        ov_int_t i = ov_obj_get_int(index);
        // An unbound mapper has no tiles: nothing to divide by.
        if (width == 0 || i < 0) {
            ov_raise_IndexError(OV_COMPRESSED_ROM_TEXT("Tile index out of bounds"));
        }
        x = (uint16_t)(i % width);
        ov_int_t row = i / width;
        y = row > 0xffff ? 0xffff : (uint16_t)row;
    } else {
        // Both taken before either is converted: a conversion may change a list.
        ov_obj_t xo, yo;
        displayio_get_xy(index, &xo, &yo);
        x = (uint16_t)ov_obj_get_int(xo);
        y = (uint16_t)ov_obj_get_int(yo);
    }
    if (x >= width || y >= height) {
        ov_raise_IndexError(OV_COMPRESSED_ROM_TEXT("Tile index out of bounds"));
    }
    if (value == OV_OBJ_SENTINEL) {
        return common_hal_tilepalettemapper_tilepalettemapper_get_mapping(self, x, y);
    }
    if (!ov_obj_is_type(value, &ov_type_list)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, not %q"), (qstr)OV_QSTR_mapping,
                                (qstr)OV_QSTR_list, (qstr)ov_obj_get_type(value)->name);
    }
    size_t len;
    ov_obj_t *items;
    ov_obj_list_get(value, &len, &items);
    ov_arg_validate_int_range((ov_int_t)len, 0, self->input_color_count, OV_QSTR_mapping_length);
    // The values are read from a copy: converting one (an int subclass's
    // __index__) may change the list and move its items.
    ov_obj_t copy = ov_obj_new_tuple(len, items);
    ov_obj_tuple_get(copy, &len, &items);
    common_hal_tilepalettemapper_tilepalettemapper_set_mapping(self, x, y, len, items);
    return ov_const_none;
}

ov_obj_t mapper_get_width(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_tilepalettemapper_tilepalettemapper_get_width(as_mapper(self)));
}
ov_obj_t mapper_get_height(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_tilepalettemapper_tilepalettemapper_get_height(as_mapper(self)));
}
ov_obj_t mapper_get_pixel_shader(ov_obj_t self) {
    return common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(as_mapper(self));
}
ov_obj_t mapper_get_tilegrid(ov_obj_t self) {
    return common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(as_mapper(self));
}
OV_DEFINE_CONST_FUN_OBJ_1(mapper_get_width_obj, mapper_get_width);
OV_DEFINE_CONST_FUN_OBJ_1(mapper_get_height_obj, mapper_get_height);
OV_DEFINE_CONST_FUN_OBJ_1(mapper_get_pixel_shader_obj, mapper_get_pixel_shader);
OV_DEFINE_CONST_FUN_OBJ_1(mapper_get_tilegrid_obj, mapper_get_tilegrid);
const ov_obj_property_t mapper_width_obj = {{&ov_type_property}, {OV_ROM_PTR(&mapper_get_width_obj), ov_const_none, ov_const_none}};
const ov_obj_property_t mapper_height_obj = {{&ov_type_property}, {OV_ROM_PTR(&mapper_get_height_obj), ov_const_none, ov_const_none}};
const ov_obj_property_t mapper_pixel_shader_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&mapper_get_pixel_shader_obj), ov_const_none, ov_const_none}};
const ov_obj_property_t mapper_tilegrid_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&mapper_get_tilegrid_obj), ov_const_none, ov_const_none}};

const ov_map_elem_t mapper_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_width), OV_ROM_PTR(&mapper_width_obj)},
    {OV_ROM_QSTR(OV_QSTR_height), OV_ROM_PTR(&mapper_height_obj)},
    {OV_ROM_QSTR(OV_QSTR_pixel_shader), OV_ROM_PTR(&mapper_pixel_shader_obj)},
    {OV_ROM_QSTR(OV_QSTR_tilegrid), OV_ROM_PTR(&mapper_tilegrid_obj)},
};
OV_DEFINE_CONST_DICT(mapper_locals, mapper_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(tilepalettemapper_tilepalettemapper_type, OV_QSTR_TilePaletteMapper,
                         OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new, mapper_make_new, subscr, mapper_subscr, locals_dict,
                         &mapper_locals);

namespace {

const ov_map_elem_t tilepalettemapper_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_tilepalettemapper)},
    {OV_ROM_QSTR(OV_QSTR_TilePaletteMapper), OV_ROM_PTR(&tilepalettemapper_tilepalettemapper_type)},
};
OV_DEFINE_CONST_DICT(tilepalettemapper_module_globals, tilepalettemapper_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_tilepalettemapper = {{&ov_type_module},
                                                     (ov_obj_dict_t *)&tilepalettemapper_module_globals};
