// Helpers shared by the hardware modules' bindings.
#include "shared-bindings/util.h"

#include "py/ovprint.h"
#include "py/runtime.h"

// Gives the hardware bindings one error for released objects, a context-manager exit that defers
// to the object's own deinit, and lookup and printing of named enumeration values.
void raise_deinited_error() {
    ov_raise_ValueError(
        OV_COMPRESSED_ROM_TEXT("Object has been deinitialized and can no longer be used. Create a new object."));
}

namespace {
ov_obj_t default___exit__(size_t, const ov_obj_t *args) {
    ov_obj_t dest[2];
    // Fills dest with the method and its self, so the call adds no arguments.
    ov_load_method(args[0], OV_QSTR_deinit, dest);
    ov_call_method_n_kw(0, 0, dest);
    return ov_const_none;
}
} // namespace

OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(default___exit___obj, 4, 4, default___exit__);

ov_obj_t tz_enum_find(const ov_obj_type_t *type, int value) {
    const ov_map_t &map = OV_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
    for (size_t i = 0; i < map.used; i++) {
        const tz_enum_obj_t *e = (const tz_enum_obj_t *)OV_OBJ_TO_PTR(map.table[i].value);
        // The type test comes first, so value is read only from real entries of this enumeration,
        // not from other members of the table.
        if (ov_obj_is_type(map.table[i].value, type) && e->value == value) {
            return map.table[i].value;
        }
    }
    return ov_const_none;
}

void tz_enum_obj_print_helper(qstr module, const ov_print_t *print, ov_obj_t self_in, ov_print_kind_t) {
    const tz_enum_obj_t *self = (const tz_enum_obj_t *)OV_OBJ_TO_PTR(self_in);
    ov_printf(print, "%q.%q.%q", module, (qstr)ov_obj_get_type(self_in)->name, (qstr)self->name);
}
