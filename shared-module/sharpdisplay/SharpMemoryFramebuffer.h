// SharpMemoryFramebuffer: a frame buffer laid out as the SPI byte stream of
// a memory display (monochrome, or a JDI colour panel at 4 bits per pixel),
// sent out row by row on swap. It lives in the display-bus slot.
#pragma once

#include "py/obj.h"
#include "shared-bindings/busio/SPI.h"

typedef struct {
    ov_obj_base_t base;
    busio_spi_obj_t *bus;
    busio_spi_obj_t inline_bus; // the SPI object, when the one given lived on the heap
    ov_obj_t chip_select;       // a DigitalInOut output in the port pool
    ov_buffer_info_t bufinfo;   // the frame buffer, in the port pool
    uint16_t width;
    uint16_t height;
    uint32_t baudrate;
    bool full_refresh;
    bool jdi_display;
} sharpdisplay_framebuffer_obj_t;

extern const ov_obj_type_t sharpdisplay_framebuffer_type;

// Bytes per row: address, pixels, one filler byte.
int common_hal_sharpdisplay_framebuffer_get_row_stride(const sharpdisplay_framebuffer_obj_t *self);
void common_hal_sharpdisplay_framebuffer_construct(sharpdisplay_framebuffer_obj_t *self, busio_spi_obj_t *spi,
                                                   ov_obj_t chip_select, uint32_t baudrate, uint16_t width,
                                                   uint16_t height, bool jdi_display);
void common_hal_sharpdisplay_framebuffer_get_bufinfo(sharpdisplay_framebuffer_obj_t *self, ov_buffer_info_t *bufinfo);
void sharpdisplay_framebuffer_swapbuffers(sharpdisplay_framebuffer_obj_t *self, uint8_t *dirty_row_bitmask);
void common_hal_sharpdisplay_framebuffer_deinit(sharpdisplay_framebuffer_obj_t *self);
void common_hal_sharpdisplay_framebuffer_reset(sharpdisplay_framebuffer_obj_t *self);
void sharpdisplay_framebuffer_collect_ptrs(sharpdisplay_framebuffer_obj_t *self);
