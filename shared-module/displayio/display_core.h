// The display core shared by every kind of display (size, rotation, pixel
// format, root group, refresh bookkeeping) and the display bus: how a bus
// display addresses a rectangle of display memory and sends bytes.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/color.h"

typedef struct {
    displayio_group_t *current_group; // the root group's native part, or null
    ov_obj_t current_group_obj;       // the root group as given (a subclass instance stays one)
    uint64_t last_refresh;
    displayio_buffer_transform_t transform;
    displayio_area_t area;
    uint16_t width;
    uint16_t height;
    uint16_t rotation;
    _displayio_colorspace_t colorspace;
    bool full_refresh;
    bool refresh_in_progress;
} displayio_display_core_t;

typedef enum { DISPLAY_COMMAND = 0, DISPLAY_DATA = 1 } display_byte_type_t;
typedef enum { CHIP_SELECT_UNTOUCHED = 0, CHIP_SELECT_TOGGLE_EVERY_BYTE = 1 } display_chip_select_behavior_t;

typedef bool (*display_bus_bus_reset)(ov_obj_t bus);
typedef bool (*display_bus_bus_free)(ov_obj_t bus);
typedef bool (*display_bus_begin_transaction)(ov_obj_t bus);
typedef void (*display_bus_send)(ov_obj_t bus, display_byte_type_t byte_type,
                                 display_chip_select_behavior_t chip_select, const uint8_t *data, uint32_t data_length);
typedef void (*display_bus_end_transaction)(ov_obj_t bus);
typedef void (*display_bus_flush)(ov_obj_t bus);
typedef void (*display_bus_collect_ptrs)(ov_obj_t bus);

// "No command": one above any byte.
constexpr uint16_t NO_COMMAND = 0x100;

// What a display-bus type offers bus displays: its protocol record (the
// protocol slot of the type), named OV_QSTR_protocol_display_bus.
typedef struct {
    uint16_t name;
    display_bus_bus_reset bus_reset;
    display_bus_bus_free bus_free;
    display_bus_begin_transaction begin_transaction;
    display_bus_send send;
    display_bus_end_transaction end_transaction;
    display_bus_flush flush;
    display_bus_collect_ptrs collect_ptrs;
} displayio_display_bus_protocol_t;

typedef struct {
    ov_obj_t bus;
    display_bus_bus_reset bus_reset;
    display_bus_bus_free bus_free;
    display_bus_begin_transaction begin_transaction;
    display_bus_send send;
    display_bus_end_transaction end_transaction;
    display_bus_flush flush; // may be null
    display_bus_collect_ptrs collect_ptrs;
    uint16_t ram_width;
    uint16_t ram_height;
    int16_t colstart;
    int16_t rowstart;
    uint16_t column_command;
    uint16_t row_command;
    uint16_t set_current_column_command;
    uint16_t set_current_row_command;
    bool data_as_commands;
    bool always_toggle_chip_select;
    bool SH1107_addressing;
    bool address_little_endian;
} displayio_display_bus_t;

void displayio_display_core_construct(displayio_display_core_t *self, uint16_t width, uint16_t height, uint16_t rotation,
                                      uint16_t color_depth, bool grayscale, bool pixels_in_byte_share_row,
                                      uint8_t bytes_per_cell, bool reverse_pixels_in_byte, bool reverse_bytes_in_word);
void displayio_display_core_set_rotation(displayio_display_core_t *self, int rotation);
// False when the group is shown somewhere already.
bool displayio_display_core_set_root_group(displayio_display_core_t *self, ov_obj_t root_group);
uint16_t displayio_display_core_get_width(const displayio_display_core_t *self);
uint16_t displayio_display_core_get_height(const displayio_display_core_t *self);
bool displayio_display_core_start_refresh(displayio_display_core_t *self);
void displayio_display_core_finish_refresh(displayio_display_core_t *self);
// The chain of rectangles to repaint: the whole display, the root group's
// changed areas, or null (no root group).
const displayio_area_t *displayio_display_core_get_refresh_areas(displayio_display_core_t *self);
bool displayio_display_core_clip_area(const displayio_display_core_t *self, const displayio_area_t *area,
                                      displayio_area_t *clipped);
// Paints area into buffer through the root group (nothing without one).
bool displayio_display_core_fill_area(displayio_display_core_t *self, const displayio_area_t *area, uint32_t *mask,
                                      uint32_t *buffer);
void displayio_display_core_release(displayio_display_core_t *self);
void displayio_display_core_collect_ptrs(displayio_display_core_t *self);

void displayio_display_bus_construct(displayio_display_bus_t *self, ov_obj_t bus, uint16_t ram_width,
                                     uint16_t ram_height, int16_t colstart, int16_t rowstart, uint16_t set_column_command,
                                     uint16_t set_row_command, uint16_t set_current_column_command,
                                     uint16_t set_current_row_command, bool data_as_commands,
                                     bool always_toggle_chip_select, bool SH1107_addressing, bool address_little_endian);
// False when the bus kind is neither four-wire nor I2C.
bool displayio_display_bus_is_free(const displayio_display_bus_t *self);
bool displayio_display_bus_begin_transaction(const displayio_display_bus_t *self);
void displayio_display_bus_end_transaction(const displayio_display_bus_t *self);
void displayio_display_bus_set_region_to_update(const displayio_display_bus_t *self,
                                                const displayio_display_core_t *core, const displayio_area_t *area);
void displayio_display_bus_collect_ptrs(displayio_display_bus_t *self);
