// TileGrid: a grid of equally sized tiles cut from one source bitmap, shown
// through a pixel shader, optionally mirrored and transposed.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/color.h"

typedef struct {
    ov_obj_base_t base;
    ov_obj_t bitmap;
    ov_obj_t pixel_shader;
    int16_t x;
    int16_t y;
    uint16_t pixel_width;
    uint16_t pixel_height;
    uint16_t bitmap_width_in_tiles;
    uint32_t tiles_in_bitmap; // at most 65536: tile indexes are 16 bits
    uint16_t width_in_tiles;
    uint16_t height_in_tiles;
    uint16_t tile_width;
    uint16_t tile_height;
    uint16_t top_left_x;
    uint16_t top_left_y;
    uint8_t *tiles; // or, with inline_tiles, the indexes themselves in this word
    const displayio_buffer_transform_t *absolute_transform;
    displayio_area_t dirty_area;
    displayio_area_t previous_area; // empty (-1, -1) when never drawn
    displayio_area_t current_area;
    bool partial_change : 1;
    bool full_change : 1;
    bool moved : 1;
    bool inline_tiles : 1;
    bool in_group : 1;
    bool flip_x : 1;
    bool flip_y : 1;
    bool transpose_xy : 1;
    bool hidden : 1;
    bool hidden_by_parent : 1;
    bool rendered_hidden : 1;
} displayio_tilegrid_t;

extern const ov_obj_type_t displayio_tilegrid_type;

// The size checks (shader, tile sizes, default tile) are the binding's.
void common_hal_displayio_tilegrid_construct(displayio_tilegrid_t *self, ov_obj_t bitmap, uint16_t bitmap_width_in_tiles,
                                             uint32_t tiles_in_bitmap, ov_obj_t pixel_shader, uint16_t width,
                                             uint16_t height, uint16_t tile_width, uint16_t tile_height, int16_t x,
                                             int16_t y, uint16_t default_tile);
bool common_hal_displayio_tilegrid_get_hidden(const displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_hidden(displayio_tilegrid_t *self, bool hidden);
int16_t common_hal_displayio_tilegrid_get_x(const displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_x(displayio_tilegrid_t *self, int16_t x);
int16_t common_hal_displayio_tilegrid_get_y(const displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_y(displayio_tilegrid_t *self, int16_t y);
ov_obj_t common_hal_displayio_tilegrid_get_pixel_shader(const displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_pixel_shader(displayio_tilegrid_t *self, ov_obj_t pixel_shader);
ov_obj_t common_hal_displayio_tilegrid_get_bitmap(const displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_bitmap(displayio_tilegrid_t *self, ov_obj_t bitmap);
bool common_hal_displayio_tilegrid_get_flip_x(const displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_flip_x(displayio_tilegrid_t *self, bool flip_x);
bool common_hal_displayio_tilegrid_get_flip_y(const displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_flip_y(displayio_tilegrid_t *self, bool flip_y);
bool common_hal_displayio_tilegrid_get_transpose_xy(const displayio_tilegrid_t *self);
void common_hal_displayio_tilegrid_set_transpose_xy(displayio_tilegrid_t *self, bool transpose_xy);
bool common_hal_displayio_tilegrid_contains(const displayio_tilegrid_t *self, int16_t x, int16_t y);
void common_hal_displayio_tilegrid_set_top_left(displayio_tilegrid_t *self, uint16_t x, uint16_t y);
uint16_t common_hal_displayio_tilegrid_get_tile(const displayio_tilegrid_t *self, uint16_t x, uint16_t y);
// Raises ValueError "Tile index out of bounds" for a tile the bitmap lacks.
void common_hal_displayio_tilegrid_set_tile(displayio_tilegrid_t *self, uint16_t x, uint16_t y, uint16_t tile_index);
void displayio_tilegrid_mark_tile_dirty(displayio_tilegrid_t *self, uint16_t x, uint16_t y);
// Gives the grid width x height tiles in storage it does not own (the
// console's, outside the heap); null storage leaves it with no tiles, so it
// paints nothing.
void displayio_tilegrid_set_tile_storage(displayio_tilegrid_t *self, uint8_t *tiles, uint16_t width, uint16_t height);

void displayio_tilegrid_set_in_group(displayio_tilegrid_t *self, bool in_group);
bool displayio_tilegrid_get_in_group(const displayio_tilegrid_t *self);
void displayio_tilegrid_update_transform(displayio_tilegrid_t *self, const displayio_buffer_transform_t *transform);
void displayio_tilegrid_set_hidden_by_parent(displayio_tilegrid_t *self, bool hidden);
bool displayio_tilegrid_get_rendered_hidden(const displayio_tilegrid_t *self);
bool displayio_tilegrid_fill_area(displayio_tilegrid_t *self, const _displayio_colorspace_t *colorspace,
                                  const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
displayio_area_t *displayio_tilegrid_get_refresh_areas(displayio_tilegrid_t *self, displayio_area_t *tail);
void displayio_tilegrid_finish_refresh(displayio_tilegrid_t *self);
bool displayio_tilegrid_get_previous_area(const displayio_tilegrid_t *self, displayio_area_t *area);
// Stores one shaded pixel into a refresh buffer by the colour space's depth.
void displayio_store_pixel(const _displayio_colorspace_t *colorspace, const displayio_area_t *area, uint32_t index,
                           uint32_t pixel, uint32_t *buffer);
