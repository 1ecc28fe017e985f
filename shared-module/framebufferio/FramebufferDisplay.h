// FramebufferDisplay: a display core that paints into a frame buffer in
// memory supplied by another object through the framebuffer protocol, then
// tells that object which rows changed.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/display_core.h"

// The framebuffer protocol (protocol_framebuffer). Entries after deinit may
// be null: the display takes the defaults given.
typedef struct {
    uint16_t name;
    // The caller reads the buffer's address and length from bufinfo. A null buf means there is no
    // memory to paint into, so it has to be tested before any row is written.
    void (*get_bufinfo)(ov_obj_t obj, ov_buffer_info_t *bufinfo);     // buf null when none
    // Row 10 is bit 2 of byte 1. The mask needs one bit for each row, rounded up to whole bytes,
    // so 240 rows take 30 bytes.
    void (*swapbuffers)(ov_obj_t obj, uint8_t *dirty_row_bitmask);    // bit (y % 8) of byte y / 8
    void (*deinit)(ov_obj_t obj);
    int (*get_width)(ov_obj_t obj);
    int (*get_height)(ov_obj_t obj);
    int (*get_bytes_per_cell)(ov_obj_t obj);           // 2
    int (*get_color_depth)(ov_obj_t obj);              // 16
    int (*get_first_pixel_offset)(ov_obj_t obj);       // 0
    // With the default, a depth of 4 counts as grayscale and a depth of 8 does not.
    bool (*get_grayscale)(ov_obj_t obj);               // depth below 8
    int (*get_native_frames_per_second)(ov_obj_t obj); // 60
    bool (*get_pixels_in_byte_share_row)(ov_obj_t obj); // false
    bool (*get_reverse_pixels_in_byte)(ov_obj_t obj);  // false
    bool (*get_reverse_pixels_in_word)(ov_obj_t obj);  // false
    // The stride is in bytes: with the default, a row of 320 pixels at 16 bits takes 320 x 16 / 8
    // = 640. A buffer with padding after each row has to report its own stride, or rows would land
    // at the wrong offsets.
    int (*get_row_stride)(ov_obj_t obj);               // 0: width x depth / 8
    float (*get_brightness)(ov_obj_t obj);             // -1: not adjustable
    bool (*set_brightness)(ov_obj_t obj, float value);
} framebuffer_p_t;

typedef struct {
    // The base has to stay the first member, because the runtime reads an object's type through a
    // pointer to its start.
    ov_obj_base_t base;
    displayio_display_core_t core;
    // This reference keeps the owner of the pixel memory reachable; bufinfo describes memory that
    // belongs to that object, not to the display.
    ov_obj_t framebuffer;
    const framebuffer_p_t *framebuffer_protocol;
    ov_buffer_info_t bufinfo;
    // At 64 bits this does not wrap in practice, whereas a 32-bit count of milliseconds starts
    // again after about 49.7 days.
    uint64_t last_refresh_call;
    uint16_t native_frames_per_second;
    uint16_t native_ms_per_frame;
    uint16_t first_pixel_offset;
    // The protocol returns the stride and the first pixel offset as int, but these fields hold 16
    // bits, so neither can exceed 65535.
    uint16_t row_stride;
    bool auto_refresh;
    bool first_manual_refresh;
} framebufferio_framebufferdisplay_obj_t;

extern const ov_obj_type_t framebufferio_framebufferdisplay_type;

// ValueError "%q length must be >= %d" when the buffer is too short.
void common_hal_framebufferio_framebufferdisplay_construct(framebufferio_framebufferdisplay_obj_t *self,
                                                           ov_obj_t framebuffer, uint16_t rotation, bool auto_refresh);
// Both limits are periods in milliseconds, not rates: a caller that wants 20 frames per second
// passes 1000 / 20 = 50.
bool common_hal_framebufferio_framebufferdisplay_refresh(framebufferio_framebufferdisplay_obj_t *self,
                                                         uint32_t target_ms_per_frame, uint32_t maximum_ms_per_real_frame);
bool common_hal_framebufferio_framebufferdisplay_get_auto_refresh(framebufferio_framebufferdisplay_obj_t *self);
void common_hal_framebufferio_framebufferdisplay_set_auto_refresh(framebufferio_framebufferdisplay_obj_t *self,
                                                                  bool auto_refresh);
uint16_t common_hal_framebufferio_framebufferdisplay_get_width(framebufferio_framebufferdisplay_obj_t *self);
uint16_t common_hal_framebufferio_framebufferdisplay_get_height(framebufferio_framebufferdisplay_obj_t *self);
uint16_t common_hal_framebufferio_framebufferdisplay_get_rotation(framebufferio_framebufferdisplay_obj_t *self);
void common_hal_framebufferio_framebufferdisplay_set_rotation(framebufferio_framebufferdisplay_obj_t *self, int rotation);
float common_hal_framebufferio_framebufferdisplay_get_brightness(framebufferio_framebufferdisplay_obj_t *self);
bool common_hal_framebufferio_framebufferdisplay_set_brightness(framebufferio_framebufferdisplay_obj_t *self,
                                                                float brightness);
ov_obj_t common_hal_framebufferio_framebufferdisplay_get_framebuffer(framebufferio_framebufferdisplay_obj_t *self);
ov_obj_t common_hal_framebufferio_framebufferdisplay_get_root_group(framebufferio_framebufferdisplay_obj_t *self);
bool common_hal_framebufferio_framebufferdisplay_set_root_group(framebufferio_framebufferdisplay_obj_t *self,
                                                                ov_obj_t group);
void common_hal_framebufferio_framebufferdisplay_fill_row(framebufferio_framebufferdisplay_obj_t *self, uint16_t y,
                                                          uint32_t *buffer);

void framebufferio_framebufferdisplay_background(framebufferio_framebufferdisplay_obj_t *self);
void framebufferio_framebufferdisplay_reset(framebufferio_framebufferdisplay_obj_t *self);
void release_framebufferdisplay(framebufferio_framebufferdisplay_obj_t *self);
void framebufferio_framebufferdisplay_collect_ptrs(framebufferio_framebufferdisplay_obj_t *self);
