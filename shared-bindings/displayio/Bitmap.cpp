// displayio.Bitmap: construction, pixel access by index or (x, y), fill,
// dirty marking and the buffer protocol.
#include "shared-module/displayio/Bitmap.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"

namespace {

// Connects the Bitmap type seen by scripts to the common_hal_displayio_bitmap functions: arguments
// are converted and range-checked here, and plain integers are passed on. Entry points that work
// on an existing bitmap go through checked(), which raises once the bitmap is deinitialised;
// bitmap_deinit alone skips it. Converting a script's object to an integer can run script code, so
// storing a pixel and filling both call checked() a second time, after the conversion and before
// the write. Pixel values are limited by the bits per value chosen at construction.
displayio_bitmap_t *checked(ov_obj_t self_in) {
    displayio_bitmap_t *self = (displayio_bitmap_t *)OV_OBJ_TO_PTR(self_in);
    if (common_hal_displayio_bitmap_deinited(self)) {
        displayio_raise_deinited_error();
    }
    return self;
}

ov_obj_t bitmap_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    // Exactly three positional arguments and no keywords, so args[0] to args[2] below exist.
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(3, 3, false));
    uint32_t width = (uint32_t)ov_arg_validate_int_range(ov_obj_get_int(args[0]), 0, 32767, OV_QSTR_width);
    uint32_t height = (uint32_t)ov_arg_validate_int_range(ov_obj_get_int(args[1]), 0, 32767, OV_QSTR_height);
    // Both limits matter to the loop below: at least 1 keeps value_count - 1 from wrapping round
    // to a huge number, and at most 65536 lets the loop finish.
    uint32_t value_count = (uint32_t)ov_arg_validate_int_range(ov_obj_get_int(args[2]), 1, 65536, OV_QSTR_value_count);
    uint32_t bits = 1;
    // Finds the smallest of 1, 2, 4, 8 and 16 bits that holds the largest value, value_count - 1.
    // For 5 values the largest is 4: 4 >> 1 and 4 >> 2 are not zero, 4 >> 4 is, so 4 bits are
    // used. For 257 the largest is 256, which still leaves 1 after >> 8, giving 16. A count above
    // 65536 would stay at 16 forever.
    while ((value_count - 1) >> bits) {
        bits = bits < 8 ? bits * 2 : 16;
    }
    // Allocated only after the arguments have passed, so a rejected one raises before an object
    // exists.
    displayio_bitmap_t *self = ov_obj_malloc(displayio_bitmap_t, type);
    common_hal_displayio_bitmap_construct(self, width, height, bits);
    return OV_OBJ_FROM_PTR(self);
}

ov_obj_t bitmap_get_width(ov_obj_t self) { return OV_OBJ_NEW_SMALL_INT(common_hal_displayio_bitmap_get_width(checked(self))); }
OV_DEFINE_CONST_FUN_OBJ_1(bitmap_get_width_obj, bitmap_get_width);
// Only the getter slot is filled; None for setter and deleter makes the attribute read-only. The
// height and bits_per_value properties follow the same pattern.
const ov_obj_property_t bitmap_width_obj = {{&ov_type_property}, {OV_ROM_PTR(&bitmap_get_width_obj), ov_const_none, ov_const_none}};

ov_obj_t bitmap_get_height(ov_obj_t self) { return OV_OBJ_NEW_SMALL_INT(common_hal_displayio_bitmap_get_height(checked(self))); }
OV_DEFINE_CONST_FUN_OBJ_1(bitmap_get_height_obj, bitmap_get_height);
const ov_obj_property_t bitmap_height_obj = {{&ov_type_property}, {OV_ROM_PTR(&bitmap_get_height_obj), ov_const_none, ov_const_none}};

ov_obj_t bitmap_get_bits_per_value(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_displayio_bitmap_get_bits_per_value(checked(self)));
}
OV_DEFINE_CONST_FUN_OBJ_1(bitmap_get_bits_per_value_obj, bitmap_get_bits_per_value);
const ov_obj_property_t bitmap_bits_per_value_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&bitmap_get_bits_per_value_obj), ov_const_none, ov_const_none}};

// The limit is the largest number that fits the pixel: 15 for 4 bits, 65535 for 16. From 31 bits
// on the limit is fixed, because 1u << 32 would be undefined and a full 32-bit value would not fit
// a signed 32-bit integer.
uint32_t checked_value(const displayio_bitmap_t *self, ov_obj_t value_obj) {
    ov_int_t value = ov_obj_get_int(value_obj);
    uint32_t bits = self->bits_per_value;
    ov_int_t max = bits >= 31 ? (ov_int_t)0x7fffffff : (ov_int_t)((1u << bits) - 1);
    return (uint32_t)ov_arg_validate_int_range(value, 0, max, OV_QSTR_value);
}

// One routine serves three operations, told apart by value_obj: a null means del, the sentinel
// means read, and anything else is the value to store.
ov_obj_t bitmap_subscr(ov_obj_t self_in, ov_obj_t index_obj, ov_obj_t value_obj) {
    if (value_obj == OV_OBJ_NULL) {
        ov_raise_AttributeError(OV_COMPRESSED_ROM_TEXT("Cannot delete values"));
    }
    displayio_bitmap_t *self = checked(self_in);
    if (ov_obj_is_type(index_obj, &ov_type_slice)) {
        ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("Slices not supported"));
    }
    int32_t x, y;
    if (ov_obj_is_small_int(index_obj)) {
        ov_int_t i = OV_OBJ_SMALL_INT_VALUE(index_obj);
        // With a width or height of 0 the count is 0, so every index raises here and the division
        // by width below is not reached.
        ov_int_t count = (ov_int_t)self->width * self->height;
        if (i < 0 || i >= count) {
            ov_raise_IndexError_varg(OV_COMPRESSED_ROM_TEXT("%q must be %d-%d"), (qstr)OV_QSTR_index, 0, (int)(count - 1));
        }
        // Pixels are numbered row by row: with a width of 10, index 23 is x = 3, y = 2.
        x = (int32_t)(i % self->width);
        y = (int32_t)(i / self->width);
    } else {
        ov_obj_t xo, yo;
        // Whatever is neither a slice nor a small integer is taken as an (x, y) pair.
        displayio_get_xy(index_obj, &xo, &yo);
        ov_int_t xi = ov_obj_get_int(xo), yi = ov_obj_get_int(yo);
        if (xi < 0 || xi >= self->width) {
            ov_raise_IndexError_varg(OV_COMPRESSED_ROM_TEXT("%q must be %d-%d"), (qstr)OV_QSTR_x, 0, (int)self->width - 1);
        }
        if (yi < 0 || yi >= self->height) {
            ov_raise_IndexError_varg(OV_COMPRESSED_ROM_TEXT("%q must be %d-%d"), (qstr)OV_QSTR_y, 0, (int)self->height - 1);
        }
        // Narrowed only after the range checks. Sides are at most 32767 for bitmaps made by
        // bitmap_make_new, so the int16_t casts below keep the coordinates intact.
        x = (int32_t)xi;
        y = (int32_t)yi;
    }
    if (value_obj == OV_OBJ_SENTINEL) {
        return ov_obj_new_int_from_uint(common_hal_displayio_bitmap_get_pixel(self, (int16_t)x, (int16_t)y));
    }
    uint32_t value = checked_value(self, value_obj);
    // The value's __index__ may have deinitialised the bitmap.
    checked(self_in);
    common_hal_displayio_bitmap_set_pixel(self, (int16_t)x, (int16_t)y, value);
    return ov_const_none;
}

ov_obj_t bitmap_fill(ov_obj_t self_in, ov_obj_t value_obj) {
    displayio_bitmap_t *self = checked(self_in);
    uint32_t value = checked_value(self, value_obj);
    // Needed for the same reason as in bitmap_subscr: the conversion just above may have released
    // the pixels.
    checked(self_in);
    common_hal_displayio_bitmap_fill(self, value);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(bitmap_fill_obj, bitmap_fill);

ov_obj_t bitmap_dirty(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_x1, ARG_y1, ARG_x2, ARG_y2 };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_x1, OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_y1, OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_x2, OV_ARG_INT, {.u_int = -1}},
        {OV_QSTR_y2, OV_ARG_INT, {.u_int = -1}},
    };
    displayio_bitmap_t *self = checked(pos_args[0]);
    ov_arg_val_t args[4];
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 4, allowed, args);
    // Here -1 stands for the far edge, also when the script passes it itself. The far corner is
    // one past the last pixel, hence width and not width - 1: dirty() on a 10 by 8 bitmap covers 0
    // to 10 by 0 to 8.
    ov_int_t x2 = args[ARG_x2].u_int == -1 ? self->width : args[ARG_x2].u_int;
    ov_int_t y2 = args[ARG_y2].u_int == -1 ? self->height : args[ARG_y2].u_int;
    // Clamp to 16 bits first; the dirty rectangle is cut to the bitmap anyway.
    auto clamp = [](ov_int_t v) -> int16_t { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
    // A bare cast would wrap 40000 to -25536 and move the corner to the wrong side; clamped, it
    // becomes 32767.
    displayio_area_t a = {clamp(args[ARG_x1].u_int), clamp(args[ARG_y1].u_int), clamp(x2), clamp(y2), nullptr};
    displayio_bitmap_set_dirty_area(self, &a);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmap_dirty_obj, 1, bitmap_dirty);

// A read-only bitmap is the firmware's own (the built-in font, the console's
// logo): released, it would be gone for the console until a reset.
ov_obj_t bitmap_deinit(ov_obj_t self_in) {
    // Uses a plain cast in place of checked(), so deinitialising a second time does not raise the
    // deinitialised error here.
    displayio_bitmap_t *self = (displayio_bitmap_t *)OV_OBJ_TO_PTR(self_in);
    if (self->read_only) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Read-only"));
    }
    common_hal_displayio_bitmap_deinit(self);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(bitmap_deinit_obj, bitmap_deinit);

// A deinitialised bitmap raises in checked() before its buffer can be handed out; otherwise the
// result code of the call is passed on unchanged.
int bitmap_get_buffer(ov_obj_t self_in, ov_buffer_info_t *bufinfo, ov_uint_t flags) {
    return common_hal_displayio_bitmap_get_buffer(checked(self_in), bufinfo, flags);
}

const ov_map_elem_t bitmap_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_height), OV_ROM_PTR(&bitmap_height_obj)},
    {OV_ROM_QSTR(OV_QSTR_width), OV_ROM_PTR(&bitmap_width_obj)},
    {OV_ROM_QSTR(OV_QSTR_bits_per_value), OV_ROM_PTR(&bitmap_bits_per_value_obj)},
    {OV_ROM_QSTR(OV_QSTR_fill), OV_ROM_PTR(&bitmap_fill_obj)},
    {OV_ROM_QSTR(OV_QSTR_dirty), OV_ROM_PTR(&bitmap_dirty_obj)},
    {OV_ROM_QSTR(OV_QSTR_deinit), OV_ROM_PTR(&bitmap_deinit_obj)},
};
OV_DEFINE_CONST_DICT(bitmap_locals, bitmap_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(displayio_bitmap_type, OV_QSTR_Bitmap, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new, bitmap_make_new,
                         subscr, bitmap_subscr, buffer, bitmap_get_buffer, locals_dict, &bitmap_locals);
