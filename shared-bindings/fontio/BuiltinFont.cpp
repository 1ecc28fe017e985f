// fontio.BuiltinFont: fonts built into the firmware (no constructor): the
// glyph bitmap, the cell size and glyph lookup.
#include "shared-module/fontio/BuiltinFont.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"

namespace {

// Gives scripts a built-in font's bitmap as a read-only property, plus bounding-box and glyph
// lookup methods. Each entry point unwraps self with font_of and passes the work to a common_hal
// function, returning its object unchanged. font_of is a cast with no check, so self must already
// be a BuiltinFont.
const fontio_builtinfont_t *font_of(ov_obj_t o) { return (const fontio_builtinfont_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t builtinfont_get_bitmap(ov_obj_t self) { return common_hal_fontio_builtinfont_get_bitmap(font_of(self)); }
OV_DEFINE_CONST_FUN_OBJ_1(builtinfont_get_bitmap_obj, builtinfont_get_bitmap);
// The three places are getter, setter and deleter; None in the last two makes bitmap read-only.
const ov_obj_property_t builtinfont_bitmap_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&builtinfont_get_bitmap_obj), ov_const_none, ov_const_none}};

ov_obj_t builtinfont_get_bounding_box(ov_obj_t self) {
    return common_hal_fontio_builtinfont_get_bounding_box(font_of(self));
}
OV_DEFINE_CONST_FUN_OBJ_1(builtinfont_get_bounding_box_obj, builtinfont_get_bounding_box);

ov_obj_t builtinfont_get_glyph(ov_obj_t self, ov_obj_t codepoint) {
    ov_arg_validate_type_int(codepoint, OV_QSTR_codepoint);
    ov_int_t c = ov_obj_get_int(codepoint);
    // Unicode ends at 0x10ffff, so -1 or 0x110000 gives None, not an exception. The test also
    // keeps a negative number from wrapping in the uint32_t cast below.
    if (c < 0 || c > 0x10ffff) {
        return ov_const_none;
    }
    return common_hal_fontio_builtinfont_get_glyph(font_of(self), (uint32_t)c);
}
OV_DEFINE_CONST_FUN_OBJ_2(builtinfont_get_glyph_obj, builtinfont_get_glyph);

const ov_map_elem_t builtinfont_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_bitmap), OV_ROM_PTR(&builtinfont_bitmap_obj)},
    {OV_ROM_QSTR(OV_QSTR_get_bounding_box), OV_ROM_PTR(&builtinfont_get_bounding_box_obj)},
    {OV_ROM_QSTR(OV_QSTR_get_glyph), OV_ROM_PTR(&builtinfont_get_glyph_obj)},
};
OV_DEFINE_CONST_DICT(builtinfont_locals, builtinfont_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(fontio_builtinfont_type, OV_QSTR_BuiltinFont, OV_TYPE_FLAG_SPECIAL_ACCESSORS, locals_dict,
                         &builtinfont_locals);
