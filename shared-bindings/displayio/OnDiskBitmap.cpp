// displayio.OnDiskBitmap: a BMP file opened from the drive.
#include "shared-module/displayio/OnDiskBitmap.h"

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"

namespace {

displayio_ondiskbitmap_t *odb_of(ov_obj_t o) { return (displayio_ondiskbitmap_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t ondiskbitmap_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(1, 1, false));
    ov_obj_t file = args[0];
    if (ov_obj_is_str(file)) {
        ov_obj_t open_args[2] = {file, OV_OBJ_NEW_QSTR(OV_QSTR_rb)};
        file = ov_vfs_open(2, open_args, nullptr);
    }
    if (!ov_obj_is_type(file, &ov_type_vfs_fat_fileio)) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("file must be a file opened in byte mode"));
    }
    // Pixels are read while a display paints, in the background too. A file
    // on a volume whose block device is Python code would run that code in
    // the middle of the paint, where it could change or release what is
    // being painted (and an exception from it would leave the refresh half
    // done): such files are refused.
    bool needs_python = false;
    int error;
    const ov_stream_p_t *stream = ov_get_stream(file);
    if (stream->ioctl(file, OV_STREAM_FINALISE_UNLOCKED, (uintptr_t)&needs_python, &error) != OV_STREAM_ERROR &&
        needs_python) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q must be on a native block device"), (qstr)OV_QSTR_file);
    }
    displayio_ondiskbitmap_t *self = ov_obj_malloc(displayio_ondiskbitmap_t, type);
    common_hal_displayio_ondiskbitmap_construct(self, file);
    return OV_OBJ_FROM_PTR(self);
}

ov_obj_t ondiskbitmap_get_width(ov_obj_t self) { return OV_OBJ_NEW_SMALL_INT(common_hal_displayio_ondiskbitmap_get_width(odb_of(self))); }
OV_DEFINE_CONST_FUN_OBJ_1(ondiskbitmap_get_width_obj, ondiskbitmap_get_width);
const ov_obj_property_t ondiskbitmap_width_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&ondiskbitmap_get_width_obj), ov_const_none, ov_const_none}};

ov_obj_t ondiskbitmap_get_height(ov_obj_t self) { return OV_OBJ_NEW_SMALL_INT(common_hal_displayio_ondiskbitmap_get_height(odb_of(self))); }
OV_DEFINE_CONST_FUN_OBJ_1(ondiskbitmap_get_height_obj, ondiskbitmap_get_height);
const ov_obj_property_t ondiskbitmap_height_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&ondiskbitmap_get_height_obj), ov_const_none, ov_const_none}};

ov_obj_t ondiskbitmap_get_pixel_shader(ov_obj_t self) { return common_hal_displayio_ondiskbitmap_get_pixel_shader(odb_of(self)); }
OV_DEFINE_CONST_FUN_OBJ_1(ondiskbitmap_get_pixel_shader_obj, ondiskbitmap_get_pixel_shader);
const ov_obj_property_t ondiskbitmap_pixel_shader_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&ondiskbitmap_get_pixel_shader_obj), ov_const_none, ov_const_none}};

const ov_map_elem_t ondiskbitmap_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_height), OV_ROM_PTR(&ondiskbitmap_height_obj)},
    {OV_ROM_QSTR(OV_QSTR_pixel_shader), OV_ROM_PTR(&ondiskbitmap_pixel_shader_obj)},
    {OV_ROM_QSTR(OV_QSTR_width), OV_ROM_PTR(&ondiskbitmap_width_obj)},
};
OV_DEFINE_CONST_DICT(ondiskbitmap_locals, ondiskbitmap_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(displayio_ondiskbitmap_type, OV_QSTR_OnDiskBitmap, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         ondiskbitmap_make_new, locals_dict, &ondiskbitmap_locals);
