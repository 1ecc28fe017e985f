// Bitmap filters over 16-bit bitmaps of byte-swapped RGB565 pixels.
#include "shared-module/bitmapfilter/__init__.h"

#include <math.h>
#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"

namespace {

// Runs per-pixel and neighbourhood filters with integer arithmetic on pixels whose two bytes are
// stored swapped. A filter marks the whole bitmap dirty, then takes each unmasked pixel apart with
// r5, g6 and b5, computes a new value and stores it in swapped order. Float parameters become
// fixed point once, through bitmapfilter_nearest, so the pixel loops stay in integers. Morph is
// the one filter that needs neighbours, so it alone works through scratch rows; the others write
// each pixel as they go.
inline uint16_t swap16(uint32_t v) { return (uint16_t)(((v & 0xff) << 8) | ((v >> 8) & 0xff)); }
inline int32_t r5(uint32_t a) { return (int32_t)((a >> 3) & 0x1f); }
// Green straddles the two stored bytes, so it is the one channel that needs the swap undone; red
// lies whole in the low byte and blue in the high one.
inline int32_t g6(uint32_t a) { return (int32_t)((swap16(a) >> 5) & 0x3f); }
inline int32_t b5(uint32_t a) { return (int32_t)((a >> 8) & 0x1f); }
// Nothing is masked here: r and b must be 0 to 31 and g 0 to 63, or a channel spills into its
// neighbour.
inline uint16_t pack(int32_t r, int32_t g, int32_t b) {
    return swap16(((uint32_t)r << 11) | ((uint32_t)g << 5) | (uint32_t)b);
}
// Repeats the top bits at the bottom so that full scale maps to full scale: 31 gives 248 + 7 =
// 255, and expand6 turns 63 into 252 + 3 = 255.
inline int32_t expand5(int32_t c) { return c * 8 + c / 4; }
inline int32_t expand6(int32_t c) { return c * 4 + c / 16; }
inline int32_t luma(uint32_t a) {
    // The weights add up to 128, so the shift by 7 keeps the result in 0 to 255 and white gives
    // exactly 255.
    return (38 * expand5(r5(a)) + 75 * expand6(g6(a)) + 15 * expand5(b5(a))) >> 7;
}
inline int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

inline uint16_t *row(displayio_bitmap_t *b, int32_t y) { return (uint16_t *)(b->data + (size_t)y * b->stride); }
inline bool masked(const displayio_bitmap_t *mask, int32_t x, int32_t y) {
    return mask != nullptr && common_hal_displayio_bitmap_get_pixel(mask, (int16_t)x, (int16_t)y) != 0;
}

void mark_all(displayio_bitmap_t *b) {
    displayio_area_t a = {0, 0, (int16_t)b->width, (int16_t)b->height, nullptr};
    displayio_bitmap_set_dirty_area(b, &a);
}

// A fixed-point channel: 0 when negative, the maximum from `over` up, else v >> 16.
inline int32_t channel(int64_t v, int64_t over, int32_t max) {
    if (v < 0) {
        return 0;
    }
    // The comparison precedes the narrowing cast, since a large 64-bit sum would not fit int32_t.
    if (v > over) {
        return max;
    }
    return clamp((int32_t)(v >> 16), 0, max);
}

} // namespace

int32_t bitmapfilter_nearest(double v) {
    if (!(v == v)) {
        return 0;
    }
    double r = v >= 0 ? floor(v + 0.5) : ceil(v - 0.5);
    if (r > 2147483647.0) {
        return INT32_MAX;
    }
    if (r < -2147483648.0) {
        return INT32_MIN;
    }
    return (int32_t)r;
}

// Rows are filtered into ksize + 1 scratch rows (on the heap, with the
// run's other data) and copied back once no later row reads them.
void common_hal_bitmapfilter_morph(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, int32_t k,
                                   const int32_t *weights, float mul, float add, bool threshold, int32_t offset,
                                   bool invert) {
    const int32_t ksize = k / 2, w = bitmap->width, h = bitmap->height;
    mark_all(bitmap);
    if (w == 0 || h == 0) {
        return;
    }
    const int64_t m = bitmapfilter_nearest((double)mul * 65536.0);
    // An add of 0.25 becomes 15.75 levels for red and blue; green takes 2 * b, 31.5 levels,
    // because its scale is twice as fine.
    const int64_t b = bitmapfilter_nearest((double)add * 4128768.0);
    uint16_t *scratch = (uint16_t *)m_malloc((size_t)(ksize + 1) * w * sizeof(uint16_t));
    const uint16_t *rows[k];
    for (int32_t y = 0; y < h; y++) {
        for (int32_t dy = -ksize; dy <= ksize; dy++) {
            rows[dy + ksize] = row(bitmap, clamp(y + dy, 0, h - 1));
        }
        // Row y shares its slot with row y - ksize - 1, which has already been copied back. With k
        // = 5, ksize is 2 and rows 0, 3 and 6 all use slot 0.
        uint16_t *out = scratch + (size_t)(y % (ksize + 1)) * w;
        const bool inner_rows = y >= ksize && y + ksize < h;
        for (int32_t x = 0; x < w; x++) {
            uint32_t old = rows[ksize][x];
            if (masked(mask, x, y)) {
                out[x] = (uint16_t)old;
                continue;
            }
            int64_t sr = 0, sg = 0, sb = 0;
            const int32_t *wt = weights;
            if (inner_rows && x >= ksize && x + ksize < w) {
                // Away from every edge: no clamping.
                for (int32_t dy = 0; dy < k; dy++) {
                    const uint16_t *r = rows[dy] + x - ksize;
                    for (int32_t dx = 0; dx < k; dx++, wt++) {
                        uint32_t a = r[dx];
                        sr += *wt * r5(a);
                        sg += *wt * g6(a);
                        sb += *wt * b5(a);
                    }
                }
            } else {
                for (int32_t dy = 0; dy < k; dy++) {
                    for (int32_t dx = -ksize; dx <= ksize; dx++, wt++) {
                        uint32_t a = rows[dy][clamp(x + dx, 0, w - 1)];
                        sr += *wt * r5(a);
                        sg += *wt * g6(a);
                        sb += *wt * b5(a);
                    }
                }
            }
            int32_t nr = channel(b + m * sr, 0x1fffff, 31);
            int32_t ng = channel(2 * b + m * sg, 0x3fffff, 63);
            int32_t nb = channel(b + m * sb, 0x1fffff, 31);
            uint16_t result = pack(nr, ng, nb);
            if (threshold) {
                // With offset 10, a result of 100 against an old luma of 95 gives 90 < 95, so the
                // pixel turns white unless invert is set.
                bool brighter = luma(result) - offset < luma(old);
                out[x] = brighter != invert ? 0xffff : 0;
            } else {
                out[x] = result;
            }
        }
        // Row y + 1 reads back only as far as row y + 1 - ksize, so row y - ksize can be
        // overwritten now.
        if (y >= ksize) {
            int32_t done = y - ksize;
            memcpy(row(bitmap, done), scratch + (size_t)(done % (ksize + 1)) * w, (size_t)w * sizeof(uint16_t));
        }
    }
    // The last ksize rows are still in scratch. A bitmap with fewer rows than ksize never entered
    // the copy above, so the start is held at 0.
    for (int32_t done = h - ksize < 0 ? 0 : h - ksize; done < h; done++) {
        memcpy(row(bitmap, done), scratch + (size_t)(done % (ksize + 1)) * w, (size_t)w * sizeof(uint16_t));
    }
    m_free(scratch);
}

void common_hal_bitmapfilter_mix(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, const float weights[12]) {
    // 16.16 fixed point; a 6-bit channel feeding a 5-bit one counts half,
    // a 5-bit one feeding a 6-bit one twice; an offset of 1 is the whole
    // channel (31 or 63 in 16.16, so that it reaches the top value exactly).
    static const double scales[12] = {65536, 32768, 65536, 31 * 65536.0, 131072, 65536, 131072, 63 * 65536.0,
                                      65536, 32768, 65536, 31 * 65536.0};
    int64_t wt[12];
    for (int i = 0; i < 12; i++) {
        wt[i] = bitmapfilter_nearest(scales[i] * weights[i]);
    }
    mark_all(bitmap);
    for (int32_t y = 0; y < bitmap->height; y++) {
        uint16_t *p = row(bitmap, y);
        for (int32_t x = 0; x < bitmap->width; x++) {
            if (masked(mask, x, y)) {
                continue;
            }
            // All three channels are read before the pixel is written, so each sum sees the old
            // colour. Green alone at 63 with weight 1 into red gives 63 * 32768, which shifts down
            // to 31.
            int64_t r = r5(p[x]), g = g6(p[x]), b = b5(p[x]);
            int64_t nr = r * wt[0] + g * wt[1] + b * wt[2] + wt[3];
            int64_t ng = r * wt[4] + g * wt[5] + b * wt[6] + wt[7];
            int64_t nb = r * wt[8] + g * wt[9] + b * wt[10] + wt[11];
            p[x] = pack(channel(nr, 32 * 65536 - 1, 31), channel(ng, 64 * 65536 - 1, 63), channel(nb, 32 * 65536 - 1, 31));
        }
    }
}

void common_hal_bitmapfilter_solarize(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask, float threshold) {
    const int32_t t = bitmapfilter_nearest((double)threshold * 256.0);
    mark_all(bitmap);
    for (int32_t y = 0; y < bitmap->height; y++) {
        uint16_t *p = row(bitmap, y);
        for (int32_t x = 0; x < bitmap->width; x++) {
            if (masked(mask, x, y)) {
                continue;
            }
            int32_t Y = luma(p[x]);
            if (Y <= t) {
                continue;
            }
            int32_t R = expand5(r5(p[x])), G = expand6(g6(p[x])), B = expand5(b5(p[x]));
            // Reflects luma about the threshold: at 0.5, t is 128 and white (255) becomes 1, which
            // packs to black. The colour differences U and V come from the old pixel and are added
            // back unchanged.
            int32_t Yp = clamp(2 * t - Y, 0, 255);
            int32_t U = (64 * B - 43 * G - 21 * R) >> 7;
            int32_t V = (64 * R - 54 * G - 10 * B) >> 7;
            int32_t nr = clamp(Yp + ((V * 91881) >> 16), 0, 255);
            int32_t ng = clamp(Yp - ((U * 22554 + V * 46802) >> 16), 0, 255);
            int32_t nb = clamp(Yp + ((U * 116130) >> 16), 0, 255);
            p[x] = pack(nr >> 3, ng >> 2, nb >> 3);
        }
    }
}

void common_hal_bitmapfilter_lookup(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask,
                                    const bitmapfilter_lookup_table_t *table) {
    mark_all(bitmap);
    for (int32_t y = 0; y < bitmap->height; y++) {
        uint16_t *p = row(bitmap, y);
        for (int32_t x = 0; x < bitmap->width; x++) {
            if (!masked(mask, x, y)) {
                p[x] = pack(table->r[r5(p[x])], table->g[g6(p[x])], table->b[b5(p[x])]);
            }
        }
    }
}

void common_hal_bitmapfilter_false_color(displayio_bitmap_t *bitmap, displayio_bitmap_t *mask,
                                         const uint16_t colors[256]) {
    mark_all(bitmap);
    for (int32_t y = 0; y < bitmap->height; y++) {
        uint16_t *p = row(bitmap, y);
        for (int32_t x = 0; x < bitmap->width; x++) {
            if (!masked(mask, x, y)) {
                p[x] = swap16(colors[luma(p[x])]);
            }
        }
    }
}

void common_hal_bitmapfilter_blend(displayio_bitmap_t *dest, displayio_bitmap_t *src1, displayio_bitmap_t *src2,
                                   displayio_bitmap_t *mask, const uint8_t table[4096]) {
    mark_all(dest);
    // Widens 5 bits to 6 so that 31 reaches 63 and the largest index is 63 * 64 + 63 = 4095.
    auto six = [](int32_t c5) { return 2 * c5 + (c5 & 1); };
    // A table from a program may hold any byte: entries are limited to 6 bits.
    auto top = [](uint8_t v) { return (int32_t)(v > 63 ? 63 : v); };
    for (int32_t y = 0; y < dest->height; y++) {
        uint16_t *d = row(dest, y), *a = row(src1, y), *b = row(src2, y);
        for (int32_t x = 0; x < dest->width; x++) {
            // Both pixels are read before the write, so dest may be src1 or src2. The sources must
            // be at least as large as dest, whose size alone bounds the loops.
            uint32_t pa = a[x], pb = b[x];
            if (masked(mask, x, y)) {
                d[x] = (uint16_t)pa;
                continue;
            }
            int32_t nr = top(table[six(r5(pa)) * 64 + six(r5(pb))]) >> 1;
            int32_t ng = top(table[g6(pa) * 64 + g6(pb)]);
            int32_t nb = top(table[six(b5(pa)) * 64 + six(b5(pb))]) >> 1;
            d[x] = pack(nr, ng, nb);
        }
    }
}
