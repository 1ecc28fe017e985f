// displayio.TileGrid: construction checks, tile access by index or (x, y),
// and the placement and orientation properties; subclasses allowed.
#include "shared-module/displayio/TileGrid.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/ColorConverter.h"
#include "shared-module/displayio/OnDiskBitmap.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

namespace {

// Presents a grid of tiles cut from one bitmap to Python and checks what reaches the native grid.
// tilegrid_make_new validates the sizes, works out how many tiles the bitmap holds and hands those
// numbers to the native constructor. tilegrid_subscr later checks against the stored numbers, and
// tilegrid_set_bitmap keeps them valid by demanding a bitmap of the same size. Methods reach the
// grid through native_tilegrid, which finds the native part of a Python subclass instance and
// raises ValueError if there is none. source_size and check_shader serve both constructor and
// setters, so both accept the same types.
displayio_tilegrid_t *native_tilegrid(ov_obj_t o) {
    ov_obj_t native = ov_obj_cast_to_native_base(o, &displayio_tilegrid_type);
    if (native == OV_OBJ_NULL) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Must be a %q subclass."), (qstr)OV_QSTR_TileGrid);
    }
    return (displayio_tilegrid_t *)OV_OBJ_TO_PTR(native);
}

// Width and height of a Bitmap or OnDiskBitmap; false for anything else.
bool source_size(ov_obj_t bitmap, uint16_t *w, uint16_t *h) {
    // The type is compared before the cast because the two bitmap kinds are different structs,
    // each needing its own pointer type to read the size.
    if (ov_obj_is_type(bitmap, &displayio_bitmap_type)) {
        displayio_bitmap_t *b = (displayio_bitmap_t *)OV_OBJ_TO_PTR(bitmap);
        *w = b->width;
        *h = b->height;
        return true;
    }
    if (ov_obj_is_type(bitmap, &displayio_ondiskbitmap_type)) {
        displayio_ondiskbitmap_t *b = (displayio_ondiskbitmap_t *)OV_OBJ_TO_PTR(bitmap);
        *w = b->width;
        *h = b->height;
        return true;
    }
    // The outputs are left unwritten here, so a caller must test the result before it uses either
    // size.
    return false;
}

// Returns only for one of the three accepted shader types and raises TypeError otherwise, so
// callers need no result to test. A TilePaletteMapper passes like the others, but its callers must
// also bind it to the grid.
void check_shader(ov_obj_t shader) {
    if (!ov_obj_is_type(shader, &displayio_palette_type) && !ov_obj_is_type(shader, &displayio_colorconverter_type) &&
        !ov_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("unsupported %q type"), (qstr)OV_QSTR_pixel_shader);
    }
}

// Works in a fixed order: types, tile size, grid size, tile count, default tile, and only then
// allocation. Each step divides by or compares with numbers that an earlier step has already
// limited, so moving one can expose a division by zero or an unchecked narrowing cast.
ov_obj_t tilegrid_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    // The parser fills args by position, so these names must stay in the same order as the entries
    // of the allowed table.
    enum { ARG_bitmap, ARG_pixel_shader, ARG_width, ARG_height, ARG_tile_width, ARG_tile_height, ARG_default_tile, ARG_x, ARG_y };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_bitmap, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_pixel_shader, OV_ARG_OBJ | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_width, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 1}},
        {OV_QSTR_height, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 1}},
        {OV_QSTR_tile_width, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_tile_height, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_default_tile, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_x, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_y, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
    };
    ov_arg_val_t args[9];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 9, allowed, args);
    ov_obj_t bitmap = args[ARG_bitmap].u_obj;
    uint16_t bitmap_width, bitmap_height;
    if (!source_size(bitmap, &bitmap_width, &bitmap_height)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("unsupported %q type"), (qstr)OV_QSTR_bitmap);
    }
    ov_obj_t shader = args[ARG_pixel_shader].u_obj;
    check_shader(shader);
    ov_int_t tile_width = args[ARG_tile_width].u_int, tile_height = args[ARG_tile_height].u_int;
    // A tile width of 0, the default, stands for the whole bitmap width, so a bitmap 64 pixels
    // wide gives one tile column of 64. The range check runs on the substituted value, so a bitmap
    // wider than 32767 needs an explicit smaller tile width.
    tile_width = ov_arg_validate_int_range(tile_width == 0 ? bitmap_width : tile_width, 0, 32767, OV_QSTR_tile_width);
    tile_height = ov_arg_validate_int_range(tile_height == 0 ? bitmap_height : tile_height, 0, 32767, OV_QSTR_tile_height);
    // A bitmap of no pixels gives tiles of no pixels, which divide nothing.
    if (tile_width != 0 && bitmap_width % tile_width != 0) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Tile width must exactly divide bitmap width"));
    }
    // With a bitmap 48 pixels high, tiles of 16 give three whole rows, while tiles of 20 leave a
    // remainder of 8 and are refused. A zero height skips the division.
    if (tile_height != 0 && bitmap_height % tile_height != 0) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Tile height must exactly divide bitmap height"));
    }
    // The grid's size in pixels must fit the display's 16-bit coordinates.
    ov_int_t max_width = tile_width ? 32767 / tile_width : 32767;
    // Tiles 16 pixels high allow 2047 rows, or 32752 pixels; one more row would reach 32768 and no
    // longer fit a signed 16-bit coordinate.
    ov_int_t max_height = tile_height ? 32767 / tile_height : 32767;
    // A grid of zero columns or rows is allowed, so code that divides by the grid width has to
    // test it first, as tilegrid_subscr does.
    ov_int_t width = ov_arg_validate_int_range(args[ARG_width].u_int, 0, max_width, OV_QSTR_width);
    ov_int_t height = ov_arg_validate_int_range(args[ARG_height].u_int, 0, max_height, OV_QSTR_height);
    // A 64 by 48 bitmap with 16 by 16 tiles has 4 tiles across, and the next line multiplies that
    // by 3 rows to get 12 tiles.
    uint16_t bitmap_width_in_tiles = tile_width ? (uint16_t)(bitmap_width / tile_width) : 0;
    // The widening cast makes the product unsigned 32-bit. Two 16-bit factors fit in that, while a
    // signed int product could overflow.
    uint32_t tiles_in_bitmap = tile_height ? (uint32_t)bitmap_width_in_tiles * (bitmap_height / tile_height) : 0;
    // A 512 by 512 bitmap cut into single pixels holds 262144 tiles; after the clamp the highest
    // index that can be used is 65535.
    if (tiles_in_bitmap > 65536) {
        tiles_in_bitmap = 65536; // tile indexes are 16 bits
    }
    // With 12 tiles the default may be 0 to 11. If the bitmap has no tiles, 0 is still accepted,
    // so that the argument's own default does not make construction fail.
    ov_int_t default_tile = ov_arg_validate_int_range(args[ARG_default_tile].u_int, 0,
                                                      tiles_in_bitmap ? (ov_int_t)tiles_in_bitmap - 1 : 0,
                                                      OV_QSTR_default_tile);
    // The object gets the native type even when a subclass is being constructed. Nothing is
    // allocated until the checks above have passed.
    displayio_tilegrid_t *self = ov_obj_malloc(displayio_tilegrid_t, &displayio_tilegrid_type);
    (void)type;
    common_hal_displayio_tilegrid_construct(self, bitmap, bitmap_width_in_tiles, tiles_in_bitmap, shader, (uint16_t)width,
                                            (uint16_t)height, (uint16_t)tile_width, (uint16_t)tile_height,
                                            (int16_t)args[ARG_x].u_int, (int16_t)args[ARG_y].u_int,
                                            (uint16_t)default_tile);
    // Bound only once every check has passed: a refused grid binds nothing.
    if (ov_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        tilepalettemapper_tilepalettemapper_bind((tilepalettemapper_tilepalettemapper_t *)OV_OBJ_TO_PTR(shader),
                                                 OV_OBJ_FROM_PTR(self), (uint16_t)width, (uint16_t)height);
    }
    return OV_OBJ_FROM_PTR(self);
}

// Generates a getter, a setter, their function objects and the property for one flag. The name is
// pasted into the common_hal function names too, so it must match them exactly. The setter takes
// any object and stores its truth value.
#define TG_BOOL_PROPERTY(name)                                                                                       \
    ov_obj_t tilegrid_get_##name(ov_obj_t self) {                                                                    \
        return ov_obj_new_bool(common_hal_displayio_tilegrid_get_##name(native_tilegrid(self)));                     \
    }                                                                                                                \
    OV_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_##name##_obj, tilegrid_get_##name);                                       \
    ov_obj_t tilegrid_set_##name(ov_obj_t self, ov_obj_t v) {                                                        \
        common_hal_displayio_tilegrid_set_##name(native_tilegrid(self), ov_obj_is_true(v));                          \
        return ov_const_none;                                                                                        \
    }                                                                                                                \
    OV_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_##name##_obj, tilegrid_set_##name);                                       \
    const ov_obj_property_t tilegrid_##name##_obj = {                                                                \
        {&ov_type_property}, {OV_ROM_PTR(&tilegrid_get_##name##_obj), OV_ROM_PTR(&tilegrid_set_##name##_obj), ov_const_none}};

TG_BOOL_PROPERTY(hidden)
TG_BOOL_PROPERTY(flip_x)
TG_BOOL_PROPERTY(flip_y)
TG_BOOL_PROPERTY(transpose_xy)

#define TG_XY_PROPERTY(name)                                                                                         \
    ov_obj_t tilegrid_get_##name(ov_obj_t self) {                                                                    \
        return OV_OBJ_NEW_SMALL_INT(common_hal_displayio_tilegrid_get_##name(native_tilegrid(self)));                \
    }                                                                                                                \
    OV_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_##name##_obj, tilegrid_get_##name);                                       \
    ov_obj_t tilegrid_set_##name(ov_obj_t self, ov_obj_t v) {                                                        \
        displayio_tilegrid_t *g = native_tilegrid(self);                                                             \
        common_hal_displayio_tilegrid_set_##name(g, (int16_t)ov_obj_get_int(v));                                      \
        return ov_const_none;                                                                                        \
    }                                                                                                                \
    OV_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_##name##_obj, tilegrid_set_##name);                                       \
    const ov_obj_property_t tilegrid_##name##_obj = {                                                                \
        {&ov_type_property}, {OV_ROM_PTR(&tilegrid_get_##name##_obj), OV_ROM_PTR(&tilegrid_set_##name##_obj), ov_const_none}};

TG_XY_PROPERTY(x)
TG_XY_PROPERTY(y)

#define TG_RO_PROPERTY(name, field)                                                                                  \
    ov_obj_t tilegrid_get_##name(ov_obj_t self) { return OV_OBJ_NEW_SMALL_INT(native_tilegrid(self)->field); }      \
    OV_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_##name##_obj, tilegrid_get_##name);                                       \
    const ov_obj_property_t tilegrid_##name##_obj = {                                                                \
        {&ov_type_property}, {OV_ROM_PTR(&tilegrid_get_##name##_obj), ov_const_none, ov_const_none}};

TG_RO_PROPERTY(width, width_in_tiles)
TG_RO_PROPERTY(height, height_in_tiles)
TG_RO_PROPERTY(tile_width, tile_width)
TG_RO_PROPERTY(tile_height, tile_height)

ov_obj_t tilegrid_get_pixel_shader(ov_obj_t self) { return common_hal_displayio_tilegrid_get_pixel_shader(native_tilegrid(self)); }
OV_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_pixel_shader_obj, tilegrid_get_pixel_shader);
// Checks the type, binds a TilePaletteMapper to this grid, and stores the shader last, so an
// unsupported type raises with the old shader still in place.
ov_obj_t tilegrid_set_pixel_shader(ov_obj_t self, ov_obj_t shader) {
    displayio_tilegrid_t *g = native_tilegrid(self);
    check_shader(shader);
    if (ov_obj_is_type(shader, &tilepalettemapper_tilepalettemapper_type)) {
        // The mapper is given the grid's size in tiles, not in pixels, the same measure the
        // constructor passes.
        tilepalettemapper_tilepalettemapper_bind((tilepalettemapper_tilepalettemapper_t *)OV_OBJ_TO_PTR(shader),
                                                 OV_OBJ_FROM_PTR(g), g->width_in_tiles, g->height_in_tiles);
    }
    common_hal_displayio_tilegrid_set_pixel_shader(g, shader);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_pixel_shader_obj, tilegrid_set_pixel_shader);
const ov_obj_property_t tilegrid_pixel_shader_obj = {
    {&ov_type_property},
    {OV_ROM_PTR(&tilegrid_get_pixel_shader_obj), OV_ROM_PTR(&tilegrid_set_pixel_shader_obj), ov_const_none}};

ov_obj_t tilegrid_get_bitmap(ov_obj_t self) { return common_hal_displayio_tilegrid_get_bitmap(native_tilegrid(self)); }
OV_DEFINE_CONST_FUN_OBJ_1(tilegrid_get_bitmap_obj, tilegrid_get_bitmap);
// Both checks come before the store, so a refused bitmap leaves the grid as it was.
ov_obj_t tilegrid_set_bitmap(ov_obj_t self, ov_obj_t bitmap) {
    displayio_tilegrid_t *g = native_tilegrid(self);
    uint16_t new_w, new_h, old_w, old_h;
    if (!source_size(bitmap, &new_w, &new_h)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("unsupported %q type"), (qstr)OV_QSTR_bitmap);
    }
    // Tile size and tile count were derived from the old bitmap and are not recomputed here. Equal
    // sizes keep them valid: replacing a 64 by 48 bitmap with one of 64 by 32 would leave stored
    // tile numbers pointing past its end.
    if (source_size(g->bitmap, &old_w, &old_h) && (old_w != new_w || old_h != new_h)) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("New bitmap must be same size as old bitmap"));
    }
    common_hal_displayio_tilegrid_set_bitmap(g, bitmap);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(tilegrid_set_bitmap_obj, tilegrid_set_bitmap);
const ov_obj_property_t tilegrid_bitmap_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&tilegrid_get_bitmap_obj), OV_ROM_PTR(&tilegrid_set_bitmap_obj), ov_const_none}};

ov_obj_t tilegrid_contains(ov_obj_t self_in, ov_obj_t touch) {
    displayio_tilegrid_t *self = native_tilegrid(self_in);
    ov_obj_t *items;
    // Exactly three items are required, but only the first two, x and y, take part in the test.
    ov_obj_get_array_fixed_n(touch, 3, &items);
    // Both taken before either is converted: a conversion may change a list.
    ov_obj_t xo = items[0], yo = items[1];
    ov_int_t x = ov_obj_get_int(xo), y = ov_obj_get_int(yo);
    int32_t x1 = self->x, y1 = self->y;
    // The left and top edges are inside, the right and bottom edges are outside. A grid at x 10
    // with 4 columns of 16 pixels covers 10 to 73, and 74 is a miss. A grid with no columns or
    // rows contains nothing.
    bool in = x >= x1 && x < x1 + (ov_int_t)self->width_in_tiles * self->tile_width && y >= y1 &&
              y < y1 + (ov_int_t)self->height_in_tiles * self->tile_height;
    return ov_obj_new_bool(in);
}
OV_DEFINE_CONST_FUN_OBJ_2(tilegrid_contains_obj, tilegrid_contains);

// Reads or writes one tile, chosen by a single running index or by an (x, y) pair. Both forms are
// reduced to a column and a row that share one bounds check, and only after that is value examined
// to tell a read from a write.
ov_obj_t tilegrid_subscr(ov_obj_t self_in, ov_obj_t index_obj, ov_obj_t value) {
    displayio_tilegrid_t *self = native_tilegrid(self_in);
    if (value == OV_OBJ_NULL) {
        return OV_OBJ_NULL; // "doesn't support item deletion"
    }
    if (ov_obj_is_type(index_obj, &ov_type_slice)) {
        ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("Slices not supported"));
    }
    uint16_t x, y;
    if (ov_obj_is_small_int(index_obj)) {
        ov_int_t i = OV_OBJ_SMALL_INT_VALUE(index_obj);
        // The zero width test protects the remainder and division below. Negative indexes are
        // refused here, so they do not count from the end.
        if (self->width_in_tiles == 0 || i < 0) {
            ov_raise_IndexError(OV_COMPRESSED_ROM_TEXT("Tile index out of bounds"));
        }
        // Tiles are numbered row by row: in a grid 10 wide, index 23 is column 3 of row 2.
        x = (uint16_t)(i % self->width_in_tiles);
        ov_int_t row = i / self->width_in_tiles;
        // Clamped so that a large index cannot wrap to a valid row. In a grid one tile wide, index
        // 65536 would become row 0 after the cast; as 65535 it fails the bounds check, since the
        // constructor limits the height to 32767.
        y = row > 0xffff ? 0xffff : (uint16_t)row;
    } else {
        ov_obj_t xo, yo;
        // Anything that is not a small integer must be a sequence of exactly two items. Both are
        // fetched before either is converted, because a conversion may run Python code that
        // changes the sequence.
        displayio_get_xy(index_obj, &xo, &yo);
        x = (uint16_t)ov_obj_get_int(xo);
        y = (uint16_t)ov_obj_get_int(yo);
    }
    if (x >= self->width_in_tiles || y >= self->height_in_tiles) {
        ov_raise_IndexError(OV_COMPRESSED_ROM_TEXT("Tile index out of bounds"));
    }
    // The sentinel marks a read, so it has to be handled before value is converted to an integer.
    if (value == OV_OBJ_SENTINEL) {
        return OV_OBJ_NEW_SMALL_INT(common_hal_displayio_tilegrid_get_tile(self, x, y));
    }
    // If the bitmap has no tiles the upper limit becomes -1, so every tile number is refused,
    // including 0.
    ov_int_t tile = ov_arg_validate_int_range(ov_obj_get_int(value), 0,
                                              self->tiles_in_bitmap ? (ov_int_t)self->tiles_in_bitmap - 1 : -1,
                                              OV_QSTR_tile);
    common_hal_displayio_tilegrid_set_tile(self, x, y, (uint16_t)tile);
    return ov_const_none;
}

const ov_map_elem_t tilegrid_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_hidden), OV_ROM_PTR(&tilegrid_hidden_obj)},
    {OV_ROM_QSTR(OV_QSTR_x), OV_ROM_PTR(&tilegrid_x_obj)},
    {OV_ROM_QSTR(OV_QSTR_y), OV_ROM_PTR(&tilegrid_y_obj)},
    {OV_ROM_QSTR(OV_QSTR_width), OV_ROM_PTR(&tilegrid_width_obj)},
    {OV_ROM_QSTR(OV_QSTR_height), OV_ROM_PTR(&tilegrid_height_obj)},
    {OV_ROM_QSTR(OV_QSTR_tile_width), OV_ROM_PTR(&tilegrid_tile_width_obj)},
    {OV_ROM_QSTR(OV_QSTR_tile_height), OV_ROM_PTR(&tilegrid_tile_height_obj)},
    {OV_ROM_QSTR(OV_QSTR_flip_x), OV_ROM_PTR(&tilegrid_flip_x_obj)},
    {OV_ROM_QSTR(OV_QSTR_flip_y), OV_ROM_PTR(&tilegrid_flip_y_obj)},
    {OV_ROM_QSTR(OV_QSTR_transpose_xy), OV_ROM_PTR(&tilegrid_transpose_xy_obj)},
    {OV_ROM_QSTR(OV_QSTR_contains), OV_ROM_PTR(&tilegrid_contains_obj)},
    {OV_ROM_QSTR(OV_QSTR_pixel_shader), OV_ROM_PTR(&tilegrid_pixel_shader_obj)},
    {OV_ROM_QSTR(OV_QSTR_bitmap), OV_ROM_PTR(&tilegrid_bitmap_obj)},
};
OV_DEFINE_CONST_DICT(tilegrid_locals, tilegrid_locals_table);

} // namespace

// Only subscripting has a slot of its own here; contains is an ordinary method in the locals
// table, and the properties there are the route to the getters and setters above.
OV_DEFINE_CONST_OBJ_TYPE(displayio_tilegrid_type, OV_QSTR_TileGrid, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         tilegrid_make_new, subscr, tilegrid_subscr, locals_dict, &tilegrid_locals);
