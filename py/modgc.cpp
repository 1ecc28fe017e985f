// The gc module: collection control and heap figures.
#include "py/gc.h"
#include "py/objmodule.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/runtime.h"

namespace {

// Gives scripts control of the collector through functions that take no arguments, each wrapped in
// a constant function object and reached through the globals table. Enabling, disabling and
// querying share one flag in the interpreter state, while an explicit collection goes straight to
// the collector without testing that flag here. The heap figures come from a new gc_info call each
// time, so two successive calls can describe different heap states.
ov_obj_t gc_collect_fn() {
    gc_collect();
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_0(gc_collect_obj, gc_collect_fn);

// Only clears the flag; it neither collects nor frees anything, and the flag stays cleared until
// something sets it again, as gc_enable does.
ov_obj_t gc_disable() {
    OV_STATE_MEM(gc_auto_collect_enabled) = 0;
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_0(gc_disable_obj, gc_disable);

ov_obj_t gc_enable() {
    OV_STATE_MEM(gc_auto_collect_enabled) = 1;
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_0(gc_enable_obj, gc_enable);

ov_obj_t gc_isenabled() { return ov_obj_new_bool(OV_STATE_MEM(gc_auto_collect_enabled)); }
OV_DEFINE_CONST_FUN_OBJ_0(gc_isenabled_obj, gc_isenabled);

// Adds the result of gc_get_max_new_split to the free figure from gc_info, so the sum can exceed
// info.free.
ov_obj_t gc_mem_free() {
    gc_info_t info;
    gc_info(&info);
    return ov_obj_new_int_from_uint(info.free + gc_get_max_new_split());
}
OV_DEFINE_CONST_FUN_OBJ_0(gc_mem_free_obj, gc_mem_free);

ov_obj_t gc_mem_alloc() {
    gc_info_t info;
    gc_info(&info);
    return ov_obj_new_int_from_uint(info.used);
}
OV_DEFINE_CONST_FUN_OBJ_0(gc_mem_alloc_obj, gc_mem_alloc);

const ov_map_elem_t ov_module_gc_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_gc)},
    {OV_ROM_QSTR(OV_QSTR_collect), OV_ROM_PTR(&gc_collect_obj)},
    {OV_ROM_QSTR(OV_QSTR_disable), OV_ROM_PTR(&gc_disable_obj)},
    {OV_ROM_QSTR(OV_QSTR_enable), OV_ROM_PTR(&gc_enable_obj)},
    {OV_ROM_QSTR(OV_QSTR_isenabled), OV_ROM_PTR(&gc_isenabled_obj)},
    {OV_ROM_QSTR(OV_QSTR_mem_free), OV_ROM_PTR(&gc_mem_free_obj)},
    {OV_ROM_QSTR(OV_QSTR_mem_alloc), OV_ROM_PTR(&gc_mem_alloc_obj)},
};
OV_DEFINE_CONST_DICT(ov_module_gc_globals, ov_module_gc_globals_table);

} // namespace

const ov_obj_module_t ov_module_gc = {{&ov_type_module}, (ov_obj_dict_t *)&ov_module_gc_globals};
