// displayio.Group: a list-like container of layers with position, scale and
// hiding; subclasses allowed.
#include "shared-module/displayio/Group.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/runtime.h"

namespace {

// Presents a native displayio_group_t to scripts as a list of layers with a position, a scale and
// a hidden flag. Each method first gets the native group from native_group, then converts its
// arguments and calls a common_hal_displayio_group function; only group_sort works on the members
// list directly. Indices are resolved by ov_get_index against the current length, so those
// functions receive plain positions from 0. Coordinates set through x and y pass through cut16,
// which rejects non-integers but keeps just the low 16 bits: 40000 becomes -25536 and raises
// nothing.
int16_t cut16(ov_obj_t v) { return (int16_t)ov_obj_get_int_truncated(ov_arg_validate_type_int(v, OV_QSTR_value)); }

ov_obj_t group_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    enum { ARG_scale, ARG_x, ARG_y };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_scale, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 1}},
        {OV_QSTR_x, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_y, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
    };
    ov_arg_val_t args[3];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 3, allowed, args);
    // The lower bound is checked before the cast to unsigned, which would turn a negative scale
    // into a huge number. The test below then applies DISPLAYIO_MAX_ABSOLUTE_SCALE and names that
    // limit in its message.
    uint32_t scale = (uint32_t)ov_arg_validate_int_range(args[ARG_scale].u_int, 1, 32767, OV_QSTR_scale);
    if (scale > DISPLAYIO_MAX_ABSOLUTE_SCALE) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q must be %d-%d"), (qstr)OV_QSTR_scale, 1,
                                 (int)DISPLAYIO_MAX_ABSOLUTE_SCALE);
    }
    // The object gets displayio_group_type whatever type was passed in, so its own type pointer
    // names the native type even when a subclass is being constructed.
    displayio_group_t *self = ov_obj_malloc(displayio_group_t, &displayio_group_type);
    (void)type;
    // The casts cut x and y to 16 bits just as cut16 does for the setters: x=70000 becomes 4464.
    common_hal_displayio_group_construct(self, scale, (int16_t)args[ARG_x].u_int, (int16_t)args[ARG_y].u_int);
    return OV_OBJ_FROM_PTR(self);
}

ov_obj_t group_get_hidden(ov_obj_t self) { return ov_obj_new_bool(common_hal_displayio_group_get_hidden(native_group(self))); }
OV_DEFINE_CONST_FUN_OBJ_1(group_get_hidden_obj, group_get_hidden);
ov_obj_t group_set_hidden(ov_obj_t self, ov_obj_t v) {
    // Any object is accepted and judged by its truth value.
    common_hal_displayio_group_set_hidden(native_group(self), ov_obj_is_true(v));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(group_set_hidden_obj, group_set_hidden);
const ov_obj_property_t group_hidden_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&group_get_hidden_obj), OV_ROM_PTR(&group_set_hidden_obj), ov_const_none}};

ov_obj_t group_get_scale(ov_obj_t self) { return OV_OBJ_NEW_SMALL_INT(common_hal_displayio_group_get_scale(native_group(self))); }
OV_DEFINE_CONST_FUN_OBJ_1(group_get_scale_obj, group_get_scale);
ov_obj_t group_set_scale(ov_obj_t self, ov_obj_t v) {
    displayio_group_t *g = native_group(self);
    // Applies the constructor's limits, 1 to DISPLAYIO_MAX_ABSOLUTE_SCALE. Both tests come before
    // the set call, so a rejected value leaves the old scale in place.
    ov_int_t scale = ov_arg_validate_int_min(ov_obj_get_int(v), 1, OV_QSTR_scale);
    if (scale > (ov_int_t)DISPLAYIO_MAX_ABSOLUTE_SCALE) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q must be %d-%d"), (qstr)OV_QSTR_scale, 1,
                                 (int)DISPLAYIO_MAX_ABSOLUTE_SCALE);
    }
    common_hal_displayio_group_set_scale(g, (uint32_t)scale);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(group_set_scale_obj, group_set_scale);
const ov_obj_property_t group_scale_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&group_get_scale_obj), OV_ROM_PTR(&group_set_scale_obj), ov_const_none}};

ov_obj_t group_get_x(ov_obj_t self) { return OV_OBJ_NEW_SMALL_INT(common_hal_displayio_group_get_x(native_group(self))); }
OV_DEFINE_CONST_FUN_OBJ_1(group_get_x_obj, group_get_x);
ov_obj_t group_set_x(ov_obj_t self, ov_obj_t v) {
    displayio_group_t *g = native_group(self);
    // No range error is possible here: 32768 arrives as -32768. The y setter behaves the same way.
    common_hal_displayio_group_set_x(g, cut16(v));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(group_set_x_obj, group_set_x);
const ov_obj_property_t group_x_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&group_get_x_obj), OV_ROM_PTR(&group_set_x_obj), ov_const_none}};

ov_obj_t group_get_y(ov_obj_t self) { return OV_OBJ_NEW_SMALL_INT(common_hal_displayio_group_get_y(native_group(self))); }
OV_DEFINE_CONST_FUN_OBJ_1(group_get_y_obj, group_get_y);
ov_obj_t group_set_y(ov_obj_t self, ov_obj_t v) {
    displayio_group_t *g = native_group(self);
    common_hal_displayio_group_set_y(g, cut16(v));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(group_set_y_obj, group_set_y);
const ov_obj_property_t group_y_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&group_get_y_obj), OV_ROM_PTR(&group_set_y_obj), ov_const_none}};

ov_obj_t group_append(ov_obj_t self, ov_obj_t layer) {
    // The layer is passed on as it came; this wrapper does not test whether it is something that
    // can be drawn.
    common_hal_displayio_group_append(native_group(self), layer);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(group_append_obj, group_append);

ov_obj_t group_insert(ov_obj_t self_in, ov_obj_t index_in, ov_obj_t layer) {
    displayio_group_t *self = native_group(self_in);
    size_t len = common_hal_displayio_group_get_len(self);
    ov_int_t i;
    // An index equal to the length is valid for inserting but not for ov_get_index, which accepts
    // positions of existing layers only. With three layers, insert(3, layer) appends here, and on
    // an empty group insert(0, layer) works only through this branch. A non-integer index makes
    // the first test false and is left for ov_get_index to reject.
    if (ov_obj_get_int_maybe(index_in, &i) && i == (ov_int_t)len) {
        common_hal_displayio_group_append(self, layer);
        return ov_const_none;
    }
    // Negative indices count from the end: with three layers, -1 gives 2, so the new layer goes in
    // before the last one. An index of 4 raises IndexError.
    size_t index = ov_get_index(&displayio_group_type, len, index_in, false);
    common_hal_displayio_group_insert(self, index, layer);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_3(group_insert_obj, group_insert);

ov_obj_t group_index(ov_obj_t self, ov_obj_t layer) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_displayio_group_index(native_group(self), layer));
}
OV_DEFINE_CONST_FUN_OBJ_2(group_index_obj, group_index);

// Without an argument the index is -1, which ov_get_index turns into the last layer. On an empty
// group no index is valid, so it raises IndexError before the pop call is reached.
ov_obj_t group_pop(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    static const ov_arg_t allowed[] = {
        {OV_QSTR_i, OV_ARG_INT, {.u_int = -1}},
    };
    displayio_group_t *self = native_group(pos_args[0]);
    ov_arg_val_t args[1];
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 1, allowed, args);
    size_t index = ov_get_index(&displayio_group_type, common_hal_displayio_group_get_len(self),
                                OV_OBJ_NEW_SMALL_INT(args[0].u_int), false);
    return common_hal_displayio_group_pop(self, index);
}
OV_DEFINE_CONST_FUN_OBJ_KW(group_pop_obj, 1, group_pop);

ov_obj_t group_remove(ov_obj_t self_in, ov_obj_t layer) {
    displayio_group_t *self = native_group(self_in);
    // The result is used as a position with no test for a missing layer, so this relies on the
    // index call raising when the layer is absent.
    size_t index = common_hal_displayio_group_index(self, layer);
    common_hal_displayio_group_pop(self, index);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(group_remove_obj, group_remove);

ov_obj_t group_sort(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    displayio_group_t *self = native_group(pos_args[0]);
    // Hands the members list to the list type's own sort in place of the group, together with the
    // caller's keywords. The list is sorted in place, so no layer is added or removed.
    ov_obj_t args[1] = {OV_OBJ_FROM_PTR(self->members)};
    // Only the drawing order changes; nothing is marked for refresh.
    (void)n_args;
    return ov_obj_list_sort(1, args, kw_args);
}
OV_DEFINE_CONST_FUN_OBJ_KW(group_sort_obj, 1, group_sort);

ov_obj_t group_unary_op(ov_unary_op_t op, ov_obj_t self_in) {
    displayio_group_t *self = native_group(self_in);
    size_t len = common_hal_displayio_group_get_len(self);
    // Truth follows the length, so an empty group counts as false. The null result for other
    // operators tells the runtime that they are not supported.
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(len != 0);
        case OV_UNARY_OP_LEN:
            return OV_OBJ_NEW_SMALL_INT(len);
        default:
            return OV_OBJ_NULL;
    }
}

// Reads, stores and del all arrive here, as in a list: the sentinel asks for the layer, a null
// deletes it, and any other value replaces it.
ov_obj_t group_subscr(ov_obj_t self_in, ov_obj_t index_obj, ov_obj_t value) {
    displayio_group_t *self = native_group(self_in);
    if (ov_obj_is_type(index_obj, &ov_type_slice)) {
        ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("Slices not supported"));
    }
    // Resolved before the operation is chosen, so an index out of range raises in all three cases
    // and changes nothing. With four layers, -1 becomes 3.
    size_t index = ov_get_index(&displayio_group_type, common_hal_displayio_group_get_len(self), index_obj, false);
    if (value == OV_OBJ_SENTINEL) {
        return common_hal_displayio_group_get(self, index);
    }
    if (value == OV_OBJ_NULL) {
        // The removed layer is returned by the call but dropped here, since del has no result.
        common_hal_displayio_group_pop(self, index);
    } else {
        common_hal_displayio_group_set(self, index, value);
    }
    return ov_const_none;
}

const ov_map_elem_t group_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_hidden), OV_ROM_PTR(&group_hidden_obj)},
    {OV_ROM_QSTR(OV_QSTR_scale), OV_ROM_PTR(&group_scale_obj)},
    {OV_ROM_QSTR(OV_QSTR_x), OV_ROM_PTR(&group_x_obj)},
    {OV_ROM_QSTR(OV_QSTR_y), OV_ROM_PTR(&group_y_obj)},
    {OV_ROM_QSTR(OV_QSTR_append), OV_ROM_PTR(&group_append_obj)},
    {OV_ROM_QSTR(OV_QSTR_insert), OV_ROM_PTR(&group_insert_obj)},
    {OV_ROM_QSTR(OV_QSTR_index), OV_ROM_PTR(&group_index_obj)},
    {OV_ROM_QSTR(OV_QSTR_pop), OV_ROM_PTR(&group_pop_obj)},
    {OV_ROM_QSTR(OV_QSTR_remove), OV_ROM_PTR(&group_remove_obj)},
    {OV_ROM_QSTR(OV_QSTR_sort), OV_ROM_PTR(&group_sort_obj)},
};
OV_DEFINE_CONST_DICT(group_locals, group_locals_table);

} // namespace

// Groups have no iterator of their own: the generic one fetches layers by subscript, so a for loop
// reads them through group_subscr. A change to its read path therefore affects loops as well as
// indexing.
OV_DEFINE_CONST_OBJ_TYPE(displayio_group_type, OV_QSTR_Group, OV_TYPE_FLAG_SPECIAL_ACCESSORS | OV_TYPE_FLAG_ITER_SLOT_GETITER,
                         make_new, group_make_new, unary_op, group_unary_op, subscr, group_subscr, iter,
                         ov_obj_generic_subscript_getiter, locals_dict, &group_locals);
