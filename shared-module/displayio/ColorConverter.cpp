// Colour-converter shading: decode the input encoding, convert, and keep the
// last conversion for the next pixel.
#include "shared-module/displayio/ColorConverter.h"

// Converts pixels from one input encoding to a display's colour format. A pixel passes three steps
// in order: the transparent colour ends the work at once, then the one-entry cache may answer, and
// only then is the colour decoded to RGB888 and converted. The cache is used only while dithering
// is off, and its entry is keyed by the raw pixel and the address of the target colourspace.
void common_hal_displayio_colorconverter_construct(displayio_colorconverter_t *self, bool dither,
                                                   displayio_colorspace_t input_colorspace) {
    self->dither = dither;
    self->input_colorspace = input_colorspace;
    self->output_colorspace = {};
    self->output_colorspace.depth = 16;
    self->transparent_color = NO_TRANSPARENT_COLOR;
    self->cached_colorspace = nullptr;
    self->cached_input_pixel = 0;
    self->cached_output_color = 0;
}

// Converts to the 16-bit format set by the constructor. The transparent colour gives 0, because
// output starts at 0 and is then left unwritten.
uint32_t common_hal_displayio_colorconverter_convert(displayio_colorconverter_t *self, uint32_t color) {
    displayio_input_pixel_t input = {color, 0, 0, 0, 0, 0};
    displayio_output_pixel_t output = {0, true};
    displayio_colorconverter_convert(self, &self->output_colorspace, &input, &output);
    return output.pixel;
}

void common_hal_displayio_colorconverter_set_dither(displayio_colorconverter_t *self, bool dither) {
    self->dither = dither;
}
bool common_hal_displayio_colorconverter_get_dither(const displayio_colorconverter_t *self) { return self->dither; }

bool common_hal_displayio_colorconverter_make_transparent(displayio_colorconverter_t *self, uint32_t color) {
    // Only one colour can be transparent at a time, so even the same colour given again returns
    // false until make_opaque clears it.
    if (self->transparent_color != NO_TRANSPARENT_COLOR) {
        return false;
    }
    self->transparent_color = color;
    return true;
}

void common_hal_displayio_colorconverter_make_opaque(displayio_colorconverter_t *self, uint32_t) {
    self->transparent_color = NO_TRANSPARENT_COLOR;
}

void displayio_colorconverter_convert(displayio_colorconverter_t *self, const _displayio_colorspace_t *colorspace,
                                      const displayio_input_pixel_t *input, displayio_output_pixel_t *output) {
    uint32_t pixel = input->pixel;
    // Compared before decoding, so the transparent colour is in the input encoding. Coming ahead
    // of the cache, it needs no cache reset when it changes.
    if (pixel == self->transparent_color) {
        output->opaque = false;
        return;
    }
    // A hit leaves output->opaque untouched, so the caller must pass it in as true.
    if (!self->dither && self->cached_colorspace == colorspace && self->cached_input_pixel == pixel) {
        output->pixel = self->cached_output_color;
        return;
    }
    displayio_input_pixel_t rgb = *input;
    rgb.pixel = displayio_colorspace_to_rgb888((displayio_colorspace_t)self->input_colorspace, pixel);
    displayio_convert_color(colorspace, self->dither, &rgb, output);
    if (!self->dither && output->opaque) {
        self->cached_colorspace = colorspace;
        self->cached_input_pixel = pixel;
        self->cached_output_color = output->pixel;
    }
}

bool displayio_colorconverter_needs_refresh(const displayio_colorconverter_t *) { return false; }
void displayio_colorconverter_finish_refresh(displayio_colorconverter_t *) {}
