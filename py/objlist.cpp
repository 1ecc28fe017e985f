// Lists: a capacity of at least 4 that doubles on append and halves on
// shrinking pops; the vacated tail is always zeroed.
#include "py/objlist.h"

#include <string.h>

#include "py/gc.h"
#include "py/objtuple.h"
#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

constexpr size_t min_alloc = 4;

ov_obj_list_t *list_of(ov_obj_t o) { return (ov_obj_list_t *)OV_OBJ_TO_PTR(o); }

void list_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind) {
    ov_obj_list_t *self = list_of(o);
    if (kind != PRINT_JSON) {
        kind = PRINT_REPR;
    }
    ov_print_str(print, "[");
    for (size_t i = 0; i < self->len; i++) {
        if (i > 0) {
            ov_print_str(print, ", ");
        }
        ov_obj_print_helper(print, self->items[i], kind);
    }
    ov_print_str(print, "]");
}

ov_obj_t list_unary_op(ov_unary_op_t op, ov_obj_t o) {
    ov_obj_list_t *self = list_of(o);
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(self->len != 0);
        case OV_UNARY_OP_LEN:
            return OV_OBJ_NEW_SMALL_INT(self->len);
        default:
            return OV_OBJ_NULL;
    }
}

typedef struct {
    ov_obj_base_t base;
    ov_fun_1_t iternext;
    ov_obj_t list;
    size_t cur;
} ov_obj_list_it_t;

ov_obj_t list_it_iternext(ov_obj_t self_in) {
    ov_obj_list_it_t *self = (ov_obj_list_it_t *)OV_OBJ_TO_PTR(self_in);
    ov_obj_list_t *list = list_of(self->list);
    // The list may change while it is iterated: its current length decides.
    if (self->cur < list->len) {
        return list->items[self->cur++];
    }
    return OV_OBJ_STOP_ITERATION;
}

ov_obj_t list_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(ov_obj_list_it_t) <= sizeof(ov_obj_iter_buf_t), "fits an iterator buffer");
    ov_obj_list_it_t *it = iter_buf ? (ov_obj_list_it_t *)iter_buf : (ov_obj_list_it_t *)m_malloc(sizeof(*it));
    it->base.type = &ov_type_polymorph_iter;
    it->iternext = list_it_iternext;
    it->list = o;
    it->cur = 0;
    return OV_OBJ_FROM_PTR(it);
}

ov_obj_t list_subscr(ov_obj_t self_in, ov_obj_t index, ov_obj_t value) {
    ov_obj_list_t *self = list_of(self_in);
    if (value == OV_OBJ_NULL) {
        size_t i = ov_get_index(self->base.type, self->len, index, false);
        ov_obj_list_pop(self_in, i);
        return ov_const_none;
    }
    size_t i = ov_get_index(self->base.type, self->len, index, false);
    if (value == OV_OBJ_SENTINEL) {
        return self->items[i];
    }
    self->items[i] = value;
    return ov_const_none;
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_list, OV_QSTR_list, OV_TYPE_FLAG_JSON_PRINTABLE, print, list_print, unary_op,
                         list_unary_op, subscr, list_subscr, iter, list_getiter);

void ov_obj_list_init(ov_obj_list_t *list, size_t n) {
    list->base.type = &ov_type_list;
    list->alloc = n < min_alloc ? min_alloc : n;
    list->len = n;
    list->items = (ov_obj_t *)m_malloc0(list->alloc * sizeof(ov_obj_t));
}

ov_obj_t ov_obj_new_list(size_t n, const ov_obj_t *items) {
    ov_obj_list_t *o = (ov_obj_list_t *)m_malloc(sizeof(ov_obj_list_t));
    ov_obj_list_init(o, n);
    if (items) {
        memcpy(o->items, items, n * sizeof(ov_obj_t));
    }
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t ov_obj_list_append(ov_obj_t self_in, ov_obj_t item) {
    ov_obj_list_t *self = list_of(self_in);
    if (self->len >= self->alloc) {
        self->items = (ov_obj_t *)m_realloc(self->items, self->alloc * 2 * sizeof(ov_obj_t));
        memset(self->items + self->alloc, 0, self->alloc * sizeof(ov_obj_t));
        self->alloc *= 2;
    }
    self->items[self->len++] = item;
    return ov_const_none;
}

void ov_obj_list_get(ov_obj_t self_in, size_t *len, ov_obj_t **items) {
    ov_obj_list_t *self = list_of(self_in);
    *len = self->len;
    *items = self->items;
}

bool ov_obj_list_get_maybe(ov_obj_t o, size_t *len, ov_obj_t **items) {
    if (!ov_obj_is_type(o, &ov_type_list)) {
        return false;
    }
    ov_obj_list_get(o, len, items);
    return true;
}

void ov_obj_list_set_len(ov_obj_t self_in, size_t len) {
    // Only ever shrinks here: the tail beyond is zeroed.
    ov_obj_list_t *self = list_of(self_in);
    if (len < self->len) {
        memset(self->items + len, 0, (self->len - len) * sizeof(ov_obj_t));
    }
    self->len = len;
}

void ov_obj_list_store(ov_obj_t self_in, ov_obj_t index, ov_obj_t value) {
    ov_obj_list_t *self = list_of(self_in);
    size_t i = ov_get_index(self->base.type, self->len, index, false);
    self->items[i] = value;
}

ov_obj_t ov_obj_list_pop(ov_obj_t self_in, size_t index) {
    ov_obj_list_t *self = list_of(self_in);
    ov_obj_t item = self->items[index];
    self->len--;
    memmove(self->items + index, self->items + index + 1, (self->len - index) * sizeof(ov_obj_t));
    self->items[self->len] = OV_OBJ_NULL;
    if (self->alloc > min_alloc && 2 * self->len < self->alloc) {
        self->items = (ov_obj_t *)m_realloc(self->items, self->alloc / 2 * sizeof(ov_obj_t));
        self->alloc /= 2;
    }
    return item;
}

ov_obj_t ov_obj_list_extend(ov_obj_t self_in, ov_obj_t arg) {
    size_t n;
    ov_obj_t *items;
    if (ov_obj_list_get_maybe(arg, &n, &items)) {
        ov_obj_list_t *self = list_of(self_in);
        // arg may be self: the source count and items are taken before growing.
        if (self->len + n > self->alloc) {
            size_t new_alloc = self->len + n + 4;
            self->items = (ov_obj_t *)m_realloc(self->items, new_alloc * sizeof(ov_obj_t));
            memset(self->items + self->alloc, 0, (new_alloc - self->alloc) * sizeof(ov_obj_t));
            self->alloc = new_alloc;
            ov_obj_list_get(arg, &n, &items);
            if (arg == self_in) {
                n = self->len;
            }
        }
        memmove(self->items + self->len, items, n * sizeof(ov_obj_t));
        self->len += n;
    } else {
        ov_obj_iter_buf_t iter_buf;
        ov_obj_t iterable = ov_getiter(arg, &iter_buf);
        ov_obj_t item;
        while ((item = ov_iternext(iterable)) != OV_OBJ_STOP_ITERATION) {
            ov_obj_list_append(self_in, item);
        }
    }
    return ov_const_none;
}

void ov_obj_list_clear(ov_obj_t self_in) {
    ov_obj_list_t *self = list_of(self_in);
    self->len = 0;
    self->items = (ov_obj_t *)m_realloc(self->items, min_alloc * sizeof(ov_obj_t));
    self->alloc = min_alloc;
    memset(self->items, 0, min_alloc * sizeof(ov_obj_t));
}
