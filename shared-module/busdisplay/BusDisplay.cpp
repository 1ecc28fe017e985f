// Bus displays: construction and the init sequence, the refresh pipeline
// (changed rectangles, painted and sent in row bands through a small stack
// buffer), frame pacing, rotation and brightness.
#include "shared-module/busdisplay/BusDisplay.h"

#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "supervisor/port.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/background_callback.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/tick.h"

namespace {

void busdisplay_backlight_set(ov_obj_t inout, bool on) { digitalinout_set_value(inout, on); }

void busdisplay_backlight_release(ov_obj_t inout) {
    digitalinout_deinit(inout);
    if (!gc_ptr_on_heap(OV_OBJ_TO_PTR(inout))) {
        port_free(OV_OBJ_TO_PTR(inout));
    }
}

// Words of pixel buffer a refresh takes from the stack: 512 bytes, unless a
// single row needs more; rows longer than wide_row_words (1 KB, a 512-pixel
// row at 16 bits) are sent in column strips, as the refresh can run deep in
// a program's stack.
constexpr uint32_t buffer_words = 128;
constexpr uint32_t wide_row_words = 256;

void send_command_byte(busdisplay_busdisplay_obj_t *self, uint8_t command, display_chip_select_behavior_t cs) {
    self->bus.send(self->bus.bus, DISPLAY_COMMAND, cs, &command, 1);
}

// Runs the init sequence; raises when interrupted while waiting for the bus.
void run_init_sequence(busdisplay_busdisplay_obj_t *self, const uint8_t *seq, uint32_t len) {
    for (uint32_t i = 0; i + 1 < len;) {
        uint8_t command = seq[i];
        bool has_delay = (seq[i + 1] & 0x80) != 0;
        uint8_t n = seq[i + 1] & 0x7f;
        const uint8_t *data = seq + i + 2;
        while (!self->bus.begin_transaction(self->bus.bus)) {
            background_callback_run_all();
            if (ov_hal_is_interrupted()) {
                ov_raise_RuntimeError_varg(OV_COMPRESSED_ROM_TEXT("%q init failed"), (qstr)OV_QSTR_display);
            }
        }
        if (self->bus.data_as_commands) {
            uint8_t transfer[1 + 127];
            transfer[0] = command;
            memcpy(transfer + 1, data, n);
            self->bus.send(self->bus.bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, transfer, 1u + n);
        } else {
            send_command_byte(self, command, n > 0 ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED);
            self->bus.send(self->bus.bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, data, n);
        }
        self->bus.end_transaction(self->bus.bus);
        uint32_t delay_ms = 10;
        if (has_delay) {
            delay_ms = data[n];
            if (delay_ms == 255) {
                delay_ms = 500;
            }
        }
        ov_hal_delay_ms(delay_ms);
        i += 2u + n + (has_delay ? 1u : 0u);
    }
}

void send_pixels(busdisplay_busdisplay_obj_t *self, const uint8_t *pixels, uint32_t length) {
    if (!self->bus.data_as_commands) {
        send_command_byte(self, self->write_ram_command, CHIP_SELECT_TOGGLE_EVERY_BYTE);
    }
    self->bus.send(self->bus.bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, pixels, length);
}

// Paints and sends one clipped rectangle in bands of whole rows (and, for a
// row wider than wide_row_words, in column strips). False when an exception
// became pending (Ctrl-C, a reload) and the rest was left out: a large
// display's refresh can take long, and must not hold that up.
bool refresh_area(busdisplay_busdisplay_obj_t *self, const displayio_area_t *area) {
    displayio_area_t clipped;
    if (!displayio_display_core_clip_area(&self->core, area, &clipped)) {
        return true;
    }
    const _displayio_colorspace_t *cs = &self->core.colorspace;
    uint32_t depth = cs->depth;
    uint32_t pixels_per_word = 32 / depth;
    uint32_t width = displayio_area_width(&clipped);
    uint32_t height = displayio_area_height(&clipped);
    uint32_t strip_width = width;
    uint32_t cell = depth < 8 ? (8 / depth) * (cs->bytes_per_cell ? cs->bytes_per_cell : 1) : 1;
    if ((width + pixels_per_word - 1) / pixels_per_word > wide_row_words) {
        strip_width = wide_row_words * pixels_per_word;
    }
    for (uint32_t sx = 0; sx < width; sx += strip_width) {
        displayio_area_t strip = clipped;
        strip.x1 = (int16_t)(clipped.x1 + sx);
        strip.x2 = (int16_t)(sx + strip_width < width ? strip.x1 + strip_width : clipped.x2);
        uint32_t w = displayio_area_width(&strip);
        uint32_t rows_per_piece = height;
        uint32_t words = buffer_words;
        if (self->bus.SH1107_addressing) {
            rows_per_piece = 8;
        } else if (w * height > buffer_words * pixels_per_word) {
            rows_per_piece = (buffer_words * pixels_per_word) / w;
            if (rows_per_piece == 0) {
                rows_per_piece = 1;
            }
            if (depth < 8 && !cs->pixels_in_byte_share_row) {
                rows_per_piece = rows_per_piece / cell * cell;
                if (rows_per_piece == 0) {
                    rows_per_piece = cell;
                }
            }
            words = (rows_per_piece * w + pixels_per_word - 1) / pixels_per_word;
            if (words < buffer_words) {
                words = buffer_words;
            }
        }
        uint32_t pixels_per_piece = rows_per_piece * w;
        uint32_t mask_words = pixels_per_piece / 32 + 1;
        uint32_t buffer[words];
        uint32_t mask[mask_words];
        for (uint32_t y = 0; y < height; y += rows_per_piece) {
            displayio_area_t piece = strip;
            piece.y1 = (int16_t)(clipped.y1 + y);
            piece.y2 = (int16_t)(y + rows_per_piece < height ? piece.y1 + rows_per_piece : clipped.y2);
            uint32_t pixels = displayio_area_size(&piece);
            uint32_t bytes = depth < 8 ? pixels / (8 / depth) : pixels * (depth / 8);
            memset(mask, 0, mask_words * sizeof(uint32_t));
            memset(buffer, 0, words * sizeof(uint32_t));
            displayio_display_core_fill_area(&self->core, &piece, mask, buffer);
            displayio_display_bus_set_region_to_update(&self->bus, &self->core, &piece);
            if (!self->bus.begin_transaction(self->bus.bus)) {
                return true;
            }
            send_pixels(self, (const uint8_t *)buffer, bytes);
            self->bus.end_transaction(self->bus.bus);
            background_callback_run_all();
            if (ov_hal_is_interrupted()) {
                return false;
            }
        }
    }
    if (self->bus.flush != nullptr) {
        self->bus.flush(self->bus.bus);
    }
    return true;
}

} // namespace

bool busdisplay_init_sequence_valid(const uint8_t *seq, uint32_t len) {
    uint32_t i = 0;
    while (i < len) {
        if (i + 2 > len) {
            return false;
        }
        uint32_t n = seq[i + 1] & 0x7f;
        uint32_t entry = 2 + n + ((seq[i + 1] & 0x80) ? 1 : 0);
        if (i + entry > len) {
            return false;
        }
        i += entry;
    }
    return true;
}

bool busdisplay_busdisplay_refresh_now(busdisplay_busdisplay_obj_t *self) {
    if (!self->bus.bus_free(self->bus.bus) || !displayio_display_core_start_refresh(&self->core)) {
        return false;
    }
    const displayio_area_t *area = displayio_display_core_get_refresh_areas(&self->core);
    bool whole = true;
    for (; area != nullptr && whole; area = area->next) {
        whole = refresh_area(self, area);
    }
    displayio_display_core_finish_refresh(&self->core);
    // A refresh cut short leaves the glass partly stale: the next one
    // paints it all.
    self->core.full_refresh = !whole;
    return true;
}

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
                                                bool SH1107_addressing) {
    self->auto_refresh = false;
    displayio_display_core_construct(&self->core, width, height, rotation, color_depth, grayscale,
                                     pixels_in_byte_share_row, bytes_per_cell, reverse_pixels_in_byte,
                                     reverse_bytes_in_word);
    self->bus = *bus;
    uint16_t ram = single_byte_bounds ? 255 : 256;
    displayio_display_bus_construct(&self->bus, bus->bus, ram, ram, colstart, rowstart, set_column_command,
                                    set_row_command, NO_COMMAND, NO_COMMAND, data_as_commands, false,
                                    SH1107_addressing && color_depth == 1, false);
    self->write_ram_command = write_ram_command;
    self->brightness_command = brightness_command;
    self->first_manual_refresh = !auto_refresh;
    self->backlight_on_high = backlight_on_high;
    self->native_frames_per_second = native_frames_per_second;
    self->native_ms_per_frame = (uint16_t)(1000 / native_frames_per_second);
    self->last_refresh_call = 0;
    self->current_brightness = -1.0f;
    self->backlight_inout = backlight_inout;
    run_init_sequence(self, init_sequence, init_sequence_len);
    common_hal_busdisplay_busdisplay_set_brightness(self, brightness);
    if (!tazmel_splash.in_group) {
        displayio_display_core_set_root_group(&self->core, OV_OBJ_FROM_PTR(&tazmel_splash));
    }
    common_hal_busdisplay_busdisplay_set_auto_refresh(self, auto_refresh);
}

bool common_hal_busdisplay_busdisplay_refresh(busdisplay_busdisplay_obj_t *self, uint32_t target_ms_per_frame,
                                              uint32_t maximum_ms_per_real_frame) {
    if (!self->auto_refresh && !self->first_manual_refresh && target_ms_per_frame != 0xffffffff) {
        uint64_t now = supervisor_ticks_ms64();
        uint64_t since_real = now - self->core.last_refresh;
        if (maximum_ms_per_real_frame != 0xffffffff && since_real > maximum_ms_per_real_frame) {
            ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Below minimum frame rate"));
        }
        uint64_t since_call = now - self->last_refresh_call;
        self->last_refresh_call = now;
        if (since_call > target_ms_per_frame) {
            return false;
        }
        uint64_t wait = target_ms_per_frame - since_real % target_ms_per_frame;
        while (supervisor_ticks_ms64() - self->last_refresh_call < wait && !ov_hal_is_interrupted()) {
            ov_hal_delay_ms(1);
        }
    }
    self->first_manual_refresh = false;
    busdisplay_busdisplay_refresh_now(self);
    return true;
}

bool common_hal_busdisplay_busdisplay_get_auto_refresh(const busdisplay_busdisplay_obj_t *self) {
    return self->auto_refresh;
}

void common_hal_busdisplay_busdisplay_set_auto_refresh(busdisplay_busdisplay_obj_t *self, bool auto_refresh) {
    self->first_manual_refresh = !auto_refresh;
    if (auto_refresh == self->auto_refresh) {
        return;
    }
    if (auto_refresh) {
        supervisor_enable_tick();
    } else {
        supervisor_disable_tick();
    }
    self->auto_refresh = auto_refresh;
}

uint16_t common_hal_busdisplay_busdisplay_get_width(const busdisplay_busdisplay_obj_t *self) {
    return displayio_display_core_get_width(&self->core);
}
uint16_t common_hal_busdisplay_busdisplay_get_height(const busdisplay_busdisplay_obj_t *self) {
    return displayio_display_core_get_height(&self->core);
}
uint16_t common_hal_busdisplay_busdisplay_get_rotation(const busdisplay_busdisplay_obj_t *self) {
    return self->core.rotation;
}

void common_hal_busdisplay_busdisplay_set_rotation(busdisplay_busdisplay_obj_t *self, int rotation) {
    bool transposed = self->core.rotation == 90 || self->core.rotation == 270;
    bool will_transpose = rotation == 90 || rotation == 270;
    if (transposed != will_transpose) {
        uint16_t t = self->core.width;
        self->core.width = self->core.height;
        self->core.height = t;
    }
    displayio_display_core_set_rotation(&self->core, rotation);
    if (self == (busdisplay_busdisplay_obj_t *)displayio_slot_display()) {
        supervisor_stop_terminal();
        supervisor_start_terminal(self->core.width, self->core.height);
    }
    if (self->core.current_group != nullptr) {
        displayio_group_update_transform(self->core.current_group, &self->core.transform);
    }
    self->core.full_refresh = true;
}

float common_hal_busdisplay_busdisplay_get_brightness(const busdisplay_busdisplay_obj_t *self) {
    return self->current_brightness;
}

bool common_hal_busdisplay_busdisplay_set_brightness(busdisplay_busdisplay_obj_t *self, float brightness) {
    float level = self->backlight_on_high ? brightness : 1.0f - brightness;
    if (self->backlight_inout != ov_const_none) {
        busdisplay_backlight_set(self->backlight_inout, level > 0.99f);
    } else if (self->brightness_command == NO_COMMAND) {
        return false;
    } else {
        if (!self->bus.begin_transaction(self->bus.bus)) {
            return false;
        }
        uint8_t value = (uint8_t)(level * 255);
        if (self->bus.data_as_commands) {
            uint8_t transfer[2] = {(uint8_t)self->brightness_command, value};
            self->bus.send(self->bus.bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, transfer, 2);
        } else {
            send_command_byte(self, (uint8_t)self->brightness_command, CHIP_SELECT_TOGGLE_EVERY_BYTE);
            self->bus.send(self->bus.bus, DISPLAY_DATA, CHIP_SELECT_UNTOUCHED, &value, 1);
        }
        self->bus.end_transaction(self->bus.bus);
    }
    self->current_brightness = brightness;
    return true;
}

ov_obj_t common_hal_busdisplay_busdisplay_get_bus(const busdisplay_busdisplay_obj_t *self) { return self->bus.bus; }

ov_obj_t common_hal_busdisplay_busdisplay_get_root_group(const busdisplay_busdisplay_obj_t *self) {
    return self->core.current_group_obj;
}

bool common_hal_busdisplay_busdisplay_set_root_group(busdisplay_busdisplay_obj_t *self, ov_obj_t root_group) {
    return displayio_display_core_set_root_group(&self->core, root_group);
}

void common_hal_busdisplay_busdisplay_fill_row(busdisplay_busdisplay_obj_t *self, uint16_t y, uint32_t *buffer,
                                               size_t words) {
    displayio_area_t row = {0, (int16_t)y, (int16_t)self->core.width, (int16_t)(y + 1), nullptr};
    uint32_t mask_words = self->core.width / 32 + 1;
    uint32_t mask[mask_words];
    memset(mask, 0, mask_words * sizeof(uint32_t));
    (void)words;
    displayio_display_core_fill_area(&self->core, &row, mask, buffer);
}

void busdisplay_busdisplay_background(busdisplay_busdisplay_obj_t *self) {
    if (self->auto_refresh && supervisor_ticks_ms64() - self->core.last_refresh > self->native_ms_per_frame) {
        busdisplay_busdisplay_refresh_now(self);
    }
}

void busdisplay_busdisplay_reset(busdisplay_busdisplay_obj_t *self) {
    common_hal_busdisplay_busdisplay_set_auto_refresh(self, true);
    tazmel_splash.x = 0;
    tazmel_splash.y = 0;
    supervisor_stop_terminal();
    supervisor_start_terminal(self->core.width, self->core.height);
    if (!tazmel_splash.in_group || self->core.current_group != &tazmel_splash) {
        // The program's root group dies with its heap.
        if (self->core.current_group != nullptr && self->core.current_group != &tazmel_splash) {
            self->core.current_group->in_group = false;
            self->core.current_group = nullptr;
            self->core.current_group_obj = ov_const_none;
        }
        if (!tazmel_splash.in_group) {
            displayio_display_core_set_root_group(&self->core, OV_OBJ_FROM_PTR(&tazmel_splash));
        }
    }
}

void release_busdisplay(busdisplay_busdisplay_obj_t *self) {
    common_hal_busdisplay_busdisplay_set_auto_refresh(self, false);
    displayio_display_core_release(&self->core);
    if (self->backlight_inout != ov_const_none && self->backlight_inout != OV_OBJ_NULL) {
        busdisplay_backlight_release(self->backlight_inout);
        self->backlight_inout = ov_const_none;
    }
}

void busdisplay_busdisplay_collect_ptrs(busdisplay_busdisplay_obj_t *self) {
    displayio_display_core_collect_ptrs(&self->core);
    gc_collect_ptr(OV_OBJ_TO_PTR(self->backlight_inout));
}
