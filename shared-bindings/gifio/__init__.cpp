// The gifio module: GifWriter records animated GIFs, OnDiskGif plays them.
#include "py/objmodule.h"
#include "py/runtime.h"

// Binds the two class objects, which are only declared here, to their Python names in a constant
// table. The declarations must match the types' definitions, as the table stores just their
// addresses.
extern const ov_obj_type_t gifio_gifwriter_type;
extern const ov_obj_type_t gifio_ondiskgif_type;

namespace {

const ov_map_elem_t gifio_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_gifio)},
    {OV_ROM_QSTR(OV_QSTR_GifWriter), OV_ROM_PTR(&gifio_gifwriter_type)},
    {OV_ROM_QSTR(OV_QSTR_OnDiskGif), OV_ROM_PTR(&gifio_ondiskgif_type)},
};
OV_DEFINE_CONST_DICT(gifio_module_globals, gifio_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_gifio = {{&ov_type_module}, (ov_obj_dict_t *)&gifio_module_globals};
