// The jpegio module: JpegDecoder decodes baseline JPEG images into bitmaps.
#include "py/objmodule.h"
#include "py/runtime.h"

extern const ov_obj_type_t jpegio_jpegdecoder_type;

namespace {

const ov_map_elem_t jpegio_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_jpegio)},
    {OV_ROM_QSTR(OV_QSTR_JpegDecoder), OV_ROM_PTR(&jpegio_jpegdecoder_type)},
};
OV_DEFINE_CONST_DICT(jpegio_module_globals, jpegio_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_jpegio = {{&ov_type_module}, (ov_obj_dict_t *)&jpegio_module_globals};
