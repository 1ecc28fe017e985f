// Bitmap: a packed two-dimensional array of small values that remembers the
// rectangle changed since the last refresh.
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "shared-module/displayio/area.h"

typedef struct {
    ov_obj_base_t base;
    uint16_t width;
    uint16_t height;
    uint32_t *data; // null once deinitialised
    uint16_t stride; // 32-bit words per row
    uint8_t bits_per_value;
    uint8_t x_shift;
    uint32_t x_mask;
    displayio_area_t dirty_area;
    uint16_t bitmask;
    bool read_only;
    bool data_alloc;
} displayio_bitmap_t;

extern const ov_obj_type_t displayio_bitmap_type;

void common_hal_displayio_bitmap_construct(displayio_bitmap_t *self, uint32_t width, uint32_t height, uint32_t bits);
void common_hal_displayio_bitmap_construct_from_buffer(displayio_bitmap_t *self, uint32_t width, uint32_t height,
                                                       uint32_t bits, uint32_t *data, bool read_only);
void common_hal_displayio_bitmap_deinit(displayio_bitmap_t *self);
bool common_hal_displayio_bitmap_deinited(const displayio_bitmap_t *self);
uint16_t common_hal_displayio_bitmap_get_width(const displayio_bitmap_t *self);
uint16_t common_hal_displayio_bitmap_get_height(const displayio_bitmap_t *self);
uint32_t common_hal_displayio_bitmap_get_bits_per_value(const displayio_bitmap_t *self);
uint32_t common_hal_displayio_bitmap_get_pixel(const displayio_bitmap_t *self, int16_t x, int16_t y);
void common_hal_displayio_bitmap_set_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value);
void common_hal_displayio_bitmap_fill(displayio_bitmap_t *self, uint32_t value);
int common_hal_displayio_bitmap_get_buffer(displayio_bitmap_t *self, ov_buffer_info_t *bufinfo, ov_uint_t flags);

void displayio_bitmap_write_pixel(displayio_bitmap_t *self, int16_t x, int16_t y, uint32_t value);
void displayio_bitmap_set_dirty_area(displayio_bitmap_t *self, const displayio_area_t *area);
displayio_area_t *displayio_bitmap_get_refresh_areas(displayio_bitmap_t *self, displayio_area_t *tail);
void displayio_bitmap_finish_refresh(displayio_bitmap_t *self);
