// ColorConverter: a shader whose values are colours in one of the input
// encodings, with one optional transparent colour.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/color.h"

// No colour: outside the 24-bit range.
constexpr uint32_t NO_TRANSPARENT_COLOR = 0x1000000;

// The three cached_ fields describe one conversion and are written together. They stay usable
// across a change of dither, since only undithered results are stored.
typedef struct {
    ov_obj_base_t base;
    bool dither;
    // A displayio_colorspace_t kept in one byte and cast back when a pixel is decoded.
    uint8_t input_colorspace;
    // Target of the single-colour convert call only; displayio_colorconverter_convert takes its
    // target from its caller.
    _displayio_colorspace_t output_colorspace;
    // In the input encoding, or NO_TRANSPARENT_COLOR when there is none.
    uint32_t transparent_color;
    // Compared by address, not by content; nullptr until a first result is stored, so the zeroed
    // pixel fields don't count as a hit.
    const _displayio_colorspace_t *cached_colorspace;
    uint32_t cached_input_pixel;
    uint32_t cached_output_color;
} displayio_colorconverter_t;

extern const ov_obj_type_t displayio_colorconverter_type;

void common_hal_displayio_colorconverter_construct(displayio_colorconverter_t *self, bool dither,
                                                   displayio_colorspace_t input_colorspace);
uint32_t common_hal_displayio_colorconverter_convert(displayio_colorconverter_t *self, uint32_t color);
void common_hal_displayio_colorconverter_set_dither(displayio_colorconverter_t *self, bool dither);
bool common_hal_displayio_colorconverter_get_dither(const displayio_colorconverter_t *self);
// False when another colour is transparent already.
bool common_hal_displayio_colorconverter_make_transparent(displayio_colorconverter_t *self, uint32_t color);
void common_hal_displayio_colorconverter_make_opaque(displayio_colorconverter_t *self, uint32_t color);

void displayio_colorconverter_convert(displayio_colorconverter_t *self, const _displayio_colorspace_t *colorspace,
                                      const displayio_input_pixel_t *input, displayio_output_pixel_t *output);
bool displayio_colorconverter_needs_refresh(const displayio_colorconverter_t *self);
void displayio_colorconverter_finish_refresh(displayio_colorconverter_t *self);
