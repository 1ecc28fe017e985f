// enumerate, zip, map, filter and reversed: constructors that take
// iterators of their arguments, and iternext functions that stop with the
// shortest of them.
#include "py/objiter.h"

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

// ---- enumerate ----

const ov_arg_t enumerate_args[] = {
    {OV_QSTR_iterable, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
    {OV_QSTR_start, OV_ARG_INT, {.u_int = 0}},
};

// The keyword-capable parser fills vals in the order of enumerate_args, so vals[0] is the iterable
// and vals[1] the start, which is 0 when not given.
ov_obj_t enumerate_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_val_t vals[2];
    ov_arg_parse_all_kw_array(n_args, n_kw, args, 2, enumerate_args, vals);
    ov_obj_t iter = ov_getiter(vals[0].u_obj, nullptr);
    ov_obj_enumerate_t *o = ov_obj_malloc(ov_obj_enumerate_t, &ov_type_enumerate);
    o->iter = iter;
    o->cur = vals[1].u_int;
    return OV_OBJ_FROM_PTR(o);
}

// The counter moves only after an item has arrived, so hitting the end leaves it unchanged. With
// start 5 over two items a and b, the results are (5, a) and (6, b), then the stop marker.
ov_obj_t enumerate_iternext(ov_obj_t self_in) {
    ov_obj_enumerate_t *self = (ov_obj_enumerate_t *)OV_OBJ_TO_PTR(self_in);
    ov_obj_t next = ov_iternext(self->iter);
    if (next == OV_OBJ_STOP_ITERATION) {
        return OV_OBJ_STOP_ITERATION;
    }
    // The counter is kept as a machine integer and boxed anew for each pair; ov_obj_new_int
    // switches to a big integer when the value no longer fits a small one.
    ov_obj_t items[2] = {ov_obj_new_int(self->cur), next};
    self->cur++;
    return ov_obj_new_tuple(2, items);
}

// ---- zip ----

ov_obj_t zip_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    // Keywords are refused, but zero arguments are accepted, a case that zip_iternext has to
    // handle.
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(0, OV_OBJ_FUN_ARGS_MAX, false));
    ov_obj_zip_t *o = ov_obj_malloc_var(ov_obj_zip_t, iters, ov_obj_t, n_args, &ov_type_zip);
    o->n_iters = n_args;
    for (size_t i = 0; i < n_args; i++) {
        o->iters[i] = ov_getiter(args[i], nullptr);
    }
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t zip_iternext(ov_obj_t self_in) {
    ov_obj_zip_t *self = (ov_obj_zip_t *)OV_OBJ_TO_PTR(self_in);
    // With no iterators the loop below would never meet a stop, and zip() would yield empty tuples
    // forever.
    if (self->n_iters == 0) {
        return OV_OBJ_STOP_ITERATION;
    }
    // A new tuple is made for each step because the caller keeps it; its slots are filled in place
    // by the loop.
    ov_obj_t tuple = ov_obj_new_tuple(self->n_iters, nullptr);
    ov_obj_tuple_t *t = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(tuple);
    for (size_t i = 0; i < self->n_iters; i++) {
        ov_obj_t next = ov_iternext(self->iters[i]);
        if (next == OV_OBJ_STOP_ITERATION) {
            // Items already taken from earlier iterators in this round are dropped. Zipping [1, 2,
            // 3] with [7] gives (1, 7); the next call takes 2 from the first iterator before the
            // second one stops, so 2 is lost to anyone sharing that iterator.
            return OV_OBJ_STOP_ITERATION;
        }
        t->items[i] = next;
    }
    return tuple;
}

// ---- map ----

ov_obj_t map_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    // At least a function and one iterable are required, so n_args - 1 is never 0 and map_iternext
    // needs no check for an empty set of iterators.
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(2, OV_OBJ_FUN_ARGS_MAX, false));
    ov_obj_map_t *o = ov_obj_malloc_var(ov_obj_map_t, iters, ov_obj_t, n_args - 1, &ov_type_map);
    o->n_iters = n_args - 1;
    o->fun = args[0];
    // Iterators sit one place lower than their arguments: for map(f, a, b) n_args is 3, and
    // iters[0] and iters[1] come from args[1] and args[2].
    for (size_t i = 0; i < n_args - 1; i++) {
        o->iters[i] = ov_getiter(args[i + 1], nullptr);
    }
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t map_iternext(ov_obj_t self_in) {
    ov_obj_map_t *self = (ov_obj_map_t *)OV_OBJ_TO_PTR(self_in);
    // One item from each iterator: on the machine stack when there are few.
    constexpr size_t n_local = 4;
    ov_obj_t local[n_local];
    ov_obj_t *items = self->n_iters <= n_local ? local : m_new(ov_obj_t, self->n_iters);
    for (size_t i = 0; i < self->n_iters; i++) {
        ov_obj_t next = ov_iternext(self->iters[i]);
        // The function is called only with a complete set of items, so the shortest iterator ends
        // the map without a partial call.
        if (next == OV_OBJ_STOP_ITERATION) {
            return OV_OBJ_STOP_ITERATION;
        }
        items[i] = next;
    }
    return ov_call_function_n_kw(self->fun, self->n_iters, 0, items);
}

// ---- filter ----

ov_obj_t filter_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(2, 2, false));
    ov_obj_t iter = ov_getiter(args[1], nullptr);
    ov_obj_filter_t *o = ov_obj_malloc(ov_obj_filter_t, &ov_type_filter);
    o->fun = args[0];
    o->iter = iter;
    return OV_OBJ_FROM_PTR(o);
}

// One call may consume many source items, and it does not return while an endless source yields
// only rejected ones. The item itself is returned, not the test result: with None over 0, 3, 0, 5
// the calls give 3, then 5.
ov_obj_t filter_iternext(ov_obj_t self_in) {
    ov_obj_filter_t *self = (ov_obj_filter_t *)OV_OBJ_TO_PTR(self_in);
    ov_obj_t next;
    while ((next = ov_iternext(self->iter)) != OV_OBJ_STOP_ITERATION) {
        // With None as the function the items themselves are tested.
        ov_obj_t test = self->fun == ov_const_none ? next : ov_call_function_1(self->fun, next);
        if (ov_obj_is_true(test)) {
            return next;
        }
    }
    return OV_OBJ_STOP_ITERATION;
}

// ---- reversed ----

ov_obj_t reversed_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(1, 1, false));
    ov_obj_t dest[2];
    ov_load_method_maybe(args[0], OV_QSTR___reversed__, dest);
    // An object with its own __reversed__ decides the result, which is returned as it is and need
    // not be an ov_type_reversed object.
    if (dest[0] != OV_OBJ_NULL) {
        return ov_call_method_n_kw(0, 0, dest);
    }
    // The length is taken once; items are then fetched by index.
    size_t len = (size_t)ov_obj_get_int(ov_obj_len(args[0]));
    ov_obj_reversed_t *o = ov_obj_malloc(ov_obj_reversed_t, &ov_type_reversed);
    o->seq = args[0];
    // The index is kept one past the next item to fetch, so 0 means finished and an empty sequence
    // stops at once.
    o->cur_index = len;
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t reversed_iternext(ov_obj_t self_in) {
    ov_obj_reversed_t *self = (ov_obj_reversed_t *)OV_OBJ_TO_PTR(self_in);
    if (self->cur_index == 0) {
        return OV_OBJ_STOP_ITERATION;
    }
    // Stepping down before the fetch turns the stored position into a valid index: length 3 reads
    // 2, 1, 0. If the fetch raises, the next call goes on with the index below.
    self->cur_index--;
    return ov_obj_subscr(self->seq, OV_OBJ_NEW_SMALL_INT(self->cur_index), OV_OBJ_SENTINEL);
}

} // namespace

// The type objects stand outside the unnamed namespace because the constructors above already
// refer to them by their external names.
OV_DEFINE_CONST_OBJ_TYPE(ov_type_enumerate, OV_QSTR_enumerate, OV_TYPE_FLAG_ITER_SLOT_ITERNEXT, make_new,
                         enumerate_make_new, iternext, enumerate_iternext);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_zip, OV_QSTR_zip, OV_TYPE_FLAG_ITER_SLOT_ITERNEXT, make_new, zip_make_new, iternext,
                         zip_iternext);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_map, OV_QSTR_map, OV_TYPE_FLAG_ITER_SLOT_ITERNEXT, make_new, map_make_new, iternext,
                         map_iternext);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_filter, OV_QSTR_filter, OV_TYPE_FLAG_ITER_SLOT_ITERNEXT, make_new, filter_make_new,
                         iternext, filter_iternext);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_reversed, OV_QSTR_reversed, OV_TYPE_FLAG_ITER_SLOT_ITERNEXT, make_new,
                         reversed_make_new, iternext, reversed_iternext);
