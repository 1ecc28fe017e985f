// BusDisplay: a display core driven over a display bus (four-wire SPI or
// I2C) for controllers that take a column range, a row range and then pixel
// data; refreshed from background work at its frame rate or on request.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/display_core.h"

typedef struct {
    ov_obj_base_t base;
    displayio_display_core_t core;
    displayio_display_bus_t bus;
    ov_obj_t backlight_inout; // a DigitalInOut in the port pool, or None
    uint64_t last_refresh_call;
    float current_brightness;
    uint16_t brightness_command;
    uint16_t native_frames_per_second;
    uint16_t native_ms_per_frame;
    uint8_t write_ram_command;
    bool auto_refresh;
    bool first_manual_refresh;
    bool backlight_on_high;
} busdisplay_busdisplay_obj_t;

extern const ov_obj_type_t busdisplay_busdisplay_type;

// The init sequence's entries each fit within its length: false otherwise.
bool busdisplay_init_sequence_valid(const uint8_t *init_sequence, uint32_t len);

// `bus` has its operations set; the rest of its fields are filled here.
// Raises for an interrupted init sequence.
void common_hal_busdisplay_busdisplay_construct(busdisplay_busdisplay_obj_t *self, const displayio_display_bus_t *bus,
                                                uint16_t width, uint16_t height, int16_t colstart, int16_t rowstart,
                                                uint16_t rotation, uint16_t color_depth, bool grayscale,
                                                bool pixels_in_byte_share_row, uint8_t bytes_per_cell,
                                                bool reverse_pixels_in_byte, bool reverse_bytes_in_word,
                                                uint8_t set_column_command, uint8_t set_row_command,
                                                uint8_t write_ram_command, const uint8_t *init_sequence,
                                                uint32_t init_sequence_len, ov_obj_t backlight_inout,
                                                uint16_t brightness_command, float brightness, bool single_byte_bounds,
                                                bool data_as_commands, bool auto_refresh,
                                                uint16_t native_frames_per_second, bool backlight_on_high,
                                                bool SH1107_addressing);
// True when it refreshed; false when it skipped (the program fell behind).
// Raises "Below minimum frame rate".
bool common_hal_busdisplay_busdisplay_refresh(busdisplay_busdisplay_obj_t *self, uint32_t target_ms_per_frame,
                                              uint32_t maximum_ms_per_real_frame);
bool common_hal_busdisplay_busdisplay_get_auto_refresh(const busdisplay_busdisplay_obj_t *self);
void common_hal_busdisplay_busdisplay_set_auto_refresh(busdisplay_busdisplay_obj_t *self, bool auto_refresh);
uint16_t common_hal_busdisplay_busdisplay_get_width(const busdisplay_busdisplay_obj_t *self);
uint16_t common_hal_busdisplay_busdisplay_get_height(const busdisplay_busdisplay_obj_t *self);
uint16_t common_hal_busdisplay_busdisplay_get_rotation(const busdisplay_busdisplay_obj_t *self);
void common_hal_busdisplay_busdisplay_set_rotation(busdisplay_busdisplay_obj_t *self, int rotation);
float common_hal_busdisplay_busdisplay_get_brightness(const busdisplay_busdisplay_obj_t *self);
bool common_hal_busdisplay_busdisplay_set_brightness(busdisplay_busdisplay_obj_t *self, float brightness);
ov_obj_t common_hal_busdisplay_busdisplay_get_bus(const busdisplay_busdisplay_obj_t *self);
ov_obj_t common_hal_busdisplay_busdisplay_get_root_group(const busdisplay_busdisplay_obj_t *self);
bool common_hal_busdisplay_busdisplay_set_root_group(busdisplay_busdisplay_obj_t *self, ov_obj_t root_group);
// Paints display row y into buffer (16-bit pixels), without clearing it.
void common_hal_busdisplay_busdisplay_fill_row(busdisplay_busdisplay_obj_t *self, uint16_t y, uint32_t *buffer,
                                               size_t words);

void busdisplay_busdisplay_background(busdisplay_busdisplay_obj_t *self);
void busdisplay_busdisplay_reset(busdisplay_busdisplay_obj_t *self);
void release_busdisplay(busdisplay_busdisplay_obj_t *self);
void busdisplay_busdisplay_collect_ptrs(busdisplay_busdisplay_obj_t *self);
// One refresh now, as the background would make it (whatever the time).
bool busdisplay_busdisplay_refresh_now(busdisplay_busdisplay_obj_t *self);
