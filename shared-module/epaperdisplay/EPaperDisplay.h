// EPaperDisplay: an e-paper panel on a display bus. A refresh powers the
// controller up with a start sequence, writes whole bit planes into its
// black and colour memories, triggers the glass with a refresh sequence,
// and later (busy input released, or a fixed time) powers it down with a
// stop sequence; refreshes are at least a minimum interval apart.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/display_core.h"

typedef struct {
    ov_obj_base_t base;
    displayio_display_core_t core;
    displayio_display_bus_t bus;
    ov_obj_t busy; // a DigitalInOut input in the port pool, or None
    uint32_t milliseconds_per_frame;
    // The sequences live in the port pool: the display outlives the heap
    // that held the program's bytes.
    uint8_t *start_sequence;
    uint8_t *stop_sequence;
    uint8_t *refresh_sequence;
    uint32_t start_sequence_len;
    uint32_t stop_sequence_len;
    uint32_t refresh_sequence_len;
    // Milliseconds, in 32 bits: times of a minute and more do not wrap.
    uint32_t start_up_time_ms;
    uint32_t refresh_time;
    uint16_t write_black_ram_command;
    uint16_t write_color_ram_command; // NO_COMMAND: none
    bool busy_state;
    bool black_bits_inverted;
    bool color_bits_inverted;
    bool refreshing;
    bool grayscale;
    bool acep;
    bool two_byte_sequence_length;
    display_chip_select_behavior_t chip_select;
} epaperdisplay_epaperdisplay_obj_t;

typedef struct {
    const uint8_t *start_sequence;
    uint32_t start_sequence_len;
    const uint8_t *stop_sequence;
    uint32_t stop_sequence_len;
    const uint8_t *refresh_sequence;
    uint32_t refresh_sequence_len;
    uint16_t width, height, ram_width, ram_height;
    int16_t colstart, rowstart;
    uint16_t rotation;
    uint16_t set_column_window_command, set_row_window_command;
    uint16_t set_current_column_command, set_current_row_command;
    uint16_t write_black_ram_command;
    bool black_bits_inverted;
    uint16_t write_color_ram_command;
    bool color_bits_inverted;
    uint32_t highlight_color, highlight_color2;
    float refresh_time;
    ov_obj_t busy; // DigitalInOut or None
    bool busy_state;
    float seconds_per_frame;
    bool always_toggle_chip_select;
    bool grayscale;
    bool acep;
    bool spectra6;
    bool two_byte_sequence_length;
    float start_up_time;
    bool address_little_endian;
} epaperdisplay_construct_args_t;

extern const ov_obj_type_t epaperdisplay_epaperdisplay_type;

// The longest a refresh waits for the busy input beyond the panel's own
// refresh time: a panel whose BUSY never falls cannot hold the board.
constexpr uint32_t EPAPER_BUSY_GRACE_MS = 1000;

// Whether every entry of a command sequence lies within its length.
bool epaperdisplay_sequence_valid(const uint8_t *seq, uint32_t len, bool two_byte_sequence_length);

// `bus` has its operations set. The sequences are copied.
void common_hal_epaperdisplay_epaperdisplay_construct(epaperdisplay_epaperdisplay_obj_t *self,
                                                      const displayio_display_bus_t *bus,
                                                      const epaperdisplay_construct_args_t *args);
bool common_hal_epaperdisplay_epaperdisplay_refresh(epaperdisplay_epaperdisplay_obj_t *self);
void common_hal_epaperdisplay_epaperdisplay_update_refresh_mode(epaperdisplay_epaperdisplay_obj_t *self,
                                                                const uint8_t *start_sequence, uint32_t len,
                                                                float seconds_per_frame);
uint32_t common_hal_epaperdisplay_epaperdisplay_get_time_to_refresh(epaperdisplay_epaperdisplay_obj_t *self);
bool common_hal_epaperdisplay_epaperdisplay_get_busy(epaperdisplay_epaperdisplay_obj_t *self);
uint16_t common_hal_epaperdisplay_epaperdisplay_get_width(epaperdisplay_epaperdisplay_obj_t *self);
uint16_t common_hal_epaperdisplay_epaperdisplay_get_height(epaperdisplay_epaperdisplay_obj_t *self);
uint16_t common_hal_epaperdisplay_epaperdisplay_get_rotation(epaperdisplay_epaperdisplay_obj_t *self);
void common_hal_epaperdisplay_epaperdisplay_set_rotation(epaperdisplay_epaperdisplay_obj_t *self, int rotation);
ov_obj_t common_hal_epaperdisplay_epaperdisplay_get_bus(epaperdisplay_epaperdisplay_obj_t *self);
ov_obj_t common_hal_epaperdisplay_epaperdisplay_get_root_group(epaperdisplay_epaperdisplay_obj_t *self);
bool common_hal_epaperdisplay_epaperdisplay_set_root_group(epaperdisplay_epaperdisplay_obj_t *self, ov_obj_t group);

void epaperdisplay_epaperdisplay_background(epaperdisplay_epaperdisplay_obj_t *self);
void epaperdisplay_epaperdisplay_reset(epaperdisplay_epaperdisplay_obj_t *self);
void release_epaperdisplay(epaperdisplay_epaperdisplay_obj_t *self);
void epaperdisplay_epaperdisplay_collect_ptrs(epaperdisplay_epaperdisplay_obj_t *self);
// For the run loop: milliseconds until a refresh may start, else refresh
// (0 when it ran, 1 when refused); 0 for any other display.
uint32_t maybe_refresh_epaperdisplay();
