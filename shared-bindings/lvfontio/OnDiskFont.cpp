// lvfontio.OnDiskFont(file_path, max_glyphs=100): a font file on the drive
// with a cache of at most max_glyphs glyphs; its cache bitmap and cell size.
#include "shared-module/lvfontio/OnDiskFont.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"

namespace {

lvfontio_ondiskfont_t *font_of(ov_obj_t o) { return (lvfontio_ondiskfont_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t ondiskfont_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    enum { ARG_file_path, ARG_max_glyphs };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_file_path, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_max_glyphs, OV_ARG_INT, {.u_int = 100}},
    };
    ov_arg_val_t args[2];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 2, allowed, args);
    if (!ov_obj_is_str(args[ARG_file_path].u_obj)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, not %q"), (qstr)OV_QSTR_file_path,
                                (qstr)OV_QSTR_str, (qstr)ov_obj_get_type(args[ARG_file_path].u_obj)->name);
    }
    ov_int_t max_glyphs = ov_arg_validate_int_range(args[ARG_max_glyphs].u_int, 1, 32767, OV_QSTR_max_glyphs);
    const char *path = ov_obj_str_get_str(args[ARG_file_path].u_obj);
    lvfontio_ondiskfont_t *self =
        (lvfontio_ondiskfont_t *)ov_obj_malloc_with_finaliser_helper(sizeof(lvfontio_ondiskfont_t), type);
    common_hal_lvfontio_ondiskfont_construct(self, path, (uint16_t)max_glyphs, true);
    return OV_OBJ_FROM_PTR(self);
}

ov_obj_t ondiskfont_del(ov_obj_t self) {
    common_hal_lvfontio_ondiskfont_deinit(font_of(self));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(ondiskfont_del_obj, ondiskfont_del);

ov_obj_t ondiskfont_get_bitmap(ov_obj_t self) { return common_hal_lvfontio_ondiskfont_get_bitmap(font_of(self)); }
OV_DEFINE_CONST_FUN_OBJ_1(ondiskfont_get_bitmap_obj, ondiskfont_get_bitmap);
const ov_obj_property_t ondiskfont_bitmap_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&ondiskfont_get_bitmap_obj), ov_const_none, ov_const_none}};

ov_obj_t ondiskfont_get_bounding_box(ov_obj_t self) {
    uint16_t w, h;
    common_hal_lvfontio_ondiskfont_get_dimensions(font_of(self), &w, &h);
    ov_obj_t items[2] = {OV_OBJ_NEW_SMALL_INT(w), OV_OBJ_NEW_SMALL_INT(h)};
    return ov_obj_new_tuple(2, items);
}
OV_DEFINE_CONST_FUN_OBJ_1(ondiskfont_get_bounding_box_obj, ondiskfont_get_bounding_box);

const ov_map_elem_t ondiskfont_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___del__), OV_ROM_PTR(&ondiskfont_del_obj)},
    {OV_ROM_QSTR(OV_QSTR_bitmap), OV_ROM_PTR(&ondiskfont_bitmap_obj)},
    {OV_ROM_QSTR(OV_QSTR_get_bounding_box), OV_ROM_PTR(&ondiskfont_get_bounding_box_obj)},
};
OV_DEFINE_CONST_DICT(ondiskfont_locals, ondiskfont_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(lvfontio_ondiskfont_type, OV_QSTR_OnDiskFont, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         ondiskfont_make_new, locals_dict, &ondiskfont_locals);
