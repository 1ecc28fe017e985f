// OnDiskBitmap: a BMP file on the drive, read pixel by pixel while painting.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/bmp.h"

typedef struct {
    ov_obj_base_t base;
    uint16_t width;
    uint16_t height;
    bmp_info_t info;
    ov_obj_t file;
    ov_obj_t pixel_shader; // a Palette or ColorConverter made for the file
} displayio_ondiskbitmap_t;

extern const ov_obj_type_t displayio_ondiskbitmap_type;

// Raises ValueError or OSError for a file it cannot show.
void common_hal_displayio_ondiskbitmap_construct(displayio_ondiskbitmap_t *self, ov_obj_t file);
uint32_t common_hal_displayio_ondiskbitmap_get_pixel(displayio_ondiskbitmap_t *self, int16_t x, int16_t y);
uint16_t common_hal_displayio_ondiskbitmap_get_width(const displayio_ondiskbitmap_t *self);
uint16_t common_hal_displayio_ondiskbitmap_get_height(const displayio_ondiskbitmap_t *self);
ov_obj_t common_hal_displayio_ondiskbitmap_get_pixel_shader(const displayio_ondiskbitmap_t *self);
