// displayio.ColorConverter and the displayio.Colorspace values.
#include "shared-module/displayio/ColorConverter.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"

// Provides the ColorSpace values as constant objects and the ColorConverter type that uses them. A
// colour space object carries its number and the qstr of its name; displayio_colorspace_from_obj
// takes the number out for the converter, and displayio_colorspace_to_obj uses such a number as an
// index to find the object again. The position in displayio_colorspaces, the stored number and the
// index in the name table must therefore agree. Converter methods reduce colours to 32 bits and
// leave the work and the state to the common_hal functions.
typedef struct {
    ov_obj_base_t base;
    uint16_t value;
    uint16_t name;
} colorspace_obj_t;

namespace {

void colorspace_print(const ov_print_t *print, ov_obj_t self_in, ov_print_kind_t) {
    const colorspace_obj_t *self = (const colorspace_obj_t *)OV_OBJ_TO_PTR(self_in);
    // The name is stored in 16 bits; the cast gives the variable argument the qstr type that %q
    // reads.
    ov_printf(print, "%q.%q.%q", (qstr)OV_QSTR_displayio, (qstr)OV_QSTR_ColorSpace, (qstr)self->name);
}

} // namespace

// Breaks a circle: the name table points at these objects, the type points at the name table, and
// the objects point back at the type. It also gives the array external linkage, which a const
// array in C++ would not have by default.
extern const colorspace_obj_t displayio_colorspaces[DISPLAYIO_COLORSPACE_COUNT];

namespace {

// The indices are written by hand, so inserting a colour space in the middle of the array means
// renumbering here as well as in the array's value fields. Otherwise a name would give the wrong
// object.
const ov_map_elem_t colorspace_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_RGB888), OV_ROM_PTR(&displayio_colorspaces[0])},
    {OV_ROM_QSTR(OV_QSTR_RGB565), OV_ROM_PTR(&displayio_colorspaces[1])},
    {OV_ROM_QSTR(OV_QSTR_RGB555), OV_ROM_PTR(&displayio_colorspaces[2])},
    {OV_ROM_QSTR(OV_QSTR_RGB565_SWAPPED), OV_ROM_PTR(&displayio_colorspaces[3])},
    {OV_ROM_QSTR(OV_QSTR_RGB555_SWAPPED), OV_ROM_PTR(&displayio_colorspaces[4])},
    {OV_ROM_QSTR(OV_QSTR_BGR565), OV_ROM_PTR(&displayio_colorspaces[5])},
    {OV_ROM_QSTR(OV_QSTR_BGR555), OV_ROM_PTR(&displayio_colorspaces[6])},
    {OV_ROM_QSTR(OV_QSTR_BGR565_SWAPPED), OV_ROM_PTR(&displayio_colorspaces[7])},
    {OV_ROM_QSTR(OV_QSTR_BGR555_SWAPPED), OV_ROM_PTR(&displayio_colorspaces[8])},
    {OV_ROM_QSTR(OV_QSTR_L8), OV_ROM_PTR(&displayio_colorspaces[9])},
};
OV_DEFINE_CONST_DICT(colorspace_locals, colorspace_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(displayio_colorspace_type, OV_QSTR_ColorSpace, OV_TYPE_FLAG_NONE, print, colorspace_print,
                         locals_dict, &colorspace_locals);

// constinit makes the build fail if an entry would need code to run at startup, so the table is
// complete before other static objects are initialised. Each number equals its position: 3 is
// RGB565_SWAPPED, and looking up 3 returns that same entry.
constinit const colorspace_obj_t displayio_colorspaces[DISPLAYIO_COLORSPACE_COUNT] = {
    {{&displayio_colorspace_type}, 0, OV_QSTR_RGB888},
    {{&displayio_colorspace_type}, 1, OV_QSTR_RGB565},
    {{&displayio_colorspace_type}, 2, OV_QSTR_RGB555},
    {{&displayio_colorspace_type}, 3, OV_QSTR_RGB565_SWAPPED},
    {{&displayio_colorspace_type}, 4, OV_QSTR_RGB555_SWAPPED},
    {{&displayio_colorspace_type}, 5, OV_QSTR_BGR565},
    {{&displayio_colorspace_type}, 6, OV_QSTR_BGR555},
    {{&displayio_colorspace_type}, 7, OV_QSTR_BGR565_SWAPPED},
    {{&displayio_colorspace_type}, 8, OV_QSTR_BGR555_SWAPPED},
    {{&displayio_colorspace_type}, 9, OV_QSTR_L8},
};

// The type check has to come first, because the cast below reads the object as a colorspace_obj_t.
// Narrowing to 8 bits loses nothing, as the stored numbers run from 0 to 9.
uint8_t displayio_colorspace_from_obj(ov_obj_t obj, qstr arg_name) {
    ov_arg_validate_type(obj, &displayio_colorspace_type, arg_name);
    return (uint8_t)((const colorspace_obj_t *)OV_OBJ_TO_PTR(obj))->value;
}

// A number at or beyond the count gives entry 0, RGB888, so the array is not read past its end.
// The parameter is unsigned, so no test for negative numbers is needed.
ov_obj_t displayio_colorspace_to_obj(uint8_t colorspace) {
    return OV_OBJ_FROM_PTR(&displayio_colorspaces[colorspace < DISPLAYIO_COLORSPACE_COUNT ? colorspace : 0]);
}

namespace {

displayio_colorconverter_t *converter_of(ov_obj_t o) { return (displayio_colorconverter_t *)OV_OBJ_TO_PTR(o); }

// Both arguments are keyword-only; left out, they give no dithering and RGB888 input.
ov_obj_t colorconverter_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    enum { ARG_dither, ARG_input_colorspace };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_dither, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
        {OV_QSTR_input_colorspace, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = OV_ROM_PTR(&displayio_colorspaces[0])}},
    };
    ov_arg_val_t args[2];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 2, allowed, args);
    // Done before the allocation, so an argument that is not a ColorSpace raises before a
    // converter exists.
    uint8_t cs = displayio_colorspace_from_obj(args[ARG_input_colorspace].u_obj, OV_QSTR_input_colorspace);
    displayio_colorconverter_t *self = ov_obj_malloc(displayio_colorconverter_t, type);
    common_hal_displayio_colorconverter_construct(self, args[ARG_dither].u_bool, (displayio_colorspace_t)cs);
    return OV_OBJ_FROM_PTR(self);
}

ov_obj_t colorconverter_convert(ov_obj_t self_in, ov_obj_t color) {
    // Only the type is checked, not the range: the truncating read keeps the low 32 bits, so
    // 0x1FF00FF00 is converted as 0xFF00FF00 and -1 as 0xFFFFFFFF.
    ov_arg_validate_type_int(color, OV_QSTR_color);
    uint32_t c = (uint32_t)ov_obj_get_int_truncated(color);
    return ov_obj_new_int_from_uint(common_hal_displayio_colorconverter_convert(converter_of(self_in), c));
}
OV_DEFINE_CONST_FUN_OBJ_2(colorconverter_convert_obj, colorconverter_convert);

ov_obj_t colorconverter_make_transparent(ov_obj_t self_in, ov_obj_t color) {
    uint32_t c = (uint32_t)ov_obj_get_int_truncated(ov_arg_validate_type_int(color, OV_QSTR_color));
    // The call reports a refusal by returning false, and only here does that become an exception
    // for the script.
    if (!common_hal_displayio_colorconverter_make_transparent(converter_of(self_in), c)) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Only one color can be transparent at a time"));
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(colorconverter_make_transparent_obj, colorconverter_make_transparent);

// The call gives no result to test, so nothing here tells the script whether the colour had been
// transparent.
ov_obj_t colorconverter_make_opaque(ov_obj_t self_in, ov_obj_t color) {
    uint32_t c = (uint32_t)ov_obj_get_int_truncated(ov_arg_validate_type_int(color, OV_QSTR_color));
    common_hal_displayio_colorconverter_make_opaque(converter_of(self_in), c);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(colorconverter_make_opaque_obj, colorconverter_make_opaque);

ov_obj_t colorconverter_get_dither(ov_obj_t self_in) {
    return ov_obj_new_bool(common_hal_displayio_colorconverter_get_dither(converter_of(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(colorconverter_get_dither_obj, colorconverter_get_dither);
ov_obj_t colorconverter_set_dither(ov_obj_t self_in, ov_obj_t dither) {
    // Takes the truth value of any object, so 0 and None turn dithering off and 1 turns it on.
    common_hal_displayio_colorconverter_set_dither(converter_of(self_in), ov_obj_is_true(dither));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(colorconverter_set_dither_obj, colorconverter_set_dither);
// Getter, setter and deleter in that order; None in the last place means the attribute cannot be
// deleted.
const ov_obj_property_t colorconverter_dither_obj = {
    {&ov_type_property},
    {OV_ROM_PTR(&colorconverter_get_dither_obj), OV_ROM_PTR(&colorconverter_set_dither_obj), ov_const_none}};

const ov_map_elem_t colorconverter_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_convert), OV_ROM_PTR(&colorconverter_convert_obj)},
    {OV_ROM_QSTR(OV_QSTR_dither), OV_ROM_PTR(&colorconverter_dither_obj)},
    {OV_ROM_QSTR(OV_QSTR_make_transparent), OV_ROM_PTR(&colorconverter_make_transparent_obj)},
    {OV_ROM_QSTR(OV_QSTR_make_opaque), OV_ROM_PTR(&colorconverter_make_opaque_obj)},
};
OV_DEFINE_CONST_DICT(colorconverter_locals, colorconverter_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(displayio_colorconverter_type, OV_QSTR_ColorConverter, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         colorconverter_make_new, locals_dict, &colorconverter_locals);
