// Pixel formats of displays (colour-space records), the records that pixel
// shaders read and write, and the conversion of 24-bit colours to a display's
// native format.
#pragma once

#include <stdbool.h>
#include <stdint.h>

typedef struct {
    uint8_t depth;
    uint8_t bytes_per_cell;
    uint8_t tricolor_hue;
    uint8_t fourcolor_hue;
    uint8_t grayscale_bit;
    bool grayscale;
    bool tricolor;
    bool fourcolor;
    bool sixcolor;
    bool sevencolor;
    bool pixels_in_byte_share_row;
    bool reverse_pixels_in_byte;
    bool reverse_bytes_in_word;
    bool dither;
} _displayio_colorspace_t;

typedef struct {
    uint32_t pixel;
    uint16_t x;
    uint16_t y;
    uint8_t tile;
    uint16_t tile_x;
    uint16_t tile_y;
} displayio_input_pixel_t;

typedef struct {
    uint32_t pixel;
    bool opaque;
} displayio_output_pixel_t;

// Input encodings of colour converters.
typedef enum : uint8_t {
    DISPLAYIO_COLORSPACE_RGB888 = 0,
    DISPLAYIO_COLORSPACE_RGB565 = 1,
    DISPLAYIO_COLORSPACE_RGB555 = 2,
    DISPLAYIO_COLORSPACE_RGB565_SWAPPED = 3,
    DISPLAYIO_COLORSPACE_RGB555_SWAPPED = 4,
    DISPLAYIO_COLORSPACE_BGR565 = 5,
    DISPLAYIO_COLORSPACE_BGR555 = 6,
    DISPLAYIO_COLORSPACE_BGR565_SWAPPED = 7,
    DISPLAYIO_COLORSPACE_BGR555_SWAPPED = 8,
    DISPLAYIO_COLORSPACE_L8 = 9,
    DISPLAYIO_COLORSPACE_COUNT = 10,
} displayio_colorspace_t;

uint8_t displayio_colorconverter_compute_luma(uint32_t color_rgb888);
uint8_t displayio_colorconverter_compute_chroma(uint32_t color_rgb888);
uint8_t displayio_colorconverter_compute_hue(uint32_t color_rgb888);
uint32_t displayio_colorconverter_dither_noise_1(uint32_t n);
uint32_t displayio_colorconverter_dither_noise_2(uint32_t x, uint32_t y);
// A value of the given input encoding as 0xRRGGBB.
uint32_t displayio_colorspace_to_rgb888(displayio_colorspace_t colorspace, uint32_t value);
// The common conversion of input->pixel (0xRRGGBB) to the colour space's format.
void displayio_convert_color(const _displayio_colorspace_t *colorspace, bool dither,
                             const displayio_input_pixel_t *input, displayio_output_pixel_t *output);
