// The builtins module: its namespace table and the builtin functions.
#include "py/builtin.h"

#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfloat.h"
#include "py/objlist.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"

namespace {

ov_obj_t builtin_next(size_t n_args, const ov_obj_t *args) {
    ov_obj_t item = n_args == 1 ? ov_iternext_allow_raise(args[0]) : ov_iternext(args[0]);
    if (item == OV_OBJ_STOP_ITERATION) {
        if (n_args > 1) {
            return args[1];
        }
        ov_obj_t arg = OV_STATE_THREAD(stop_iteration_arg);
        ov_raise_StopIteration(arg != OV_OBJ_NULL ? arg : ov_const_none);
    }
    return item;
}

ov_obj_t builtin___build_class__(size_t, const ov_obj_t *) {
    ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("class definitions"));
}

} // namespace

OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ov_builtin_next_obj, 1, 2, builtin_next);
OV_DEFINE_CONST_FUN_OBJ_VAR(ov_builtin___build_class___obj, 2, builtin___build_class__);

#define OV_BUILTIN_EXCEPTION_ENTRY(name, base) {OV_ROM_QSTR(OV_QSTR_##name), OV_ROM_PTR(&ov_type_##name)},

const ov_map_elem_t ov_module_builtins_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_builtins)},
    {OV_ROM_QSTR(OV_QSTR___build_class__), OV_ROM_PTR(&ov_builtin___build_class___obj)},
    {OV_ROM_QSTR(OV_QSTR_bool), OV_ROM_PTR(&ov_type_bool)},
    {OV_ROM_QSTR(OV_QSTR_bytes), OV_ROM_PTR(&ov_type_bytes)},
    {OV_ROM_QSTR(OV_QSTR_classmethod), OV_ROM_PTR(&ov_type_classmethod)},
    {OV_ROM_QSTR(OV_QSTR_dict), OV_ROM_PTR(&ov_type_dict)},
    {OV_ROM_QSTR(OV_QSTR_float), OV_ROM_PTR(&ov_type_float)},
    {OV_ROM_QSTR(OV_QSTR_int), OV_ROM_PTR(&ov_type_int)},
    {OV_ROM_QSTR(OV_QSTR_list), OV_ROM_PTR(&ov_type_list)},
    {OV_ROM_QSTR(OV_QSTR_object), OV_ROM_PTR(&ov_type_object)},
    {OV_ROM_QSTR(OV_QSTR_property), OV_ROM_PTR(&ov_type_property)},
    {OV_ROM_QSTR(OV_QSTR_slice), OV_ROM_PTR(&ov_type_slice)},
    {OV_ROM_QSTR(OV_QSTR_staticmethod), OV_ROM_PTR(&ov_type_staticmethod)},
    {OV_ROM_QSTR(OV_QSTR_str), OV_ROM_PTR(&ov_type_str)},
    {OV_ROM_QSTR(OV_QSTR_tuple), OV_ROM_PTR(&ov_type_tuple)},
    {OV_ROM_QSTR(OV_QSTR_type), OV_ROM_PTR(&ov_type_type)},
    {OV_ROM_QSTR(OV_QSTR_next), OV_ROM_PTR(&ov_builtin_next_obj)},
    {OV_ROM_QSTR(OV_QSTR_Ellipsis), OV_ROM_PTR(&ov_const_ellipsis_obj)},
    {OV_ROM_QSTR(OV_QSTR_NotImplemented), OV_ROM_PTR(&ov_const_notimplemented_obj)},
    OV_EXCEPTION_TYPES(OV_BUILTIN_EXCEPTION_ENTRY)
};

OV_DEFINE_CONST_DICT(ov_module_builtins_globals, ov_module_builtins_globals_table);
