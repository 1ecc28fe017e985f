// displayio.Palette: colour entries set from integers, buffers, tuples and
// lists, with per-entry transparency.
#include "shared-module/displayio/Palette.h"

#include "py/argcheck.h"
#include "py/binary.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"

namespace {

// Checks and converts the arguments of palette objects before handing plain integers and flags to
// the common_hal_displayio_palette calls. Subscripts go through palette_subscr, which passes a new
// value to color_from_obj to reduce an integer, byte buffer, tuple or list to one 24-bit number.
// The transparency methods share checked_index, which refuses the negative positions that
// subscripting accepts. No method here changes the entry count after construction. palette_of is a
// bare cast, so it relies on being given a Palette object.
displayio_palette_t *palette_of(ov_obj_t o) { return (displayio_palette_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t palette_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    enum { ARG_color_count, ARG_dither };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_color_count, OV_ARG_REQUIRED | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_dither, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
    };
    ov_arg_val_t args[2];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 2, allowed, args);
    // Validated while still signed: a count of -1 is refused here instead of becoming a huge
    // unsigned number after the cast. The lower bound of 1 means a palette is never empty.
    uint32_t count = (uint32_t)ov_arg_validate_int_range(args[ARG_color_count].u_int, 1, 32767, OV_QSTR_color_count);
    displayio_palette_t *self = ov_obj_malloc(displayio_palette_t, type);
    common_hal_displayio_palette_construct(self, count, args[ARG_dither].u_bool);
    return OV_OBJ_FROM_PTR(self);
}

ov_obj_t palette_unary_op(ov_unary_op_t op, ov_obj_t self_in) {
    switch (op) {
        case OV_UNARY_OP_BOOL:
            // Truth does not depend on the contents, and agrees with the length because the
            // constructor refuses a count of 0.
            return ov_const_true;
        case OV_UNARY_OP_LEN:
            return OV_OBJ_NEW_SMALL_INT(common_hal_displayio_palette_get_len(palette_of(self_in)));
        default:
            // A null result tells the runtime that the operator is not supported, and the runtime
            // then raises the error.
            return OV_OBJ_NULL;
    }
}

// Tries the accepted forms in turn: sequences become bytes, buffers are packed, and integers are
// range checked. Whatever is left raises, so a returned value is at most 0xffffff.
uint32_t color_from_obj(ov_obj_t value) {
    if (ov_obj_is_type(value, &ov_type_tuple) || ov_obj_is_type(value, &ov_type_list)) {
        size_t len;
        ov_obj_t *items;
        ov_obj_get_array(value, &len, &items);
        // As bytes(value): every item must be an integer 0-255.
        value = ov_call_function_1(OV_OBJ_FROM_PTR(&ov_type_bytes), value);
    }
    ov_buffer_info_t info;
    // Strings are kept out of the buffer branch although they can expose their bytes, so a str
    // ends in the final TypeError.
    if (!ov_obj_is_str(value) && ov_get_buffer(value, &info, OV_BUFFER_READ)) {
        // An array of wider items, such as type 'H', is refused because its bytes are not one
        // colour component each.
        if (info.typecode != 'B' && info.typecode != 'b' && info.typecode != OV_BYTEARRAY_TYPECODE) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("color buffer must be a bytearray or array of type 'b' or 'B'"));
        }
        // Converted tuples and lists are checked here too, so (1, 2) fails on its length.
        if (info.len != 3 && info.len != 4) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("color buffer must be 3 bytes (RGB) or 4 bytes (RGB + pad byte)"));
        }
        const uint8_t *b = (const uint8_t *)info.buf;
        // The bytes 0x12, 0x34, 0x56 give 0x123456. A fourth byte is accepted but not read.
        return ((uint32_t)b[0] << 16) | ((uint32_t)b[1] << 8) | b[2];
    }
    ov_int_t c;
    if (ov_obj_is_int(value) && ov_obj_get_int_maybe(value, &c)) {
        if (c < 0 || c > 0xffffff) {
            ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("color must be between 0x000000 and 0xffffff"));
        }
        return (uint32_t)c;
    }
    // Reached by an integer too large for ov_int_t, which gets the same range error as one that
    // fits but exceeds 0xffffff.
    if (ov_obj_is_int(value)) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("color must be between 0x000000 and 0xffffff"));
    }
    ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("color buffer must be a buffer, tuple, list, or int"));
}

// One entry point serves three operations, told apart by value: null means delete, the sentinel
// means read, and anything else is the colour to store.
ov_obj_t palette_subscr(ov_obj_t self_in, ov_obj_t index_in, ov_obj_t value) {
    if (value == OV_OBJ_NULL) {
        return OV_OBJ_NULL; // deletion: the generic message
    }
    if (ov_obj_is_type(index_in, &ov_type_slice)) {
        return OV_OBJ_NULL; // not subscriptable / no item assignment
    }
    displayio_palette_t *self = palette_of(self_in);
    // Negative positions count from the end, so -1 in a palette of 4 entries becomes 3. A position
    // outside the palette raises.
    size_t index = ov_get_index(&displayio_palette_type, common_hal_displayio_palette_get_len(self), index_in, false);
    if (value == OV_OBJ_SENTINEL) {
        return ov_obj_new_int_from_uint(common_hal_displayio_palette_get_color(self, (uint32_t)index));
    }
    common_hal_displayio_palette_set_color(self, (uint32_t)index, color_from_obj(value));
    return ov_const_none;
}

// For a palette of 16 entries this accepts 0 to 15 and raises for -1 or 16. The type check comes
// first, so a value that is not an integer is reported under the argument's name.
uint32_t checked_index(displayio_palette_t *self, ov_obj_t index_in) {
    ov_arg_validate_type_int(index_in, OV_QSTR_palette_index);
    return (uint32_t)ov_arg_validate_int_range(ov_obj_get_int(index_in), 0,
                                               (ov_int_t)common_hal_displayio_palette_get_len(self) - 1,
                                               OV_QSTR_palette_index);
}

ov_obj_t palette_make_transparent(ov_obj_t self_in, ov_obj_t index_in) {
    displayio_palette_t *self = palette_of(self_in);
    common_hal_displayio_palette_make_transparent(self, checked_index(self, index_in));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(palette_make_transparent_obj, palette_make_transparent);

ov_obj_t palette_make_opaque(ov_obj_t self_in, ov_obj_t index_in) {
    displayio_palette_t *self = palette_of(self_in);
    common_hal_displayio_palette_make_opaque(self, checked_index(self, index_in));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(palette_make_opaque_obj, palette_make_opaque);

ov_obj_t palette_is_transparent(ov_obj_t self_in, ov_obj_t index_in) {
    displayio_palette_t *self = palette_of(self_in);
    return ov_obj_new_bool(common_hal_displayio_palette_is_transparent(self, checked_index(self, index_in)));
}
OV_DEFINE_CONST_FUN_OBJ_2(palette_is_transparent_obj, palette_is_transparent);

ov_obj_t palette_get_dither(ov_obj_t self_in) {
    return ov_obj_new_bool(common_hal_displayio_palette_get_dither(palette_of(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(palette_get_dither_obj, palette_get_dither);
// Any object is accepted and reduced to its truth value.
ov_obj_t palette_set_dither(ov_obj_t self_in, ov_obj_t dither) {
    common_hal_displayio_palette_set_dither(palette_of(self_in), ov_obj_is_true(dither));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(palette_set_dither_obj, palette_set_dither);
const ov_obj_property_t palette_dither_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&palette_get_dither_obj), OV_ROM_PTR(&palette_set_dither_obj), ov_const_none}};

const ov_map_elem_t palette_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_dither), OV_ROM_PTR(&palette_dither_obj)},
    {OV_ROM_QSTR(OV_QSTR_make_transparent), OV_ROM_PTR(&palette_make_transparent_obj)},
    {OV_ROM_QSTR(OV_QSTR_make_opaque), OV_ROM_PTR(&palette_make_opaque_obj)},
    {OV_ROM_QSTR(OV_QSTR_is_transparent), OV_ROM_PTR(&palette_is_transparent_obj)},
};
OV_DEFINE_CONST_DICT(palette_locals, palette_locals_table);

} // namespace

// Iteration uses the generic subscript iterator, which calls palette_subscr with 0, 1, 2 and so on
// until the index error ends the loop. A change to how out of range reads fail would therefore
// change iteration as well.
OV_DEFINE_CONST_OBJ_TYPE(displayio_palette_type, OV_QSTR_Palette, OV_TYPE_FLAG_SPECIAL_ACCESSORS | OV_TYPE_FLAG_ITER_SLOT_GETITER,
                         make_new, palette_make_new, unary_op, palette_unary_op, subscr, palette_subscr, iter,
                         ov_obj_generic_subscript_getiter, locals_dict, &palette_locals);
