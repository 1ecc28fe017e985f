// The fontio module: BuiltinFont (fonts built into the firmware) and Glyph.
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/fontio/Glyph.h"
#include "shared-module/fontio/BuiltinFont.h"

namespace {

// Maps the names visible in the fontio module to its two types. The module object below only wraps
// this dictionary, so a new public name needs just an entry here.
const ov_map_elem_t fontio_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_fontio)},
    {OV_ROM_QSTR(OV_QSTR_BuiltinFont), OV_ROM_PTR(&fontio_builtinfont_type)},
    {OV_ROM_QSTR(OV_QSTR_Glyph), OV_ROM_PTR(&fontio_glyph_type)},
};
OV_DEFINE_CONST_DICT(fontio_module_globals, fontio_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_fontio = {{&ov_type_module}, (ov_obj_dict_t *)&fontio_module_globals};
