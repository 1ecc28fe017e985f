// The io module: the file system's open and the in-memory stream types.
#include "py/builtin.h"
#include "py/map.h"
#include "py/objmodule.h"
#include "py/objstringio.h"

namespace {

const ov_map_elem_t io_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_io)},
    {OV_ROM_QSTR(OV_QSTR_open), OV_ROM_PTR(&ov_builtin_open_obj)},
    {OV_ROM_QSTR(OV_QSTR_StringIO), OV_ROM_PTR(&ov_type_stringio)},
    {OV_ROM_QSTR(OV_QSTR_BytesIO), OV_ROM_PTR(&ov_type_bytesio)},
};
OV_DEFINE_CONST_DICT(io_module_globals, io_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_io = {{&ov_type_module}, (ov_obj_dict_t *)&io_module_globals};
