// The tile palette mapper: per-tile tables made when the mapper is bound to
// its grid, and the shading step that maps a value before the real shader.
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objint.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared-module/displayio/ColorConverter.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/TileGrid.h"

namespace {

// Gives each tile of a grid its own table that replaces a pixel value before the palette or colour
// converter turns it into a colour. A mapper starts unbound and without tables; binding allocates
// them once, after which they can be read, changed and used for drawing. Whether the shader is a
// palette decides the initial entries, the largest value allowed and the shader function called.
bool is_palette(ov_obj_t shader) { return ov_obj_is_type(shader, &displayio_palette_type); }

} // namespace

void common_hal_tilepalettemapper_tilepalettemapper_construct(tilepalettemapper_tilepalettemapper_t *self,
                                                              ov_obj_t pixel_shader, uint16_t input_color_count) {
    self->pixel_shader = pixel_shader;
    self->input_color_count = input_color_count;
    // None marks the mapper as unbound, and bind tests for it. With both sizes at zero no tile
    // index is in range, so get_color passes pixel values on unmapped until then.
    self->tilegrid = ov_const_none;
    self->width_in_tiles = 0;
    self->height_in_tiles = 0;
    self->tile_mappings = nullptr;
}

// Every table is made before anything is stored: a heap that refuses one
// leaves the mapper unbound, as it was.
void tilepalettemapper_tilepalettemapper_bind(tilepalettemapper_tilepalettemapper_t *self, ov_obj_t tilegrid,
                                              uint16_t width_in_tiles, uint16_t height_in_tiles) {
    if (self->tilegrid != ov_const_none) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("TilePaletteMapper may only be bound to a TileGrid once"));
    }
    // Widened before multiplying, since the product of two 16-bit sizes can exceed an int.
    size_t tiles = (size_t)width_in_tiles * height_in_tiles;
    // Zeroed because the allocations in the loop may start a garbage collection, which must find
    // null rather than stray pointers in the slots not yet filled.
    uint32_t **table = tiles ? (uint32_t **)m_malloc0(tiles * sizeof(uint32_t *)) : nullptr;
    bool identity = is_palette(self->pixel_shader);
    for (size_t t = 0; t < tiles; t++) {
        uint32_t *mapping = (uint32_t *)m_malloc(self->input_color_count * sizeof(uint32_t));
        for (uint32_t j = 0; j < self->input_color_count; j++) {
            // With a palette each value first maps to itself, so colours look the same as without
            // a mapper. With a converter every entry starts at 0, and all values give the same
            // input until a mapping is set.
            mapping[j] = identity ? j : 0;
        }
        table[t] = mapping;
    }
    self->tile_mappings = table;
    self->width_in_tiles = width_in_tiles;
    self->height_in_tiles = height_in_tiles;
    self->tilegrid = tilegrid;
}

ov_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_mapping(tilepalettemapper_tilepalettemapper_t *self,
                                                                    uint16_t x, uint16_t y) {
    // Tables lie row by row: in a grid 4 tiles wide, x = 1 and y = 2 select table 1 + 2 * 4 = 9.
    // The index is not checked here, so the mapper must be bound and the tile inside the grid.
    const uint32_t *mapping = self->tile_mappings[x + (size_t)y * self->width_in_tiles];
    ov_obj_t tuple = ov_obj_new_tuple(self->input_color_count, nullptr);
    ov_obj_t *items;
    size_t n;
    ov_obj_tuple_get(tuple, &n, &items);
    for (size_t i = 0; i < n; i++) {
        items[i] = ov_obj_new_int_from_uint(mapping[i]);
    }
    return tuple;
}

void common_hal_tilepalettemapper_tilepalettemapper_set_mapping(tilepalettemapper_tilepalettemapper_t *self, uint16_t x,
                                                                uint16_t y, size_t len, const ov_obj_t *items) {
    // The highest value an entry may hold: 15 for a palette of 16 colours, or any 24-bit number
    // for a converter.
    uint32_t bound = is_palette(self->pixel_shader)
                         ? common_hal_displayio_palette_get_len((displayio_palette_t *)OV_OBJ_TO_PTR(self->pixel_shader)) - 1
                         : 0xffffff;
    uint32_t *mapping = self->tile_mappings[x + (size_t)y * self->width_in_tiles];
    // Items beyond the table's length are ignored, and a shorter list leaves the remaining entries
    // as they were.
    for (size_t i = 0; i < len && i < self->input_color_count; i++) {
        ov_arg_validate_type_int(items[i], OV_QSTR_mapping_value);
        mapping[i] = (uint32_t)ov_arg_validate_int_range(ov_obj_get_int(items[i]), 0, (ov_int_t)bound, OV_QSTR_mapping_value);
    }
    // The bitmap has not changed, so the grid has to be told that this tile needs drawing again.
    displayio_tilegrid_mark_tile_dirty((displayio_tilegrid_t *)OV_OBJ_TO_PTR(self->tilegrid), x, y);
}

// A value beyond the tile's mapping has no entry: it is drawn transparent.
void tilepalettemapper_tilepalettemapper_get_color(tilepalettemapper_tilepalettemapper_t *self,
                                                   const _displayio_colorspace_t *colorspace,
                                                   const displayio_input_pixel_t *input,
                                                   displayio_output_pixel_t *output, uint16_t x_tile_index,
                                                   uint16_t y_tile_index) {
    // Works on a copy because the input is const; only the pixel value is replaced, and the other
    // fields reach the shader unchanged.
    displayio_input_pixel_t mapped = *input;
    if (x_tile_index < self->width_in_tiles && y_tile_index < self->height_in_tiles) {
        if (input->pixel >= self->input_color_count) {
            output->opaque = false;
            return;
        }
        // With a table of 0, 3, 1, 2, pixel value 1 reaches the shader as 3.
        mapped.pixel = self->tile_mappings[x_tile_index + (size_t)y_tile_index * self->width_in_tiles][input->pixel];
    }
    // Whatever is not a palette is cast to a colour converter, so the shader given at construction
    // must be one of the two.
    if (is_palette(self->pixel_shader)) {
        displayio_palette_get_color((displayio_palette_t *)OV_OBJ_TO_PTR(self->pixel_shader), colorspace, &mapped, output);
    } else {
        displayio_colorconverter_convert((displayio_colorconverter_t *)OV_OBJ_TO_PTR(self->pixel_shader), colorspace,
                                         &mapped, output);
    }
}

uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_width(const tilepalettemapper_tilepalettemapper_t *self) {
    return self->width_in_tiles;
}
uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_height(const tilepalettemapper_tilepalettemapper_t *self) {
    return self->height_in_tiles;
}
ov_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(const tilepalettemapper_tilepalettemapper_t *self) {
    return self->pixel_shader;
}
ov_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(const tilepalettemapper_tilepalettemapper_t *self) {
    // None until the mapper is bound.
    return self->tilegrid;
}
