// Tile grids: placement on the display, painting through the shader, and
// the change tracking that tells the refresh which rectangles to repaint.
#include "shared-module/displayio/TileGrid.h"

#include "py/gc.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/displayio/Bitmap.h"
#include "shared-module/displayio/ColorConverter.h"
#include "shared-module/displayio/OnDiskBitmap.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/tilepalettemapper/TilePaletteMapper.h"

namespace {

// Maps a grid of tile indexes onto the display and works out what has to be repainted when it
// changes. Setters record a change as moved, full or partial and keep current_area, the grid's
// display rectangle, up to date. A refresh first collects rectangles with get_refresh_areas, then
// paints them with fill_area, which walks display pixels back to grid, tile and bitmap coordinates
// and shades them, and last calls finish_refresh to clear the flags. previous_area remembers where
// the grid was last drawn, so that its old place can be repainted after a move or when it is
// hidden.
constexpr displayio_area_t never_drawn = {-1, -1, -1, -1, nullptr};

// The width of a stored index follows from the number of source tiles, so every reader and writer
// of the storage has to ask here. A bitmap of 255 tiles uses one byte per cell, one of 256 uses
// two.
bool two_byte_tiles(const displayio_tilegrid_t *self) { return self->tiles_in_bitmap > 255; }

// For small grids the bytes of the pointer member itself hold the indexes, so its address is
// returned. The result is null only for a grid with external storage that was given none.
uint8_t *tile_storage(displayio_tilegrid_t *self) {
    return self->inline_tiles ? (uint8_t *)&self->tiles : self->tiles;
}
const uint8_t *tile_storage(const displayio_tilegrid_t *self) {
    return self->inline_tiles ? (const uint8_t *)&self->tiles : self->tiles;
}

// The grid's extent along the display: W' and H' in node units.
uint16_t extent_w(const displayio_tilegrid_t *self) { return self->transpose_xy ? self->pixel_height : self->pixel_width; }
uint16_t extent_h(const displayio_tilegrid_t *self) { return self->transpose_xy ? self->pixel_width : self->pixel_height; }

// A grid without a parent transform is placed by null_transform, so callers need no null check.
const displayio_buffer_transform_t *transform_of(const displayio_tilegrid_t *self) {
    return self->absolute_transform ? self->absolute_transform : &null_transform;
}

// Display edges of the node-unit range [g1, g2) along one axis.
void place(int32_t origin, int32_t step, int32_t g1, int32_t g2, int16_t *e1, int16_t *e2) {
    // A negative step mirrors the axis and makes the far edge the smaller one. With origin 100,
    // step -2 and units [3, 5), a is 94 and b is 90, and the swap gives [90, 94).
    int32_t a = origin + g1 * step, b = origin + g2 * step;
    if (a > b) {
        int32_t t = a;
        a = b;
        b = t;
    }
    *e1 = (int16_t)a;
    *e2 = (int16_t)b;
}

// Display area of the node-unit rectangle [a1, a2) x [b1, b2) (relative to
// the grid's position).
void place_area(const displayio_tilegrid_t *self, int32_t a1, int32_t a2, int32_t b1, int32_t b2,
                displayio_area_t *out) {
    const displayio_buffer_transform_t *t = transform_of(self);
    int32_t gx1 = self->x + a1, gx2 = self->x + a2, gy1 = self->y + b1, gy2 = self->y + b2;
    // Under a transposed transform the node's y range runs along display x. fill_area has to undo
    // exactly this pairing of origins and steps.
    if (t->transpose_xy) {
        place((int16_t)t->x, t->dx, gy1, gy2, &out->x1, &out->x2);
        place((int16_t)t->y, t->dy, gx1, gx2, &out->y1, &out->y2);
    } else {
        place((int16_t)t->x, t->dx, gx1, gx2, &out->x1, &out->x2);
        place((int16_t)t->y, t->dy, gy1, gy2, &out->y1, &out->y2);
    }
}

// Has to run after any change to position, pixel size, transposition or transform, since painting
// and refresh read the stored rectangle and do not derive it again.
void update_current_area(displayio_tilegrid_t *self) {
    place_area(self, 0, extent_w(self), 0, extent_h(self), &self->current_area);
}

// Node unit of display coordinate p along an axis with origin o and step d.
inline int32_t unit_of(int32_t p, int32_t o, int32_t d) {
    // With a negative step the units lie below the origin, so the first pixel of unit 0 is o - 1.
    // For o = 100 and d = -2, p = 95 gives n = 4 and unit 2, which covers pixels 94 and 95.
    int32_t n = d > 0 ? p - o : o - 1 - p;
    int32_t s = d > 0 ? d : -d;
    // Integer division rounds toward zero, so negative values are rounded down by hand. With n =
    // -1 and s = 2 the result is -1; plain division would give 0 and count an outside pixel as
    // part of unit 0.
    return n >= 0 ? n / s : -((-n + s - 1) / s);
}

} // namespace

// Fills every cell with default_tile and leaves the grid marked as changed and never drawn, so its
// first refresh while visible covers the whole area.
void common_hal_displayio_tilegrid_construct(displayio_tilegrid_t *self, ov_obj_t bitmap, uint16_t bitmap_width_in_tiles,
                                             uint32_t tiles_in_bitmap, ov_obj_t pixel_shader, uint16_t width,
                                             uint16_t height, uint16_t tile_width, uint16_t tile_height, int16_t x,
                                             int16_t y, uint16_t default_tile) {
    uint32_t total_tiles = (uint32_t)width * height;
    self->bitmap_width_in_tiles = bitmap_width_in_tiles;
    // Must be set before two_byte_tiles is asked below, as both the inline choice and the
    // allocation size depend on it.
    self->tiles_in_bitmap = tiles_in_bitmap;
    // Four bytes hold four one-byte or two two-byte indexes. A 2 x 2 grid over 100 source tiles
    // fits inline, while over 300 tiles it needs 8 bytes of separate storage.
    self->inline_tiles = total_tiles <= (two_byte_tiles(self) ? 2u : 4u);
    if (self->inline_tiles) {
        self->tiles = nullptr;
    } else {
        size_t bytes = total_tiles * (two_byte_tiles(self) ? 2 : 1);
        self->tiles = (uint8_t *)m_malloc_without_collect(bytes);
    }
    uint8_t *tiles = tile_storage(self);
    for (uint32_t i = 0; i < total_tiles; i++) {
        if (two_byte_tiles(self)) {
            ((uint16_t *)tiles)[i] = default_tile;
        } else {
            tiles[i] = (uint8_t)default_tile;
        }
    }
    self->bitmap = bitmap;
    self->pixel_shader = pixel_shader;
    self->x = x;
    self->y = y;
    self->width_in_tiles = width;
    self->height_in_tiles = height;
    self->tile_width = tile_width;
    self->tile_height = tile_height;
    self->pixel_width = (uint16_t)(width * tile_width);
    self->pixel_height = (uint16_t)(height * tile_height);
    self->top_left_x = 0;
    self->top_left_y = 0;
    self->absolute_transform = nullptr;
    self->dirty_area = {0, 0, 0, 0, nullptr};
    self->previous_area = never_drawn;
    self->partial_change = false;
    self->full_change = true;
    self->moved = false;
    self->in_group = false;
    self->flip_x = false;
    self->flip_y = false;
    self->transpose_xy = false;
    self->hidden = false;
    self->hidden_by_parent = false;
    self->rendered_hidden = false;
    // Comes last because it reads the position, pixel size, transposition and transform set above.
    update_current_area(self);
}

bool common_hal_displayio_tilegrid_get_hidden(const displayio_tilegrid_t *self) { return self->hidden; }

// Hiding sets no change flag, because get_refresh_areas tests the hidden flags first and hands out
// the old area. Showing needs a full repaint, since other content may have been drawn there
// meanwhile.
void common_hal_displayio_tilegrid_set_hidden(displayio_tilegrid_t *self, bool hidden) {
    self->hidden = hidden;
    self->rendered_hidden = false;
    if (!hidden) {
        self->full_change = true;
    }
}

// Kept apart from the grid's own flag, so showing the parent does not reveal a grid that was
// itself hidden; either flag is enough to suppress painting.
void displayio_tilegrid_set_hidden_by_parent(displayio_tilegrid_t *self, bool hidden) {
    self->hidden_by_parent = hidden;
    self->rendered_hidden = false;
    if (!hidden) {
        self->full_change = true;
    }
}

bool displayio_tilegrid_get_rendered_hidden(const displayio_tilegrid_t *self) { return self->rendered_hidden; }
void displayio_tilegrid_set_in_group(displayio_tilegrid_t *self, bool in_group) { self->in_group = in_group; }
bool displayio_tilegrid_get_in_group(const displayio_tilegrid_t *self) { return self->in_group; }

// The pointer is kept, not the contents, so the transform must outlive its use here. After
// changing it in place, call this again, or current_area stays at the old position. Passing null
// detaches the grid and leaves current_area as it was.
void displayio_tilegrid_update_transform(displayio_tilegrid_t *self, const displayio_buffer_transform_t *transform) {
    self->in_group = transform != nullptr;
    self->absolute_transform = transform;
    if (transform != nullptr) {
        self->moved = true;
        update_current_area(self);
    }
}

int16_t common_hal_displayio_tilegrid_get_x(const displayio_tilegrid_t *self) { return self->x; }
int16_t common_hal_displayio_tilegrid_get_y(const displayio_tilegrid_t *self) { return self->y; }

// Only current_area follows the new position. previous_area keeps the old one until
// finish_refresh, which lets the refresh repaint the place the grid has left.
void common_hal_displayio_tilegrid_set_x(displayio_tilegrid_t *self, int16_t x) {
    if (self->x == x) {
        return;
    }
    self->moved = true;
    self->x = x;
    update_current_area(self);
}

void common_hal_displayio_tilegrid_set_y(displayio_tilegrid_t *self, int16_t y) {
    if (self->y == y) {
        return;
    }
    self->moved = true;
    self->y = y;
    update_current_area(self);
}

ov_obj_t common_hal_displayio_tilegrid_get_pixel_shader(const displayio_tilegrid_t *self) { return self->pixel_shader; }
void common_hal_displayio_tilegrid_set_pixel_shader(displayio_tilegrid_t *self, ov_obj_t pixel_shader) {
    self->pixel_shader = pixel_shader;
    self->full_change = true;
}

ov_obj_t common_hal_displayio_tilegrid_get_bitmap(const displayio_tilegrid_t *self) { return self->bitmap; }
// The tile counts and tile sizes stay as they are, so the new bitmap has to suit the same tile
// layout, and the stored indexes keep their width and meaning.
void common_hal_displayio_tilegrid_set_bitmap(displayio_tilegrid_t *self, ov_obj_t bitmap) {
    self->bitmap = bitmap;
    self->full_change = true;
}

bool common_hal_displayio_tilegrid_get_flip_x(const displayio_tilegrid_t *self) { return self->flip_x; }
// Mirroring happens inside the grid's rectangle, so the area need not be recomputed and a full
// repaint is enough.
void common_hal_displayio_tilegrid_set_flip_x(displayio_tilegrid_t *self, bool flip_x) {
    if (self->flip_x == flip_x) {
        return;
    }
    self->flip_x = flip_x;
    self->full_change = true;
}

bool common_hal_displayio_tilegrid_get_flip_y(const displayio_tilegrid_t *self) { return self->flip_y; }
void common_hal_displayio_tilegrid_set_flip_y(displayio_tilegrid_t *self, bool flip_y) {
    if (self->flip_y == flip_y) {
        return;
    }
    self->flip_y = flip_y;
    self->full_change = true;
}

bool common_hal_displayio_tilegrid_get_transpose_xy(const displayio_tilegrid_t *self) { return self->transpose_xy; }
void common_hal_displayio_tilegrid_set_transpose_xy(displayio_tilegrid_t *self, bool transpose_xy) {
    if (self->transpose_xy == transpose_xy) {
        return;
    }
    self->transpose_xy = transpose_xy;
    // A square grid covers the same rectangle either way, so only its content changes. A 32 x 16
    // grid becomes 16 x 32, and marking it as moved gets the old footprint repainted too.
    if (self->pixel_width == self->pixel_height) {
        self->full_change = true;
        return;
    }
    update_current_area(self);
    self->moved = true;
}

// The test uses the units of the grid's own x and y, without the display transform, and leaves out
// the far edges. A grid at x = 10 with two tiles of width 8 contains 10 to 25. The sums are
// 32-bit, so they can't wrap near the int16_t limit.
bool common_hal_displayio_tilegrid_contains(const displayio_tilegrid_t *self, int16_t x, int16_t y) {
    int32_t x1 = self->x, y1 = self->y;
    return x >= x1 && x < x1 + (int32_t)self->width_in_tiles * self->tile_width && y >= y1 &&
           y < y1 + (int32_t)self->height_in_tiles * self->tile_height;
}

// Scrolls by choosing which stored cell appears first; the storage itself is not shifted. Values
// beyond the grid size wrap around when painting.
void common_hal_displayio_tilegrid_set_top_left(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    self->top_left_x = x;
    self->top_left_y = y;
    self->full_change = true;
}

// x and y name a cell in storage, regardless of scrolling, and must be inside the grid, as they
// are not checked here.
uint16_t common_hal_displayio_tilegrid_get_tile(const displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    const uint8_t *tiles = tile_storage(self);
    if (tiles == nullptr) {
        return 0;
    }
    size_t i = (size_t)y * self->width_in_tiles + x;
    return two_byte_tiles(self) ? ((const uint16_t *)tiles)[i] : tiles[i];
}

void displayio_tilegrid_mark_tile_dirty(displayio_tilegrid_t *self, uint16_t x, uint16_t y) {
    if (self->width_in_tiles == 0 || self->height_in_tiles == 0) {
        return;
    }
    // Undoes the scroll to find where a stored cell is shown. With 5 columns, top_left_x = 3 and x
    // = 1, the remainder is -2 and becomes 3; painting maps shown column 3 back to (3 + 3) % 5 =
    // 1.
    int32_t column = ((int32_t)x - self->top_left_x) % self->width_in_tiles;
    if (column < 0) {
        column += self->width_in_tiles;
    }
    int32_t row = ((int32_t)y - self->top_left_y) % self->height_in_tiles;
    if (row < 0) {
        row += self->height_in_tiles;
    }
    displayio_area_t tile = {(int16_t)(column * self->tile_width), (int16_t)(row * self->tile_height),
                             (int16_t)((column + 1) * self->tile_width), (int16_t)((row + 1) * self->tile_height),
                             nullptr};
    // dirty_area only means something while partial_change is set. Otherwise it may hold display
    // coordinates from an earlier refresh, so it is replaced and not merged.
    if (self->partial_change) {
        displayio_area_union(&self->dirty_area, &tile, &self->dirty_area);
    } else {
        displayio_area_copy(&tile, &self->dirty_area);
    }
    self->partial_change = true;
}

// The storage must already hold valid indexes of the width two_byte_tiles gives, because nothing
// is written to it here. The tile size and source tile count are unchanged.
void displayio_tilegrid_set_tile_storage(displayio_tilegrid_t *self, uint8_t *tiles, uint16_t width, uint16_t height) {
    self->inline_tiles = false;
    self->tiles = tiles;
    self->width_in_tiles = width;
    self->height_in_tiles = height;
    self->pixel_width = (uint16_t)(width * self->tile_width);
    self->pixel_height = (uint16_t)(height * self->tile_height);
    self->full_change = true;
    update_current_area(self);
}

void common_hal_displayio_tilegrid_set_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y, uint16_t tile_index) {
    // Painting turns the index into bitmap coordinates without another check, so an index past the
    // last tile is stopped here. x and y are not tested and must lie inside the grid.
    if (tile_index >= self->tiles_in_bitmap) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Tile index out of bounds"));
    }
    uint8_t *tiles = tile_storage(self);
    size_t i = (size_t)y * self->width_in_tiles + x;
    if (two_byte_tiles(self)) {
        ((uint16_t *)tiles)[i] = tile_index;
    } else {
        tiles[i] = (uint8_t)tile_index;
    }
    displayio_tilegrid_mark_tile_dirty(self, x, y);
}

// index counts pixels row by row from the top left of area, whatever the packing.
void displayio_store_pixel(const _displayio_colorspace_t *cs, const displayio_area_t *area, uint32_t index,
                           uint32_t pixel, uint32_t *buffer) {
    switch (cs->depth) {
        case 16:
            ((uint16_t *)buffer)[index] = (uint16_t)pixel;
            return;
        case 32:
            buffer[index] = pixel;
            return;
        // The lowest byte goes first: pixel 0x112233 is stored as 0x33, 0x22, 0x11.
        case 24: {
            uint8_t *b = (uint8_t *)buffer + 3 * index;
            b[0] = (uint8_t)pixel;
            b[1] = (uint8_t)(pixel >> 8);
            b[2] = (uint8_t)(pixel >> 16);
            return;
        }
        case 8:
            ((uint8_t *)buffer)[index] = (uint8_t)pixel;
            return;
        case 1:
        case 2:
        case 4: {
            uint32_t depth = cs->depth;
            uint32_t ppb = 8 / depth;
            uint32_t byte, slot;
            // Neighbours in a row share a byte. At depth 2 a byte holds 4 pixels, so index 6 lands
            // in byte 1, slot 2.
            if (cs->pixels_in_byte_share_row) {
                byte = index / ppb;
                slot = index % ppb;
            } else {
                // Here pixels stacked in a column share a byte, with rows counted from the top of
                // the area. At depth 1 and width 10, index 93 is row 9, column 3, which gives byte
                // 1 * 10 + 3 = 13, slot 1.
                uint32_t w = displayio_area_width(area);
                uint32_t row = index / w, column = index % w;
                byte = (row / ppb) * w + column;
                slot = row % ppb;
            }
            // Reversed order puts slot 0 in the highest bits: at depth 2 it shifts by 6 instead of
            // 0. The pixel is then merged with OR, so its bits in the buffer must be zero
            // beforehand.
            uint32_t shift = cs->reverse_pixels_in_byte ? depth * (ppb - 1 - slot) : depth * slot;
            ((uint8_t *)buffer)[byte] |= (uint8_t)(pixel << shift);
            return;
        }
        default:
            return;
    }
}

// Paints the part of area this grid covers and returns true only if no pixel of it is left for
// something underneath. Pixels already set in mask are kept, so layers have to be painted from
// front to back with the same mask and buffer.
bool displayio_tilegrid_fill_area(displayio_tilegrid_t *self, const _displayio_colorspace_t *colorspace,
                                  const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    const uint8_t *tiles = tile_storage(self);
    if (tiles == nullptr || self->hidden || self->hidden_by_parent) {
        return false;
    }
    // A grid of no tiles or of empty tiles shows nothing.
    if (self->width_in_tiles == 0 || self->height_in_tiles == 0 || self->tile_width == 0 || self->tile_height == 0 ||
        self->bitmap_width_in_tiles == 0) {
        return false;
    }
    displayio_area_t overlap;
    if (!displayio_area_compute_overlap(area, &self->current_area, &overlap)) {
        return false;
    }
    // Starts true only when the grid's rectangle covers the whole request; a transparent pixel
    // below turns it false.
    bool full = displayio_area_equal(&overlap, area);
    const displayio_buffer_transform_t *t = transform_of(self);
    uint16_t area_width = displayio_area_width(area);
    uint16_t w_prime = extent_w(self), h_prime = extent_h(self);

    const ov_obj_type_t *bitmap_type = ov_obj_get_type(self->bitmap);
    // Types are resolved once here to keep the checks out of the pixel loop. A source that is
    // neither kind of bitmap reads as pixel value 0.
    displayio_bitmap_t *bitmap = bitmap_type == &displayio_bitmap_type ? (displayio_bitmap_t *)OV_OBJ_TO_PTR(self->bitmap)
                                                                       : nullptr;
    displayio_ondiskbitmap_t *ondisk = bitmap_type == &displayio_ondiskbitmap_type
                                           ? (displayio_ondiskbitmap_t *)OV_OBJ_TO_PTR(self->bitmap)
                                           : nullptr;
    if (bitmap != nullptr && bitmap->data == nullptr) {
        return false; // deinitialised under the grid
    }
    // A shader of None passes bitmap values straight to the buffer, whereas a shader of an unknown
    // type makes every pixel transparent.
    const ov_obj_type_t *shader_type = self->pixel_shader == ov_const_none ? nullptr : ov_obj_get_type(self->pixel_shader);
    displayio_palette_t *palette =
        shader_type == &displayio_palette_type ? (displayio_palette_t *)OV_OBJ_TO_PTR(self->pixel_shader) : nullptr;
    displayio_colorconverter_t *converter = shader_type == &displayio_colorconverter_type
                                                ? (displayio_colorconverter_t *)OV_OBJ_TO_PTR(self->pixel_shader)
                                                : nullptr;
    tilepalettemapper_tilepalettemapper_t *mapper =
        shader_type == &tilepalettemapper_tilepalettemapper_type
            ? (tilepalettemapper_tilepalettemapper_t *)OV_OBJ_TO_PTR(self->pixel_shader)
            : nullptr;
    bool two_byte = two_byte_tiles(self);

    for (int32_t py = overlap.y1; py < overlap.y2; py++) {
        for (int32_t px = overlap.x1; px < overlap.x2; px++) {
            // Counted from the corner of area, not of overlap, because mask and buffer are laid
            // out for the whole request. For an area 20 wide starting at (10, 5), pixel (12, 6)
            // has index 22.
            uint32_t index = (uint32_t)(py - area->y1) * area_width + (uint32_t)(px - area->x1);
            if (mask[index / 32] & (1u << (index % 32))) {
                continue;
            }
            int32_t gx, gy;
            // The inverse of place_area: with a transposed transform, display x yields the node's
            // y.
            if (t->transpose_xy) {
                gy = unit_of(px, (int16_t)t->x, t->dx);
                gx = unit_of(py, (int16_t)t->y, t->dy);
            } else {
                gx = unit_of(px, (int16_t)t->x, t->dx);
                gy = unit_of(py, (int16_t)t->y, t->dy);
            }
            int32_t a = gx - self->x, b = gy - self->y;
            // Keeps negative or too large offsets away from the unsigned arithmetic and table
            // lookups that follow.
            if (a < 0 || b < 0 || a >= w_prime || b >= h_prime) {
                continue;
            }
            // Transposition is undone before the flips, since flip_x and flip_y act on the
            // untransposed axes that pixel_width and pixel_height describe.
            int32_t u = self->transpose_xy ? b : a;
            int32_t v = self->transpose_xy ? a : b;
            int32_t cx = self->flip_x ? self->pixel_width - 1 - u : u;
            int32_t cy = self->flip_y ? self->pixel_height - 1 - v : v;
            // With tiles 8 wide, 4 columns and top_left_x = 3, cx = 19 lies in shown column 2, and
            // (2 + 3) % 4 selects stored column 1.
            uint32_t column = ((uint32_t)cx / self->tile_width + self->top_left_x) % self->width_in_tiles;
            uint32_t row = ((uint32_t)cy / self->tile_height + self->top_left_y) % self->height_in_tiles;
            uint32_t ti = column + row * self->width_in_tiles;
            uint32_t tile = two_byte ? ((const uint16_t *)tiles)[ti] : tiles[ti];
            // Tiles are numbered row by row in the bitmap. With 4 tiles per row, each 8 wide, tile
            // 7 is in column 3 of row 1, so cx = 19 reads sx = 3 * 8 + 3 = 27.
            int32_t sx = (int32_t)((tile % self->bitmap_width_in_tiles) * self->tile_width + (uint32_t)cx % self->tile_width);
            int32_t sy = (int32_t)((tile / self->bitmap_width_in_tiles) * self->tile_height + (uint32_t)cy % self->tile_height);
            displayio_input_pixel_t input;
            input.x = (uint16_t)a;
            input.y = (uint16_t)b;
            input.tile = (uint8_t)tile;
            input.tile_x = (uint16_t)sx;
            input.tile_y = (uint16_t)sy;
            if (bitmap != nullptr) {
                input.pixel = common_hal_displayio_bitmap_get_pixel(bitmap, (int16_t)sx, (int16_t)sy);
            } else if (ondisk != nullptr) {
                input.pixel = common_hal_displayio_ondiskbitmap_get_pixel(ondisk, (int16_t)sx, (int16_t)sy);
            } else {
                input.pixel = 0;
            }
            // Opaque has to be preset, because a palette cache hit and the path without a shader
            // write only the pixel.
            displayio_output_pixel_t output = {0, true};
            if (mapper != nullptr) {
                // The mapper receives the stored column and row, after scrolling, so its choice
                // stays with the cell as the grid scrolls.
                tilepalettemapper_tilepalettemapper_get_color(mapper, colorspace, &input, &output, (uint16_t)column,
                                                              (uint16_t)row);
            } else if (palette != nullptr) {
                displayio_palette_get_color(palette, colorspace, &input, &output);
            } else if (converter != nullptr) {
                displayio_colorconverter_convert(converter, colorspace, &input, &output);
            } else if (shader_type == nullptr) {
                output.pixel = input.pixel;
            } else {
                output.opaque = false;
            }
            // The mask bit stays clear, so a layer painted later can still fill this pixel.
            if (!output.opaque) {
                full = false;
                continue;
            }
            mask[index / 32] |= 1u << (index % 32);
            displayio_store_pixel(colorspace, area, index, output.pixel, buffer);
        }
    }
    return full;
}

// Puts the areas to repaint in front of tail and returns the new head, or tail itself if nothing
// changed. The list nodes live inside the grid, so they must be used before the grid changes
// again. Call it once before each finish_refresh, as the partial case converts dirty_area in
// place.
displayio_area_t *displayio_tilegrid_get_refresh_areas(displayio_tilegrid_t *self, displayio_area_t *tail) {
    bool drawn_before = !(self->previous_area.x1 == -1 && self->previous_area.x2 == -1 &&
                          self->previous_area.y1 == -1 && self->previous_area.y2 == -1) &&
                        !displayio_area_empty(&self->previous_area);
    // Whatever lies under the old area has to be repainted. finish_refresh then forgets that area.
    if (self->hidden || self->hidden_by_parent) {
        self->rendered_hidden = true;
        if (!drawn_before) {
            return tail;
        }
        self->previous_area.next = tail;
        return &self->previous_area;
    }
    if (self->moved && drawn_before) {
        // Overwriting a pending dirty_area loses nothing, because the union contains the whole
        // current area.
        displayio_area_union(&self->previous_area, &self->current_area, &self->dirty_area);
        // One merged rectangle is used unless it exceeds twice the grid's size. At scale 1, a 16 x
        // 16 grid moved by 4 gives 20 x 16 = 320 pixels, below 512, so it is merged; moved by 100
        // it gives 1856, and the two places are listed separately.
        if (displayio_area_size(&self->dirty_area) > 2u * self->pixel_width * self->pixel_height) {
            self->previous_area.next = tail;
            self->current_area.next = &self->previous_area;
            return &self->current_area;
        }
        self->dirty_area.next = tail;
        return &self->dirty_area;
    }
    if (ov_obj_is_type(self->bitmap, &displayio_bitmap_type)) {
        displayio_bitmap_t *bitmap = (displayio_bitmap_t *)OV_OBJ_TO_PTR(self->bitmap);
        // The returned list serves only as a sign that the bitmap changed. With several source
        // tiles, a changed part may show in any cell, so the whole grid is repainted.
        if (displayio_bitmap_get_refresh_areas(bitmap, tail) != tail) {
            if (self->tiles_in_bitmap == 1) {
                displayio_area_copy(&bitmap->dirty_area, &self->dirty_area);
                self->partial_change = true;
            } else {
                self->full_change = true;
            }
        }
    }
    // Nothing records which pixels use a changed entry, so any palette edit repaints the whole
    // grid.
    if (ov_obj_is_type(self->pixel_shader, &displayio_palette_type) &&
        displayio_palette_needs_refresh((displayio_palette_t *)OV_OBJ_TO_PTR(self->pixel_shader))) {
        self->full_change = true;
    }
    if (self->full_change || !drawn_before) {
        self->current_area.next = tail;
        return &self->current_area;
    }
    if (!self->partial_change) {
        return tail;
    }
    // The changed pixels of the tile at the grid's origin, as display pixels.
    int32_t x1 = self->dirty_area.x1, x2 = self->dirty_area.x2, y1 = self->dirty_area.y1, y2 = self->dirty_area.y2;
    // Mirroring a half-open range swaps its ends: at width 16, [2, 5) becomes [11, 14).
    if (self->flip_x) {
        int32_t t = x1;
        x1 = self->pixel_width - x2;
        x2 = self->pixel_width - t;
    }
    if (self->flip_y) {
        int32_t t = y1;
        y1 = self->pixel_height - y2;
        y2 = self->pixel_height - t;
    }
    // Flips come before transposition here, the reverse of the order in fill_area, because this
    // goes from grid to display. The edges were copied to locals above since dirty_area is also
    // the output.
    if (self->transpose_xy) {
        place_area(self, y1, y2, x1, x2, &self->dirty_area);
    } else {
        place_area(self, x1, x2, y1, y2, &self->dirty_area);
    }
    self->dirty_area.next = tail;
    return &self->dirty_area;
}

// Call this only after the collected areas have been painted: it clears the flags and makes
// current_area the drawn position after a move or first draw.
void displayio_tilegrid_finish_refresh(displayio_tilegrid_t *self) {
    bool drawn_before = !(self->previous_area.x1 == -1 && self->previous_area.x2 == -1) &&
                        !displayio_area_empty(&self->previous_area);
    if (drawn_before && (self->hidden || self->hidden_by_parent)) {
        self->previous_area = never_drawn;
    } else if (self->moved || !drawn_before) {
        displayio_area_copy(&self->current_area, &self->previous_area);
    }
    self->partial_change = false;
    self->full_change = false;
    self->moved = false;
    // The palette and bitmap may be shared, and clearing their state here hides the change from
    // grids that have not yet collected areas. All grids must therefore collect before any of them
    // finishes.
    if (ov_obj_is_type(self->pixel_shader, &displayio_palette_type)) {
        displayio_palette_finish_refresh((displayio_palette_t *)OV_OBJ_TO_PTR(self->pixel_shader));
    }
    if (ov_obj_is_type(self->bitmap, &displayio_bitmap_type)) {
        displayio_bitmap_finish_refresh((displayio_bitmap_t *)OV_OBJ_TO_PTR(self->bitmap));
    }
}

// Returns false and leaves area untouched when there is no drawn place to report.
bool displayio_tilegrid_get_previous_area(const displayio_tilegrid_t *self, displayio_area_t *area) {
    if (displayio_area_empty(&self->previous_area)) {
        return false;
    }
    displayio_area_copy(&self->previous_area, area);
    return true;
}
