// Dictionaries: the dict type over a map.
#include "py/objdict.h"

#include <string.h>

#include "py/gc.h"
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
    if (value == OV_OBJ_NULL) {
        ov_obj_dict_delete(o, index);
        return ov_const_none;
    }
    if (value == OV_OBJ_SENTINEL) {
        return ov_obj_dict_get(o, index);
    }
    ov_obj_dict_store(o, index, value);
    return ov_const_none;
}

void check_not_fixed(ov_obj_dict_t *self) {
    if (self->map.is_fixed) {
        ov_raise_type(&ov_type_TypeError);
    }
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_dict, OV_QSTR_dict, OV_TYPE_FLAG_JSON_PRINTABLE, print, dict_print, unary_op,
                         dict_unary_op, subscr, dict_subscr);

const ov_obj_dict_t ov_const_empty_dict_obj = {{&ov_type_dict}, {0, 1, 1, 0, 0, nullptr}};

void ov_obj_dict_init(ov_obj_dict_t *dict, size_t n_args) {
    dict->base.type = &ov_type_dict;
    ov_map_init(&dict->map, n_args);
}

ov_obj_t ov_obj_new_dict(size_t n_args) {
    ov_obj_dict_t *o = (ov_obj_dict_t *)m_malloc(sizeof(ov_obj_dict_t));
    ov_obj_dict_init(o, n_args);
    return OV_OBJ_FROM_PTR(o);
}

size_t ov_obj_dict_len(ov_obj_t self_in) { return ((ov_obj_dict_t *)OV_OBJ_TO_PTR(self_in))->map.used; }

ov_obj_t ov_obj_dict_get(ov_obj_t self_in, ov_obj_t index) {
    ov_obj_dict_t *self = (ov_obj_dict_t *)OV_OBJ_TO_PTR(self_in);
    ov_map_elem_t *elem = ov_map_lookup(&self->map, index, OV_MAP_LOOKUP);
    if (!elem) {
        nlr_raise(ov_obj_new_exception_arg1(&ov_type_KeyError, index));
    }
    return elem->value;
}

ov_obj_t ov_obj_dict_store(ov_obj_t self_in, ov_obj_t key, ov_obj_t value) {
    ov_obj_dict_t *self = (ov_obj_dict_t *)OV_OBJ_TO_PTR(self_in);
    check_not_fixed(self);
    ov_map_lookup(&self->map, key, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return self_in;
}

ov_obj_t ov_obj_dict_delete(ov_obj_t self_in, ov_obj_t key) {
    ov_obj_dict_t *self = (ov_obj_dict_t *)OV_OBJ_TO_PTR(self_in);
    check_not_fixed(self);
    if (!ov_map_lookup(&self->map, key, OV_MAP_LOOKUP_REMOVE_IF_FOUND)) {
        nlr_raise(ov_obj_new_exception_arg1(&ov_type_KeyError, key));
    }
    return self_in;
}

ov_obj_t ov_obj_dict_copy(ov_obj_t self_in) {
    ov_obj_dict_t *self = (ov_obj_dict_t *)OV_OBJ_TO_PTR(self_in);
    ov_obj_dict_t *other = (ov_obj_dict_t *)m_malloc(sizeof(ov_obj_dict_t));
    other->base.type = self->base.type;
    other->map = self->map;
    other->map.is_fixed = 0;
    other->map.table = self->map.alloc ? (ov_map_elem_t *)m_malloc(self->map.alloc * sizeof(ov_map_elem_t)) : nullptr;
    if (self->map.alloc) {
        memcpy(other->map.table, self->map.table, self->map.alloc * sizeof(ov_map_elem_t));
    }
    return OV_OBJ_FROM_PTR(other);
}

bool ov_obj_is_dict_or_ordereddict(ov_obj_t o) {
    return ov_obj_is_type(o, &ov_type_dict) || ov_obj_is_type(o, &ov_type_ordereddict);
}

OV_DEFINE_CONST_OBJ_TYPE(ov_type_ordereddict, OV_QSTR_OrderedDict, OV_TYPE_FLAG_JSON_PRINTABLE, print, dict_print,
                         unary_op, dict_unary_op, subscr, dict_subscr, parent, &ov_type_dict);
