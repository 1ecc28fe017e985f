// The BMP file reader behind OnDiskBitmap: header, colour table and single
// pixels, read through a caller's read-at function. It trusts nothing in the
// file, never allocates and reports failures as result codes.
#pragma once

#include <stdbool.h>
#include <stdint.h>

// Reads up to len bytes at offset into buf and stores the count in *got:
// 0, or the error number of a failed read.
typedef int (*bmp_read_at_t)(void *ctx, uint32_t offset, uint8_t *buf, uint32_t len, uint32_t *got);

typedef struct {
    void *ctx;
    bmp_read_at_t read_at;
} bmp_source_t;

typedef enum {
    BMP_OK,
    BMP_ERR_READ,        // the source failed
    BMP_ERR_INVALID,     // not a BMP this reader can show: short, bad signature, sizes or depths
    BMP_ERR_HEADER_SIZE, // an information header of another format (bmp_info_t::header_size says which)
    BMP_ERR_COMPRESSED,  // run-length or other compression
    BMP_ERR_PALETTE,     // the colour table is cut short
} bmp_result_t;

// Largest width and height: bitmaps and tile grids count pixels in 16 bits.
constexpr uint32_t BMP_MAX_DIMENSION = 32767;

typedef struct {
    uint32_t header_size;
    uint32_t width;
    uint32_t height;
    uint32_t data_offset;
    uint32_t stride; // bytes per stored row
    uint32_t r_bitmask;
    uint32_t g_bitmask;
    uint32_t b_bitmask;
    uint32_t palette_offset;
    uint16_t palette_count;   // entries to read for depths up to 8 (at most 2^depth), else 0
    uint8_t palette_entry_size; // 4, or 3 in the 12-byte header's format
    uint8_t bits_per_pixel;
    bool bitfield_compressed;
    bool top_down;
} bmp_info_t;

bmp_result_t bmp_read_header(const bmp_source_t *src, bmp_info_t *info);
// Reads info->palette_count colours as 0xXXRRGGBB words (the entry's fourth
// byte on top) into colors.
bmp_result_t bmp_read_palette(const bmp_source_t *src, const bmp_info_t *info, uint32_t *colors);
// The value at (x, y), counting rows from the top: a colour-table index for
// depths up to 8, else 0xRRGGBB (32-bit pixels unmasked unless bit fields
// apply). 0 outside the image or when the read fails.
uint32_t bmp_get_pixel(const bmp_source_t *src, const bmp_info_t *info, int32_t x, int32_t y);
