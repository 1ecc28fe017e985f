// Imports of module files from the mounted file systems.
#include "py/objmodule.h"
#include "py/runtime.h"

// The file system joins the firmware later; until then no file is found
// and imports are served by the built-in modules alone.
ov_obj_t ov_import_find_file(qstr, qstr, size_t, const ov_obj_t *, ov_obj_t) { return OV_OBJ_NULL; }

void ov_module_sys_attr(qstr attr, ov_obj_t *dest);

void ov_module_special_attr(ov_obj_t module, qstr attr, ov_obj_t *dest) {
    if (module == OV_OBJ_FROM_PTR(&ov_module_sys)) {
        ov_module_sys_attr(attr, dest);
    }
}

