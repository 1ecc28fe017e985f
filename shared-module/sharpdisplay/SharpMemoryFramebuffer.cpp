// Memory-display frame buffers: the buffer holds the write command, each
// row's line address and its pixels, so a swap sends the changed rows as
// they lie, with the VCOM bit of the command toggled every time.
#include "shared-module/sharpdisplay/SharpMemoryFramebuffer.h"

#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "supervisor/port.h"

namespace {

// Drives a memory display over SPI from one block that is both drawing surface and bytes to send.
// Construction ends by requesting the buffer, which is allocated on first request and marked for a
// full refresh. A swap needs that buffer and the bus lock, and finds rows by the same stride as
// the allocation. Reset moves a heap SPI object into the structure, which tells deinit that the
// bus is its own to release.
constexpr uint8_t SHARP_WRITE = 0x80;
constexpr uint8_t JDI_WRITE = 0x90;
constexpr uint8_t VCOM = 0x40;

// Swaps nibbles, then bit pairs, then single bits: row address 0x01 goes through 0x10 and 0x40 to
// 0x80.
uint8_t bit_reverse(uint8_t b) {
    b = (uint8_t)((b & 0xf0) >> 4 | (b & 0x0f) << 4);
    b = (uint8_t)((b & 0xcc) >> 2 | (b & 0x33) << 2);
    return (uint8_t)((b & 0xaa) >> 1 | (b & 0x55) << 1);
}

void chip_select(sharpdisplay_framebuffer_obj_t *self, bool level) {
    if (self->chip_select != ov_const_none && self->chip_select != OV_OBJ_NULL) {
        digitalinout_set_value(self->chip_select, level);
    }
}

} // namespace

// Pixel bytes are rounded up before the two extra bytes are added: width 9 gives 2 + 2 = 4 in
// monochrome and 5 + 2 = 7 on a JDI panel.
int common_hal_sharpdisplay_framebuffer_get_row_stride(const sharpdisplay_framebuffer_obj_t *self) {
    return self->jdi_display ? (self->width + 1) / 2 + 2 : (self->width + 7) / 8 + 2;
}

void common_hal_sharpdisplay_framebuffer_construct(sharpdisplay_framebuffer_obj_t *self, busio_spi_obj_t *spi,
                                                   ov_obj_t chip_select_obj, uint32_t baudrate, uint16_t width,
                                                   uint16_t height, bool jdi_display) {
    self->bus = spi;
    common_hal_busio_spi_never_reset(spi);
    self->chip_select = chip_select_obj;
    digitalinout_switch_to_output(chip_select_obj, true, DRIVE_MODE_PUSH_PULL);
    self->width = width;
    self->height = height;
    self->baudrate = baudrate;
    self->jdi_display = jdi_display;
    // Must be null before the call below, which allocates only then and also needs the sizes and
    // panel kind stored above.
    self->bufinfo.buf = nullptr;
    self->bufinfo.len = 0;
    ov_buffer_info_t unused;
    common_hal_sharpdisplay_framebuffer_get_bufinfo(self, &unused);
}

void common_hal_sharpdisplay_framebuffer_get_bufinfo(sharpdisplay_framebuffer_obj_t *self, ov_buffer_info_t *bufinfo) {
    if (self->bufinfo.buf == nullptr) {
        size_t stride = (size_t)common_hal_sharpdisplay_framebuffer_get_row_stride(self);
        size_t len = stride * self->height + 2;
        uint8_t *buf = (uint8_t *)port_malloc(len, false);
        if (buf == nullptr) {
            m_malloc_fail(len);
        }
        memset(buf, 0, len);
        buf[0] = self->jdi_display ? JDI_WRITE : SHARP_WRITE;
        for (uint32_t y = 0; y < self->height; y++) {
            uint8_t address = (uint8_t)(y + 1);
            buf[1 + y * stride] = self->jdi_display ? address : bit_reverse(address);
        }
        // Stored only once the block is filled in, so a failed allocation leaves the pointer null.
        self->bufinfo.buf = buf;
        self->bufinfo.len = len;
        self->bufinfo.typecode = 'B';
        self->full_refresh = true;
    }
    *bufinfo = self->bufinfo;
}

void sharpdisplay_framebuffer_swapbuffers(sharpdisplay_framebuffer_obj_t *self, uint8_t *dirty_row_bitmask) {
    // Returning here leaves full_refresh and the VCOM bit as they were, so a busy bus only
    // postpones a pending full refresh.
    if (self->bufinfo.buf == nullptr || !common_hal_busio_spi_try_lock(self->bus)) {
        return;
    }
    common_hal_busio_spi_configure(self->bus, self->baudrate, 0, 0, 8);
    chip_select(self, true);
    uint8_t *buf = (uint8_t *)self->bufinfo.buf;
    // Flipped in the buffer itself, so the state carries over between swaps: 0x80, 0xC0, 0x80. The
    // command goes out even when no row is dirty.
    buf[0] ^= VCOM;
    common_hal_busio_spi_write(self->bus, buf, 1);
    size_t stride = (size_t)common_hal_sharpdisplay_framebuffer_get_row_stride(self);
    for (uint32_t y = 0; y < self->height; y++) {
        // Row 10 is bit 2 of mask byte 1; during a full refresh the mask is not read.
        if (self->full_refresh || (dirty_row_bitmask[y / 8] & (1u << (y % 8)))) {
            common_hal_busio_spi_write(self->bus, buf + 1 + y * stride, stride);
        }
    }
    const uint8_t trailer[2] = {0, 0};
    common_hal_busio_spi_write(self->bus, trailer, self->jdi_display ? 2 : 1);
    chip_select(self, false);
    common_hal_busio_spi_unlock(self->bus);
    self->full_refresh = false;
}

void common_hal_sharpdisplay_framebuffer_deinit(sharpdisplay_framebuffer_obj_t *self) {
    if (self->base.type != &sharpdisplay_framebuffer_type) {
        return;
    }
    if (self->bus == &self->inline_bus) {
        common_hal_busio_spi_deinit(self->bus);
    }
    if (self->chip_select != ov_const_none && self->chip_select != OV_OBJ_NULL) {
        digitalinout_deinit(self->chip_select);
        if (!gc_ptr_on_heap(OV_OBJ_TO_PTR(self->chip_select))) {
            port_free(OV_OBJ_TO_PTR(self->chip_select));
        }
    }
    if (self->bufinfo.buf != nullptr) {
        port_free(self->bufinfo.buf);
    }
    // Clearing the type as well makes a second deinit return at the top.
    memset(self, 0, sizeof(*self));
}

void common_hal_sharpdisplay_framebuffer_reset(sharpdisplay_framebuffer_obj_t *self) {
    // The SPI object of a program dies with its heap: keep a copy.
    if (self->bus != &self->inline_bus && gc_ptr_on_heap(self->bus)) {
        // Copied before the original is marked, so the copy keeps the live state. Afterwards bus
        // points into self, which must therefore stay at its address.
        memcpy(&self->inline_bus, self->bus, sizeof(self->inline_bus));
        common_hal_busio_spi_mark_deinit(self->bus);
        self->bus = &self->inline_bus;
    }
}

void sharpdisplay_framebuffer_collect_ptrs(sharpdisplay_framebuffer_obj_t *self) {
    gc_collect_ptr(self->bus);
    gc_collect_ptr(OV_OBJ_TO_PTR(self->chip_select));
}
