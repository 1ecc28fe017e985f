// The lvfontio module: OnDiskFont, bitmap fonts read from files on the drive.
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-module/lvfontio/OnDiskFont.h"

namespace {

const ov_map_elem_t lvfontio_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_lvfontio)},
    {OV_ROM_QSTR(OV_QSTR_OnDiskFont), OV_ROM_PTR(&lvfontio_ondiskfont_type)},
};
OV_DEFINE_CONST_DICT(lvfontio_module_globals, lvfontio_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_lvfontio = {{&ov_type_module}, (ov_obj_dict_t *)&lvfontio_module_globals};
