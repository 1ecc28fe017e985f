// The array module: the array type under its module name.
#include "py/map.h"
#include "py/objarray.h"
#include "py/objmodule.h"

namespace {

const ov_map_elem_t array_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_array)},
    {OV_ROM_QSTR(OV_QSTR_array), OV_ROM_PTR(&ov_type_array)},
};
OV_DEFINE_CONST_DICT(array_module_globals, array_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_array = {{&ov_type_module}, (ov_obj_dict_t *)&array_module_globals};
