// The displayio module table and the helpers its bindings share.
#include "shared-bindings/displayio/__init__.h"

#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/ColorConverter.h"
#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/OnDiskBitmap.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/displayio/__init__.h"

// Builds the displayio module table and holds two helpers for its bindings. One raises the common
// error for a released object and does not return; the other splits a pair into two objects. The
// table is constant and refers to type objects and one function.
void displayio_raise_deinited_error() {
    ov_raise_ValueError(
        OV_COMPRESSED_ROM_TEXT("Object has been deinitialized and can no longer be used. Create a new object."));
}

// Hands back the items unconverted, so the caller holds both before converting either.
void displayio_get_xy(ov_obj_t seq, ov_obj_t *x, ov_obj_t *y) {
    ov_obj_t *items;
    // Any other length raises, which leaves x and y unwritten.
    ov_obj_get_array_fixed_n(seq, 2, &items);
    *x = items[0];
    *y = items[1];
}

namespace {

// Wraps the native call in a function that returns None, as the runtime expects an object from
// each function it calls.
ov_obj_t displayio_release_displays() {
    common_hal_displayio_release_displays();
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_0(displayio_release_displays_obj, displayio_release_displays);

const ov_map_elem_t displayio_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_displayio)},
    {OV_ROM_QSTR(OV_QSTR_Bitmap), OV_ROM_PTR(&displayio_bitmap_type)},
    {OV_ROM_QSTR(OV_QSTR_ColorConverter), OV_ROM_PTR(&displayio_colorconverter_type)},
    {OV_ROM_QSTR(OV_QSTR_Colorspace), OV_ROM_PTR(&displayio_colorspace_type)},
    {OV_ROM_QSTR(OV_QSTR_Group), OV_ROM_PTR(&displayio_group_type)},
    {OV_ROM_QSTR(OV_QSTR_OnDiskBitmap), OV_ROM_PTR(&displayio_ondiskbitmap_type)},
    {OV_ROM_QSTR(OV_QSTR_Palette), OV_ROM_PTR(&displayio_palette_type)},
    {OV_ROM_QSTR(OV_QSTR_TileGrid), OV_ROM_PTR(&displayio_tilegrid_type)},
    {OV_ROM_QSTR(OV_QSTR_release_displays), OV_ROM_PTR(&displayio_release_displays_obj)},
    {OV_ROM_QSTR(OV_QSTR_TAZMEL_TERMINAL), OV_ROM_PTR(&tazmel_splash)},
};
OV_DEFINE_CONST_DICT(displayio_module_globals, displayio_module_globals_table);

} // namespace

// The cast drops const because the module struct takes a plain dictionary pointer; the table
// itself stays constant.
const ov_obj_module_t ov_module_displayio = {{&ov_type_module}, (ov_obj_dict_t *)&displayio_module_globals};
