// Bitmap tools: every operation goes through the bitmap's own pixel reader
// and writer (which handle its packing), with row fast paths for the 8-, 16-
// and 32-bit layouts, and marks what it may have changed.
#include "shared-module/bitmaptools/__init__.h"

#include <math.h>
#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-module/displayio/color.h"
#include "supervisor/background_callback.h"

namespace {

// Draws shapes, fills, copies, imports, rotates, blends and dithers on bitmaps of differing pixel
// depth. Public functions report a half-open rectangle through mark, usually before writing,
// though the flood fill does so once its extent is known. Pixels are then written through put,
// fill_row or a direct row pointer. Direct pointers bypass the pixel writer, so each fast path
// depends on coordinates that already lie inside the bitmap. Queues and row buffers live on the
// heap, and the flood fill and file reader can let other code run part way through their loops.
inline uint32_t get(const displayio_bitmap_t *b, int32_t x, int32_t y) {
    return common_hal_displayio_bitmap_get_pixel(b, (int16_t)x, (int16_t)y);
}
inline void put(displayio_bitmap_t *b, int32_t x, int32_t y, uint32_t v) {
    displayio_bitmap_write_pixel(b, (int16_t)x, (int16_t)y, v);
}

int32_t clamp32(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Adds the rectangle (any edge order, any range) cut to the bitmap to its
// dirty area.
void mark(displayio_bitmap_t *b, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 > x2) {
        int32_t t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y1 > y2) {
        int32_t t = y1;
        y1 = y2;
        y2 = t;
    }
    // x2 and y2 are exclusive, so the clamp runs to width and height rather than to one less; a
    // rectangle wholly outside shrinks to zero area.
    displayio_area_t a = {(int16_t)clamp32(x1, 0, b->width), (int16_t)clamp32(y1, 0, b->height),
                          (int16_t)clamp32(x2, 0, b->width), (int16_t)clamp32(y2, 0, b->height), nullptr};
    displayio_bitmap_set_dirty_area(b, &a);
}

void mark_all(displayio_bitmap_t *b) { mark(b, 0, 0, b->width, b->height); }

uint8_t *row_bytes(displayio_bitmap_t *b, int32_t y) { return (uint8_t *)(b->data + (size_t)y * b->stride); }

// At 8 bits and up a pixel occupies its own bytes, so a row can be written without disturbing
// neighbours that share a byte.
bool whole_bytes(const displayio_bitmap_t *b) { return b->bits_per_value >= 8; }

// Writes v to [x1, x2) of row y (inside the bitmap).
void fill_row(displayio_bitmap_t *b, int32_t y, int32_t x1, int32_t x2, uint32_t v) {
    uint8_t *row = row_bytes(b, y);
    switch (b->bits_per_value) {
        case 8:
            memset(row + x1, (uint8_t)v, (size_t)(x2 - x1));
            return;
        case 16: {
            uint16_t *p = (uint16_t *)row;
            for (int32_t x = x1; x < x2; x++) {
                p[x] = (uint16_t)v;
            }
            return;
        }
        case 32: {
            uint32_t *p = (uint32_t *)row;
            for (int32_t x = x1; x < x2; x++) {
                p[x] = v;
            }
            return;
        }
        default:
            for (int32_t x = x1; x < x2; x++) {
                put(b, x, y, v);
            }
    }
}

// Bresenham between two points, inclusive; the writer skips what lies outside.
void line(displayio_bitmap_t *b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t v) {
    if (x0 == x1) {
        int32_t lo = y0 < y1 ? y0 : y1, hi = y0 < y1 ? y1 : y0;
        lo = clamp32(lo, 0, b->height - 1);
        hi = clamp32(hi, 0, b->height - 1);
        for (int32_t y = lo; y <= hi; y++) {
            put(b, x0, y, v);
        }
        return;
    }
    if (y0 == y1) {
        int32_t lo = x0 < x1 ? x0 : x1, hi = x0 < x1 ? x1 : x0;
        lo = clamp32(lo, 0, b->width - 1);
        hi = clamp32(hi, 0, b->width - 1);
        for (int32_t x = lo; x <= hi; x++) {
            put(b, x, y0, v);
        }
        return;
    }
    int32_t ax = x1 > x0 ? x1 - x0 : x0 - x1, ay = y1 > y0 ? y1 - y0 : y0 - y1;
    // A steep line swaps x and y so the loop below steps along the longer axis and leaves no gaps;
    // the put call swaps them back.
    bool steep = ay > ax;
    if (steep) {
        int32_t t = x0;
        x0 = y0;
        y0 = t;
        t = x1;
        x1 = y1;
        y1 = t;
    }
    if (x0 > x1) {
        int32_t t = x0;
        x0 = x1;
        x1 = t;
        t = y0;
        y0 = y1;
        y1 = t;
    }
    int32_t dx = x1 - x0, dy = y1 > y0 ? y1 - y0 : y0 - y1;
    int32_t ystep = y0 < y1 ? 1 : -1;
    // Starting at half of dx centres the steps. From (0, 0) to (4, 2) err starts at 2 and the
    // points are (0, 0), (1, 0), (2, 1), (3, 1) and (4, 2).
    float err = (float)(dx / 2);
    int32_t y = y0;
    for (int32_t x = x0; x <= x1; x++) {
        if (steep) {
            put(b, y, x, v);
        } else {
            put(b, x, y, v);
        }
        err -= (float)dy;
        if (err < 0) {
            y += ystep;
            err += (float)dx;
        }
    }
}

// Reads element i as signed, so coordinates may be negative; element below is the unsigned
// counterpart for pixel values. memcpy avoids a misaligned read when the buffer does not start on
// a 2- or 4-byte boundary. Sizes other than 1 and 2 are taken as 4.
int32_t coordinate(const void *data, size_t element_size, size_t i) {
    switch (element_size) {
        case 1:
            return ((const int8_t *)data)[i];
        case 2: {
            int16_t v;
            memcpy(&v, (const uint8_t *)data + 2 * i, 2);
            return v;
        }
        default: {
            int32_t v;
            memcpy(&v, (const uint8_t *)data + 4 * i, 4);
            return v;
        }
    }
}

uint32_t element(const void *data, size_t element_size, size_t i) {
    switch (element_size) {
        case 1:
            return ((const uint8_t *)data)[i];
        case 2: {
            uint16_t v;
            memcpy(&v, (const uint8_t *)data + 2 * i, 2);
            return v;
        }
        default: {
            uint32_t v;
            memcpy(&v, (const uint8_t *)data + 4 * i, 4);
            return v;
        }
    }
}

// Shifting a 32-bit 1 by 32 is undefined, so the full-width case is answered separately. A 4-bit
// bitmap gives 16 - 1 = 15.
uint32_t value_mask(const displayio_bitmap_t *b) {
    return b->bits_per_value >= 32 ? 0xffffffffu : (1u << b->bits_per_value) - 1;
}

inline uint16_t swap16(uint32_t v) { return (uint16_t)(((v & 0xff) << 8) | ((v >> 8) & 0xff)); }

// A heap block that the collector may move nothing into; MemoryError when
// the heap cannot give it.
void *heap_block(size_t bytes) {
    void *p = m_malloc_maybe(bytes);
    if (p == nullptr) {
        m_malloc_fail(bytes);
    }
    return p;
}

} // namespace

void common_hal_bitmaptools_fill_region(displayio_bitmap_t *dest, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                        uint32_t value) {
    // Corners may come in either order; the larger x and y are exclusive after sorting, so equal x
    // or y values fill nothing.
    int32_t ax1 = x1 < x2 ? x1 : x2, ax2 = x1 < x2 ? x2 : x1;
    int32_t ay1 = y1 < y2 ? y1 : y2, ay2 = y1 < y2 ? y2 : y1;
    ax1 = clamp32(ax1, 0, dest->width);
    ax2 = clamp32(ax2, 0, dest->width);
    ay1 = clamp32(ay1, 0, dest->height);
    ay2 = clamp32(ay2, 0, dest->height);
    mark(dest, ax1, ay1, ax2, ay2);
    if (whole_bytes(dest)) {
        for (int32_t y = ay1; y < ay2; y++) {
            fill_row(dest, y, ax1, ax2, value);
        }
        return;
    }
    for (int32_t x = ax1; x < ax2; x++) {
        for (int32_t y = ay1; y < ay2; y++) {
            put(dest, x, y, value);
        }
    }
}

void common_hal_bitmaptools_draw_line(displayio_bitmap_t *dest, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                                      uint32_t value) {
    int32_t lx = x1 < x2 ? x1 : x2, hx = x1 < x2 ? x2 : x1;
    int32_t ly = y1 < y2 ? y1 : y2, hy = y1 < y2 ? y2 : y1;
    // line paints both end points while mark excludes its far edge, hence the + 1; the sums are in
    // int32_t, so 32767 does not wrap.
    mark(dest, lx, ly, hx + 1, hy + 1);
    line(dest, x1, y1, x2, y2, value);
}

void common_hal_bitmaptools_draw_polygon(displayio_bitmap_t *dest, const void *xs, const void *ys, size_t element_size,
                                         size_t count, uint32_t value, bool close) {
    if (count == 0) {
        return;
    }
    int32_t lx = INT32_MAX, ly = INT32_MAX, hx = INT32_MIN, hy = INT32_MIN;
    for (size_t i = 0; i < count; i++) {
        int32_t x = coordinate(xs, element_size, i), y = coordinate(ys, element_size, i);
        lx = x < lx ? x : lx;
        hx = x > hx ? x : hx;
        ly = y < ly ? y : ly;
        hy = y > hy ? y : hy;
    }
    // Cut to 16 bits first: the writer works in the bitmap's 16-bit range.
    mark(dest, clamp32(lx, -32768, 32767), clamp32(ly, -32768, 32767), clamp32(hx, -32768, 32767) + 1,
         clamp32(hy, -32768, 32767) + 1);
    // One point gives no segment here; it appears only when close is set, as a line from itself to
    // itself.
    for (size_t i = 0; i + 1 < count; i++) {
        line(dest, (int16_t)coordinate(xs, element_size, i), (int16_t)coordinate(ys, element_size, i),
             (int16_t)coordinate(xs, element_size, i + 1), (int16_t)coordinate(ys, element_size, i + 1), value);
    }
    if (close) {
        line(dest, (int16_t)coordinate(xs, element_size, count - 1), (int16_t)coordinate(ys, element_size, count - 1),
             (int16_t)coordinate(xs, element_size, 0), (int16_t)coordinate(ys, element_size, 0), value);
    }
}

void common_hal_bitmaptools_draw_circle(displayio_bitmap_t *dest, int16_t x, int16_t y, int16_t radius, uint32_t value) {
    int32_t r = radius;
    mark(dest, x - r, y - r, x + r + 1, y + r + 1);
    // d decides whether the next column keeps dy or moves one row inward. For radius 3 it goes -3,
    // 3, 5 and the octant points are (0, 3), (1, 3) and (2, 2), each mirrored eight ways. Radius 0
    // paints the centre and a negative radius paints nothing.
    int32_t dx = 0, dy = r, d = 3 - 2 * r;
    while (dy >= dx) {
        put(dest, x + dx, y + dy, value);
        put(dest, x - dx, y + dy, value);
        put(dest, x + dx, y - dy, value);
        put(dest, x - dx, y - dy, value);
        put(dest, x + dy, y + dx, value);
        put(dest, x - dy, y + dx, value);
        put(dest, x + dy, y - dx, value);
        put(dest, x - dy, y - dx, value);
        if (d > 0) {
            d += 4 * (dx - dy) + 10;
            dy--;
        } else {
            d += 4 * dx + 6;
        }
        dx++;
    }
}

// Four-connected flood fill, first in first out. A point is filled as it
// joins the queue, so every pixel joins at most once and the queue never
// holds more points than the bitmap has pixels; the queue is a ring of packed
// points on the heap that doubles when full, and a heap that cannot give the
// next size raises MemoryError (the pixels filled so far stay marked).
void common_hal_bitmaptools_boundary_fill(displayio_bitmap_t *dest, int16_t x, int16_t y, uint32_t fill_color_value,
                                          uint32_t replaced_color_value) {
    if (replaced_color_value == BITMAPTOOLS_FILL_FROM_START) {
        replaced_color_value = get(dest, x, y);
    }
    // Equal colours would leave a filled pixel looking unfilled, and it would be queued again
    // without end. A start point of another colour has no region to fill.
    if (replaced_color_value == fill_color_value || get(dest, x, y) != replaced_color_value) {
        return;
    }
    const size_t pixels = (size_t)dest->width * dest->height;
    size_t capacity = 64 < pixels ? 64 : pixels;
    uint32_t *queue = (uint32_t *)heap_block(capacity * sizeof(uint32_t));
    size_t head = 0, count = 0;
    int32_t lx = x, hx = x, ly = y, hy = y;
    auto push = [&](int32_t px, int32_t py) {
        if (count == capacity) {
            size_t grown = capacity * 2 < pixels ? capacity * 2 : pixels;
            uint32_t *bigger = (uint32_t *)m_malloc_maybe(grown * sizeof(uint32_t));
            if (bigger == nullptr) {
                mark(dest, lx, ly, hx + 1, hy + 1);
                m_free(queue);
                m_malloc_fail(grown * sizeof(uint32_t));
            }
            // Copying in queue order straightens the ring. With capacity 64 and head 10, slot 10
            // goes to index 0 and slot 0 to index 54.
            for (size_t i = 0; i < count; i++) {
                bigger[i] = queue[(head + i) % capacity];
            }
            m_free(queue);
            queue = bigger;
            capacity = grown;
            head = 0;
        }
        put(dest, px, py, fill_color_value);
        lx = px < lx ? px : lx;
        hx = px > hx ? px : hx;
        ly = py < ly ? py : ly;
        hy = py > hy ? py : hy;
        // x goes in the upper 16 bits and y in the lower; both must be non-negative, or the sign
        // bits of one would spoil the other.
        queue[(head + count) % capacity] = ((uint32_t)px << 16) | (uint32_t)py;
        count++;
    };
    push(x, y);
    const int32_t w = dest->width, h = dest->height;
    while (count > 0) {
        uint32_t p = queue[head];
        head = (head + 1) % capacity;
        count--;
        int32_t px = (int32_t)(p >> 16), py = (int32_t)(p & 0xffff);
        if (py > 0 && get(dest, px, py - 1) == replaced_color_value) {
            push(px, py - 1);
        }
        if (px > 0 && get(dest, px - 1, py) == replaced_color_value) {
            push(px - 1, py);
        }
        if (px + 1 < w && get(dest, px + 1, py) == replaced_color_value) {
            push(px + 1, py);
        }
        if (py + 1 < h && get(dest, px, py + 1) == replaced_color_value) {
            push(px, py + 1);
        }
        // Runs once for each point taken off the queue, so a large fill does not hold up
        // background work, and an interrupt can end it early.
        background_callback_run_all();
        if (ov_hal_is_interrupted()) {
            m_free(queue);
            return;
        }
    }
    m_free(queue);
    mark(dest, lx, ly, hx + 1, hy + 1);
}

void common_hal_bitmaptools_replace_color(displayio_bitmap_t *dest, uint32_t old_color, uint32_t new_color) {
    mark_all(dest);
    for (int32_t x = 0; x < dest->width; x++) {
        for (int32_t y = 0; y < dest->height; y++) {
            if (get(dest, x, y) == old_color) {
                put(dest, x, y, new_color);
            }
        }
    }
}

void common_hal_bitmaptools_blit(displayio_bitmap_t *dest, displayio_bitmap_t *source, int16_t x, int16_t y,
                                 int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint32_t skip_source_index,
                                 uint32_t skip_dest_index) {
    int32_t w = x2 - x1, h = y2 - y1;
    // Only the right and bottom edges of dest are cut here. x and y must be non-negative and the
    // source rectangle inside source, since the row copy below does no checks. Copying 10 columns
    // to x = 60 in a 64-wide bitmap gives ex = 64 and 4 columns.
    int32_t ex = x + w < dest->width ? x + w : dest->width;
    int32_t ey = y + h < dest->height ? y + h : dest->height;
    mark(dest, x, y, ex, ey);
    // The part of the destination that lies inside it.
    int32_t cols = ex - x, rows = ey - y;
    if (cols <= 0 || rows <= 0) {
        return;
    }
    // The order matters when source and dest are the same bitmap. Moving columns 0 to 3 to x = 2
    // starts with 3 to 5; going left to right would overwrite column 2 before it was read.
    bool right_to_left = x1 < x, bottom_up = y1 < y;
    uint8_t bits = dest->bits_per_value;
    // Equal depth, whole bytes and no skip value let rows move as raw bytes; memmove copes with
    // overlap inside a row and the row order copes with overlap between rows.
    if (bits == source->bits_per_value && bits >= 8 && skip_source_index == BITMAPTOOLS_NO_SKIP &&
        skip_dest_index == BITMAPTOOLS_NO_SKIP) {
        size_t bytes = (size_t)cols * (bits / 8);
        for (int32_t i = 0; i < rows; i++) {
            int32_t r = bottom_up ? rows - 1 - i : i;
            memmove(row_bytes(dest, y + r) + (size_t)x * (bits / 8), row_bytes(source, y1 + r) + (size_t)x1 * (bits / 8),
                    bytes);
        }
        return;
    }
    for (int32_t i = 0; i < cols; i++) {
        int32_t c = right_to_left ? cols - 1 - i : i;
        for (int32_t j = 0; j < rows; j++) {
            int32_t r = bottom_up ? rows - 1 - j : j;
            uint32_t v = get(source, x1 + c, y1 + r);
            if (v == skip_source_index) {
                continue;
            }
            if (skip_dest_index != BITMAPTOOLS_NO_SKIP && get(dest, x + c, y + r) == skip_dest_index) {
                continue;
            }
            put(dest, x + c, y + r, v);
        }
    }
}

// Takes the data row by row, one element for each pixel of the rectangle, so it must hold (x2 -
// x1) * (y2 - y1) elements. The index advances on skipped pixels too, which keeps the rest
// aligned. skip_index is compared before masking: in a 4-bit bitmap 0x1f does not match a skip of
// 0xf, yet is stored as 0xf.
void common_hal_bitmaptools_arrayblit(displayio_bitmap_t *self, const void *data, size_t element_size, int16_t x1,
                                      int16_t y1, int16_t x2, int16_t y2, uint32_t skip_index) {
    mark(self, x1, y1, x2, y2);
    uint32_t m = value_mask(self);
    size_t i = 0;
    for (int32_t y = y1; y < y2; y++) {
        for (int32_t x = x1; x < x2; x++) {
            uint32_t v = element(data, element_size, i++);
            if (v != skip_index) {
                put(self, x, y, v & m);
            }
        }
    }
}

void common_hal_bitmaptools_readinto(displayio_bitmap_t *self, ov_obj_t file, int element_size, int bits_per_pixel,
                                     bool reverse_pixels_in_element, bool swap_bytes_in_element, bool reverse_rows) {
    mark_all(self);
    const int32_t width = self->width, height = self->height;
    // Rounds the row up to whole elements, so the file must pad its rows that way. At 1 bit for
    // each pixel and 4-byte elements, width 10 gives (10 + 31) / 32 = 1 element and width 33 gives
    // 2.
    size_t elements = ((size_t)width * bits_per_pixel + 8u * element_size - 1) / (8u * element_size);
    size_t row_size = elements * element_size;
    if (row_size == 0) {
        return;
    }
    uint8_t *row = (uint8_t *)heap_block(row_size);
    uint32_t m = value_mask(self);
    for (int32_t i = 0; i < height; i++) {
        int32_t y = reverse_rows ? height - 1 - i : i;
        int err = 0;
        ov_uint_t got = ov_stream_rw(file, row, row_size, &err, OV_STREAM_RW_READ);
        if (err != 0) {
            m_free(row);
            ov_raise_OSError(err);
        }
        if (got != row_size) {
            m_free(row);
            ov_raise_type(&ov_type_EOFError);
        }
        // A file on a Python block device runs Python code to read.
        if (common_hal_displayio_bitmap_deinited(self)) {
            m_free(row);
            displayio_raise_deinited_error();
        }
        // Reverses the bytes inside each element before pixels are extracted, so 11 22 33 44
        // becomes 44 33 22 11; single bytes have nothing to swap.
        if (swap_bytes_in_element && element_size > 1) {
            for (size_t e = 0; e < row_size; e += element_size) {
                for (int k = 0; k < element_size / 2; k++) {
                    uint8_t t = row[e + k];
                    row[e + k] = row[e + element_size - 1 - k];
                    row[e + element_size - 1 - k] = t;
                }
            }
        }
        for (int32_t x = 0; x < width; x++) {
            uint32_t v;
            switch (bits_per_pixel) {
                case 1:
                case 2:
                case 4: {
                    uint32_t per_byte = 8u / bits_per_pixel;
                    uint8_t byte = row[(uint32_t)x / per_byte];
                    uint32_t slot = (uint32_t)x % per_byte;
                    // Without reversal the first pixel sits in the lowest bits. At 2 bits, pixel 5
                    // is slot 1 of byte 1: shift 2, or 2 * (4 - 1 - 1) = 4 when reversed.
                    uint32_t shift = reverse_pixels_in_element ? bits_per_pixel * (per_byte - 1 - slot) : bits_per_pixel * slot;
                    v = (byte >> shift) & ((1u << bits_per_pixel) - 1);
                    break;
                }
                case 8:
                    v = row[x];
                    break;
                case 16: {
                    uint16_t e;
                    memcpy(&e, row + 2 * x, 2);
                    v = e;
                    break;
                }
                case 24:
                    v = ((uint32_t)row[3 * x] << 16) | ((uint32_t)row[3 * x + 1] << 8) | row[3 * x + 2];
                    break;
                default: {
                    memcpy(&v, row + 4 * x, 4);
                    break;
                }
            }
            put(self, x, y, v & m);
        }
    }
    m_free(row);
}

void common_hal_bitmaptools_rotozoom(displayio_bitmap_t *dest, int16_t ox, int16_t oy, int16_t dest_clip0_x,
                                     int16_t dest_clip0_y, int16_t dest_clip1_x, int16_t dest_clip1_y,
                                     displayio_bitmap_t *source, int16_t px, int16_t py, int16_t source_clip0_x,
                                     int16_t source_clip0_y, int16_t source_clip1_x, int16_t source_clip1_y,
                                     float angle, float scale, uint32_t skip_index) {
    float s = sinf(angle), c = cosf(angle);
    // A right angle rotates exactly: single precision leaves a residue of
    // about 4e-8 in the sine or cosine, which the incremental steps would
    // add up into a shift of a whole pixel at pixel edges.
    constexpr float snap = 1.0f / (1 << 20);
    if (fabsf(s) < snap) {
        s = 0.0f;
        c = c < 0 ? -1.0f : 1.0f;
    } else if (fabsf(c) < snap) {
        c = 0.0f;
        s = s < 0 ? -1.0f : 1.0f;
    }
    const float w = source->width, h = source->height;
    const float cu[4] = {0.0f, w, w, 0.0f}, cv[4] = {0.0f, 0.0f, h, h};
    float minx = INFINITY, maxx = -INFINITY, miny = INFINITY, maxy = -INFINITY;
    // Each source corner is carried forward to dest to find the box worth scanning; (px, py) lands
    // on (ox, oy). The scan then goes the other way, from dest pixel to source position, so
    // enlarging leaves no holes.
    for (int i = 0; i < 4; i++) {
        float du = cu[i] - px, dv = cv[i] - py;
        float X = ox + scale * (c * du - s * dv);
        float Y = oy + scale * (s * du + c * dv);
        minx = X < minx ? X : minx;
        maxx = X > maxx ? X : maxx;
        miny = Y < miny ? Y : miny;
        maxy = Y > maxy ? Y : maxy;
    }
    // Limited to the clip as floats first, so that the conversion stays in range.
    auto limit = [](float v, int32_t lo, int32_t hi) -> int32_t {
        // Written as a negated test so NaN falls to lo instead of reaching the cast.
        if (!(v > (float)lo)) {
            return lo;
        }
        if (v > (float)hi) {
            return hi;
        }
        return (int32_t)v;
    };
    // Clip ends are exclusive and the box is inclusive, hence the - 1. An empty clip gives limits
    // in the wrong order and is turned away by the test that follows.
    int32_t bx1 = limit(minx, dest_clip0_x, dest_clip1_x - 1), bx2 = limit(maxx, dest_clip0_x, dest_clip1_x - 1);
    int32_t by1 = limit(miny, dest_clip0_y, dest_clip1_y - 1), by2 = limit(maxy, dest_clip0_y, dest_clip1_y - 1);
    if (dest_clip1_x <= dest_clip0_x || dest_clip1_y <= dest_clip0_y || bx2 < bx1 || by2 < by1) {
        return;
    }
    mark(dest, bx1, by1, bx2 + 1, by2 + 1);
    // Dividing by scale gives the inverse step, so scale must not be 0. At angle 0 and scale 2, cp
    // is 0.5 and each source column covers two dest columns.
    const float sp = s / scale, cp = c / scale;
    const float u_lo = source_clip0_x, u_hi = source_clip1_x, v_lo = source_clip0_y, v_hi = source_clip1_y;
    const bool fast = dest->bits_per_value == 16 && source->bits_per_value == 16;
    for (int32_t y = by1; y <= by2; y++) {
        float u = px + (bx1 - ox) * cp + (y - oy) * sp;
        float v = py - (bx1 - ox) * sp + (y - oy) * cp;
        uint16_t *drow = fast ? (uint16_t *)row_bytes(dest, y) : nullptr;
        for (int32_t x = bx1; x <= bx2; x++, u += cp, v -= sp) {
            // The range is tested on the floats, before the cast, because -0.5 would truncate to 0
            // and pass as a valid column. The source clip must itself lie inside source, as the
            // fast path reads without a check.
            if (u >= u_lo && u < u_hi && v >= v_lo && v < v_hi) {
                int32_t sx = (int32_t)u, sy = (int32_t)v;
                uint32_t value = fast ? ((const uint16_t *)row_bytes(source, sy))[sx] : get(source, sx, sy);
                if (value == skip_index) {
                    continue;
                }
                if (fast) {
                    drow[x] = (uint16_t)value;
                } else {
                    put(dest, x, y, value);
                }
            }
        }
    }
}

namespace {

// Red, green and blue of an RGB565 value as 8-bit channels with the low bits
// zero (red and blue change meaning for the BGR layouts, which is all one).
inline void channels565(uint32_t p, int32_t *r, int32_t *g, int32_t *b) {
    *r = (int32_t)((p >> 8) & 0xf8);
    *g = (int32_t)((p >> 3) & 0xfc);
    *b = (int32_t)((p & 0x1f) * 8);
}

// Expects channels of 0 to 255 and drops their low bits: 255 in all three gives 31, 63 and 31,
// which is 0xffff.
inline uint32_t pack565(int32_t r, int32_t g, int32_t b) {
    return (((uint32_t)(g >> 2) << 5) & 0x7ff) | (((uint32_t)b >> 3) & 0x1f) | ((uint32_t)(r >> 3) << 11);
}

// Weights run from 0 to 256 and the denominator must be positive. With f1 = 256, f2 = 128, c1 =
// 200 and c2 = 100, a is 51200 and b 12800; the normal mode adds 128 * 51200 / 256 = 25600, and
// 38400 / 256 gives 150. Screen gives 12800 + 51200 - 10000 = 54000, so 210.
inline int64_t blend_channel(bitmaptools_blendmode_t mode, int64_t f1, int64_t f2, int64_t c1, int64_t c2,
                             int64_t denominator) {
    int64_t a = f1 * c1, b = f2 * c2;
    if (mode == BITMAPTOOLS_BLENDMODE_SCREEN) {
        b += a - a * b / 65536;
    } else {
        b += (256 - f2) * a / 256;
    }
    int64_t v = b / denominator;
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

inline uint32_t scale565(uint32_t p, int64_t f) {
    uint32_t r = (uint32_t)(((p >> 11) & 0x1f) * f / 256), g = (uint32_t)(((p >> 5) & 0x3f) * f / 256);
    uint32_t b = (uint32_t)((p & 0x1f) * f / 256);
    return (r << 11) | (g << 5) | b;
}

} // namespace

void common_hal_bitmaptools_alphablend(displayio_bitmap_t *dest, displayio_bitmap_t *source1,
                                       displayio_bitmap_t *source2, uint8_t colorspace, float factor1, float factor2,
                                       bitmaptools_blendmode_t blendmode, uint32_t skip_source1_index,
                                       uint32_t skip_source2_index, displayio_bitmap_t *mask) {
    mark_all(dest);
    // Factors outside 0..1 would push the weights outside 0..256, where the
    // denominator can vanish or turn negative and channels overflow.
    auto clamp01 = [](float f) { return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; };
    // 256 stands for a full weight, so dividing by 256 is exact for a factor of 1; NaN fails the
    // first comparison and counts as 0.
    const int64_t f1 = (int64_t)(clamp01(factor1) * 256), f2 = (int64_t)(clamp01(factor2) * 256);
    const bool swapped = colorspace == DISPLAYIO_COLORSPACE_RGB565_SWAPPED || colorspace == DISPLAYIO_COLORSPACE_BGR565_SWAPPED;
    const bool l8 = colorspace == DISPLAYIO_COLORSPACE_L8;
    for (int32_t y = 0; y < dest->height; y++) {
        for (int32_t x = 0; x < dest->width; x++) {
            uint32_t s1 = get(source1, x, y), s2 = get(source2, x, y);
            // Skip values are compared with the raw stored pixels, before any byte swap, so they
            // must be given in the bitmap's own byte order.
            bool take1 = s1 != skip_source1_index, take2 = s2 != skip_source2_index;
            int64_t f2p = f2;
            if (mask != nullptr) {
                uint32_t m = get(mask, x, y);
                // Rounds to the nearest weight: with f2 = 256, a mask of 255 keeps 256 and 128
                // gives 129. A mask of 0 also removes source2 altogether, which leaves source1
                // scaled by its own factor.
                f2p = (f2 * m + 127) / 255;
                take2 = take2 && m != 0;
            }
            if (!take1 && !take2) {
                continue;
            }
            if (l8) {
                int64_t v;
                if (take1 && take2) {
                    // Combined coverage of both layers; it reaches zero only when both weights are
                    // zero. Two halves give 128 + 128 - 64 = 192.
                    int64_t denominator = f1 + f2p - f2p * f1 / 256;
                    v = denominator <= 0 ? 0 : blend_channel(blendmode, f1, f2p, s1, s2, denominator);
                } else if (take1) {
                    v = s1 * f1 / 256;
                } else {
                    v = s2 * f2p / 256;
                }
                put(dest, x, y, (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v));
                continue;
            }
            if (swapped) {
                s1 = swap16(s1);
                s2 = swap16(s2);
            }
            uint32_t out;
            if (take1 && take2) {
                int64_t denominator = f1 + f2p - f2p * f1 / 256;
                if (denominator <= 0) {
                    continue;
                }
                int32_t r1, g1, b1, r2, g2, b2;
                channels565(s1, &r1, &g1, &b1);
                channels565(s2, &r2, &g2, &b2);
                out = pack565((int32_t)blend_channel(blendmode, f1, f2p, r1, r2, denominator),
                              (int32_t)blend_channel(blendmode, f1, f2p, g1, g2, denominator),
                              (int32_t)blend_channel(blendmode, f1, f2p, b1, b2, denominator));
            } else if (take1) {
                out = scale565(s1, f1);
            } else {
                out = scale565(s2, f2p);
            }
            put(dest, x, y, swapped ? swap16(out) : out);
        }
    }
}

namespace {

// Each entry holds the number of terms, the widest sideways reach, the share for the next pixel in
// the row, and then terms of column step, row step and share, in parts of 256. The second kernel
// hands on 112 + 48 + 80 + 16 = 256, the whole error; the first hands on 160. The last term of the
// second is padding that count leaves out.
constexpr bitmaptools_dither_algorithm_info_t dither_kernels[2] = {
    {4, 2, 32, {{2, 0, 32}, {-1, 1, 32}, {0, 1, 32}, {0, 2, 32}}},
    {3, 1, 112, {{-1, 1, 48}, {0, 1, 80}, {1, 1, 16}, {0, 0, 0}}},
};

// Luminance of a source pixel by its colour space.
int16_t luminance(const displayio_bitmap_t *source, uint8_t colorspace, int32_t x, int32_t y) {
    uint32_t p = get(source, x, y);
    if (colorspace == DISPLAYIO_COLORSPACE_L8) {
        return (int16_t)(p & 0xff);
    }
    if (colorspace == DISPLAYIO_COLORSPACE_RGB565_SWAPPED || colorspace == DISPLAYIO_COLORSPACE_BGR565_SWAPPED) {
        p = swap16(p);
    }
    uint32_t r = (p >> 8) & 0xf8, g = (p >> 3) & 0xfc, b = (p << 3) & 0xff;
    if (colorspace == DISPLAYIO_COLORSPACE_BGR565 || colorspace == DISPLAYIO_COLORSPACE_BGR565_SWAPPED) {
        uint32_t t = r;
        r = b;
        b = t;
    }
    // The weights sum to 261, which makes up for the low bits missing from the 5- and 6-bit
    // channels: white (248, 252, 248) gives 65344 >> 8 = 255.
    return (int16_t)((78 * r + 154 * g + 29 * b) >> 8);
}

} // namespace

// Serpentine error diffusion over three rows of luminance with margins. The
// rows live on the heap (a wide bitmap's rows would not fit the stack); the
// heap refusing them raises MemoryError before anything is written.
void common_hal_bitmaptools_dither(displayio_bitmap_t *dest, displayio_bitmap_t *source, uint8_t colorspace,
                                   bitmaptools_dither_algorithm_t algorithm) {
    const bitmaptools_dither_algorithm_info_t &k = dither_kernels[algorithm == DITHER_ALGORITHM_FLOYD_STENBERG ? 1 : 0];
    const int32_t width = source->width, height = source->height;
    // The margin of mx on both sides lets a term reach past the row's ends without a test; error
    // that falls there is never read as a pixel.
    const int32_t span = width + 2 * k.mx;
    int16_t *rows = (int16_t *)heap_block((size_t)span * 3 * sizeof(int16_t));
    int16_t *buf[3] = {rows, rows + span, rows + 2 * span};
    auto load = [&](int16_t *b, int32_t y) {
        memset(b, 0, (size_t)span * sizeof(int16_t));
        if (y < height) {
            for (int32_t x = 0; x < width; x++) {
                b[k.mx + x] = luminance(source, colorspace, x, y);
            }
        }
    };
    for (int i = 0; i < 3; i++) {
        load(buf[i], i);
    }
    mark_all(dest);
    int32_t e = 0;
    for (int32_t y = 0; y < height; y++) {
        bool left_to_right = (y % 2) == 0;
        int16_t *cur = buf[0];
        for (int32_t i = 0; i < width; i++) {
            int32_t x = left_to_right ? i : width - 1 - i;
            int32_t v = e + cur[k.mx + x];
            bool white = v > 127;
            // The error is the difference between v and the shade written. At v = 200 the pixel is
            // white and r = -55; in the second kernel the next pixel gets -55 * 112 / 256 = -24.
            int32_t r = v >= 128 ? v - 255 : v;
            for (int t = 0; t < k.count; t++) {
                int32_t tx = x + (left_to_right ? k.terms[t].dx : -k.terms[t].dx);
                buf[k.terms[t].dy][k.mx + tx] = (int16_t)(buf[k.terms[t].dy][k.mx + tx] + r * k.terms[t].dl / 256);
            }
            // The next pixel's share travels in e rather than in the buffer, and it also crosses
            // the turn at a row's end, where the next pixel is the one below.
            e = r * k.dl / 256;
            if (dest->bits_per_value == 16) {
                ((uint16_t *)row_bytes(dest, y))[x] = white ? 0xffff : 0;
            } else {
                put(dest, x, y, white ? 1 : 0);
            }
        }
        // Rotates the buffers instead of copying them: the finished row's memory takes source row
        // y + 3, while the two others move up with the error they have gathered.
        int16_t *done = buf[0];
        buf[0] = buf[1];
        buf[1] = buf[2];
        buf[2] = done;
        load(done, y + 3);
    }
    m_free(rows);
}
