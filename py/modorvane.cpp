// The orvane module: const(), which the compiler folds where it can.
#include "py/objmodule.h"
#include "py/objfun.h"
#include "py/runtime.h"

namespace {

const ov_map_elem_t ov_module_orvane_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_orvane)},
    {OV_ROM_QSTR(OV_QSTR_const), OV_ROM_PTR(&ov_identity_obj)},
};
OV_DEFINE_CONST_DICT(ov_module_orvane_globals, ov_module_orvane_globals_table);

} // namespace

const ov_obj_module_t ov_module_orvane = {{&ov_type_module}, (ov_obj_dict_t *)&ov_module_orvane_globals};
