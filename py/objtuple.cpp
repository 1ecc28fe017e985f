// Tuples: creation, printing, length, equality, indexing and iteration.
#include "py/objtuple.h"

#include <string.h>

#include "py/gc.h"
#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

typedef struct {
    ov_obj_base_t base;
    ov_fun_1_t iternext;
    ov_obj_tuple_t *tuple;
    size_t cur;
} ov_obj_tuple_it_t;

ov_obj_t tuple_it_iternext(ov_obj_t self_in) {
    ov_obj_tuple_it_t *self = (ov_obj_tuple_it_t *)OV_OBJ_TO_PTR(self_in);
    if (self->cur < self->tuple->len) {
        return self->tuple->items[self->cur++];
    }
    return OV_OBJ_STOP_ITERATION;
}

ov_obj_t tuple_unary_op(ov_unary_op_t op, ov_obj_t self_in) {
    ov_obj_tuple_t *self = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(self_in);
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(self->len != 0);
        case OV_UNARY_OP_LEN:
            return OV_OBJ_NEW_SMALL_INT(self->len);
        case OV_UNARY_OP_HASH: {
            // The same values give the same hash, whatever their order of creation.
            ov_int_t hash = (ov_int_t)self->len;
            for (size_t i = 0; i < self->len; i++) {
                hash = hash * 1000003 ^ OV_OBJ_SMALL_INT_VALUE(ov_obj_hash(self->items[i]));
            }
            return OV_OBJ_NEW_SMALL_INT(hash);
        }
        default:
            return OV_OBJ_NULL;
    }
}

ov_obj_t tuple_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    if (op != OV_BINARY_OP_EQUAL || !ov_obj_is_type(rhs, ov_obj_get_type(lhs))) {
        return OV_OBJ_NULL;
    }
    ov_obj_tuple_t *a = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(lhs);
    ov_obj_tuple_t *b = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(rhs);
    if (a->len != b->len) {
        return ov_const_false;
    }
    for (size_t i = 0; i < a->len; i++) {
        if (!ov_obj_equal(a->items[i], b->items[i])) {
            return ov_const_false;
        }
    }
    return ov_const_true;
}

ov_obj_t tuple_subscr(ov_obj_t self_in, ov_obj_t index, ov_obj_t value) {
    if (value != OV_OBJ_SENTINEL) {
        return OV_OBJ_NULL;
    }
    ov_obj_tuple_t *self = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(self_in);
    size_t i = ov_get_index(self->base.type, self->len, index, false);
    return self->items[i];
}

} // namespace

constexpr ov_rom_empty_tuple_t ov_const_empty_tuple_obj = {{&ov_type_tuple}, 0};

OV_DEFINE_CONST_OBJ_TYPE(ov_type_tuple, OV_QSTR_tuple, OV_TYPE_FLAG_JSON_PRINTABLE, print, ov_obj_tuple_print,
                         unary_op, tuple_unary_op, binary_op, tuple_binary_op, subscr, tuple_subscr, iter,
                         ov_obj_tuple_getiter);

ov_obj_t ov_obj_new_tuple(size_t n, const ov_obj_t *items) {
    if (n == 0) {
        return ov_const_empty_tuple;
    }
    ov_obj_tuple_t *o = ov_obj_malloc_var(ov_obj_tuple_t, items, ov_obj_t, n, &ov_type_tuple);
    o->len = n;
    if (items) {
        memcpy(o->items, items, n * sizeof(ov_obj_t));
    }
    return OV_OBJ_FROM_PTR(o);
}

void ov_obj_tuple_get(ov_obj_t self_in, size_t *len, ov_obj_t **items) {
    ov_obj_tuple_t *self = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(self_in);
    *len = self->len;
    *items = self->items;
}

void ov_obj_tuple_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind) {
    ov_obj_tuple_t *self = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(o);
    bool json = kind == PRINT_JSON;
    ov_print_str(print, json ? "[" : "(");
    if (kind != PRINT_JSON) {
        kind = PRINT_REPR;
    }
    for (size_t i = 0; i < self->len; i++) {
        if (i > 0) {
            ov_print_str(print, ", ");
        }
        ov_obj_print_helper(print, self->items[i], kind);
    }
    if (!json && self->len == 1) {
        ov_print_str(print, ",");
    }
    ov_print_str(print, json ? "]" : ")");
}

ov_obj_t ov_obj_tuple_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(ov_obj_tuple_it_t) <= sizeof(ov_obj_iter_buf_t), "fits an iterator buffer");
    ov_obj_tuple_it_t *it = iter_buf ? (ov_obj_tuple_it_t *)iter_buf : (ov_obj_tuple_it_t *)m_malloc(sizeof(*it));
    it->base.type = &ov_type_polymorph_iter;
    it->iternext = tuple_it_iternext;
    it->tuple = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(o);
    it->cur = 0;
    return OV_OBJ_FROM_PTR(it);
}
