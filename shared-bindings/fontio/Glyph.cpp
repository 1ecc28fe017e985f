// fontio.Glyph: a tuple with a name for each of its eight items; indexing,
// iteration, comparison and hashing are the tuple's.
#include "shared-bindings/fontio/Glyph.h"

#include "py/argcheck.h"
#include "py/objtuple.h"
#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

// Builds a Glyph as an eight-item tuple with its type pointer changed, then adds names on top for
// construction, printing and attribute reads. Scripts come in through glyph_make_new and C++ code
// through fontio_glyph_new; both fill an item array and finish in glyph_from_items. They share one
// rule: item i is the field called field_names[i]. The argument table, the parameter list of
// fontio_glyph_new and this name table must therefore keep the same order.
constexpr size_t n_fields = 8;
constexpr qstr field_names[n_fields] = {OV_QSTR_bitmap, OV_QSTR_tile_index, OV_QSTR_width,   OV_QSTR_height,
                                        OV_QSTR_dx,     OV_QSTR_dy,         OV_QSTR_shift_x, OV_QSTR_shift_y};

// items must hold n_fields objects. Changing the type after creation keeps the tuple's memory
// layout, which the tuple functions in the type's slots depend on.
ov_obj_t glyph_from_items(const ov_obj_t *items) {
    ov_obj_tuple_t *t = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(ov_obj_new_tuple(n_fields, items));
    t->base.type = &fontio_glyph_type;
    return OV_OBJ_FROM_PTR(t);
}

// All eight arguments are required and may be given by position or by keyword. Values are stored
// as they come, with no type check.
ov_obj_t glyph_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    static const ov_arg_t allowed[n_fields] = {
        {OV_QSTR_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_tile_index, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_width, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_height, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_dx, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_dy, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_shift_x, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_shift_y, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
    };
    ov_arg_val_t args[n_fields];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, n_fields, allowed, args);
    ov_obj_t items[n_fields];
    for (size_t i = 0; i < n_fields; i++) {
        items[i] = args[i].u_obj;
    }
    return glyph_from_items(items);
}

void glyph_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_obj_tuple_t *self = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(o);
    ov_printf(print, "%q(", (qstr)OV_QSTR_Glyph);
    for (size_t i = 0; i < self->len; i++) {
        ov_printf(print, i ? ", %q=" : "%q=", field_names[i]);
        ov_obj_print_helper(print, self->items[i], PRINT_REPR);
    }
    ov_print_str(print, ")");
}

// The runtime calls this for loads with dest[0] null, and for stores and deletes with it set.
// Leaving dest untouched reports failure, which becomes an AttributeError. Names are interned, so
// comparing qstr numbers is enough.
void glyph_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    if (dest[0] != OV_OBJ_NULL) {
        return; // read-only
    }
    ov_obj_tuple_t *self = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(self_in);
    for (size_t i = 0; i < n_fields; i++) {
        if (field_names[i] == attr) {
            dest[0] = self->items[i];
            return;
        }
    }
    dest[1] = OV_OBJ_SENTINEL; // count and index come from the tuple's methods
}

} // namespace

ov_obj_t fontio_glyph_new(ov_obj_t bitmap, ov_int_t tile_index, ov_int_t width, ov_int_t height, ov_int_t dx,
                          ov_int_t dy, ov_int_t shift_x, ov_int_t shift_y) {
    // The numbers are packed directly into small ints, so each must fit that range.
    ov_obj_t items[n_fields] = {bitmap,
                                OV_OBJ_NEW_SMALL_INT(tile_index),
                                OV_OBJ_NEW_SMALL_INT(width),
                                OV_OBJ_NEW_SMALL_INT(height),
                                OV_OBJ_NEW_SMALL_INT(dx),
                                OV_OBJ_NEW_SMALL_INT(dy),
                                OV_OBJ_NEW_SMALL_INT(shift_x),
                                OV_OBJ_NEW_SMALL_INT(shift_y)};
    return glyph_from_items(items);
}

OV_DEFINE_CONST_OBJ_TYPE(fontio_glyph_type, OV_QSTR_Glyph, OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE, make_new, glyph_make_new,
                         print, glyph_print, unary_op, ov_obj_tuple_unary_op, binary_op, ov_obj_tuple_binary_op, attr,
                         glyph_attr, subscr, ov_obj_tuple_subscr, iter, ov_obj_tuple_getiter, parent, &ov_type_tuple,
                         locals_dict, &ov_obj_tuple_locals_dict);
