// lvfontio.OnDiskFont: a bitmap font in a file on the drive, in the binary
// format of LVGL's font converter ("head", "cmap", "loca", "glyf" tables).
// Glyphs are read one at a time into a cache bitmap of equal cells, one
// per half-width glyph and two per full-width glyph, which a tile grid can
// show directly: the cache slot is the tile index.
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "shared-module/displayio/Bitmap.h"

struct FIL;

typedef struct {
    uint32_t range_start;
    uint32_t range_end; // exclusive
    uint32_t data_offset; // absolute position in the file
    uint16_t glyph_offset;
    uint16_t entries_count;
    uint8_t format_type;
} lvfontio_cmap_range_t;

typedef struct {
    ov_obj_base_t base;
    // From "head".
    uint16_t font_size; // cell height
    uint16_t ascent;
    uint16_t default_advance_width;
    uint8_t index_to_loc_format; // 1: 32-bit glyph offsets, else 16-bit
    uint8_t bits_per_pixel;
    uint8_t glyph_bbox_xy_bits;
    uint8_t glyph_bbox_wh_bits;
    uint8_t glyph_advance_bits;
    uint8_t glyph_header_bits;
    uint8_t glyph_header_bytes;
    bool advance_in_sixteenths; // advances with four bits of fraction
    struct FIL *file;
    bool file_is_open;
    bool use_gc_allocator; // memory from the heap, else from the port pool
    lvfontio_cmap_range_t *cmap_ranges;
    uint16_t cmap_range_count;
    uint32_t max_cid;
    uint32_t loca_table_offset; // of the first offset
    uint32_t glyf_table_offset;
    uint32_t file_size;
    uint16_t max_glyphs; // cache slots
    uint16_t half_width_px; // cell width
    int32_t *codepoints; // per slot: the cached code point, -1 when free
    uint16_t *reference_counts;
    displayio_bitmap_t *bitmap; // the cache
    // The cache bitmap's record for a font in the port pool (the console's):
    // a program may hold the bitmap, so the record stays where it is, marked
    // deinitialised while no cache exists, instead of being freed.
    displayio_bitmap_t pool_bitmap;
} lvfontio_ondiskfont_t;

extern const ov_obj_type_t lvfontio_ondiskfont_type;

// Why a construction failed.
typedef enum {
    LVFONTIO_OK,
    LVFONTIO_NOT_FOUND, // no such file, or it cannot be opened
    LVFONTIO_INVALID,   // not a font this reader can use
    LVFONTIO_NO_MEMORY,
} lvfontio_result_t;

// Opens and scans the file; on failure the font stays closed. Never raises.
lvfontio_result_t lvfontio_ondiskfont_open(lvfontio_ondiskfont_t *self, const char *path, uint16_t max_glyphs,
                                           bool use_gc_allocator);
// The same, raising ValueError "File not found", ValueError "Invalid file"
// or MemoryError for the heap allocator.
void common_hal_lvfontio_ondiskfont_construct(lvfontio_ondiskfont_t *self, const char *path, uint16_t max_glyphs,
                                              bool use_gc_allocator);
bool common_hal_lvfontio_ondiskfont_deinited(const lvfontio_ondiskfont_t *self);
void common_hal_lvfontio_ondiskfont_get_dimensions(const lvfontio_ondiskfont_t *self, uint16_t *width,
                                                   uint16_t *height);
ov_obj_t common_hal_lvfontio_ondiskfont_get_bitmap(const lvfontio_ondiskfont_t *self);
// The slot holding the glyph (cached now if needed), counting one more
// reference; -1 when the font has no glyph for it, the file cannot be read
// or no slot is free.
int16_t common_hal_lvfontio_ondiskfont_cache_glyph(lvfontio_ondiskfont_t *self, uint32_t codepoint,
                                                   bool *is_full_width);
void common_hal_lvfontio_ondiskfont_release_glyph(lvfontio_ondiskfont_t *self, uint32_t slot);
void common_hal_lvfontio_ondiskfont_deinit(lvfontio_ondiskfont_t *self);
