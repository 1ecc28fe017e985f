// Image filters applied in place to 16-bit bitmaps of byte-swapped RGB565
// pixels: convolution and thresholding, channel mixing, solarisation,
// lookup tables, false colour and blending through a 64 x 64 table. Pixels
// whose mask value is non-zero are left as they are.
#pragma once

#include <stdint.h>

#include "shared-module/displayio/Bitmap.h"

typedef struct {
    uint8_t r[32];
    uint8_t g[64];
    uint8_t b[32];
} bitmapfilter_lookup_table_t;

// weights: k x k integers, row-major. mask may be null.
void common_hal_bitmapfilter_morph(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, int32_t ksize_full,
                                   const int32_t *weights, float mul, float add, bool threshold, int32_t offset,
                                   bool invert);
// The twelve weights rr, rg, rb, r_add, gr, gg, gb, g_add, br, bg, bb, b_add.
void common_hal_bitmapfilter_mix(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, const float weights[12]);
void common_hal_bitmapfilter_solarize(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, float threshold);
void common_hal_bitmapfilter_lookup(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask,
                                    const bitmapfilter_lookup_table_t *table);
// colors: 256 RGB565 values.
void common_hal_bitmapfilter_false_color(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, const uint16_t colors[256]);
// table: 4096 six-bit entries, [first x 64 + second].
void common_hal_bitmapfilter_blend(displayio_bitmap_t *dest, displayio_bitmap_t *src1, displayio_bitmap_t *src2,
                                   displayio_bitmap_t *mask, const uint8_t table[4096]);

// The integer nearest to v, halves away from zero, limited to 32 bits.
int32_t bitmapfilter_nearest(double v);
