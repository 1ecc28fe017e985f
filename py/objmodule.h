// Module objects, the tables of built-in modules, and imports.
#pragma once

#include "py/bc.h"
#include "py/obj.h"

extern const ov_obj_type_t ov_type_module;

// Every built-in module object, from the list of built-in modules.
#include "py/moduledefs.h"
#define OV_MODULE_DECLARE(name, obj) extern const ov_obj_module_t obj;
OV_BUILTIN_MODULES(OV_MODULE_DECLARE)
OV_BUILTIN_EXTENSIBLE_MODULES(OV_MODULE_DECLARE)
#undef OV_MODULE_DECLARE

// The names of every built-in module, both tables, as a new list.
ov_obj_t ov_module_builtin_names();

// The module in sys.modules under `name`, or a new one entered there.
ov_obj_t ov_obj_new_module(qstr module_name);
// A built-in module; `extensible` selects the table of modules that files
// on sys.path may shadow. usys falls back to sys.
ov_obj_t ov_module_get_builtin(qstr module_name, bool extensible);
static inline ov_obj_dict_t *ov_obj_module_get_globals(ov_obj_t module) {
    return ((ov_obj_module_t *)OV_OBJ_TO_PTR(module))->globals;
}

ov_obj_t ov_import_name(qstr name, ov_obj_t fromlist, ov_obj_t level);
ov_obj_t ov_import_from(ov_obj_t module, qstr name);
void ov_import_all(ov_obj_t module);
ov_obj_t ov_builtin___import__(size_t n_args, const ov_obj_t *args);

// Attributes a built-in module keeps outside its constant table (sys.path
// and the like): load when dest[0] is null, else store/delete; a handled
// store sets dest[0] to null.
void ov_module_special_attr(ov_obj_t module, qstr attr, ov_obj_t *dest);
// A module file found along the search path (or inside the outer package),
// loaded; null when there is none.
ov_obj_t ov_import_find_file(qstr full_name, qstr level_name, size_t path_len, const ov_obj_t *path_items,
                             ov_obj_t outer);
