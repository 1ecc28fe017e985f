// The bitmaptools module: argument checks of every drawing and image
// operation, and the BlendMode and DitherAlgorithm values.
#include "shared-module/bitmaptools/__init__.h"

#include <math.h>

#include <initializer_list>

#include "py/argcheck.h"
#include "py/binary.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-bindings/util.h"
#include "shared-module/displayio/color.h"

// Declared ahead because types and values refer to each other: a value's base points at its type,
// and the type's dictionary points at the values. The extern is also needed because a const object
// at namespace scope would otherwise have internal linkage.
extern const ov_obj_type_t bitmaptools_blendmode_type;
extern const ov_obj_type_t bitmaptools_dither_algorithm_type;

namespace {

// Serves both enum types of this module: the helper is given the object itself, and only the
// module name is fixed here.
void blendmode_print(const ov_print_t *print, ov_obj_t self, ov_print_kind_t kind) {
    tz_enum_obj_print_helper(OV_QSTR_bitmaptools, print, self, kind);
}

} // namespace

// Each enum value is one constant object that joins its type, the number handed to the drawing
// code and the name used in Python. constinit makes the build fail if it could not be initialised
// at compile time.
constinit const tz_enum_obj_t bitmaptools_blendmode_normal = {{&bitmaptools_blendmode_type}, BITMAPTOOLS_BLENDMODE_NORMAL,
                                                              OV_QSTR_Normal};
constinit const tz_enum_obj_t bitmaptools_blendmode_screen = {{&bitmaptools_blendmode_type}, BITMAPTOOLS_BLENDMODE_SCREEN,
                                                              OV_QSTR_Screen};
// Also the default of the algorithm argument of bitmaptools_dither, which is why it has to be
// defined before that function's argument table.
constinit const tz_enum_obj_t bitmaptools_dither_atkinson = {{&bitmaptools_dither_algorithm_type}, DITHER_ALGORITHM_ATKINSON,
                                                             OV_QSTR_Atkinson};
constinit const tz_enum_obj_t bitmaptools_dither_floyd_stenberg = {
    {&bitmaptools_dither_algorithm_type}, DITHER_ALGORITHM_FLOYD_STENBERG, OV_QSTR_FloydStenberg};

namespace {

// Becomes the dictionary of the class, so BlendMode.Normal yields the address of the object
// defined above and no instance is created at run time.
const ov_map_elem_t blendmode_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_Normal), OV_ROM_PTR(&bitmaptools_blendmode_normal)},
    {OV_ROM_QSTR(OV_QSTR_Screen), OV_ROM_PTR(&bitmaptools_blendmode_screen)},
};
OV_DEFINE_CONST_DICT(blendmode_locals, blendmode_locals_table);

const ov_map_elem_t dither_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_Atkinson), OV_ROM_PTR(&bitmaptools_dither_atkinson)},
    {OV_ROM_QSTR(OV_QSTR_FloydStenberg), OV_ROM_PTR(&bitmaptools_dither_floyd_stenberg)},
};
OV_DEFINE_CONST_DICT(dither_locals, dither_locals_table);

} // namespace

// No make_new is given, so Python code cannot construct further values by calling the class, and
// enum_arg meets only the objects defined here.
OV_DEFINE_CONST_OBJ_TYPE(bitmaptools_blendmode_type, OV_QSTR_BlendMode, OV_TYPE_FLAG_NONE, print, blendmode_print,
                         locals_dict, &blendmode_locals);
// Sharing blendmode_print works because the values of both types are tz_enum_obj_t records.
OV_DEFINE_CONST_OBJ_TYPE(bitmaptools_dither_algorithm_type, OV_QSTR_DitherAlgorithm, OV_TYPE_FLAG_NONE, print,
                         blendmode_print, locals_dict, &dither_locals);

namespace {

// A live displayio.Bitmap argument.
displayio_bitmap_t *bitmap_arg(ov_obj_t obj, qstr name) {
    // A wrong type raises under the argument's name before the cast is made. The bitmap stays
    // owned by its Python object; the pointer returned is only borrowed for the duration of the
    // call.
    ov_arg_validate_type(obj, &displayio_bitmap_type, name);
    displayio_bitmap_t *b = (displayio_bitmap_t *)OV_OBJ_TO_PTR(obj);
    if (common_hal_displayio_bitmap_deinited(b)) {
        displayio_raise_deinited_error();
    }
    return b;
}

// Checks again, just before the drawing, that bitmaps taken as arguments are
// still live: converting a later argument can run Python code (a user
// __index__ or __float__) that deinitialises one.
void still_live(std::initializer_list<ov_obj_t> bitmaps) {
    for (ov_obj_t b : bitmaps) {
        // None is accepted so that alphablend can list its optional mask without a test. The other
        // objects have passed bitmap_arg, which is what makes this cast valid.
        if (b != ov_const_none && common_hal_displayio_bitmap_deinited((displayio_bitmap_t *)OV_OBJ_TO_PTR(b))) {
            displayio_raise_deinited_error();
        }
    }
}

// A pixel value the bitmap can hold; ValueError with message otherwise.
uint32_t value_arg(const displayio_bitmap_t *b, ov_obj_t obj, ov_rom_error_text_t message) {
    // The bitmap has to be resolved before this is called, because its depth sets the range. The
    // conversion accepts objects that define __index__ as well as plain integers.
    ov_int_t v = ov_obj_get_int(obj);
    uint32_t bits = b->bits_per_value;
    // An 8-bit bitmap takes 0 to 255 and refuses 256, which is 1 << 8. The bound is formed in 64
    // bits. At 32 bits per value the upper test is left out, and only negative numbers are
    // refused.
    if (v < 0 || (bits < 32 && (uint64_t)v >= (1ull << bits))) {
        ov_raise_ValueError(message);
    }
    return (uint32_t)v;
}

// The optional skip value: none, or an integer (a value no pixel holds when
// out of the bitmap's range).
uint32_t skip_arg(ov_obj_t obj) {
    if (obj == ov_const_none) {
        return BITMAPTOOLS_NO_SKIP;
    }
    ov_int_t v = ov_obj_get_int(obj);
    // A negative number means the same as None. Other numbers are passed on without the range test
    // of value_arg, since a skip value is compared with pixels and not written to one.
    return v < 0 ? BITMAPTOOLS_NO_SKIP : (uint32_t)v;
}

// A pair of coordinates: x1 an integer within 0..limit; x2 the limit when
// None, else an integer within x1..limit.
void coord_range(ov_obj_t lo_obj, ov_obj_t hi_obj, int32_t limit, qstr lo_name, qstr hi_name, int16_t *lo, int16_t *hi) {
    // The type is tested apart from the range, so a float is refused under the argument's own name
    // instead of being rounded or reported as out of range.
    ov_arg_validate_type_int(lo_obj, lo_name);
    // The limit itself is allowed as a start and gives an empty range: at width 100, x1 = 100 with
    // x2 = None yields 100 to 100.
    ov_int_t l = ov_arg_validate_int_range(ov_obj_get_int(lo_obj), 0, limit, lo_name);
    ov_int_t h = limit;
    if (hi_obj != ov_const_none) {
        ov_arg_validate_type_int(hi_obj, hi_name);
        // The lower bound is l and not 0, so a reversed pair raises: after x1 = 20, x2 = 10 is
        // refused and x2 = 20 gives an empty span. Callers can therefore subtract the first from
        // the second without getting a negative number.
        h = ov_arg_validate_int_range(ov_obj_get_int(hi_obj), l, limit, hi_name);
    }
    *lo = (int16_t)l;
    *hi = (int16_t)h;
}

// Wraps instead of raising: 40000 becomes -25536. Negative coordinates pass through unchanged, so
// a line may begin or end off the bitmap.
int16_t int16_arg(ov_obj_t obj) { return (int16_t)ov_obj_get_int_truncated(obj); }

// Keeps alphablend and dither on one conversion. Each of them then decides for itself which colour
// spaces it supports and which depth they need.
uint8_t colorspace_arg(ov_obj_t obj, qstr name) { return displayio_colorspace_from_obj(obj, name); }

int enum_arg(ov_obj_t obj, const ov_obj_type_t *type, qstr name) {
    ov_arg_validate_type(obj, type, name);
    // The cast relies on the type test just made. The plain number is returned, and the caller
    // casts it to the enum that belongs to the type it asked for.
    return ((const tz_enum_obj_t *)OV_OBJ_TO_PTR(obj))->value;
}

// Converts the value before the coordinates, so when both are bad the value's error is the one
// raised. The coordinates are held to the bitmap's own size, which leaves the drawing code a
// region inside the bitmap, possibly an empty one.
ov_obj_t bitmaptools_fill_region(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_value };
    // The coordinates are parsed as objects and not as integers, so that coord_range can accept
    // None for x2 and y2 and can name the bad argument in its error.
    static const ov_arg_t allowed[] = {
        {OV_QSTR_dest_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_x1, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_y1, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_x2, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_y2, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_value, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
    };
    ov_arg_val_t args[6];
    ov_arg_parse_all(n_args, pos_args, kw_args, 6, allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest_bitmap].u_obj, OV_QSTR_dest_bitmap);
    uint32_t value = value_arg(dest, args[ARG_value].u_obj, OV_COMPRESSED_ROM_TEXT("out of range of target"));
    int16_t x1, y1, x2, y2;
    // x is paired with the width and y with the height. Each call also fixes the order of its
    // pair, so x1 <= x2 and y1 <= y2 hold from here on.
    coord_range(args[ARG_x1].u_obj, args[ARG_x2].u_obj, dest->width, OV_QSTR_x1, OV_QSTR_x2, &x1, &x2);
    coord_range(args[ARG_y1].u_obj, args[ARG_y2].u_obj, dest->height, OV_QSTR_y1, OV_QSTR_y2, &y1, &y2);
    still_live({args[ARG_dest_bitmap].u_obj});
    common_hal_bitmaptools_fill_region(dest, x1, y1, x2, y2, value);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_fill_region_obj, 0, bitmaptools_fill_region);

// Takes the same arguments as fill_region under other rules: the end points may lie outside the
// bitmap and in either order, and None is refused because each coordinate has to convert to a
// number.
ov_obj_t bitmaptools_draw_line(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_value };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_dest_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_x1, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_y1, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_x2, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_y2, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_value, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
    };
    ov_arg_val_t args[6];
    ov_arg_parse_all(n_args, pos_args, kw_args, 6, allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest_bitmap].u_obj, OV_QSTR_dest_bitmap);
    uint32_t value = value_arg(dest, args[ARG_value].u_obj, OV_COMPRESSED_ROM_TEXT("out of range of target"));
    // No range test is made on the four coordinates, so the drawing code receives points that may
    // be off the bitmap and has to be able to deal with them.
    int16_t x1 = int16_arg(args[ARG_x1].u_obj), y1 = int16_arg(args[ARG_y1].u_obj);
    int16_t x2 = int16_arg(args[ARG_x2].u_obj), y2 = int16_arg(args[ARG_y2].u_obj);
    still_live({args[ARG_dest_bitmap].u_obj});
    common_hal_bitmaptools_draw_line(dest, x1, y1, x2, y2, value);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_draw_line_obj, 0, bitmaptools_draw_line);

// The points come as two parallel arrays that must agree in element size and in count. They are
// handed on as raw addresses with one element size and one count, without a copy, so the tests
// below have to settle both numbers first.
ov_obj_t bitmaptools_draw_polygon(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_xs, ARG_ys, ARG_value, ARG_close };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_dest_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_xs, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_ys, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_value, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_close, OV_ARG_BOOL, {.u_bool = true}},
    };
    ov_arg_val_t args[5];
    ov_arg_parse_all(n_args, pos_args, kw_args, 5, allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest_bitmap].u_obj, OV_QSTR_dest_bitmap);
    uint32_t value = value_arg(dest, args[ARG_value].u_obj, OV_COMPRESSED_ROM_TEXT("out of range of target"));
    // value is the last argument here whose conversion can run Python code, so this check can
    // stand before the buffers are taken.
    still_live({args[ARG_dest_bitmap].u_obj});
    // The coordinate buffers last: nothing runs Python code between taking
    // them and drawing, which could resize them.
    ov_buffer_info_t xs, ys;
    // The raise flag turns an argument without a readable buffer into an exception, so xs and ys
    // are both filled in once these two calls have returned.
    ov_get_buffer(args[ARG_xs].u_obj, &xs, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    ov_get_buffer(args[ARG_ys].u_obj, &ys, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    // The '@' asks for native sizes, so the result follows the typecode of the array: 1 for bytes,
    // 2 for an array of 'h'.
    size_t xsize = ov_binary_get_size('@', xs.typecode, nullptr), ysize = ov_binary_get_size('@', ys.typecode, nullptr);
    // One size is passed on for both arrays, so an array of 'h' cannot be combined with one of
    // 'b', even if both hold the same number of points.
    if (xsize != ysize) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Coordinate arrays types have different sizes"));
    }
    // Coordinates are 1, 2 or 4 bytes; 8-byte elements are read as their low 4.
    if (xsize != 1 && xsize != 2 && xsize != 4) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Coordinate arrays types have different sizes"));
    }
    // Compared in elements, not bytes: 12 bytes of 2-byte elements are 6 points. The divisions
    // cannot be by zero, because the test before this left only the sizes 1, 2 and 4.
    if (xs.len / xsize != ys.len / ysize) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Coordinate arrays have different lengths"));
    }
    // The count is in points. Two empty arrays meet the conditions above and are passed on with a
    // count of 0.
    common_hal_bitmaptools_draw_polygon(dest, xs.buf, ys.buf, xsize, xs.len / xsize, value, args[ARG_close].u_bool);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_draw_polygon_obj, 0, bitmaptools_draw_polygon);

ov_obj_t bitmaptools_draw_circle(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_x, ARG_y, ARG_radius, ARG_value };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_dest_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_x, OV_ARG_REQUIRED | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_y, OV_ARG_REQUIRED | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_radius, OV_ARG_REQUIRED | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_value, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
    };
    ov_arg_val_t args[5];
    ov_arg_parse_all(n_args, pos_args, kw_args, 5, allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest_bitmap].u_obj, OV_QSTR_dest_bitmap);
    uint32_t value = value_arg(dest, args[ARG_value].u_obj, OV_COMPRESSED_ROM_TEXT("out of range of target"));
    // The limits are inclusive, so a centre at x = width, one past the last column, is accepted.
    // The radius is not compared with the bitmap, so a circle may reach beyond its edges.
    int16_t x = (int16_t)ov_arg_validate_int_range(args[ARG_x].u_int, 0, dest->width, OV_QSTR_x);
    int16_t y = (int16_t)ov_arg_validate_int_range(args[ARG_y].u_int, 0, dest->height, OV_QSTR_y);
    // The radius stays within 16 bits, where the midpoint steps cannot overflow.
    int16_t radius = (int16_t)ov_arg_validate_int_range(
        ov_arg_validate_int_min(args[ARG_radius].u_int, 0, OV_QSTR_radius), 0, 32767, OV_QSTR_radius);
    still_live({args[ARG_dest_bitmap].u_obj});
    common_hal_bitmaptools_draw_circle(dest, x, y, radius, value);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_draw_circle_obj, 0, bitmaptools_draw_circle);

ov_obj_t bitmaptools_boundary_fill(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_x, ARG_y, ARG_fill_color_value, ARG_replaced_color_value };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_dest_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_x, OV_ARG_REQUIRED | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_y, OV_ARG_REQUIRED | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_fill_color_value, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_replaced_color_value, OV_ARG_INT, {.u_int = (ov_int_t)BITMAPTOOLS_FILL_FROM_START}},
    };
    ov_arg_val_t args[5];
    ov_arg_parse_all(n_args, pos_args, kw_args, 5, allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest_bitmap].u_obj, OV_QSTR_dest_bitmap);
    uint32_t fill = value_arg(dest, args[ARG_fill_color_value].u_obj, OV_COMPRESSED_ROM_TEXT("value out of range of target"));
    // The sentinel is passed on as it is, without a range test, because it does not have to be a
    // value the bitmap can hold.
    uint32_t replaced = BITMAPTOOLS_FILL_FROM_START;
    // The cast has to match the one in the default above, so that an omitted argument compares
    // equal in the integer type the parser stores.
    if (args[ARG_replaced_color_value].u_int != (ov_int_t)BITMAPTOOLS_FILL_FROM_START) {
        // The parsed number is wrapped as an object again so that value_arg can apply the same
        // rule to it as to the fill value, with a message of its own.
        replaced = value_arg(dest, OV_OBJ_NEW_SMALL_INT(args[ARG_replaced_color_value].u_int),
                             OV_COMPRESSED_ROM_TEXT("background value out of range of target"));
    }
    ov_int_t x = args[ARG_x].u_int, y = args[ARG_y].u_int;
    // The start pixel has to exist, so the limits are exclusive: at width 10, x = 9 is accepted
    // and 10 is refused. The narrowing to 16 bits comes after this test, so a huge x raises
    // instead of wrapping round to a column inside the bitmap.
    if (x < 0 || y < 0 || x >= dest->width || y >= dest->height) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("out of range of target"));
    }
    still_live({args[ARG_dest_bitmap].u_obj});
    common_hal_bitmaptools_boundary_fill(dest, (int16_t)x, (int16_t)y, fill, replaced);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_boundary_fill_obj, 0, bitmaptools_boundary_fill);

ov_obj_t bitmaptools_replace_color(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_bitmap, ARG_old_color, ARG_new_color };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_old_color, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_new_color, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
    };
    ov_arg_val_t args[3];
    ov_arg_parse_all(n_args, pos_args, kw_args, 3, allowed, args);
    displayio_bitmap_t *b = bitmap_arg(args[ARG_bitmap].u_obj, OV_QSTR_bitmap);
    uint32_t colors[2];
    for (int i = 0; i < 2; i++) {
        // Relies on ARG_new_color directly following ARG_old_color in the enum: i = 0 reads the
        // old colour and i = 1 the new one.
        ov_int_t v = ov_obj_get_int(args[ARG_old_color + i].u_obj);
        // The rule of value_arg, written out here because the message is built with a name in it.
        // At 4 bits per value 15 is accepted and 16 raises. The old colour is held to it as well,
        // although it is only searched for.
        if (v < 0 || (b->bits_per_value < 32 && (uint64_t)v >= (1ull << b->bits_per_value))) {
            ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q out of range"), (qstr)OV_QSTR_color);
        }
        colors[i] = (uint32_t)v;
    }
    still_live({args[ARG_bitmap].u_obj});
    common_hal_bitmaptools_replace_color(b, colors[0], colors[1]);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_replace_color_obj, 0, bitmaptools_replace_color);

ov_obj_t bitmaptools_blit(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_source_bitmap, ARG_x, ARG_y, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_skip_source_index,
           ARG_skip_dest_index };
    // x and y are plain integers, while x1 to y2 are objects so that None can stand for the far
    // edge of the source. The two skip values can be given by keyword only.
    static const ov_arg_t allowed[] = {
        {OV_QSTR_dest_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_source_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_x, OV_ARG_REQUIRED | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_y, OV_ARG_REQUIRED | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_x1, OV_ARG_OBJ, {.u_rom_obj = OV_OBJ_NEW_SMALL_INT(0)}},
        {OV_QSTR_y1, OV_ARG_OBJ, {.u_rom_obj = OV_OBJ_NEW_SMALL_INT(0)}},
        {OV_QSTR_x2, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_y2, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_skip_source_index, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_skip_dest_index, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t args[10];
    ov_arg_parse_all(n_args, pos_args, kw_args, 10, allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest_bitmap].u_obj, OV_QSTR_dest_bitmap);
    displayio_bitmap_t *source = bitmap_arg(args[ARG_source_bitmap].u_obj, OV_QSTR_source_bitmap);
    // x and y are measured on the destination, and only this one corner is tested. Whether the
    // whole region fits from there on is not asked here.
    int16_t x = (int16_t)ov_arg_validate_int_range(args[ARG_x].u_int, 0, dest->width, OV_QSTR_x);
    int16_t y = (int16_t)ov_arg_validate_int_range(args[ARG_y].u_int, 0, dest->height, OV_QSTR_y);
    int16_t x1, y1, x2, y2;
    // Measured on the source, since the region is read from it. The defaults of 0 and None select
    // the whole source.
    coord_range(args[ARG_x1].u_obj, args[ARG_x2].u_obj, source->width, OV_QSTR_x1, OV_QSTR_x2, &x1, &x2);
    coord_range(args[ARG_y1].u_obj, args[ARG_y2].u_obj, source->height, OV_QSTR_y1, OV_QSTR_y2, &y1, &y2);
    // An 8-bit source can hold 200, for which a 4-bit destination has no room. The depths are
    // compared and not the pixels, so the call is refused even if the values in use are small. A
    // source of fewer bits is accepted.
    if (dest->bits_per_value < source->bits_per_value) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("source palette too large"));
    }
    // A RuntimeError and not a ValueError, since the arguments themselves are valid and only the
    // state of the destination forbids the copy.
    if (dest->read_only) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Read-only"));
    }
    uint32_t skip_source = skip_arg(args[ARG_skip_source_index].u_obj);
    uint32_t skip_dest = skip_arg(args[ARG_skip_dest_index].u_obj);
    // Both bitmaps are listed, since converting either skip value can run a user's __index__ and
    // deinitialise the source as well as the destination.
    still_live({args[ARG_dest_bitmap].u_obj, args[ARG_source_bitmap].u_obj});
    common_hal_bitmaptools_blit(dest, source, x, y, x1, y1, x2, y2, skip_source, skip_dest);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_blit_obj, 0, bitmaptools_blit);

ov_obj_t bitmaptools_arrayblit(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_bitmap, ARG_data, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_skip_index };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_data, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_x1, OV_ARG_OBJ, {.u_rom_obj = OV_OBJ_NEW_SMALL_INT(0)}},
        {OV_QSTR_y1, OV_ARG_OBJ, {.u_rom_obj = OV_OBJ_NEW_SMALL_INT(0)}},
        {OV_QSTR_x2, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_y2, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_skip_index, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t args[7];
    ov_arg_parse_all(n_args, pos_args, kw_args, 7, allowed, args);
    displayio_bitmap_t *b = bitmap_arg(args[ARG_bitmap].u_obj, OV_QSTR_bitmap);
    int16_t x1, y1, x2, y2;
    // The region lies on the bitmap being written, and its area later decides how much data the
    // caller has to supply.
    coord_range(args[ARG_x1].u_obj, args[ARG_x2].u_obj, b->width, OV_QSTR_x1, OV_QSTR_x2, &x1, &x2);
    coord_range(args[ARG_y1].u_obj, args[ARG_y2].u_obj, b->height, OV_QSTR_y1, OV_QSTR_y2, &y1, &y2);
    uint32_t skip = skip_arg(args[ARG_skip_index].u_obj);
    still_live({args[ARG_bitmap].u_obj});
    // The data buffer last, once no Python code can run to resize it.
    ov_buffer_info_t data;
    ov_get_buffer(args[ARG_data].u_obj, &data, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    size_t element_size = ov_binary_get_size('@', data.typecode, nullptr);
    // Elements of another size, such as 8-byte floats, are not refused: the buffer is then read as
    // plain bytes, and its length is counted in bytes too.
    if (element_size != 1 && element_size != 2 && element_size != 4) {
        element_size = 1;
    }
    // coord_range has made sure that x2 >= x1 and y2 >= y1, so neither factor is negative when it
    // is cast to an unsigned type. A region of 10 by 4 needs 40 elements, which is 80 bytes at 2
    // bytes each; an empty region needs none.
    size_t needed = (size_t)(x2 - x1) * (size_t)(y2 - y1);
    // The division rounds down, so a trailing partial element does not count. Surplus data is
    // accepted, while too little raises before the copy starts.
    if (data.len / element_size < needed) {
        ov_raise_IndexError(OV_COMPRESSED_ROM_TEXT("index out of range"));
    }
    common_hal_bitmaptools_arrayblit(b, data.buf, element_size, x1, y1, x2, y2, skip);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_arrayblit_obj, 0, bitmaptools_arrayblit);

ov_obj_t bitmaptools_readinto(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_bitmap, ARG_file, ARG_bits_per_pixel, ARG_element_size, ARG_reverse_pixels_in_element,
           ARG_swap_bytes_in_element, ARG_reverse_rows };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_file, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_bits_per_pixel, OV_ARG_REQUIRED | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_element_size, OV_ARG_INT, {.u_int = 1}},
        {OV_QSTR_reverse_pixels_in_element, OV_ARG_BOOL, {.u_bool = false}},
        {OV_QSTR_swap_bytes_in_element, OV_ARG_BOOL, {.u_bool = false}},
        {OV_QSTR_reverse_rows, OV_ARG_BOOL, {.u_bool = false}},
    };
    ov_arg_val_t args[7];
    ov_arg_parse_all(n_args, pos_args, kw_args, 7, allowed, args);
    displayio_bitmap_t *b = bitmap_arg(args[ARG_bitmap].u_obj, OV_QSTR_bitmap);
    // The element size and the pixel width are first tested each on its own, and then in
    // combination, so the later errors concern two values that are valid by themselves.
    ov_int_t element_size = args[ARG_element_size].u_int;
    if (element_size != 1 && element_size != 2 && element_size != 4) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("invalid element_size %d, must be, 1, 2, or 4"), (int)element_size);
    }
    ov_int_t bpp = args[ARG_bits_per_pixel].u_int;
    // A list of cases and not a range test, because widths in between, such as 3 or 12, have to be
    // refused as well.
    switch (bpp) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("invalid bits_per_pixel %d, must be, 1, 2, 4, 8, 16, 24, or 32"),
                                     (int)bpp);
    }
    // Three bytes do not fill a whole number of 2-byte or 4-byte elements, so 24-bit pixels are
    // accepted only as single bytes.
    if (bpp == 24 && element_size != 1) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("invalid element size %d for bits_per_pixel %d\r\n"),
                                 (int)element_size, 24);
    }
    // A pixel wider than its element would be read past the element's end.
    if ((bpp == 16 && element_size == 1) || (bpp == 32 && element_size != 4)) {
        // What remains is 16-bit pixels in elements of 2 or 4 bytes and 32-bit pixels in elements
        // of 4. Widths of 8 bits or less go with each of the three element sizes.
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("invalid element size %d for bits_per_pixel %d\r\n"),
                                 (int)element_size, (int)bpp);
    }
    ov_obj_t file = args[ARG_file].u_obj;
    // Called only for its test, the result being dropped: an object that cannot be read as a
    // stream raises here, before the bitmap is changed.
    ov_get_stream_raise(file, OV_STREAM_OP_READ);
    still_live({args[ARG_bitmap].u_obj});
    common_hal_bitmaptools_readinto(b, file, (int)element_size, (int)bpp, args[ARG_reverse_pixels_in_element].u_bool,
                                    args[ARG_swap_bytes_in_element].u_bool, args[ARG_reverse_rows].u_bool);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_readinto_obj, 0, bitmaptools_readinto);

// A clip point: an (x, y) tuple of integers, or the default when None.
void clip_point(ov_obj_t obj, int16_t dx, int16_t dy, int16_t *x, int16_t *y) {
    // A clip point is replaced as a whole. The caller supplies both default coordinates, and they
    // are used as given, without conversion.
    if (obj == ov_const_none) {
        *x = dx;
        *y = dy;
        return;
    }
    // A small integer is stored in the reference itself and does not point to an object, so it is
    // turned away before displayio_get_xy looks into its argument.
    if (!ov_obj_is_obj(obj)) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("clip point must be (x,y) tuple"));
    }
    ov_obj_t xo, yo;
    displayio_get_xy(obj, &xo, &yo);
    *x = (int16_t)ov_obj_get_int(xo);
    *y = (int16_t)ov_obj_get_int(yo);
}

// A clip pair put in order and limited to the bitmap.
void order_clip(int16_t *x0, int16_t *y0, int16_t *x1, int16_t *y1, int32_t w, int32_t h) {
    // The axes are ordered separately, so any two opposite corners will do: (5, 1) and (2, 8)
    // become (2, 1) and (5, 8).
    if (*x0 > *x1) {
        int16_t t = *x0;
        *x0 = *x1;
        *x1 = t;
    }
    if (*y0 > *y1) {
        int16_t t = *y0;
        *y0 = *y1;
        *y1 = t;
    }
    // max is allowed because the default second corner is the width and height themselves.
    // Limiting keeps the order just made: at width 10, -3 and 14 become 0 and 10, and a clip
    // wholly outside, such as 12 to 15, shrinks to the empty 10 to 10.
    auto lim = [](int16_t v, int32_t max) -> int16_t { return (int16_t)(v < 0 ? 0 : v > max ? max : v); };
    *x0 = lim(*x0, w);
    *x1 = lim(*x1, w);
    *y0 = lim(*y0, h);
    *y1 = lim(*y1, h);
}

// Most arguments are optional, and a None for a coordinate is replaced by a value taken from the
// bitmaps, so both bitmaps have to be resolved first. Coordinates are then reduced to 16-bit
// integers, and angle and scale to floats, before the drawing code is called.
ov_obj_t bitmaptools_rotozoom(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_source_bitmap, ARG_ox, ARG_oy, ARG_dest_clip0, ARG_dest_clip1, ARG_px, ARG_py,
           ARG_source_clip0, ARG_source_clip1, ARG_angle, ARG_scale, ARG_skip_index };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_dest_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_source_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_ox, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_oy, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_dest_clip0, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_dest_clip1, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_px, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_py, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_source_clip0, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_source_clip1, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_angle, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_scale, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_skip_index, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t args[13];
    ov_arg_parse_all(n_args, pos_args, kw_args, 13, allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest_bitmap].u_obj, OV_QSTR_dest_bitmap);
    displayio_bitmap_t *source = bitmap_arg(args[ARG_source_bitmap].u_obj, OV_QSTR_source_bitmap);
    // The depth rule of bitmaptools_blit: each value the source can hold has to fit into a
    // destination pixel.
    if (dest->bits_per_value < source->bits_per_value) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("source palette too large"));
    }
    // The default is taken for None only, because 0 is a real coordinate.
    auto int_or = [](ov_obj_t o, int16_t d) -> int16_t { return o == ov_const_none ? d : (int16_t)ov_obj_get_int(o); };
    // Both anchor points default to the middle of their bitmap, halves rounded down: a destination
    // 5 pixels wide gives ox = 2. Points given by the caller may lie outside the bitmap, as they
    // are not limited like the clips.
    int16_t ox = int_or(args[ARG_ox].u_obj, (int16_t)(dest->width / 2));
    int16_t oy = int_or(args[ARG_oy].u_obj, (int16_t)(dest->height / 2));
    int16_t px = int_or(args[ARG_px].u_obj, (int16_t)(source->width / 2));
    int16_t py = int_or(args[ARG_py].u_obj, (int16_t)(source->height / 2));
    int16_t dc0x, dc0y, dc1x, dc1y, sc0x, sc0y, sc1x, sc1y;
    // The defaults span the whole bitmap, from (0, 0) for the first corner to (width, height) for
    // the second.
    clip_point(args[ARG_dest_clip0].u_obj, 0, 0, &dc0x, &dc0y);
    clip_point(args[ARG_dest_clip1].u_obj, (int16_t)dest->width, (int16_t)dest->height, &dc1x, &dc1y);
    clip_point(args[ARG_source_clip0].u_obj, 0, 0, &sc0x, &sc0y);
    clip_point(args[ARG_source_clip1].u_obj, (int16_t)source->width, (int16_t)source->height, &sc1x, &sc1y);
    // Has to follow the clip_point calls, since it compares both corners of a pair. Each pair is
    // limited by the size of its own bitmap.
    order_clip(&dc0x, &dc0y, &dc1x, &dc1y, dest->width, dest->height);
    order_clip(&sc0x, &sc0y, &sc1x, &sc1y, source->width, source->height);
    float angle = args[ARG_angle].u_obj == ov_const_none ? 0.0f : (float)ov_obj_get_float(args[ARG_angle].u_obj);
    float scale = args[ARG_scale].u_obj == ov_const_none ? 1.0f : (float)ov_obj_get_float(args[ARG_scale].u_obj);
    // A negative scale is taken as 1.0 and so does not reach the error below, while 0 does. NaN is
    // neither below nor above 0, so it passes this line and is caught by the negated comparison;
    // positive infinity is caught by isfinite.
    if (scale < 0.0f) {
        scale = 1.0f;
    }
    // Scale 0 would divide by zero in the inverse mapping; infinite or NaN
    // values give no picture either.
    if (!(scale > 0.0f) || !isfinite(scale)) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q must be > 0"), (qstr)OV_QSTR_scale);
    }
    // Any finite angle is accepted, negative ones and those beyond a full turn included.
    if (!isfinite(angle)) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Invalid %q"), (qstr)OV_QSTR_angle);
    }
    uint32_t skip = skip_arg(args[ARG_skip_index].u_obj);
    still_live({args[ARG_dest_bitmap].u_obj, args[ARG_source_bitmap].u_obj});
    common_hal_bitmaptools_rotozoom(dest, ox, oy, dc0x, dc0y, dc1x, dc1y, source, px, py, sc0x, sc0y, sc1x, sc1y, angle,
                                    scale, skip);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_rotozoom_obj, 0, bitmaptools_rotozoom);

ov_obj_t bitmaptools_alphablend(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_source_bitmap_1, ARG_source_bitmap_2, ARG_colorspace, ARG_factor_1, ARG_factor_2,
           ARG_blendmode, ARG_skip_source1_index, ARG_skip_source2_index, ARG_mask };
    // The default of blendmode is the value object itself, so an omitted argument takes the same
    // path through enum_arg as a given one.
    static const ov_arg_t allowed[] = {
        {OV_QSTR_dest_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_source_bitmap_1, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_source_bitmap_2, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_colorspace, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_factor_1, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_factor_2, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_blendmode, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = OV_ROM_PTR(&bitmaptools_blendmode_normal)}},
        {OV_QSTR_skip_source1_index, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_skip_source2_index, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_mask, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t args[10];
    ov_arg_parse_all(n_args, pos_args, kw_args, 10, allowed, args);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest_bitmap].u_obj, OV_QSTR_dest_bitmap);
    displayio_bitmap_t *s1 = bitmap_arg(args[ARG_source_bitmap_1].u_obj, OV_QSTR_source_bitmap_1);
    displayio_bitmap_t *s2 = bitmap_arg(args[ARG_source_bitmap_2].u_obj, OV_QSTR_source_bitmap_2);
    // The first factor has to be settled before the second, which falls back on it: factor_1 =
    // 0.25 alone gives 0.25 and 0.75, and giving neither makes both 0.5. When both are given they
    // do not have to add up to 1.
    float f1 = args[ARG_factor_1].u_obj == ov_const_none ? 0.5f : (float)ov_obj_get_float(args[ARG_factor_1].u_obj);
    float f2 = args[ARG_factor_2].u_obj == ov_const_none ? 1.0f - f1 : (float)ov_obj_get_float(args[ARG_factor_2].u_obj);
    uint8_t cs = colorspace_arg(args[ARG_colorspace].u_obj, OV_QSTR_colorspace);
    bitmaptools_blendmode_t mode =
        (bitmaptools_blendmode_t)enum_arg(args[ARG_blendmode].u_obj, &bitmaptools_blendmode_type, OV_QSTR_blendmode);
    // dest is compared with both sources, so afterwards its size and depth stand for the three
    // images, and the tests below look at dest only.
    if (dest->width != s1->width || dest->width != s2->width || dest->height != s1->height ||
        dest->height != s2->height || dest->bits_per_value != s1->bits_per_value ||
        dest->bits_per_value != s2->bits_per_value) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Bitmap size and bits per value must match"));
    }
    // The switch below raises the same error by default, so a colour space that is numbered below
    // L8 but not listed there is refused as well.
    if (cs > DISPLAYIO_COLORSPACE_L8) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Unsupported colorspace"));
    }
    switch (cs) {
        case DISPLAYIO_COLORSPACE_RGB565:
        case DISPLAYIO_COLORSPACE_RGB565_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR565:
        case DISPLAYIO_COLORSPACE_BGR565_SWAPPED:
            // The four spaces differ in channel and byte order but share a pixel of 16 bits, so
            // one test covers them.
            if (dest->bits_per_value != 16) {
                ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("For RGB colorspaces, input bitmap must have 16 bits per pixel"));
            }
            break;
        case DISPLAYIO_COLORSPACE_L8:
            if (dest->bits_per_value != 8) {
                ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("For L8 colorspace, input bitmap must have 8 bits per pixel"));
            }
            break;
        default:
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Unsupported colorspace"));
    }
    displayio_bitmap_t *mask = nullptr;
    if (args[ARG_mask].u_obj != ov_const_none) {
        // Examined only when given; otherwise the pointer stays null, which tells the blend that
        // there is no mask.
        mask = bitmap_arg(args[ARG_mask].u_obj, OV_QSTR_mask);
        if (mask->width != dest->width || mask->height != dest->height) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Mask bitmap size must match the other bitmaps"));
        }
        // The mask has a depth rule of its own, separate from the colour space: it needs 8 bits
        // even when the images have 16.
        if (mask->bits_per_value != 8) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Mask bitmap must have 8 bits per pixel"));
        }
    }
    uint32_t skip1 = skip_arg(args[ARG_skip_source1_index].u_obj);
    uint32_t skip2 = skip_arg(args[ARG_skip_source2_index].u_obj);
    // The mask is listed as the original argument object, which may be None, and not as the
    // pointer derived from it.
    still_live({args[ARG_dest_bitmap].u_obj, args[ARG_source_bitmap_1].u_obj, args[ARG_source_bitmap_2].u_obj,
                args[ARG_mask].u_obj});
    common_hal_bitmaptools_alphablend(dest, s1, s2, cs, f1, f2, mode, skip1, skip2, mask);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_alphablend_obj, 0, bitmaptools_alphablend);

ov_obj_t bitmaptools_dither(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_dest_bitmap, ARG_source_bitmap, ARG_source_colorspace, ARG_algorithm };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_dest_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_source_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_source_colorspace, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_algorithm, OV_ARG_OBJ, {.u_rom_obj = OV_ROM_PTR(&bitmaptools_dither_atkinson)}},
    };
    ov_arg_val_t args[4];
    ov_arg_parse_all(n_args, pos_args, kw_args, 4, allowed, args);
    displayio_bitmap_t *source = bitmap_arg(args[ARG_source_bitmap].u_obj, OV_QSTR_source_bitmap);
    displayio_bitmap_t *dest = bitmap_arg(args[ARG_dest_bitmap].u_obj, OV_QSTR_dest_bitmap);
    // Without the argument this reads the Atkinson object put in by the parser. A BlendMode value
    // is refused here even though it has the same record layout, because the types differ.
    bitmaptools_dither_algorithm_t algorithm = (bitmaptools_dither_algorithm_t)enum_arg(
        args[ARG_algorithm].u_obj, &bitmaptools_dither_algorithm_type, OV_QSTR_algorithm);
    uint8_t cs = colorspace_arg(args[ARG_source_colorspace].u_obj, OV_QSTR_source_colorspace);
    // Mismatches raise TypeError in this function, where alphablend raises ValueError, so Python
    // code has to catch a different exception for the same kind of mistake.
    if (source->width != dest->width || source->height != dest->height) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("bitmap sizes must match"));
    }
    // The destination may be 1 or 16 bits deep whatever the depth of the source is; the two do not
    // have to match as they do in alphablend.
    if (dest->bits_per_value != 1 && dest->bits_per_value != 16) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("source_bitmap must have value_count of 2 or 65536"));
    }
    switch (cs) {
        case DISPLAYIO_COLORSPACE_RGB565:
        case DISPLAYIO_COLORSPACE_RGB565_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR565:
        case DISPLAYIO_COLORSPACE_BGR565_SWAPPED:
            // The colour space describes the source, so only the source is tested against it: 16
            // bits for these four spaces and 8 bits for L8.
            if (source->bits_per_value != 16) {
                ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("source_bitmap must have value_count of 65536"));
            }
            break;
        case DISPLAYIO_COLORSPACE_L8:
            if (source->bits_per_value != 8) {
                ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("source_bitmap must have value_count of 8"));
            }
            break;
        default:
            // Reached for each colour space other than the five listed, so a space added elsewhere
            // stays refused here until it gets a case of its own.
            ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("unsupported colorspace for dither"));
    }
    still_live({args[ARG_dest_bitmap].u_obj, args[ARG_source_bitmap].u_obj});
    common_hal_bitmaptools_dither(dest, source, cs, algorithm);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(bitmaptools_dither_obj, 0, bitmaptools_dither);

// The two enum classes stand beside the functions. bitmaptools.BlendMode.Normal is thus resolved
// in two steps, first in this table and then in the dictionary of the class.
const ov_map_elem_t bitmaptools_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_bitmaptools)},
    {OV_ROM_QSTR(OV_QSTR_readinto), OV_ROM_PTR(&bitmaptools_readinto_obj)},
    {OV_ROM_QSTR(OV_QSTR_rotozoom), OV_ROM_PTR(&bitmaptools_rotozoom_obj)},
    {OV_ROM_QSTR(OV_QSTR_arrayblit), OV_ROM_PTR(&bitmaptools_arrayblit_obj)},
    {OV_ROM_QSTR(OV_QSTR_alphablend), OV_ROM_PTR(&bitmaptools_alphablend_obj)},
    {OV_ROM_QSTR(OV_QSTR_replace_color), OV_ROM_PTR(&bitmaptools_replace_color_obj)},
    {OV_ROM_QSTR(OV_QSTR_fill_region), OV_ROM_PTR(&bitmaptools_fill_region_obj)},
    {OV_ROM_QSTR(OV_QSTR_boundary_fill), OV_ROM_PTR(&bitmaptools_boundary_fill_obj)},
    {OV_ROM_QSTR(OV_QSTR_draw_line), OV_ROM_PTR(&bitmaptools_draw_line_obj)},
    {OV_ROM_QSTR(OV_QSTR_draw_polygon), OV_ROM_PTR(&bitmaptools_draw_polygon_obj)},
    {OV_ROM_QSTR(OV_QSTR_draw_circle), OV_ROM_PTR(&bitmaptools_draw_circle_obj)},
    {OV_ROM_QSTR(OV_QSTR_blit), OV_ROM_PTR(&bitmaptools_blit_obj)},
    {OV_ROM_QSTR(OV_QSTR_dither), OV_ROM_PTR(&bitmaptools_dither_obj)},
    {OV_ROM_QSTR(OV_QSTR_BlendMode), OV_ROM_PTR(&bitmaptools_blendmode_type)},
    {OV_ROM_QSTR(OV_QSTR_DitherAlgorithm), OV_ROM_PTR(&bitmaptools_dither_algorithm_type)},
};
OV_DEFINE_CONST_DICT(bitmaptools_module_globals, bitmaptools_module_globals_table);

} // namespace

// Pairs the module type with the table above. The dictionary is constant data, and the cast that
// removes const is there only because the field has a non-const type.
const ov_obj_module_t ov_module_bitmaptools = {{&ov_type_module}, (ov_obj_dict_t *)&bitmaptools_module_globals};
