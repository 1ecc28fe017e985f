// collections.deque: construction, both-ended appends and pops on the ring,
// length, indexing and iteration from i_get to i_put.
#include "py/objdeque.h"

#include "py/gc.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/runtime.h"

namespace {

// Stores a bounded sequence in a circular array: the live items run from i_get up to, but not
// including, i_put, wrapping at alloc. The constructor sets up an empty ring and fills it through
// deque_extend, which adds items by way of deque_append, so the policy for a full ring applies
// there too. Vacated slots are set to null, which drops the reference and stops an iterator that
// reaches them. Iterators walk the live ring instead of a snapshot.
ov_obj_deque_t *deque_of(ov_obj_t o) { return (ov_obj_deque_t *)OV_OBJ_TO_PTR(o); }

size_t deque_len(const ov_obj_deque_t *self) {
    // When the items wrap, i_put lies below i_get. With alloc 5, i_get 3 and i_put 1 the length is
    // 1 + 5 - 3 = 3, for slots 3, 4 and 0.
    return self->i_put >= self->i_get ? self->i_put - self->i_get : self->i_put + self->alloc - self->i_get;
}

ov_obj_t deque_append(ov_obj_t self_in, ov_obj_t item) {
    ov_obj_deque_t *self = deque_of(self_in);
    size_t new_i_put = self->i_put + 1 == self->alloc ? 0 : self->i_put + 1;
    // The ring is full when advancing i_put would meet i_get. Raising before the store leaves the
    // deque unchanged.
    if ((self->flags & OV_DEQUE_FLAG_CHECK_OVERFLOW) && new_i_put == self->i_get) {
        ov_raise_IndexError(OV_COMPRESSED_ROM_TEXT("full"));
    }
    self->items[self->i_put] = item;
    self->i_put = new_i_put;
    // With alloc 3 and items in slots 0 and 1, the new item goes to slot 2 and i_put wraps to 0.
    // Slot 0 is then cleared and i_get moves to 1. With maxlen 0 the slot just written is the one
    // cleared, so the deque stays empty.
    if (self->i_get == new_i_put) {
        // Full: the oldest item goes.
        self->items[self->i_get] = OV_OBJ_NULL;
        self->i_get = self->i_get + 1 == self->alloc ? 0 : self->i_get + 1;
    }
    return ov_const_none;
}

ov_obj_t deque_appendleft(ov_obj_t self_in, ov_obj_t item) {
    ov_obj_deque_t *self = deque_of(self_in);
    // Mirror of append: i_get steps back first, because it names the slot of the oldest item, and
    // the new item goes there.
    size_t new_i_get = self->i_get == 0 ? self->alloc - 1 : self->i_get - 1;
    if ((self->flags & OV_DEQUE_FLAG_CHECK_OVERFLOW) && new_i_get == self->i_put) {
        ov_raise_IndexError(OV_COMPRESSED_ROM_TEXT("full"));
    }
    self->i_get = new_i_get;
    self->items[new_i_get] = item;
    if (self->i_put == new_i_get) {
        // Full: the newest item goes.
        self->i_put = self->i_put == 0 ? self->alloc - 1 : self->i_put - 1;
        self->items[self->i_put] = OV_OBJ_NULL;
    }
    return ov_const_none;
}

ov_obj_t deque_extend(ov_obj_t self_in, ov_obj_t arg) {
    if (arg == self_in) {
        // Iterating the deque while appending to it would chase i_put forever.
        arg = ov_obj_new_list(0, nullptr);
        ov_obj_list_extend(arg, self_in);
    }
    ov_obj_iter_buf_t iter_buf;
    ov_obj_t iterable = ov_getiter(arg, &iter_buf);
    ov_obj_t item;
    // Going through append means that extending with 1, 2, 3 at maxlen 2 leaves 2 and 3. If
    // overflow raises instead, the items added before it stay.
    while ((item = ov_iternext(iterable)) != OV_OBJ_STOP_ITERATION) {
        deque_append(self_in, item);
    }
    return ov_const_none;
}

ov_obj_t deque_pop(ov_obj_t self_in) {
    ov_obj_deque_t *self = deque_of(self_in);
    if (self->i_get == self->i_put) {
        ov_raise_IndexError(OV_COMPRESSED_ROM_TEXT("empty"));
    }
    // i_put is one past the newest item, so it steps back before the read.
    self->i_put = self->i_put == 0 ? self->alloc - 1 : self->i_put - 1;
    ov_obj_t item = self->items[self->i_put];
    self->items[self->i_put] = OV_OBJ_NULL;
    return item;
}

ov_obj_t deque_popleft(ov_obj_t self_in) {
    ov_obj_deque_t *self = deque_of(self_in);
    if (self->i_get == self->i_put) {
        ov_raise_IndexError(OV_COMPRESSED_ROM_TEXT("empty"));
    }
    // i_get is already on the oldest item, so it is read before the index advances.
    ov_obj_t item = self->items[self->i_get];
    self->items[self->i_get] = OV_OBJ_NULL;
    self->i_get = self->i_get + 1 == self->alloc ? 0 : self->i_get + 1;
    return item;
}

ov_obj_t deque_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(2, 3, false));
    ov_int_t maxlen = ov_obj_get_int(args[1]);
    // The sign is tested before the conversion to size_t, where a negative length would turn into
    // a huge one.
    if (maxlen < 0) {
        ov_raise_type(&ov_type_ValueError);
    }
    ov_int_t flags = n_args > 2 ? ov_obj_get_int(args[2]) : 0;
    ov_obj_deque_t *o = ov_obj_malloc(ov_obj_deque_t, &ov_type_deque);
    o->alloc = (size_t)maxlen + 1;
    o->i_get = 0;
    o->i_put = 0;
    o->items = (ov_obj_t *)m_malloc0(ov_seq_multiply_len(sizeof(ov_obj_t), o->alloc));
    o->flags = (size_t)flags;
    // The ring must be complete by now, since iterating the argument may run Python code and
    // appends write to it at once.
    deque_extend(OV_OBJ_FROM_PTR(o), args[0]);
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t deque_unary_op(ov_unary_op_t op, ov_obj_t self_in) {
    ov_obj_deque_t *self = deque_of(self_in);
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(self->i_get != self->i_put);
        case OV_UNARY_OP_LEN:
            return OV_OBJ_NEW_SMALL_INT(deque_len(self));
        default:
            return OV_OBJ_NULL;
    }
}

// The value word selects the action: null deletes, the sentinel reads, and anything else is
// stored.
ov_obj_t deque_subscr(ov_obj_t self_in, ov_obj_t index, ov_obj_t value) {
    if (value == OV_OBJ_NULL) {
        return OV_OBJ_NULL; // deleting items is not supported
    }
    ov_obj_deque_t *self = deque_of(self_in);
    size_t offset = ov_get_index(self->base.type, deque_len(self), index, false);
    size_t i = self->i_get + offset;
    // i_get and offset are both below alloc, so one subtraction is enough to wrap. With alloc 5
    // and i_get 3, index 2 gives 5 and then slot 0.
    if (i >= self->alloc) {
        i -= self->alloc;
    }
    if (value == OV_OBJ_SENTINEL) {
        return self->items[i];
    }
    self->items[i] = value;
    return ov_const_none;
}

typedef struct {
    ov_obj_base_t base;
    ov_fun_1_t iternext;
    ov_obj_t deque;
    // A slot number in the ring, not a distance from the oldest item.
    size_t cur;
} ov_obj_deque_it_t;
static_assert(sizeof(ov_obj_deque_it_t) <= sizeof(ov_obj_iter_buf_t), "fits an iterator buffer");

ov_obj_t deque_it_iternext(ov_obj_t self_in) {
    ov_obj_deque_it_t *self = (ov_obj_deque_it_t *)OV_OBJ_TO_PTR(self_in);
    ov_obj_deque_t *deque = deque_of(self->deque);
    if (self->cur == deque->i_put) {
        return OV_OBJ_STOP_ITERATION;
    }
    // A popped slot holds null, which also ends the iteration.
    ov_obj_t item = deque->items[self->cur];
    self->cur = self->cur + 1 == deque->alloc ? 0 : self->cur + 1;
    return item;
}

ov_obj_t deque_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf) {
    // The iterator lives in the caller's buffer when there is one and on the heap otherwise. A
    // buffered iterator must not outlive that buffer.
    ov_obj_deque_it_t *it = iter_buf ? (ov_obj_deque_it_t *)iter_buf : (ov_obj_deque_it_t *)m_malloc(sizeof(*it));
    it->base.type = &ov_type_polymorph_iter;
    it->iternext = deque_it_iternext;
    it->deque = o;
    it->cur = deque_of(o)->i_get;
    return OV_OBJ_FROM_PTR(it);
}

OV_DEFINE_CONST_FUN_OBJ_2(deque_append_obj, deque_append);
OV_DEFINE_CONST_FUN_OBJ_2(deque_appendleft_obj, deque_appendleft);
OV_DEFINE_CONST_FUN_OBJ_2(deque_extend_obj, deque_extend);
OV_DEFINE_CONST_FUN_OBJ_1(deque_pop_obj, deque_pop);
OV_DEFINE_CONST_FUN_OBJ_1(deque_popleft_obj, deque_popleft);

const ov_map_elem_t deque_locals_dict_table[] = {
    {OV_ROM_QSTR(OV_QSTR_append), OV_ROM_PTR(&deque_append_obj)},
    {OV_ROM_QSTR(OV_QSTR_appendleft), OV_ROM_PTR(&deque_appendleft_obj)},
    {OV_ROM_QSTR(OV_QSTR_extend), OV_ROM_PTR(&deque_extend_obj)},
    {OV_ROM_QSTR(OV_QSTR_pop), OV_ROM_PTR(&deque_pop_obj)},
    {OV_ROM_QSTR(OV_QSTR_popleft), OV_ROM_PTR(&deque_popleft_obj)},
};
OV_DEFINE_CONST_DICT(deque_locals_dict, deque_locals_dict_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_deque, OV_QSTR_deque, OV_TYPE_FLAG_NONE, make_new, deque_make_new, unary_op,
                         deque_unary_op, subscr, deque_subscr, iter, deque_getiter, locals_dict, &deque_locals_dict);
