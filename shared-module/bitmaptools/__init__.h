// Drawing and image operations on bitmaps: fills, lines, circles, flood
// fill, copies, rotation and scaling, alpha blending and dithering. Each
// marks the rectangle it may have changed in the bitmap's dirty area.
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"

typedef enum { BITMAPTOOLS_BLENDMODE_NORMAL = 0, BITMAPTOOLS_BLENDMODE_SCREEN = 1 } bitmaptools_blendmode_t;
typedef enum { DITHER_ALGORITHM_ATKINSON = 0, DITHER_ALGORITHM_FLOYD_STENBERG = 1 } bitmaptools_dither_algorithm_t;

// Error-diffusion kernel: count terms of (dx, dy, weight x 256).
typedef struct {
    uint8_t count;
    uint8_t mx; // largest horizontal reach: the margin on both sides of a row
    uint8_t dl; // weight x 256 of the error passed to the next pixel of the row
    struct {
        int8_t dx;
        int8_t dy;
        uint8_t dl;
    } terms[4];
} bitmaptools_dither_algorithm_info_t;

typedef struct {
    int16_t x1, y1, x2, y2; // far edges exclusive
} bitmaptools_rect_t;

// No skip value: outside every bitmap's range.
constexpr uint32_t BITMAPTOOLS_NO_SKIP = 0xffffffffu;
// The default replaced value of boundary_fill: the start point's.
constexpr uint32_t BITMAPTOOLS_FILL_FROM_START = 2147483647u;

void common_hal_bitmaptools_fill_region(displayio_bitmap_t *dest, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                        uint32_t value);
void common_hal_bitmaptools_draw_line(displayio_bitmap_t *dest, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                      uint32_t value);
// xs, ys: count signed values of element_size bytes each.
void common_hal_bitmaptools_draw_polygon(displayio_bitmap_t *dest, const void *xs, const void *ys, size_t element_size,
                                         size_t count, uint32_t value, bool close);
void common_hal_bitmaptools_draw_circle(displayio_bitmap_t *dest, int16_t x, int16_t y, int16_t radius, uint32_t value);
void common_hal_bitmaptools_boundary_fill(displayio_bitmap_t *dest, int16_t x, int16_t y, uint32_t fill_color_value,
                                          uint32_t replaced_color_value);
void common_hal_bitmaptools_replace_color(displayio_bitmap_t *dest, uint32_t old_color, uint32_t new_color);
void common_hal_bitmaptools_blit(displayio_bitmap_t *dest, displayio_bitmap_t *source, int16_t x, int16_t y,
                                 int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint32_t skip_source_index,
                                 uint32_t skip_dest_index);
// data: (x2 - x1) x (y2 - y1) elements of element_size (1, 2 or 4) bytes.
void common_hal_bitmaptools_arrayblit(displayio_bitmap_t *self, const void *data, size_t element_size, int16_t x1,
                                      int16_t y1, int16_t x2, int16_t y2, uint32_t skip_index);
void common_hal_bitmaptools_readinto(displayio_bitmap_t *self, ov_obj_t file, int element_size, int bits_per_pixel,
                                     bool reverse_pixels_in_element, bool swap_bytes_in_element, bool reverse_rows);
void common_hal_bitmaptools_rotozoom(displayio_bitmap_t *dest, int16_t ox, int16_t oy, int16_t dest_clip0_x,
                                     int16_t dest_clip0_y, int16_t dest_clip1_x, int16_t dest_clip1_y,
                                     displayio_bitmap_t *source, int16_t px, int16_t py, int16_t source_clip0_x,
                                     int16_t source_clip0_y, int16_t source_clip1_x, int16_t source_clip1_y,
                                     float angle, float scale, uint32_t skip_index);
// mask may be null. The checks of sizes, depths and colour spaces are the binding's.
void common_hal_bitmaptools_alphablend(displayio_bitmap_t *dest, displayio_bitmap_t *source1,
                                       displayio_bitmap_t *source2, uint8_t colorspace, float factor1, float factor2,
                                       bitmaptools_blendmode_t blendmode, uint32_t skip_source1_index,
                                       uint32_t skip_source2_index, displayio_bitmap_t *mask);
void common_hal_bitmaptools_dither(displayio_bitmap_t *dest, displayio_bitmap_t *source, uint8_t colorspace,
                                   bitmaptools_dither_algorithm_t algorithm);
