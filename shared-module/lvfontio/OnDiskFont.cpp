// Reading fonts of LVGL's binary format from a file: the scan of the tables
// at construction, code point to glyph id through the cmap ranges, and the
// glyph cache whose cells are drawn from the glyph records on demand. Every
// count, offset and box read from the file is checked against the file and
// the cache before it is used.
#include "shared-module/lvfontio/OnDiskFont.h"

#include <string.h>

#include "extmod/vfs_fat.h"
#include "py/gc.h"
#include "py/runtime.h"
#include "supervisor/filesystem.h"
#include "supervisor/port.h"

namespace {

// Limits of what this reader takes: enough for every font the converter
// writes, small enough that no computation below overflows.
constexpr uint8_t max_xy_bits = 16;
constexpr uint8_t max_wh_bits = 16;
// The widest header is 20 + 2 * (16 + 16) = 84 bits, which fits the 8-bit glyph_header_bits.
constexpr uint8_t max_advance_bits = 20;
// The font size becomes the height of the cache bitmap, whose coordinates are cast to 16 bits.
constexpr uint16_t max_font_size = 1024;
constexpr uint32_t max_cmap_ranges = 4096;
constexpr size_t head_bytes = 35;

// Returns zeroed memory from the collected heap or the port's, or null for the caller to handle.
// The choice must not change during the font's life, since release relies on the same flag.
void *alloc(const lvfontio_ondiskfont_t *self, size_t bytes) {
    void *p = self->use_gc_allocator ? m_malloc_maybe(bytes) : port_malloc(bytes, false);
    if (p != nullptr) {
        memset(p, 0, bytes);
    }
    return p;
}

void release(const lvfontio_ondiskfont_t *self, void *p) {
    if (p == nullptr) {
        return;
    }
    if (self->use_gc_allocator) {
        m_free(p);
    } else {
        port_free(p);
    }
}

// Reads exactly n bytes or fails; a short read counts as failure. Every call seeks first, so
// callers may read in any order. The sum is taken in 64 bits: position 0xfffffff0 plus 0x20 would
// wrap to 0x10 in 32 and pass the check.
bool read_at(lvfontio_ondiskfont_t *self, uint32_t pos, void *buf, uint32_t n) {
    if ((uint64_t)pos + n > self->file_size || f_lseek(self->file, pos) != FR_OK) {
        return false;
    }
    UINT got;
    return f_read(self->file, buf, n, &got) == FR_OK && got == n;
}

// The top byte is widened before its shift, as a value of 128 or more shifted by 24 does not fit a
// signed int.
uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

// Bits of a glyph record, most significant first, read through a small window.
struct BitReader {
    BitReader(lvfontio_ondiskfont_t *f, uint32_t b) : font(f), base(b) {}
    lvfontio_ondiskfont_t *font;
    uint32_t base; // file position of the record
    uint8_t window[32] = {};
    uint32_t window_start = 0; // byte offset in the record
    uint32_t window_len = 0;
    bool failed = false;

    // Returns n bits starting at an offset counted from the record's start. With 0xa5 as the first
    // byte, 3 bits from offset 2 are 1, 0, 0, giving 4. A failed read returns 0 and sets failed,
    // which is never cleared, so a caller can read several fields and test once. Zero bits give 0
    // without touching the file.
    uint32_t bits(uint64_t bit, uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; i++, bit++) {
            uint32_t byte = (uint32_t)(bit >> 3);
            if (byte < window_start || byte >= window_start + window_len) {
                // The window is shortened near the end of the file, because read_at refuses any
                // read that passes it.
                uint32_t avail = font->file_size > base + byte ? font->file_size - base - byte : 0;
                window_len = avail < sizeof(window) ? avail : sizeof(window);
                // The new window begins at the byte wanted, so reading forwards costs one file
                // read per 32 bytes.
                window_start = byte;
                if (window_len == 0 || !read_at(font, base + byte, window, window_len)) {
                    window_len = 0;
                    failed = true;
                    return 0;
                }
            }
            v = v << 1 | ((window[byte - window_start] >> (7 - (bit & 7))) & 1);
        }
        return v;
    }
};

// The decoded header of a glyph: its advance, and the box of its pixels. x is the box's offset
// from the left of the cell, y the height of its bottom edge above the baseline, negative when it
// hangs below.
struct GlyphHeader {
    uint32_t advance;
    int32_t x, y;
    uint32_t w, h;
};

// Reads the low bits as two's complement. For 5 bits, 29 becomes 29 ^ 16 = 13, then 13 - 16 = -3.
// A width of 0 returns early, as the shift by bits - 1 would be undefined.
int32_t sign_extend(uint32_t v, uint32_t bits) {
    if (bits == 0) {
        return 0;
    }
    uint32_t sign = 1u << (bits - 1);
    return (int32_t)((v ^ sign) - sign);
}

// Decodes the fields in their stored order: advance, x, y, width, height. They are packed without
// gaps, so each offset is the sum of the widths before it.
bool read_header(lvfontio_ondiskfont_t *self, BitReader *r, GlyphHeader *g) {
    uint32_t xy = self->glyph_bbox_xy_bits, wh = self->glyph_bbox_wh_bits;
    g->advance = r->bits(0, self->glyph_advance_bits);
    if (self->advance_in_sixteenths) {
        // Rounds to whole pixels: 137 sixteenths become 145 >> 4 = 9. An advance under 8
        // sixteenths rounds to 0 and then takes the default below.
        g->advance = (g->advance + 8) >> 4;
    }
    // A monospace font may store no advance per glyph: its own is the font's.
    if (g->advance == 0) {
        g->advance = self->default_advance_width;
    }
    uint64_t at = self->glyph_advance_bits;
    g->x = sign_extend(r->bits(at, xy), xy);
    g->y = sign_extend(r->bits(at + xy, xy), xy);
    g->w = r->bits(at + 2 * xy, wh);
    g->h = r->bits(at + 2 * xy + wh, wh);
    return !r->failed;
}

// The header and the length in bytes of the glyph record at pos.
bool record_at(lvfontio_ondiskfont_t *self, uint32_t pos, GlyphHeader *g, uint64_t *length) {
    BitReader r(self, pos);
    if (!read_header(self, &r, g)) {
        return false;
    }
    // Records are padded to whole bytes. A 28-bit header with a 5 x 7 box at 2 bits per pixel is
    // 98 bits, so 13 bytes. The product is taken in 64 bits because both sides may reach 65535.
    uint64_t bits = self->glyph_header_bits + (uint64_t)g->w * g->h * self->bits_per_pixel;
    *length = (bits + 7) / 8;
    return true;
}

// Takes the font's measures and field widths from the head table; data points just past the
// table's 8-byte header. Everything that later decides a shift, a bit count or a buffer size is
// checked here, so the glyph code need not check it again.
bool read_head(lvfontio_ondiskfont_t *self, uint32_t data, uint32_t data_len) {
    uint8_t h[head_bytes];
    if (data_len < head_bytes || !read_at(self, data, h, head_bytes)) {
        return false;
    }
    self->font_size = le16(h + 6);
    self->ascent = le16(h + 8);
    self->default_advance_width = le16(h + 22);
    self->index_to_loc_format = h[26];
    self->bits_per_pixel = h[29];
    self->glyph_bbox_xy_bits = h[30];
    self->glyph_bbox_wh_bits = h[31];
    self->glyph_advance_bits = h[32];
    self->advance_in_sixteenths = h[33] == 1;
    uint8_t bpp = self->bits_per_pixel;
    if ((bpp != 1 && bpp != 2 && bpp != 3 && bpp != 4 && bpp != 8) || self->glyph_bbox_xy_bits > max_xy_bits ||
        self->glyph_bbox_wh_bits > max_wh_bits || self->glyph_advance_bits > max_advance_bits ||
        self->font_size == 0 || self->font_size > max_font_size) {
        return false;
    }
    // With an 8-bit advance, 4-bit offsets and 5-bit sizes the header is 8 + 2 * 9 = 26 bits, or 4
    // bytes.
    self->glyph_header_bits =
        (uint8_t)(self->glyph_advance_bits + 2 * (self->glyph_bbox_xy_bits + self->glyph_bbox_wh_bits));
    self->glyph_header_bytes = (uint8_t)((self->glyph_header_bits + 7) / 8);
    return true;
}

// Loads the range records into memory, while the data they point to stays in the file. Here table
// is the start of the whole table, with the count at byte 8 and the 16-byte records from byte 12.
// On failure the array stays attached to the font, and close_font gives it up.
bool read_cmap(lvfontio_ondiskfont_t *self, uint32_t table, uint32_t table_len) {
    uint8_t b[16];
    if (table_len < 12 || !read_at(self, table + 8, b, 4)) {
        return false;
    }
    uint32_t count = le32(b);
    // Every subtable lies within the table.
    if (count > max_cmap_ranges || 12 + (uint64_t)count * 16 > table_len || self->cmap_ranges != nullptr) {
        return false;
    }
    // The extra byte keeps the request above zero for an empty table, so null can only mean that
    // memory ran out.
    self->cmap_ranges = (lvfontio_cmap_range_t *)alloc(self, count * sizeof(lvfontio_cmap_range_t) + 1);
    if (self->cmap_ranges == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < count; i++) {
        if (!read_at(self, table + 12 + 16 * i, b, 16)) {
            return false;
        }
        uint8_t format = b[14];
        if (format != 0 && format != 2 && format != 3) {
            continue; // never matches a code point
        }
        lvfontio_cmap_range_t *r = &self->cmap_ranges[self->cmap_range_count];
        uint32_t data_offset = le32(b);
        r->range_start = le32(b + 4);
        uint64_t end = (uint64_t)r->range_start + le16(b + 8);
        // The end is exclusive and capped just past the last Unicode code point: start 0x10fff0
        // with length 0x20 ends at 0x110000.
        r->range_end = end > 0x110000 ? 0x110000 : (uint32_t)end;
        r->glyph_offset = le16(b + 10);
        r->entries_count = le16(b + 12);
        r->format_type = format;
        // The data a lookup reads lies within the table.
        uint64_t data_bytes = format == 3 ? 2u * r->entries_count : format == 0 ? r->entries_count : 0;
        // Format 3 needs two bytes per entry and format 0 one. Format 2 computes its ids and reads
        // no data, so its offset does not matter.
        if (format != 2 && (uint64_t)data_offset + data_bytes > table_len) {
            return false;
        }
        // Stored as a position in the file, ready for read_at.
        r->data_offset = table + data_offset;
        // Counted only once it is complete, so the array has no gaps where records were passed
        // over.
        self->cmap_range_count++;
    }
    return true;
}

// The advances of the glyph records, to choose the cell width: the first
// two distinct non-zero advances and how many glyphs have each.
struct Widths {
    uint32_t width[2] = {0, 0};
    uint32_t count[2] = {0, 0};
};

// Walks the records one after another by their computed lengths, starting after the table's 8-byte
// header, without using loca. A record that cannot be read ends the walk, and the counts so far
// are used.
void scan_glyphs(lvfontio_ondiskfont_t *self, Widths *widths) {
    uint64_t pos = (uint64_t)self->glyf_table_offset + 8;
    for (uint32_t id = 0; id + 1 < self->max_cid && pos < self->file_size; id++) {
        GlyphHeader g;
        uint64_t length;
        if (!record_at(self, (uint32_t)pos, &g, &length)) {
            return;
        }
        pos += length;
        // Zero marks an unused entry in widths, so it cannot be counted as a width itself.
        if (g.advance == 0) {
            continue;
        }
        int k = g.advance == widths->width[0] ? 0 : g.advance == widths->width[1] ? 1 : -1;
        if (k < 0) {
            if (widths->width[0] == 0) {
                k = 0;
            } else if (widths->width[1] == 0) {
                k = 1;
            } else {
                return; // a third width: the two seen decide
            }
            widths->width[k] = g.advance;
        }
        widths->count[k]++;
    }
}

// Walks the tables until the four needed ones are found, stepping over unknown tags by their
// length, then settles the cell width and the number of cache slots.
lvfontio_result_t scan(lvfontio_ondiskfont_t *self, uint16_t max_glyphs) {
    bool seen_head = false, seen_cmap = false, seen_loca = false, seen_glyf = false;
    uint32_t loca_len = 0;
    uint32_t pos = 0;
    while (!(seen_head && seen_cmap && seen_loca && seen_glyf)) {
        uint8_t b[8];
        if (!read_at(self, pos, b, 8)) {
            break;
        }
        uint32_t length = le32(b);
        // A zero length would keep the walk at the same position for ever, so it ends the search.
        if (length == 0) {
            break;
        }
        // The length includes the table's own 8-byte header, so anything shorter is malformed.
        if (length < 8 || (uint64_t)pos + length > self->file_size) {
            return LVFONTIO_INVALID;
        }
        if (memcmp(b + 4, "head", 4) == 0) {
            if (!read_head(self, pos + 8, length - 8)) {
                return LVFONTIO_INVALID;
            }
            seen_head = true;
        } else if (memcmp(b + 4, "cmap", 4) == 0) {
            if (!read_cmap(self, pos, length)) {
                return LVFONTIO_INVALID;
            }
            seen_cmap = true;
        } else if (memcmp(b + 4, "loca", 4) == 0) {
            uint8_t n[4];
            if (length < 12 || !read_at(self, pos + 8, n, 4)) {
                return LVFONTIO_INVALID;
            }
            self->max_cid = le32(n);
            self->loca_table_offset = pos + 12;
            loca_len = length - 12;
            seen_loca = true;
        } else if (memcmp(b + 4, "glyf", 4) == 0) {
            self->glyf_table_offset = pos;
            seen_glyf = true;
        }
        pos += length;
    }
    if (!(seen_head && seen_cmap && seen_loca && seen_glyf)) {
        return LVFONTIO_INVALID;
    }
    uint32_t entry = self->index_to_loc_format == 1 ? 4 : 2;
    // Checked only after the walk, because the entry size comes from head, which may follow loca.
    // It guarantees that any id below max_cid has its entry inside the table.
    if ((uint64_t)self->max_cid * entry > loca_len) {
        return LVFONTIO_INVALID; // offsets past the table
    }

    Widths widths;
    scan_glyphs(self, &widths);
    uint32_t cell = self->default_advance_width;
    uint32_t slots;
    // With a default advance the cell is that width, and each glyph counted asks for one slot.
    if (cell != 0) {
        slots = widths.count[0] + widths.count[1];
    } else if (widths.width[1] != 0) {
        // With two widths the cell is half the larger, and wide glyphs take two slots. For 95
        // glyphs of width 8 and 200 of width 16, the cell is 8 and the slots are 95 + 400 = 495.
        int wide = widths.width[1] > widths.width[0] ? 1 : 0;
        cell = widths.width[wide] / 2;
        slots = widths.count[1 - wide] + 2 * widths.count[wide];
    } else {
        cell = widths.width[0];
        slots = widths.count[0];
    }
    if (cell == 0) {
        cell = 1;
    }
    if (cell > 0x7fff) {
        return LVFONTIO_INVALID;
    }
    self->half_width_px = (uint16_t)cell;
    if (slots < 1) {
        slots = 1;
    }
    uint32_t n = max_glyphs < slots ? max_glyphs : slots;
    // The cache bitmap's width is 16-bit.
    if (n * cell > 0x7fff) {
        // With cells of 16 pixels, 3000 slots would be 48000 pixels wide, so they are cut to 2047.
        n = 0x7fff / cell;
    }
    // Reached only when the caller asks for no glyphs, as the cell is at most 0x7fff wide.
    if (n < 1) {
        return LVFONTIO_INVALID;
    }
    self->max_glyphs = (uint16_t)n;
    return LVFONTIO_OK;
}

// Sets up the slots and one bitmap that holds all cells side by side in a single row. On failure,
// what is already attached to the font is left for close_font, which open calls.
lvfontio_result_t allocate_cache(lvfontio_ondiskfont_t *self) {
    uint32_t n = self->max_glyphs;
    self->codepoints = (int32_t *)alloc(self, n * sizeof(int32_t));
    self->reference_counts = (uint16_t *)alloc(self, n * sizeof(uint16_t));
    if (self->codepoints == nullptr || self->reference_counts == nullptr) {
        return LVFONTIO_NO_MEMORY;
    }
    for (uint32_t i = 0; i < n; i++) {
        // -1 marks an empty slot; zeroed memory would read as code point 0.
        self->codepoints[i] = -1;
    }
    // Pixels of 3 bits are stored as 4, so that they divide a word evenly.
    uint32_t bits = self->bits_per_pixel == 3 ? 4 : self->bits_per_pixel;
    uint32_t width = n * self->half_width_px;
    // Rows are rounded up to 32-bit words: 80 pixels at 1 bit take 3 words.
    uint32_t stride = (width * bits + 31) / 32;
    uint32_t *data = (uint32_t *)alloc(self, (size_t)stride * self->font_size * 4);
    self->bitmap = self->use_gc_allocator ? (displayio_bitmap_t *)alloc(self, sizeof(displayio_bitmap_t))
                                          : &self->pool_bitmap;
    if (data == nullptr || self->bitmap == nullptr) {
        // The pixel data is not attached to the bitmap yet, so close_font could not find it.
        release(self, data);
        return LVFONTIO_NO_MEMORY;
    }
    self->bitmap->base.type = &displayio_bitmap_type;
    common_hal_displayio_bitmap_construct_from_buffer(self->bitmap, width, self->font_size, bits, data, false);
    return LVFONTIO_OK;
}

// The glyph id of a code point, or -1.
int64_t glyph_id(lvfontio_ondiskfont_t *self, uint32_t codepoint) {
    // The first range that contains the code point decides, even when it has no glyph for it;
    // later ranges are not tried.
    for (uint16_t i = 0; i < self->cmap_range_count; i++) {
        const lvfontio_cmap_range_t *r = &self->cmap_ranges[i];
        if (codepoint < r->range_start || codepoint >= r->range_end) {
            continue;
        }
        uint32_t delta = codepoint - r->range_start;
        int64_t id = -1;
        if (r->format_type == 2) {
            // Ids run in step with the code points: with start 0x20 and glyph offset 1, code point
            // 0x41 gives 1 + 33 = 34.
            id = r->glyph_offset + (int64_t)delta;
        } else if (r->format_type == 0) {
            uint8_t b;
            if (delta < r->entries_count && read_at(self, r->data_offset + delta, &b, 1)) {
                // One byte per code point, added to the range's first id.
                id = r->glyph_offset + (int64_t)b;
            }
        } else {
            // Sorted offsets from the range's start: a binary search.
            uint32_t lo = 0, hi = r->entries_count;
            while (lo < hi) {
                uint32_t mid = (lo + hi) / 2;
                uint8_t b[2];
                if (!read_at(self, r->data_offset + 2 * mid, b, 2)) {
                    return -1;
                }
                uint16_t v = le16(b);
                if (v == delta) {
                    // The id follows from the entry's position, not its value: among offsets 0, 5
                    // and 9, a delta of 5 is found at index 1.
                    id = r->glyph_offset + (int64_t)mid;
                    break;
                }
                if (v < delta) {
                    lo = mid + 1;
                } else {
                    hi = mid;
                }
            }
        }
        // An id not below max_cid is dropped, since its loca entry could lie outside the table.
        return id >= 0 && id < self->max_cid ? id : -1;
    }
    return -1;
}

// Both tests are needed: a glyph nobody references keeps its code point and stays cached, so a
// count of 0 alone does not mean empty.
bool slot_free(const lvfontio_ondiskfont_t *self, uint32_t s) {
    return self->codepoints[s] == -1 && self->reference_counts[s] == 0;
}

// A slot that may take a half-width glyph now, or -1: a free one, else an
// unreferenced one that is not half of a full-width glyph still in use.
int32_t choose_half_slot(lvfontio_ondiskfont_t *self, uint32_t codepoint) {
    uint32_t n = self->max_glyphs;
    for (uint32_t k = 0; k < n; k++) {
        // Starts at the same slot as the search in cache_glyph, so a glyph is usually found again
        // in few steps. With 10 slots, code point 65 tries slot 5 first and wraps round to 4.
        uint32_t s = (codepoint + k) % n;
        if (slot_free(self, s)) {
            return (int32_t)s;
        }
    }
    for (uint32_t k = 0; k < n; k++) {
        uint32_t s = (codepoint + k) % n;
        if (self->reference_counts[s] != 0) {
            continue;
        }
        // No slot was free in the first pass, so an unreferenced one here holds a real code point
        // and the comparisons below cannot match two empty slots.
        int32_t cp = self->codepoints[s];
        bool prev_shares = s > 0 && self->codepoints[s - 1] == cp;
        bool next_shares = s + 1 < n && self->codepoints[s + 1] == cp;
        // The halves are released one slot at a time, so one may still be in use when the other's
        // count is already 0.
        if ((prev_shares && self->reference_counts[s - 1] != 0) || (next_shares && self->reference_counts[s + 1] != 0)) {
            continue;
        }
        // The other half of an evicted full-width glyph goes with it, so it
        // is never found later as a glyph of its own.
        if (prev_shares) {
            self->codepoints[s - 1] = -1;
        }
        if (next_shares) {
            self->codepoints[s + 1] = -1;
        }
        return (int32_t)s;
    }
    return -1;
}

// Clears the glyph's cells over their full height, then copies in the part of its box that falls
// inside them. cells is 2 for a full-width glyph, which fills its slot and the next.
void draw_glyph(lvfontio_ondiskfont_t *self, uint32_t slot, uint32_t cells, uint32_t record, const GlyphHeader *g) {
    displayio_bitmap_t *bm = self->bitmap;
    int32_t cell_x1 = (int32_t)(slot * self->half_width_px);
    int32_t cell_x2 = cell_x1 + (int32_t)(cells * self->half_width_px);
    // The cells start empty, so nothing of an earlier glyph stays around this one.
    for (int32_t y = 0; y < self->font_size; y++) {
        for (int32_t x = cell_x1; x < cell_x2; x++) {
            displayio_bitmap_write_pixel(bm, (int16_t)x, (int16_t)y, 0);
        }
    }
    BitReader r(self, record);
    // Row 0 is the top of the cell and the baseline lies ascent rows down. With ascent 12, y -2
    // and height 9, the box starts at row 5.
    int32_t top = (int32_t)self->ascent - (g->y + (int32_t)g->h);
    // Only the pixels inside the glyph's own cells are read: a box larger
    // than the cell costs no more than the cell.
    for (uint32_t row = 0; row < g->h; row++) {
        int32_t y = top + (int32_t)row;
        if (y < 0) {
            continue;
        }
        if (y >= self->font_size) {
            break;
        }
        for (uint32_t col = 0; col < g->w; col++) {
            int32_t x = cell_x1 + g->x + (int32_t)col;
            if (x < cell_x1) {
                continue;
            }
            if (x >= cell_x2) {
                break;
            }
            // Each pixel's position is computed afresh, so clipped ones can be passed over. With a
            // 28-bit header, width 5 and 2 bits per pixel, row 2, column 1 is at bit 28 + 11 * 2 =
            // 50.
            uint64_t bit = self->glyph_header_bits + ((uint64_t)row * g->w + col) * self->bits_per_pixel;
            uint32_t v = r.bits(bit, self->bits_per_pixel);
            if (r.failed) {
                return;
            }
            displayio_bitmap_write_pixel(bm, (int16_t)x, (int16_t)y, v);
        }
    }
    // The right and bottom edges are exclusive, so the area covers just the cells redrawn.
    displayio_area_t area = {(int16_t)cell_x1, 0, (int16_t)cell_x2, (int16_t)self->font_size, nullptr};
    displayio_bitmap_set_dirty_area(bm, &area);
}

// Gives up what the font holds, from any stage of opening: fields not reached yet are null and the
// file is closed only if it was opened. Calling it again does nothing more.
void close_font(lvfontio_ondiskfont_t *self) {
    if (self->file_is_open) {
        // The file must be closed while its FIL still exists, so this comes before either way of
        // giving that up.
        f_close(self->file);
        self->file_is_open = false;
    }
    if (self->use_gc_allocator) {
        // The collector frees the heap's blocks once nothing uses them: a
        // tile grid may still show the cache bitmap.
        self->file = nullptr;
        self->cmap_ranges = nullptr;
        self->cmap_range_count = 0;
        self->codepoints = nullptr;
        self->reference_counts = nullptr;
        return;
    }
    release(self, self->file);
    self->file = nullptr;
    release(self, self->cmap_ranges);
    self->cmap_ranges = nullptr;
    self->cmap_range_count = 0;
    release(self, self->codepoints);
    self->codepoints = nullptr;
    release(self, self->reference_counts);
    self->reference_counts = nullptr;
    if (self->bitmap != nullptr) {
        release(self, self->bitmap->data);
        self->bitmap->data = nullptr;
        // The embedded bitmap object is part of the font itself and must not be passed to release.
        if (self->bitmap != &self->pool_bitmap) {
            release(self, self->bitmap);
        }
        self->bitmap = nullptr;
    }
}

} // namespace

// Opens the font and builds its empty cache, reporting trouble by result code. Except when no
// filesystem or no memory is found at the start, failures pass through close_font, so no file or
// buffer is left over.
lvfontio_result_t lvfontio_ondiskfont_open(lvfontio_ondiskfont_t *self, const char *path, uint16_t max_glyphs,
                                           bool use_gc_allocator) {
    // The type is saved across the memset, which zeroes the whole object so that close_font can
    // rely on null for whatever was never set.
    const ov_obj_type_t *type = self->base.type;
    memset(self, 0, sizeof(*self));
    self->base.type = type;
    self->pool_bitmap.base.type = &displayio_bitmap_type;
    self->use_gc_allocator = use_gc_allocator;
    const char *under_mount;
    fs_user_mount_t *vfs = filesystem_for_path(path, &under_mount);
    if (vfs == nullptr) {
        return LVFONTIO_NOT_FOUND;
    }
    self->file = (FIL *)alloc(self, sizeof(FIL));
    if (self->file == nullptr) {
        return LVFONTIO_NO_MEMORY;
    }
    if (f_open(&vfs->fatfs, self->file, under_mount, FA_READ) != FR_OK) {
        close_font(self);
        return LVFONTIO_NOT_FOUND;
    }
    self->file_is_open = true;
    // Positions are 32-bit throughout, so a larger file is treated as ending at 0xffffffff.
    self->file_size = f_size(self->file) > 0xffffffffu ? 0xffffffffu : (uint32_t)f_size(self->file);
    lvfontio_result_t result = scan(self, max_glyphs);
    if (result == LVFONTIO_OK) {
        result = allocate_cache(self);
    }
    if (result != LVFONTIO_OK) {
        close_font(self);
    }
    return result;
}

// Raises an exception for each failure code of open, which has already cleaned up by then.
void common_hal_lvfontio_ondiskfont_construct(lvfontio_ondiskfont_t *self, const char *path, uint16_t max_glyphs,
                                              bool use_gc_allocator) {
    switch (lvfontio_ondiskfont_open(self, path, max_glyphs, use_gc_allocator)) {
        case LVFONTIO_OK:
            return;
        case LVFONTIO_NOT_FOUND:
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("File not found"));
        case LVFONTIO_INVALID:
            ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Invalid %q"), (qstr)OV_QSTR_file);
        case LVFONTIO_NO_MEMORY:
            ov_raise_type(&ov_type_MemoryError);
    }
}

bool common_hal_lvfontio_ondiskfont_deinited(const lvfontio_ondiskfont_t *self) { return !self->file_is_open; }

void common_hal_lvfontio_ondiskfont_get_dimensions(const lvfontio_ondiskfont_t *self, uint16_t *width,
                                                   uint16_t *height) {
    *width = self->half_width_px;
    *height = self->font_size;
}

// After deinit this is None for a font in the port's memory, while one on the collected heap still
// returns its bitmap.
ov_obj_t common_hal_lvfontio_ondiskfont_get_bitmap(const lvfontio_ondiskfont_t *self) {
    return self->bitmap ? OV_OBJ_FROM_PTR(self->bitmap) : ov_const_none;
}

// Returns the slot that shows a code point, drawing it first if it is not cached, or -1 when there
// is no glyph or no room. Each success takes a reference on every slot used, which the caller
// gives back with release_glyph. Code points above 0x7fffffff are refused, as they would turn
// negative in the signed slot table and could match the empty mark.
int16_t common_hal_lvfontio_ondiskfont_cache_glyph(lvfontio_ondiskfont_t *self, uint32_t codepoint,
                                                   bool *is_full_width) {
    *is_full_width = false;
    // The cache bitmap is a program's object too, which may have been
    // deinitialised: then no glyph can be drawn into it.
    if (!self->file_is_open || codepoint > 0x7fffffff || self->bitmap == nullptr ||
        common_hal_displayio_bitmap_deinited(self->bitmap)) {
        return -1;
    }
    uint32_t n = self->max_glyphs;
    for (uint32_t k = 0; k < n; k++) {
        uint32_t s = (codepoint + k) % n;
        if (self->codepoints[s] != (int32_t)codepoint) {
            continue;
        }
        // The search may meet the right half of a full-width glyph first. If it sits in slots 4
        // and 5 and the search starts at 5, this steps back to 4.
        if (s > 0 && self->codepoints[s - 1] == (int32_t)codepoint) {
            s--;
        }
        self->reference_counts[s]++;
        if (s + 1 < n && self->codepoints[s + 1] == (int32_t)codepoint) {
            self->reference_counts[s + 1]++;
            *is_full_width = true;
        }
        return (int16_t)s;
    }
    int64_t id = glyph_id(self, codepoint);
    if (id < 0) {
        return -1;
    }
    uint32_t entry = self->index_to_loc_format == 1 ? 4 : 2;
    uint8_t b[4];
    if (!read_at(self, self->loca_table_offset + (uint32_t)id * entry, b, entry)) {
        return -1;
    }
    // Offsets in loca count from the start of the glyf table, header included. The sum is kept in
    // 64 bits and compared with the file size before it is narrowed.
    uint64_t record = (uint64_t)self->glyf_table_offset + (entry == 4 ? le32(b) : le16(b));
    GlyphHeader g;
    uint64_t length;
    if (record >= self->file_size || !record_at(self, (uint32_t)record, &g, &length)) {
        return -1;
    }
    bool full = g.advance > self->half_width_px;
    int32_t slot = -1;
    if (full) {
        // A full-width glyph needs two empty neighbours and evicts nothing, so it can fail while
        // unreferenced glyphs still fill the cache.
        for (uint32_t j = 0; j + 1 < n; j++) {
            if (slot_free(self, j) && slot_free(self, j + 1)) {
                slot = (int32_t)j;
                break;
            }
        }
    } else {
        slot = choose_half_slot(self, codepoint);
    }
    if (slot < 0) {
        return -1;
    }
    self->codepoints[slot] = (int32_t)codepoint;
    self->reference_counts[slot] = 1;
    if (full) {
        // Both halves carry the same code point, which is how the search and choose_half_slot
        // recognise a pair.
        self->codepoints[slot + 1] = (int32_t)codepoint;
        self->reference_counts[slot + 1] = 1;
    }
    draw_glyph(self, (uint32_t)slot, full ? 2 : 1, (uint32_t)record, &g);
    *is_full_width = full;
    // Fits 16 signed bits, since scan keeps slots times cell width within 0x7fff.
    return (int16_t)slot;
}

// Drops one reference from one slot, so a full-width glyph needs a call for each half. The glyph
// stays cached at 0 and can be used again without reading the file, until choose_half_slot evicts
// it. A call after deinit, a slot out of range or a count already at 0 is ignored.
void common_hal_lvfontio_ondiskfont_release_glyph(lvfontio_ondiskfont_t *self, uint32_t slot) {
    if (self->reference_counts != nullptr && slot < self->max_glyphs && self->reference_counts[slot] > 0) {
        self->reference_counts[slot]--;
    }
}

void common_hal_lvfontio_ondiskfont_deinit(lvfontio_ondiskfont_t *self) { close_font(self); }
