// BMP reading: the 12-byte core header and the 40, 108 and 124-byte
// information headers, uncompressed or with bit fields, 1 to 32 bits per pixel,
// rows stored bottom-up or top-down. Every field is checked before it sizes
// or places a read.
#include "shared-module/displayio/bmp.h"

namespace {

// Building values byte by byte gives the file's little-endian order on any host and needs no
// alignment of p.
uint16_t le16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t *p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24); }

// Exactly len bytes at offset: BMP_OK, BMP_ERR_READ, or `short_result`.
bmp_result_t read_exact(const bmp_source_t *src, uint32_t offset, uint8_t *buf, uint32_t len, bmp_result_t short_result) {
    uint32_t got = 0;
    // A failed read and a short one stay distinct: the caller names the result for the short one,
    // since a cut header and a cut colour table are reported differently.
    if (src->read_at(src->ctx, offset, buf, len, &got) != 0) {
        return BMP_ERR_READ;
    }
    return got == len ? BMP_OK : short_result;
}

constexpr uint32_t file_header_size = 14;
constexpr uint32_t core_header_size = 12;
constexpr uint32_t largest_header_size = 124;

} // namespace

// Fills info in steps, each check guarding the steps after it. On an error, info may be partly
// filled; header_size is already set when BMP_ERR_HEADER_SIZE is returned, so the caller can
// report it.
bmp_result_t bmp_read_header(const bmp_source_t *src, bmp_info_t *info) {
    *info = {};
    // File header, then the information header; room for the three masks
    // that follow a 40-byte header.
    uint8_t h[file_header_size + largest_header_size + 12] = {};
    // 26 bytes are the 14-byte file header plus the smallest information header of 12, so this
    // read is valid for every accepted format and already includes the size field that tells them
    // apart.
    bmp_result_t r = read_exact(src, 0, h, 26, BMP_ERR_INVALID);
    if (r != BMP_OK) {
        return r;
    }
    if (h[0] != 'B' || h[1] != 'M') {
        return BMP_ERR_INVALID;
    }
    uint32_t header_size = le32(h + 14);
    info->header_size = header_size;
    info->data_offset = le32(h + 10);
    int64_t width, height;
    uint32_t compression = 0;
    uint32_t declared_colors = 0;
    if (header_size == core_header_size) {
        width = le16(h + 18);
        height = le16(h + 20);
        // A depth above 255 becomes 0, which the depth check below rejects. Plain truncation would
        // turn 264 into a valid-looking 8.
        info->bits_per_pixel = (uint8_t)(le16(h + 24) > 255 ? 0 : le16(h + 24));
        info->palette_entry_size = 3;
    } else if (header_size == 40 || header_size == 108 || header_size == 124) {
        // Continues where the first read stopped: for a 40-byte header this fetches 28 bytes, up
        // to offset 54.
        r = read_exact(src, 26, h + 26, header_size - core_header_size, BMP_ERR_INVALID);
        if (r != BMP_OK) {
            return r;
        }
        // The fields are signed here, and the 64-bit variables let even the most negative height
        // be negated without overflow.
        width = (int32_t)le32(h + 18);
        height = (int32_t)le32(h + 22);
        uint16_t bpp = le16(h + 28);
        info->bits_per_pixel = (uint8_t)(bpp > 255 ? 0 : bpp);
        compression = le32(h + 30);
        declared_colors = le32(h + 46);
        info->palette_entry_size = 4;
    } else {
        return BMP_ERR_HEADER_SIZE;
    }
    if (compression != 0 && compression != 3) {
        return BMP_ERR_COMPRESSED;
    }
    info->bitfield_compressed = compression == 3;
    if (height < 0) {
        info->top_down = true;
        height = -height;
    }
    // This bound also keeps the stride arithmetic below within 32 bits.
    if (width <= 0 || height <= 0 || width > BMP_MAX_DIMENSION || height > BMP_MAX_DIMENSION) {
        return BMP_ERR_INVALID;
    }
    info->width = (uint32_t)width;
    info->height = (uint32_t)height;
    uint8_t bpp = info->bits_per_pixel;
    if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        return BMP_ERR_INVALID;
    }
    if (info->bitfield_compressed && bpp != 16 && bpp != 32) {
        return BMP_ERR_INVALID;
    }
    info->palette_offset = file_header_size + header_size;
    // The default layout of 16-bit pixels, five bits a channel, used unless masks from the file
    // replace it below.
    if (bpp == 16) {
        info->r_bitmask = 0x7c00;
        info->g_bitmask = 0x03e0;
        info->b_bitmask = 0x001f;
    }
    if (info->bitfield_compressed && header_size == 40) {
        // The masks follow the header in the file.
        r = read_exact(src, 54, h + 54, 12, BMP_ERR_INVALID);
        if (r != BMP_OK) {
            return r;
        }
        // The colour table would start after the masks, so its offset moves by their 12 bytes.
        info->palette_offset += 12;
    }
    // The masks sit at offset 54 in either case: straight after a 40-byte header, or inside the
    // 108 and 124-byte ones.
    if (bpp == 16 && (info->bitfield_compressed || header_size > 55)) {
        uint32_t rm = le32(h + 54), gm = le32(h + 58), bm = le32(h + 62);
        // Larger headers carry mask fields even without bit fields; all zero
        // there means the default layout.
        if (info->bitfield_compressed || (rm | gm | bm) != 0) {
            info->r_bitmask = rm;
            info->g_bitmask = gm;
            info->b_bitmask = bm;
        }
    }
    if (bpp <= 8) {
        uint32_t max_colors = 1u << bpp;
        // Zero declared colours means a full table, and a larger claim is cut to what the depth
        // can index: 300 declared at 4 bits gives 16.
        uint32_t count = header_size >= 40 && declared_colors != 0 ? declared_colors : max_colors;
        info->palette_count = (uint16_t)(count < max_colors ? count : max_colors);
        // Stored rows are padded to whole 4-byte units. Ten 1-bit pixels take 4 bytes; in the
        // other branch, five 24-bit pixels need 15 bytes and take 16.
        info->stride = ((info->width * bpp + 31) / 32) * 4;
    } else {
        info->stride = ((info->width * (bpp / 8) + 3) / 4) * 4;
    }
    return BMP_OK;
}

// In chunks of 16 entries: the whole table would take 1 KB of the stack.
bmp_result_t bmp_read_palette(const bmp_source_t *src, const bmp_info_t *info, uint32_t *colors) {
    constexpr uint32_t chunk = 16;
    uint8_t entries[chunk * 4];
    uint32_t size = info->palette_entry_size;
    // colors must have room for this many entries, at most 256. If a later chunk fails, the
    // entries already stored stay there.
    uint32_t count = info->palette_count > 256 ? 256 : info->palette_count;
    for (uint32_t first = 0; first < count; first += chunk) {
        uint32_t n = count - first < chunk ? count - first : chunk;
        bmp_result_t r = read_exact(src, info->palette_offset + first * size, entries, n * size, BMP_ERR_PALETTE);
        if (r != BMP_OK) {
            return r;
        }
        for (uint32_t i = 0; i < n; i++) {
            const uint8_t *e = entries + i * size;
            // Three-byte entries have no fourth byte, so the top byte of their word is 0.
            colors[first + i] =
                size == 4 ? le32(e) : (uint32_t)e[0] | ((uint32_t)e[1] << 8) | ((uint32_t)e[2] << 16);
        }
    }
    return BMP_OK;
}

uint32_t bmp_get_pixel(const bmp_source_t *src, const bmp_info_t *info, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || (uint32_t)x >= info->width || (uint32_t)y >= info->height) {
        return 0;
    }
    // Bottom-up files store the last row first: with a height of 10, y = 0 is stored row 9.
    uint32_t row = info->top_down ? (uint32_t)y : info->height - 1 - (uint32_t)y;
    uint8_t bpp = info->bits_per_pixel;
    // data_offset can be any 32-bit value from the file, so the sum is made in 64 bits and checked
    // before it is narrowed for read_at.
    uint64_t pos = (uint64_t)info->data_offset + (uint64_t)info->stride * row;
    if (bpp < 8) {
        pos += (uint32_t)x / (8u / bpp);
    } else {
        pos += (uint64_t)(uint32_t)x * (bpp / 8);
    }
    uint32_t n = bpp < 8 ? 1 : bpp / 8;
    if (pos + n > 0xffffffffull) {
        return 0;
    }
    uint8_t b[4] = {0, 0, 0, 0};
    uint32_t got = 0;
    if (src->read_at(src->ctx, (uint32_t)pos, b, n, &got) != 0 || got != n) {
        return 0;
    }
    switch (bpp) {
        case 1:
        case 2:
        case 4: {
            uint32_t per_byte = 8u / bpp;
            // The leftmost pixel is in the highest bits of its byte. At 2 bits, x = 5 is the
            // second pixel of its byte, so the shift is 2 * (4 - 1 - 1) = 4.
            uint32_t shift = bpp * (per_byte - 1 - (uint32_t)x % per_byte);
            return (uint32_t)(b[0] >> shift) & ((1u << bpp) - 1);
        }
        case 8:
            return b[0];
        case 16: {
            uint32_t p = le16(b);
            // A six-bit green mask identifies the 5-6-5 layout; other 16-bit masks take the
            // five-bit path below.
            if (info->g_bitmask == 0x07e0) {
                return ((((p & info->r_bitmask) >> 11) & 0xff) << 19) | (((p >> 5) & 0x3f) << 10) |
                       (((p & info->b_bitmask) & 0xff) << 3);
            }
            // Five bits a channel, widened by repeating the top bits, so that
            // full scale stays full scale (white stays white on a 565 panel).
            uint32_t r5 = ((p & info->r_bitmask) >> 10) & 0x1f, g5 = ((p & info->g_bitmask) >> 5) & 0x1f,
                     b5 = (p & info->b_bitmask) & 0x1f;
            return ((r5 << 3 | r5 >> 2) << 16) | ((g5 << 3 | g5 >> 2) << 8) | (b5 << 3 | b5 >> 2);
        }
        case 24:
            return ((uint32_t)b[2] << 16) | ((uint32_t)b[1] << 8) | b[0];
        default: {
            uint32_t p = le32(b);
            return info->bitfield_compressed ? (p & 0xffffff) : p;
        }
    }
}
