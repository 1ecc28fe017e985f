// Palette shading: value → entry → converted colour, cached per entry and
// colour space unless dithering.
#include "shared-module/displayio/Palette.h"

#include "py/gc.h"

// Holds a table of colours and shades pixels by using the input value as an index into it. A
// lookup first rejects transparent and out-of-range values, then reuses the entry's cached result
// if it was made for the same colour space, and otherwise converts the stored rgb888. Colour and
// transparency edits raise needs_refresh, which tile grids read when they collect areas and clear
// once the refresh is finished.
void common_hal_displayio_palette_construct(displayio_palette_t *self, uint32_t color_count, bool dither) {
    self->color_count = color_count;
    // Scanned: a cached colour space may live on the heap.
    self->colors = (_displayio_color_t *)m_malloc(sizeof(_displayio_color_t) * (color_count ? color_count : 1));
    self->dither = dither;
    self->needs_refresh = false;
}

uint32_t common_hal_displayio_palette_get_len(const displayio_palette_t *self) { return self->color_count; }

void common_hal_displayio_palette_set_color(displayio_palette_t *self, uint32_t index, uint32_t color) {
    _displayio_color_t *c = &self->colors[index];
    // Writing the same colour again keeps the cached conversion and asks for no repaint.
    if (c->rgb888 == color) {
        return;
    }
    c->rgb888 = color;
    // Clearing the pointer alone voids the cache, because a lookup compares it before using
    // cached_color.
    c->cached_colorspace = nullptr;
    self->needs_refresh = true;
}

uint32_t common_hal_displayio_palette_get_color(const displayio_palette_t *self, uint32_t index) {
    return self->colors[index].rgb888;
}

void common_hal_displayio_palette_make_transparent(displayio_palette_t *self, uint32_t index) {
    self->colors[index].transparent = true;
    self->needs_refresh = true;
}

void common_hal_displayio_palette_make_opaque(displayio_palette_t *self, uint32_t index) {
    self->colors[index].transparent = false;
    self->needs_refresh = true;
}

bool common_hal_displayio_palette_is_transparent(const displayio_palette_t *self, uint32_t index) {
    return self->colors[index].transparent;
}

void common_hal_displayio_palette_set_dither(displayio_palette_t *self, bool dither) { self->dither = dither; }
bool common_hal_displayio_palette_get_dither(const displayio_palette_t *self) { return self->dither; }

void displayio_palette_get_color(displayio_palette_t *self, const _displayio_colorspace_t *colorspace,
                                 const displayio_input_pixel_t *input, displayio_output_pixel_t *output) {
    uint32_t index = input->pixel;
    // With 4 colours, an input of 4 or more comes out transparent; output->pixel is left
    // unwritten.
    if (index >= self->color_count || self->colors[index].transparent) {
        output->opaque = false;
        return;
    }
    _displayio_color_t *c = &self->colors[index];
    // The grayscale settings are compared as well as the pointer, so a change made inside the same
    // colour space object still forces a new conversion.
    if (!self->dither && c->cached_colorspace == colorspace &&
        c->cached_colorspace_grayscale_bit == colorspace->grayscale_bit &&
        c->cached_colorspace_grayscale == colorspace->grayscale) {
        output->pixel = c->cached_color;
        return;
    }
    displayio_input_pixel_t rgb = *input;
    rgb.pixel = c->rgb888;
    displayio_convert_color(colorspace, self->dither, &rgb, output);
    // A cache hit leaves output->opaque as the caller set it, so only opaque results may be
    // stored.
    if (!self->dither && output->opaque) {
        c->cached_colorspace = colorspace;
        c->cached_color = output->pixel;
        c->cached_colorspace_grayscale_bit = colorspace->grayscale_bit;
        c->cached_colorspace_grayscale = colorspace->grayscale;
    }
}

bool displayio_palette_needs_refresh(const displayio_palette_t *self) { return self->needs_refresh; }
void displayio_palette_finish_refresh(displayio_palette_t *self) { self->needs_refresh = false; }
