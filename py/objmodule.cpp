// Module objects: printing and attribute access through the globals
// dictionary. Constant module tables refuse stores.
#include "py/objmodule.h"

#include "py/objdict.h"
#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

ov_obj_t global_maybe(const ov_obj_module_t *self, qstr name) {
    ov_map_elem_t *elem = ov_map_lookup(&self->globals->map, OV_OBJ_NEW_QSTR(name), OV_MAP_LOOKUP);
    return elem ? elem->value : OV_OBJ_NULL;
}

void module_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    const ov_obj_module_t *self = (const ov_obj_module_t *)OV_OBJ_TO_PTR(o);
    ov_obj_t name = global_maybe(self, OV_QSTR___name__);
    ov_obj_t file = global_maybe(self, OV_QSTR___file__);
    ov_print_str(print, "<module '");
    if (name != OV_OBJ_NULL) {
        ov_obj_print_helper(print, name, PRINT_STR);
    }
    if (file != OV_OBJ_NULL) {
        ov_print_str(print, "' from '");
        ov_obj_print_helper(print, file, PRINT_STR);
    }
    ov_print_str(print, "'>");
}

void module_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    ov_obj_module_t *self = (ov_obj_module_t *)OV_OBJ_TO_PTR(self_in);
    if (dest[0] == OV_OBJ_NULL) {
        if (attr == OV_QSTR___dict__) {
            dest[0] = OV_OBJ_FROM_PTR(self->globals);
            return;
        }
        ov_obj_t value = global_maybe(self, attr);
        if (value == OV_OBJ_NULL && attr != OV_QSTR___getattr__) {
            ov_obj_t getattr = global_maybe(self, OV_QSTR___getattr__);
            if (getattr != OV_OBJ_NULL) {
                value = ov_call_function_1(getattr, OV_OBJ_NEW_QSTR(attr));
            }
        }
        dest[0] = value;
        return;
    }
    if (self->globals->map.is_fixed) {
        return; // a constant module: the caller raises AttributeError
    }
    ov_obj_t globals = OV_OBJ_FROM_PTR(self->globals);
    if (dest[1] == OV_OBJ_NULL) {
        ov_obj_dict_delete(globals, OV_OBJ_NEW_QSTR(attr));
    } else {
        ov_obj_dict_store(globals, OV_OBJ_NEW_QSTR(attr), dest[1]);
    }
    dest[0] = OV_OBJ_NULL;
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_module, OV_QSTR_module, OV_TYPE_FLAG_NONE, print, module_print, attr, module_attr);
