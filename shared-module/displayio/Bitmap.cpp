// Bitmap storage: rows of whole 32-bit words; values of 1, 2 and 4 bits are
// packed into bytes most significant bits first, wider values are items of
// their own width.
#include "shared-module/displayio/Bitmap.h"

#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"

void common_hal_displayio_bitmap_construct(displayio_bitmap_t *self, uint32_t width, uint32_t height, uint32_t bits) {
    common_hal_displayio_bitmap_construct_from_buffer(self, width, height, bits, nullptr, false);
}

void common_hal_displayio_bitmap_construct_from_buffer(displayio_bitmap_t *self, uint32_t width, uint32_t height,
                                                       uint32_t bits, uint32_t *data, bool read_only) {
    self->width = (uint16_t)width;
    self->height = (uint16_t)height;
    self->stride = (uint16_t)((width * bits + 31) / 32);
    self->data_alloc = false;
    if (data == nullptr) {
        size_t bytes = (size_t)self->stride * height * 4;
        // Pixels hold no pointers: the block is never scanned.
        data = (uint32_t *)m_malloc_without_collect(bytes ? bytes : 4);
        memset(data, 0, bytes ? bytes : 4);
        self->data_alloc = true;
    }
    self->data = data;
    self->read_only = read_only;
    self->bits_per_value = (uint8_t)bits;
    if (bits > 8 && bits != 16 && bits != 32) {
        ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("Invalid bits per value"));
    }
    if (bits <= 8) {
        uint8_t shift = 0;
        for (uint32_t per_byte = 8 / bits; per_byte > 1; per_byte >>= 1) {
            shift++;
        }
        self->x_shift = shift;
    } else {
        self->x_shift = 0;
    }
    self->x_mask = (1u << self->x_shift) - 1;
    self->bitmask = (uint16_t)((1u << (bits < 16 ? bits : 16)) - 1);
    self->dirty_area = {0, 0, (int16_t)width, (int16_t)height, nullptr};
}

// The storage the bitmap allocated is left to the collector rather than
// freed here: a memoryview of the bitmap may still point into it.
void common_hal_displayio_bitmap_deinit(displayio_bitmap_t *self) { self->data = nullptr; }

bool common_hal_displayio_bitmap_deinited(const displayio_bitmap_t *self) { return self->data == nullptr; }
uint16_t common_hal_displayio_bitmap_get_width(const displayio_bitmap_t *self) { return self->width; }
uint16_t common_hal_displayio_bitmap_get_height(const displayio_bitmap_t *self) { return self->height; }
uint32_t common_hal_displayio_bitmap_get_bits_per_value(const displayio_bitmap_t *self) { return self->bits_per_value; }

uint32_t common_hal_displayio_bitmap_get_pixel(const displayio_bitmap_t *self, int16_t x, int16_t y) {
    if (x < 0 || y < 0 || x >= self->width || y >= self->height || self->data == nullptr) {
        return 0;
    }
    const uint32_t *row = self->data + (size_t)y * self->stride;
    uint8_t bits = self->bits_per_value;
    if (bits == 32) {
        return row[x];
    }
    if (bits == 16) {
        return ((const uint16_t *)row)[x];
    }
    const uint8_t *bytes = (const uint8_t *)row;
    if (bits == 8) {
        return bytes[x];
    }
    uint32_t per_byte = 8u / bits;
    uint32_t shift = bits * (per_byte - 1 - ((uint32_t)x & self->x_mask));
    return (uint32_t)(bytes[x >> self->x_shift] >> shift) & self->bitmask;
}

void displayio_bitmap_write_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value) {
    if (self->read_only) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Read-only"));
    }
    if (x < 0 || y < 0 || x >= self->width || y >= self->height) {
        return;
    }
    uint32_t *row = self->data + (size_t)y * self->stride;
    uint8_t bits = self->bits_per_value;
    if (bits == 32) {
        row[x] = value;
    } else if (bits == 16) {
        ((uint16_t *)row)[x] = (uint16_t)value;
    } else if (bits == 8) {
        ((uint8_t *)row)[x] = (uint8_t)value;
    } else {
        uint8_t *byte = (uint8_t *)row + (x >> self->x_shift);
        uint32_t per_byte = 8u / bits;
        uint32_t shift = bits * (per_byte - 1 - ((uint32_t)x & self->x_mask));
        uint32_t mask = (uint32_t)self->bitmask << shift;
        *byte = (uint8_t)((*byte & ~mask) | ((value << shift) & mask));
    }
}

void common_hal_displayio_bitmap_set_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value) {
    displayio_area_t a = {x, y, (int16_t)(x + 1), (int16_t)(y + 1), nullptr};
    displayio_bitmap_set_dirty_area(self, &a);
    displayio_bitmap_write_pixel(self, x, y, value);
}

void common_hal_displayio_bitmap_fill(displayio_bitmap_t *self, uint32_t value) {
    if (self->read_only) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Read-only"));
    }
    displayio_area_t all = {0, 0, (int16_t)self->width, (int16_t)self->height, nullptr};
    displayio_bitmap_set_dirty_area(self, &all);
    uint8_t bits = self->bits_per_value;
    uint32_t word;
    if (bits == 32) {
        word = value;
    } else {
        uint32_t v = value & self->bitmask;
        word = 0;
        for (uint32_t i = 0; i < 32 / bits; i++) {
            word = (word << bits) | v;
        }
        // 16-bit items sit in memory order; packed values are per byte, most
        // significant first, which the word already matches byte by byte.
    }
    size_t n = (size_t)self->stride * self->height;
    for (size_t i = 0; i < n; i++) {
        self->data[i] = word;
    }
}

int common_hal_displayio_bitmap_get_buffer(displayio_bitmap_t *self, ov_buffer_info_t *bufinfo, ov_uint_t flags) {
    if ((flags & OV_BUFFER_WRITE) && self->read_only) {
        return 1;
    }
    bufinfo->buf = self->data;
    bufinfo->len = (size_t)self->stride * self->height * 4;
    bufinfo->typecode = self->bits_per_value == 16 ? 'H' : self->bits_per_value == 32 ? 'I' : 'B';
    return 0;
}

void displayio_bitmap_set_dirty_area(displayio_bitmap_t *self, const displayio_area_t *dirty_area) {
    if (self->read_only) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Read-only"));
    }
    displayio_area_t area = *dirty_area;
    displayio_area_canon(&area);
    displayio_area_t u;
    displayio_area_union(&area, &self->dirty_area, &u);
    displayio_area_t whole = {0, 0, (int16_t)self->width, (int16_t)self->height, nullptr};
    if (!displayio_area_compute_overlap(&whole, &u, &self->dirty_area)) {
        self->dirty_area = {0, 0, 0, 0, nullptr};
    }
}

displayio_area_t *displayio_bitmap_get_refresh_areas(displayio_bitmap_t *self, displayio_area_t *tail) {
    if (self->read_only || displayio_area_empty(&self->dirty_area)) {
        return tail;
    }
    self->dirty_area.next = tail;
    return &self->dirty_area;
}

void displayio_bitmap_finish_refresh(displayio_bitmap_t *self) {
    if (self->read_only) {
        return;
    }
    self->dirty_area = {0, 0, 0, 0, nullptr};
}
