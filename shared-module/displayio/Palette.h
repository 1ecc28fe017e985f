// Palette: a colour table shader with per-entry transparency and a cached
// conversion per entry.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/color.h"

// Lays out the palette as a separately allocated array of entries, each pairing a colour with its
// last conversion, so that repeated pixels of one value skip the conversion while the target
// colour space stays the same.
typedef struct {
    uint32_t rgb888;
    // Null means nothing is cached; otherwise cached_color holds only for this exact object,
    // compared by address.
    const _displayio_colorspace_t *cached_colorspace;
    uint32_t cached_color;
    // Copies of the colour space's settings at caching time, needed since the object may change
    // while its address does not.
    uint8_t cached_colorspace_grayscale_bit;
    bool cached_colorspace_grayscale;
    bool transparent;
} _displayio_color_t;

typedef struct {
    ov_obj_base_t base;
    _displayio_color_t *colors;
    uint32_t color_count;
    // Set by colour and transparency edits, cleared by displayio_palette_finish_refresh.
    bool needs_refresh;
    bool dither;
} displayio_palette_t;

extern const ov_obj_type_t displayio_palette_type;

void common_hal_displayio_palette_construct(displayio_palette_t *self, uint32_t color_count, bool dither);
uint32_t common_hal_displayio_palette_get_len(const displayio_palette_t *self);
void common_hal_displayio_palette_set_color(displayio_palette_t *self, uint32_t index, uint32_t color);
uint32_t common_hal_displayio_palette_get_color(const displayio_palette_t *self, uint32_t index);
void common_hal_displayio_palette_make_transparent(displayio_palette_t *self, uint32_t index);
void common_hal_displayio_palette_make_opaque(displayio_palette_t *self, uint32_t index);
bool common_hal_displayio_palette_is_transparent(const displayio_palette_t *self, uint32_t index);
void common_hal_displayio_palette_set_dither(displayio_palette_t *self, bool dither);
bool common_hal_displayio_palette_get_dither(const displayio_palette_t *self);

void displayio_palette_get_color(displayio_palette_t *self, const _displayio_colorspace_t *colorspace,
                                 const displayio_input_pixel_t *input, displayio_output_pixel_t *output);
bool displayio_palette_needs_refresh(const displayio_palette_t *self);
void displayio_palette_finish_refresh(displayio_palette_t *self);
