// Ranges: construction, length, indexing and slicing by arithmetic,
// printing, the start/stop/step attributes, equality, and the iterator.
#include "py/objrange.h"

#include "py/gc.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

ov_obj_range_t *range_of(ov_obj_t o) { return (ov_obj_range_t *)OV_OBJ_TO_PTR(o); }

// The test follows the sign of step: a rising range runs while cur is below stop, a falling one
// while it is above. range(0, 5, 2) yields 0, 2 and 4, then stops because 6 is past the end.
ov_obj_t range_it_iternext(ov_obj_t self_in) {
    ov_obj_range_it_t *self = (ov_obj_range_it_t *)OV_OBJ_TO_PTR(self_in);
    if ((self->step > 0 && self->cur < self->stop) || (self->step < 0 && self->cur > self->stop)) {
        // The value is boxed before cur moves, because the addition below overwrites cur even when
        // it overflows.
        ov_obj_t value = ov_obj_new_int(self->cur);
        // A step past the end of the machine range ends the iteration.
        if (__builtin_add_overflow(self->cur, self->step, &self->cur)) {
            // With cur equal to stop neither comparison above can hold, so later calls report the
            // end.
            self->cur = self->stop;
        }
        return value;
    }
    return OV_OBJ_STOP_ITERATION;
}

// Takes one to three positional arguments and no keywords. A single argument is the stop, so
// range(4) keeps the defaults and counts from 0 by 1.
ov_obj_t range_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(1, 3, false));
    ov_obj_range_t *o = ov_obj_malloc(ov_obj_range_t, &ov_type_range);
    o->start = 0;
    o->step = 1;
    if (n_args == 1) {
        o->stop = ov_obj_get_int(args[0]);
    } else {
        o->start = ov_obj_get_int(args[0]);
        o->stop = ov_obj_get_int(args[1]);
        if (n_args == 3) {
            o->step = ov_obj_get_int(args[2]);
            // A zero step would never reach stop and would make ov_obj_range_len divide by zero,
            // so it is refused before the object is handed out.
            if (o->step == 0) {
                ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q step cannot be zero"), (qstr)OV_QSTR_range);
            }
        }
    }
    return OV_OBJ_FROM_PTR(o);
}

// The bound goes through the same ov_obj_get_int as in range_make_new and is boxed again as a
// plain integer.
ov_obj_t range_loop_bound(ov_obj_t arg) { return ov_obj_new_int(ov_obj_get_int(arg)); }

} // namespace

OV_DEFINE_CONST_FUN_OBJ_1(ov_range_loop_bound_obj, range_loop_bound);

namespace {

// A step of 1 is left out: range(4) prints as range(0, 4), while range(0, 9, 2) prints all three
// numbers.
void range_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_obj_range_t *self = range_of(o);
    ov_printf(print, "range(%d, %d", (int)self->start, (int)self->stop);
    if (self->step == 1) {
        ov_print_str(print, ")");
    } else {
        ov_printf(print, ", %d)", (int)self->step);
    }
}

ov_obj_t range_unary_op(ov_unary_op_t op, ov_obj_t o) {
    long long len = ov_obj_range_len(range_of(o));
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(len > 0);
        case OV_UNARY_OP_LEN:
            return len <= OV_SMALL_INT_MAX ? OV_OBJ_NEW_SMALL_INT(len) : ov_obj_new_int_from_ll(len);
        default:
            return OV_OBJ_NULL;
    }
}

// Two ranges are equal when they produce the same values.
ov_obj_t range_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    if (op != OV_BINARY_OP_EQUAL || !ov_obj_is_type(rhs, &ov_type_range)) {
        return OV_OBJ_NULL;
    }
    ov_obj_range_t *a = range_of(lhs);
    ov_obj_range_t *b = range_of(rhs);
    long long len = ov_obj_range_len(a);
    // The stop itself is not compared: range(0, 3, 2) and range(0, 4, 2) both give 0 and 2, so
    // they are equal. With a single value the step has no effect and is ignored too.
    return ov_obj_new_bool(len == ov_obj_range_len(b) &&
                           (len == 0 || (a->start == b->start && (len == 1 || a->step == b->step))));
}

ov_obj_t range_subscr(ov_obj_t self_in, ov_obj_t index, ov_obj_t value) {
    if (value != OV_OBJ_SENTINEL) {
        return OV_OBJ_NULL; // ranges are read-only
    }
    ov_obj_range_t *self = range_of(self_in);
    long long len = ov_obj_range_len(self);
    if (ov_obj_is_type(index, &ov_type_slice)) {
        ov_bound_slice_t slice;
        ov_seq_get_fast_slice_indexes((size_t)len, index, &slice);
        ov_obj_range_t *o = ov_obj_malloc(ov_obj_range_t, &ov_type_range);
        // Slice indexes are positions, so they are scaled by step and offset by start. range(0,
        // 10, 2)[1:3] becomes start 2, stop 6, step 2, which gives 2 and 4.
        o->start = self->start + slice.start * self->step;
        o->stop = self->start + slice.stop * self->step;
        o->step = slice.step * self->step;
        return OV_OBJ_FROM_PTR(o);
    }
    size_t i = ov_get_index(self->base.type, (size_t)len, index, false);
    // range(10, 0, -3)[2] is 10 + 2 * -3 = 4.
    return ov_obj_new_int(self->start + (ov_int_t)i * self->step);
}

// The iterator copies the three numbers and keeps no reference to the range.
ov_obj_t range_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf) {
    ov_obj_range_t *self = range_of(o);
    return ov_obj_new_range_iterator(self->start, self->stop, self->step, iter_buf);
}

void range_attr(ov_obj_t o, qstr attr, ov_obj_t *dest) {
    if (dest[0] != OV_OBJ_NULL) {
        return; // read-only
    }
    ov_obj_range_t *self = range_of(o);
    if (attr == OV_QSTR_start) {
        dest[0] = ov_obj_new_int(self->start);
    } else if (attr == OV_QSTR_stop) {
        dest[0] = ov_obj_new_int(self->stop);
    } else if (attr == OV_QSTR_step) {
        dest[0] = ov_obj_new_int(self->step);
    }
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_range, OV_QSTR_range, OV_TYPE_FLAG_NONE, make_new, range_make_new, print,
                         range_print, unary_op, range_unary_op, binary_op, range_binary_op, attr, range_attr, subscr,
                         range_subscr, iter, range_getiter);

OV_DEFINE_CONST_OBJ_TYPE(ov_type_range_it, OV_QSTR_iterator, OV_TYPE_FLAG_ITER_SLOT_ITERNEXT, iternext,
                         range_it_iternext);

// Rounds the distance up to whole steps. range(0, 10, 3) gives (10 + 3 - 1) / 3 = 4 values;
// range(10, 0, -3) gives (-10 - 3 + 1) / -3 = 4. The step must not be 0.
long long ov_obj_range_len(const ov_obj_range_t *self) {
    // Computed wide: stop - start + step may leave the machine range.
    long long len = (long long)self->stop - self->start + self->step;
    if (self->step > 0) {
        len -= 1;
    } else {
        len += 1;
    }
    len /= self->step;
    // A stop on the wrong side of start gives a negative quotient: range(5, 0) comes to -5, which
    // means empty.
    if (len < 0) {
        len = 0;
    }
    return len;
}

ov_obj_t ov_obj_new_range_iterator(ov_int_t cur, ov_int_t stop, ov_int_t step, ov_obj_iter_buf_t *iter_buf) {
    static_assert(sizeof(ov_obj_range_it_t) <= sizeof(ov_obj_iter_buf_t), "fits an iterator buffer");
    // An iterator built in the caller's buffer lives only as long as that buffer; without one it
    // goes on the heap.
    ov_obj_range_it_t *o = iter_buf ? (ov_obj_range_it_t *)iter_buf : (ov_obj_range_it_t *)m_malloc(sizeof(*o));
    o->base.type = &ov_type_range_it;
    o->cur = cur;
    o->stop = stop;
    o->step = step;
    return OV_OBJ_FROM_PTR(o);
}
