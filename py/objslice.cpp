// Slices: construction, printing, the start/stop/step attributes, indices()
// and the bounds of a slice over a sequence length.
#include "py/objslice.h"

#include "py/objfun.h"
#include "py/objint.h"
#include "py/objtuple.h"
#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

// Builds slice objects and turns them into concrete bounds over a sequence length. The constructor
// and ov_obj_new_slice store the three parts untouched, so nothing is converted to an integer
// until bounds are asked for. The script-level indices() and C++ callers share
// ov_obj_slice_indices, which reads the step first because its sign decides the defaults and the
// clamping range of the other two parts.
ov_obj_slice_t *slice_of(ov_obj_t o) { return (ov_obj_slice_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t slice_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    // The object allocated below has the native slice type and layout, so a request for any other
    // type is refused before the arguments are looked at.
    if (type != &ov_type_slice) {
        ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("Cannot subclass slice"));
    }
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(1, 3, false));
    // A lone argument is the stop, not the start: slice(5) is stored as None, 5, None.
    if (n_args == 1) {
        return ov_obj_new_slice(ov_const_none, args[0], ov_const_none);
    }
    return ov_obj_new_slice(args[0], args[1], n_args == 3 ? args[2] : ov_const_none);
}

void slice_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_obj_slice_t *self = slice_of(o);
    ov_print_str(print, "slice(");
    ov_obj_print_helper(print, self->start, PRINT_REPR);
    ov_print_str(print, ", ");
    ov_obj_print_helper(print, self->stop, PRINT_REPR);
    ov_print_str(print, ", ");
    ov_obj_print_helper(print, self->step, PRINT_REPR);
    ov_print_str(print, ")");
}

// Slices support no unary operator; in particular they are not hashable.
ov_obj_t slice_unary_op(ov_unary_op_t, ov_obj_t) { return OV_OBJ_NULL; }

void slice_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    // A load arrives with dest[0] null; for other requests dest stays untouched.
    if (dest[0] != OV_OBJ_NULL) {
        return; // read-only
    }
    ov_obj_slice_t *self = slice_of(self_in);
    if (attr == OV_QSTR_start) {
        dest[0] = self->start;
    } else if (attr == OV_QSTR_stop) {
        dest[0] = self->stop;
    } else if (attr == OV_QSTR_step) {
        dest[0] = self->step;
    } else {
        dest[1] = OV_OBJ_SENTINEL; // methods come from the namespace
    }
}

ov_obj_t slice_indices(ov_obj_t self_in, ov_obj_t length_in) {
    ov_bound_slice_t bound;
    ov_obj_slice_indices(self_in, ov_obj_get_int(length_in), &bound);
    // For slice(None, None, -1) and length 5 this gives the tuple (4, -1, -1).
    ov_obj_t items[3] = {ov_obj_new_int(bound.start), ov_obj_new_int(bound.stop), ov_obj_new_int(bound.step)};
    return ov_obj_new_tuple(3, items);
}
OV_DEFINE_CONST_FUN_OBJ_2(slice_indices_obj, slice_indices);

const ov_map_elem_t slice_locals_dict_table[] = {
    {OV_ROM_QSTR(OV_QSTR_indices), OV_ROM_PTR(&slice_indices_obj)},
};
OV_DEFINE_CONST_DICT(slice_locals_dict, slice_locals_dict_table);

// i converted to an index over length: negative counts from the end, then
// clamped into [lo, hi].
ov_int_t clamp_index(ov_obj_t index, ov_int_t length, ov_int_t lo, ov_int_t hi) {
    ov_int_t i = ov_obj_get_int(index);
    // The length is added once only, so an index may still be negative here: -9 over length 5
    // becomes -4 and is then raised to lo.
    if (i < 0) {
        i += length;
    }
    if (i < lo) {
        i = lo;
    } else if (i > hi) {
        i = hi;
    }
    return i;
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_slice, OV_QSTR_slice, OV_TYPE_FLAG_NONE, make_new, slice_make_new, print,
                         slice_print, unary_op, slice_unary_op, attr, slice_attr, locals_dict, &slice_locals_dict);

ov_obj_t ov_obj_new_slice(ov_obj_t start, ov_obj_t stop, ov_obj_t step) {
    ov_obj_slice_t *o = ov_obj_malloc(ov_obj_slice_t, &ov_type_slice);
    o->start = start;
    o->stop = stop;
    o->step = step;
    return OV_OBJ_FROM_PTR(o);
}

void ov_obj_slice_indices(ov_obj_t self_in, ov_int_t length, ov_bound_slice_t *result) {
    ov_obj_slice_t *self = slice_of(self_in);
    ov_int_t step = 1;
    if (self->step != ov_const_none) {
        step = ov_obj_get_int(self->step);
        if (step == 0) {
            ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q step cannot be zero"), (qstr)OV_QSTR_slice);
        }
    }
    ov_int_t start, stop;
    if (step > 0) {
        // With length 5, slice(-3, 10) gives start 2 and stop 5.
        start = self->start == ov_const_none ? 0 : clamp_index(self->start, length, 0, length);
        stop = self->stop == ov_const_none ? length : clamp_index(self->stop, length, 0, length);
    } else {
        // Walking backwards, -1 is the exclusive stop before item 0. It arises from an omitted
        // stop or from clamping; an explicit stop of -1 is first counted from the end and becomes
        // length - 1.
        start = self->start == ov_const_none ? length - 1 : clamp_index(self->start, length, -1, length - 1);
        stop = self->stop == ov_const_none ? -1 : clamp_index(self->stop, length, -1, length - 1);
    }
    result->start = start;
    result->stop = stop;
    result->step = step;
}
