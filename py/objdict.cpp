// Dictionaries: the dict type over a map.
#include "py/map.h"
#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

void dict_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind) {
    ov_obj_dict_t *self = (ov_obj_dict_t *)OV_OBJ_TO_PTR(o);
    if (kind != PRINT_JSON) {
        kind = PRINT_REPR;
    }
    ov_print_str(print, "{");
    bool first = true;
    for (size_t i = 0; i < self->map.alloc; i++) {
        if (!ov_map_slot_is_filled(&self->map, i)) {
            continue;
        }
        if (!first) {
            ov_print_str(print, ", ");
        }
        first = false;
        ov_obj_print_helper(print, self->map.table[i].key, kind);
        ov_print_str(print, ": ");
        ov_obj_print_helper(print, self->map.table[i].value, kind);
    }
    ov_print_str(print, "}");
}

ov_obj_t dict_unary_op(ov_unary_op_t op, ov_obj_t o) {
    ov_obj_dict_t *self = (ov_obj_dict_t *)OV_OBJ_TO_PTR(o);
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(self->map.used != 0);
        case OV_UNARY_OP_LEN:
            return OV_OBJ_NEW_SMALL_INT(self->map.used);
        default:
            return OV_OBJ_NULL;
    }
}

ov_obj_t dict_subscr(ov_obj_t o, ov_obj_t index, ov_obj_t value) {
    ov_obj_dict_t *self = (ov_obj_dict_t *)OV_OBJ_TO_PTR(o);
    if (value != OV_OBJ_SENTINEL) {
        return OV_OBJ_NULL;
    }
    ov_map_elem_t *elem = ov_map_lookup(&self->map, index, OV_MAP_LOOKUP);
    if (!elem) {
        nlr_raise(ov_obj_new_exception_arg1(&ov_type_KeyError, index));
    }
    return elem->value;
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_dict, OV_QSTR_dict, OV_TYPE_FLAG_JSON_PRINTABLE, print, dict_print, unary_op,
                         dict_unary_op, subscr, dict_subscr);

const ov_obj_dict_t ov_const_empty_dict_obj = {{&ov_type_dict}, {0, 1, 1, 0, 0, nullptr}};
