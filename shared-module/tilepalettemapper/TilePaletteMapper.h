// TilePaletteMapper: a pixel shader for tile grids that gives every tile of
// its grid its own remapping of bitmap values before a palette or colour
// converter colours them.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/color.h"

typedef struct {
    ov_obj_base_t base;
    ov_obj_t pixel_shader; // a Palette or a ColorConverter
    ov_obj_t tilegrid;     // None until bound
    uint16_t width_in_tiles;
    uint16_t height_in_tiles;
    uint16_t input_color_count;
    uint32_t **tile_mappings; // per tile, row-major: input_color_count mapped values
} tilepalettemapper_tilepalettemapper_t;

extern const ov_obj_type_t tilepalettemapper_tilepalettemapper_type;

void common_hal_tilepalettemapper_tilepalettemapper_construct(tilepalettemapper_tilepalettemapper_t *self,
                                                              ov_obj_t pixel_shader, uint16_t input_color_count);
// RuntimeError when bound already. The grid's size in tiles is taken now.
void tilepalettemapper_tilepalettemapper_bind(tilepalettemapper_tilepalettemapper_t *self, ov_obj_t tilegrid,
                                              uint16_t width_in_tiles, uint16_t height_in_tiles);
ov_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_mapping(tilepalettemapper_tilepalettemapper_t *self,
                                                                    uint16_t x, uint16_t y);
void common_hal_tilepalettemapper_tilepalettemapper_set_mapping(tilepalettemapper_tilepalettemapper_t *self, uint16_t x,
                                                                uint16_t y, size_t len, const ov_obj_t *items);
void tilepalettemapper_tilepalettemapper_get_color(tilepalettemapper_tilepalettemapper_t *self,
                                                   const _displayio_colorspace_t *colorspace,
                                                   const displayio_input_pixel_t *input,
                                                   displayio_output_pixel_t *output, uint16_t x_tile_index,
                                                   uint16_t y_tile_index);
uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_width(const tilepalettemapper_tilepalettemapper_t *self);
uint16_t common_hal_tilepalettemapper_tilepalettemapper_get_height(const tilepalettemapper_tilepalettemapper_t *self);
ov_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_pixel_shader(const tilepalettemapper_tilepalettemapper_t *self);
ov_obj_t common_hal_tilepalettemapper_tilepalettemapper_get_tilegrid(const tilepalettemapper_tilepalettemapper_t *self);
