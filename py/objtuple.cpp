// Tuples: construction, printing, hashing, concatenation and repetition,
// comparison, indexing with step-1 slices, iteration, count and index.
#include "py/objtuple.h"

#include <string.h>

#include "py/gc.h"
#include "py/objfun.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

// Iterator state that can lie in the caller's ov_obj_iter_buf_t, so a loop over a tuple needs no
// heap; the assertion below stops it from outgrowing that buffer.
typedef struct {
    ov_obj_base_t base;
    ov_fun_1_t iternext;
    ov_obj_tuple_t *tuple;
    size_t cur;
} ov_obj_tuple_it_t;
static_assert(sizeof(ov_obj_tuple_it_t) <= sizeof(ov_obj_iter_buf_t), "fits an iterator buffer");

ov_obj_tuple_t *tuple_of(ov_obj_t o) { return (ov_obj_tuple_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t tuple_it_iternext(ov_obj_t self_in) {
    ov_obj_tuple_it_t *self = (ov_obj_tuple_it_t *)OV_OBJ_TO_PTR(self_in);
    if (self->cur < self->tuple->len) {
        return self->tuple->items[self->cur++];
    }
    return OV_OBJ_STOP_ITERATION;
}

// The tuple record behind o: o itself when it has the tuple layout, or the
// native part of an instance of a user class derived from tuple; else null.
ov_obj_tuple_t *tuple_native_maybe(ov_obj_t o) {
    if (ov_obj_is_tuple_compatible(o)) {
        return tuple_of(o);
    }
    const ov_obj_type_t *type = ov_obj_get_type(o);
    // An instance of a user class can't be read as a tuple record, so the tuple is reached through
    // its native part. The flag is tested first because ov_obj_instance_native_base casts to an
    // instance without checking.
    if ((type->flags & OV_TYPE_FLAG_USER_CLASS) &&
        ov_obj_is_subclass_fast(OV_OBJ_FROM_PTR(type), OV_OBJ_FROM_PTR(&ov_type_tuple))) {
        ov_obj_t native = ov_obj_instance_native_base(o);
        if (ov_obj_is_tuple_compatible(native)) {
            return tuple_of(native);
        }
    }
    return nullptr;
}

ov_obj_t tuple_count(ov_obj_t self_in, ov_obj_t value) {
    ov_obj_tuple_t *self = tuple_of(self_in);
    return ov_seq_count_obj(self->items, self->len, value);
}

ov_obj_t tuple_index(size_t n_args, const ov_obj_t *args) {
    ov_obj_tuple_t *self = tuple_of(args[0]);
    return ov_seq_index_obj(self->items, self->len, n_args, args);
}

OV_DEFINE_CONST_FUN_OBJ_2(tuple_count_obj, tuple_count);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(tuple_index_obj, 2, 4, tuple_index);

const ov_map_elem_t tuple_locals_dict_table[] = {
    {OV_ROM_QSTR(OV_QSTR_count), OV_ROM_PTR(&tuple_count_obj)},
    {OV_ROM_QSTR(OV_QSTR_index), OV_ROM_PTR(&tuple_index_obj)},
};

} // namespace

OV_DEFINE_CONST_DICT(ov_obj_tuple_locals_dict, tuple_locals_dict_table);

// tuple_of casts this to ov_obj_tuple_t, so both structs must begin with the same fields; with len
// 0 the absent items are not read.
constexpr ov_rom_empty_tuple_t ov_const_empty_tuple_obj = {{&ov_type_tuple}, 0};

OV_DEFINE_CONST_OBJ_TYPE(ov_type_tuple, OV_QSTR_tuple, OV_TYPE_FLAG_JSON_PRINTABLE, make_new, ov_obj_tuple_make_new,
                         print, ov_obj_tuple_print, unary_op, ov_obj_tuple_unary_op, binary_op,
                         ov_obj_tuple_binary_op, subscr, ov_obj_tuple_subscr, iter, ov_obj_tuple_getiter,
                         locals_dict, &ov_obj_tuple_locals_dict);

// Copies the references, so the caller keeps its own array. A caller that passes null fills the
// items afterwards, but must not write to the result for n == 0, which is the shared constant.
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
    ov_obj_tuple_t *self = tuple_of(self_in);
    *len = self->len;
    *items = self->items;
}

// Goes by the iter slot instead of the exact type. The mask bits are tested before the slot is
// read, and a type that sets any of them is refused whatever its slot holds.
bool ov_obj_is_tuple_compatible(ov_obj_t o) {
    const ov_obj_type_t *type = ov_obj_get_type(o);
    return OV_OBJ_TYPE_HAS_SLOT(type, iter) && (type->flags & OV_TYPE_FLAG_ITER_SLOT_MASK) == 0 &&
           OV_OBJ_TYPE_GET_SLOT(type, iter) == ov_obj_tuple_getiter;
}

ov_obj_t ov_obj_tuple_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(0, 1, false));
    if (n_args == 0) {
        return ov_const_empty_tuple;
    }
    // An exact type test: a named tuple or an instance of a derived class goes through the loop
    // below and comes out as a plain tuple.
    if (ov_obj_is_type(args[0], &ov_type_tuple)) {
        return args[0]; // immutable: no copy needed
    }
    // Collect the items into a scratch array that doubles when full.
    size_t alloc = 4;
    size_t len = 0;
    ov_obj_t *items = m_new(ov_obj_t, alloc);
    ov_obj_iter_buf_t iter_buf;
    ov_obj_t iterable = ov_getiter(args[0], &iter_buf);
    ov_obj_t item;
    while ((item = ov_iternext(iterable)) != OV_OBJ_STOP_ITERATION) {
        // Capacity runs 4, 8, 16 and so on: nine items mean two resizes, at the fifth and the
        // ninth, ending with alloc 16 and len 9.
        if (len == alloc) {
            items = m_renew(ov_obj_t, items, alloc, alloc * 2);
            alloc *= 2;
        }
        items[len++] = item;
    }
    // Takes just len items, so the spare room is dropped, and an iterable without items gives the
    // shared empty tuple. The scratch array is freed by alloc, its real size, not by len.
    ov_obj_t tuple = ov_obj_new_tuple(len, items);
    m_del(ov_obj_t, items, alloc);
    return tuple;
}

void ov_obj_tuple_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind) {
    ov_obj_tuple_t *self = tuple_of(o);
    bool json = kind == PRINT_JSON;
    const char *separator = json ? OV_PRINT_GET_EXT(print)->item_separator : ", ";
    // Outside JSON the items print in repr form even when str was asked for, so strings inside a
    // tuple keep their quotes.
    if (!json) {
        kind = PRINT_REPR;
    }
    ov_print_str(print, json ? "[" : "(");
    for (size_t i = 0; i < self->len; i++) {
        if (i > 0) {
            ov_print_str(print, separator);
        }
        ov_obj_print_helper(print, self->items[i], kind);
    }
    // One item needs the trailing comma, as in (5,), since (5) in Python is just the number; in
    // JSON it is plain [5].
    if (!json && self->len == 1) {
        ov_print_str(print, ",");
    }
    ov_print_str(print, json ? "]" : ")");
}

ov_obj_t ov_obj_tuple_unary_op(ov_unary_op_t op, ov_obj_t self_in) {
    ov_obj_tuple_t *self = tuple_of(self_in);
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(self->len != 0);
        case OV_UNARY_OP_LEN:
            return OV_OBJ_NEW_SMALL_INT(self->len);
        case OV_UNARY_OP_HASH: {
            // Seeded with the identity of the empty tuple; the sum ignores order.
            ov_cstack_check(); // items hash in turn: tuples nest
            ov_uint_t hash = (ov_uint_t)&ov_const_empty_tuple_obj;
            for (size_t i = 0; i < self->len; i++) {
                hash += (ov_uint_t)OV_OBJ_SMALL_INT_VALUE(ov_obj_hash(self->items[i]));
            }
            return OV_OBJ_NEW_SMALL_INT(hash);
        }
        default:
            return OV_OBJ_NULL;
    }
}

ov_obj_t ov_obj_tuple_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    ov_obj_tuple_t *self = tuple_of(lhs);
    switch (op) {
        case OV_BINARY_OP_ADD: {
            ov_obj_tuple_t *other = tuple_native_maybe(rhs);
            if (!other) {
                return OV_OBJ_NULL;
            }
            ov_obj_t result = ov_obj_new_tuple(self->len + other->len, nullptr);
            // Two empty operands give the shared constant, which has no items to write to.
            if (result != ov_const_empty_tuple) {
                ov_obj_tuple_t *r = tuple_of(result);
                memcpy(r->items, self->items, self->len * sizeof(ov_obj_t));
                memcpy(r->items + self->len, other->items, other->len * sizeof(ov_obj_t));
            }
            return result;
        }
        // The tuple is lhs in all three forms, so 2 * t and t * 2 take the same path. The in-place
        // form builds a new tuple too, as tuples can't change.
        case OV_BINARY_OP_MULTIPLY:
        case OV_BINARY_OP_INPLACE_MULTIPLY:
        case OV_BINARY_OP_REVERSE_MULTIPLY: {
            ov_int_t n;
            if (!ov_obj_get_int_maybe(rhs, &n)) {
                return OV_OBJ_NULL;
            }
            // Has to come before n is cast to size_t, where -1 would turn into a huge count.
            if (n <= 0 || self->len == 0) {
                return ov_const_empty_tuple;
            }
            size_t len = ov_seq_multiply_len(self->len, (size_t)n);
            // The memory needed is counted in bytes, so the product with the item size goes
            // through the same helper; its result is not used.
            ov_seq_multiply_len(sizeof(ov_obj_t), len);
            ov_obj_t result = ov_obj_new_tuple(len, nullptr);
            ov_seq_multiply(self->items, sizeof(ov_obj_t), self->len, (size_t)n, tuple_of(result)->items);
            return result;
        }
        case OV_BINARY_OP_EQUAL:
        case OV_BINARY_OP_LESS:
        case OV_BINARY_OP_LESS_EQUAL:
        case OV_BINARY_OP_MORE:
        case OV_BINARY_OP_MORE_EQUAL: {
            ov_obj_tuple_t *other = tuple_native_maybe(rhs);
            if (!other) {
                // Equality with something that is not a tuple has an answer, false; ordering has
                // none, and null reports the operation as unsupported.
                return op == OV_BINARY_OP_EQUAL ? ov_const_false : OV_OBJ_NULL;
            }
            return ov_obj_new_bool(ov_seq_cmp_objs(op, self->items, self->len, other->items, other->len));
        }
        default:
            return OV_OBJ_NULL;
    }
}

ov_obj_t ov_obj_tuple_subscr(ov_obj_t self_in, ov_obj_t index, ov_obj_t value) {
    if (value != OV_OBJ_SENTINEL) {
        return OV_OBJ_NULL; // no item assignment or deletion
    }
    ov_obj_tuple_t *self = tuple_of(self_in);
    if (ov_obj_is_type(index, &ov_type_slice)) {
        ov_bound_slice_t slice;
        if (!ov_seq_get_fast_slice_indexes(self->len, index, &slice)) {
            ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("only slices with step=1 (aka None) are supported"));
        }
        // For a tuple of 5, t[1:3] gives start 1 and stop 3, so 2 items are copied from items + 1.
        // Slicing a named tuple gives a plain tuple.
        return ov_obj_new_tuple((size_t)(slice.stop - slice.start), self->items + slice.start);
    }
    size_t i = ov_get_index(self->base.type, self->len, index, false);
    return self->items[i];
}

// An iterator placed in iter_buf lasts no longer than that buffer; with null it goes on the heap.
// The address of this function also marks the tuple layout for ov_obj_is_tuple_compatible, so a
// type with another iter function does not count as a tuple there.
ov_obj_t ov_obj_tuple_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf) {
    ov_obj_tuple_it_t *it = iter_buf ? (ov_obj_tuple_it_t *)iter_buf : (ov_obj_tuple_it_t *)m_malloc(sizeof(*it));
    it->base.type = &ov_type_polymorph_iter;
    it->iternext = tuple_it_iternext;
    it->tuple = tuple_of(o);
    it->cur = 0;
    return OV_OBJ_FROM_PTR(it);
}
