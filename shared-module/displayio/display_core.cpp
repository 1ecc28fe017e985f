// The display core: rotation, root group, clipping to whole packed cells,
// and the address window of bus displays.
#include "shared-module/displayio/display_core.h"

#include "py/gc.h"
#include "shared-module/displayio/Group.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/tick.h"

// Holds the state that a display driver shares with the group tree, and turns a rectangle of
// pixels into address bytes for the panel. A driver constructs the core, then brackets its
// painting with start_refresh and finish_refresh; between them it takes the refresh areas, clips
// one, sends its window and fills a buffer through the root group. The core's width and height are
// the size as seen after rotation, while its area and transform are in the panel's own
// orientation. The bus half reaches the hardware through function pointers that must be in place
// before a transaction begins.
void displayio_display_core_construct(displayio_display_core_t *self, uint16_t width, uint16_t height, uint16_t rotation,
                                      uint16_t color_depth, bool grayscale, bool pixels_in_byte_share_row,
                                      uint8_t bytes_per_cell, bool reverse_pixels_in_byte, bool reverse_bytes_in_word) {
    self->colorspace = {};
    self->colorspace.depth = (uint8_t)color_depth;
    self->colorspace.grayscale = grayscale;
    // The shift leaves the top color_depth bits of an 8-bit gray value: depth 1 gives bit 7, depth
    // 4 gives bit 4. A driver that sends several planes may change it later.
    self->colorspace.grayscale_bit = (uint8_t)(8 - color_depth);
    self->colorspace.pixels_in_byte_share_row = pixels_in_byte_share_row;
    self->colorspace.bytes_per_cell = bytes_per_cell;
    self->colorspace.reverse_pixels_in_byte = reverse_pixels_in_byte;
    self->colorspace.reverse_bytes_in_word = reverse_bytes_in_word;
    self->colorspace.dither = false;
    self->current_group = nullptr;
    self->current_group_obj = ov_const_none;
    self->last_refresh = 0;
    self->full_refresh = false;
    self->refresh_in_progress = false;
    supervisor_start_terminal(width, height);
    self->width = width;
    self->height = height;
    // Width and height must be stored first, because the rotation step derives the area and the
    // transform from them.
    displayio_display_core_set_rotation(self, rotation);
}

// Rebuilds area and transform from width and height, without swapping those two; a caller that
// turns the display by a quarter has to swap them before the call. The root group keeps its old
// transform until displayio_group_update_transform is run on it.
void displayio_display_core_set_rotation(displayio_display_core_t *self, int rotation) {
    int r = rotation % 360;
    self->rotation = (uint16_t)r;
    self->transform = null_transform;
    uint16_t w = self->width, h = self->height;
    self->area = {0, 0, (int16_t)w, (int16_t)h, nullptr};
    if (r == 0) {
        return;
    }
    // Half a turn keeps the axes and starts at the far corner, stepping backwards: a 200 by 100
    // display gets x = 200, y = 100 and both steps -1.
    if (r == 180) {
        self->transform.mirror_x = true;
        self->transform.mirror_y = true;
        self->transform.x = w;
        self->transform.dx = -1;
        self->transform.y = h;
        self->transform.dy = -1;
        return;
    }
    // For a quarter turn the panel's axes are the display's swapped. A display seen as 250 wide
    // and 122 high has a panel area of 122 by 250.
    self->area = {0, 0, (int16_t)h, (int16_t)w, nullptr};
    self->transform.transpose_xy = true;
    // With that 250 by 122 display, 270 degrees starts at y = 250 and steps up the panel, while 90
    // degrees starts at x = 122 and steps back along x.
    if (r == 270) {
        self->transform.mirror_y = true;
        self->transform.y = w;
        self->transform.dy = -1;
    } else {
        self->transform.mirror_x = true;
        self->transform.x = h;
        self->transform.dx = -1;
    }
}

bool displayio_display_core_set_root_group(displayio_display_core_t *self, ov_obj_t root_group) {
    // Setting the group that is already shown succeeds at once and does not force a full refresh.
    // The test has to precede the in_group check, which would otherwise refuse the display's own
    // root group.
    if (root_group == self->current_group_obj && self->current_group != nullptr) {
        return true;
    }
    displayio_group_t *group = root_group == ov_const_none ? nullptr : native_group(root_group);
    // The refusal comes before any state changes, so the old root group stays on the display.
    if (group != nullptr && group->in_group) {
        return false;
    }
    if (group != nullptr) {
        displayio_group_check_scale(group, 1, group->scale);
    }
    // The old group gives up its membership, which lets it be shown on another display or added to
    // a group.
    if (self->current_group != nullptr) {
        self->current_group->in_group = false;
    }
    if (group != nullptr) {
        displayio_group_update_transform(group, &self->transform);
        group->in_group = true;
    }
    self->current_group = group;
    self->current_group_obj = group != nullptr ? root_group : ov_const_none;
    // The old picture may cover pixels the new group never touches, so the whole display is
    // repainted. This also holds when the root group becomes none.
    self->full_refresh = true;
    return true;
}

uint16_t displayio_display_core_get_width(const displayio_display_core_t *self) { return self->width; }
uint16_t displayio_display_core_get_height(const displayio_display_core_t *self) { return self->height; }

// Acts as a lock: a true result must be followed by finish_refresh, or later calls keep returning
// false. The time stored here is replaced by the finishing time.
bool displayio_display_core_start_refresh(displayio_display_core_t *self) {
    if (self->refresh_in_progress) {
        return false;
    }
    self->refresh_in_progress = true;
    self->last_refresh = supervisor_ticks_ms64();
    return true;
}

void displayio_display_core_finish_refresh(displayio_display_core_t *self) {
    if (self->current_group != nullptr) {
        displayio_group_finish_refresh(self->current_group);
    }
    self->full_refresh = false;
    self->refresh_in_progress = false;
    self->last_refresh = supervisor_ticks_ms64();
}

const displayio_area_t *displayio_display_core_get_refresh_areas(displayio_display_core_t *self) {
    if (self->full_refresh) {
        // The area also serves as a list node, so a link left from an earlier chain has to be cut
        // before it is returned as a list of one.
        self->area.next = nullptr;
        return &self->area;
    }
    if (self->current_group != nullptr) {
        return displayio_group_get_refresh_areas(self->current_group, nullptr);
    }
    return nullptr;
}

// Fills clipped with the overlap of area and display, widened to whole packed cells; false means
// there is no overlap and nothing to paint. The widened end may lie past the display's edge: a
// width of 122 at one bit per pixel ends at 128.
bool displayio_display_core_clip_area(const displayio_display_core_t *self, const displayio_area_t *area,
                                      displayio_area_t *clipped) {
    if (!displayio_area_compute_overlap(area, &self->area, clipped)) {
        return false;
    }
    uint8_t depth = self->colorspace.depth;
    if (depth < 8) {
        // A cell is the number of pixels that are addressed together. Depth 1 with one byte per
        // cell gives 8 pixels, depth 2 gives 4. A bytes_per_cell of 0 counts as 1, which keeps the
        // divisions below valid.
        int32_t cell = (8 / depth) * (self->colorspace.bytes_per_cell ? self->colorspace.bytes_per_cell : 1);
        if (self->colorspace.pixels_in_byte_share_row) {
            // The start rounds down and the end rounds up: with 8-pixel cells, 5 to 13 becomes 0
            // to 16.
            clipped->x1 = (int16_t)(clipped->x1 / cell * cell);
            clipped->x2 = (int16_t)((clipped->x2 + cell - 1) / cell * cell);
        } else {
            clipped->y1 = (int16_t)(clipped->y1 / cell * cell);
            clipped->y2 = (int16_t)((clipped->y2 + cell - 1) / cell * cell);
        }
    }
    return true;
}

bool displayio_display_core_fill_area(displayio_display_core_t *self, const displayio_area_t *area, uint32_t *mask,
                                      uint32_t *buffer) {
    if (self->current_group == nullptr) {
        return false;
    }
    return displayio_group_fill_area(self->current_group, &self->colorspace, area, mask, buffer);
}

void displayio_display_core_release(displayio_display_core_t *self) {
    if (self->current_group != nullptr) {
        self->current_group->in_group = false;
    }
    self->current_group = nullptr;
    self->current_group_obj = ov_const_none;
}

void displayio_display_core_collect_ptrs(displayio_display_core_t *self) {
    gc_collect_ptr(self->current_group);
    gc_collect_ptr(OV_OBJ_TO_PTR(self->current_group_obj));
}

// Sets the addressing fields and the bus object but leaves the function pointers alone, so the
// caller fills those in separately, for instance by copying a prepared record first.
void displayio_display_bus_construct(displayio_display_bus_t *self, ov_obj_t bus, uint16_t ram_width,
                                     uint16_t ram_height, int16_t colstart, int16_t rowstart, uint16_t set_column_command,
                                     uint16_t set_row_command, uint16_t set_current_column_command,
                                     uint16_t set_current_row_command, bool data_as_commands,
                                     bool always_toggle_chip_select, bool SH1107_addressing, bool address_little_endian) {
    self->bus = bus;
    self->ram_width = ram_width;
    self->ram_height = ram_height;
    self->colstart = colstart;
    self->rowstart = rowstart;
    self->column_command = set_column_command;
    self->row_command = set_row_command;
    self->set_current_column_command = set_current_column_command;
    self->set_current_row_command = set_current_row_command;
    self->data_as_commands = data_as_commands;
    self->always_toggle_chip_select = always_toggle_chip_select;
    self->SH1107_addressing = SH1107_addressing;
    self->address_little_endian = address_little_endian;
}

bool displayio_display_bus_is_free(const displayio_display_bus_t *self) { return self->bus_free(self->bus); }
bool displayio_display_bus_begin_transaction(const displayio_display_bus_t *self) {
    return self->begin_transaction(self->bus);
}
void displayio_display_bus_end_transaction(const displayio_display_bus_t *self) { self->end_transaction(self->bus); }

namespace {

// The address bytes of one coordinate: one byte below 256 of RAM, else two.
uint8_t put_address(const displayio_display_bus_t *self, uint16_t ram_size, uint16_t value, uint8_t *out) {
    // The length follows the RAM size and not the value, so start and end take equally many bytes.
    // With 296 rows, row 5 is sent as 00 05, or as 05 00 in little-endian order.
    if (ram_size < 256) {
        out[0] = (uint8_t)value;
        return 1;
    }
    if (self->address_little_endian) {
        out[0] = (uint8_t)value;
        out[1] = (uint8_t)(value >> 8);
    } else {
        out[0] = (uint8_t)(value >> 8);
        out[1] = (uint8_t)value;
    }
    return 2;
}

// One window transaction: the command and its address bytes, then the
// optional set-current command with the start address.
void send_window(const displayio_display_bus_t *self, uint16_t command, uint16_t set_current, const uint8_t *data,
                 uint8_t data_length, uint8_t start_length, display_chip_select_behavior_t cs) {
    if (!displayio_display_bus_begin_transaction(self)) {
        return;
    }
    if (self->data_as_commands) {
        // Room for the command and at most four address bytes, a two-byte start and a two-byte
        // end.
        uint8_t transfer[5];
        transfer[0] = (uint8_t)command;
        for (uint8_t i = 0; i < data_length; i++) {
            transfer[1 + i] = data[i];
        }
        self->send(self->bus, DISPLAY_COMMAND, CHIP_SELECT_TOGGLE_EVERY_BYTE, transfer, 1u + data_length);
    } else {
        uint8_t c = (uint8_t)command;
        self->send(self->bus, DISPLAY_COMMAND, CHIP_SELECT_UNTOUCHED, &c, 1);
        self->send(self->bus, DISPLAY_DATA, cs, data, data_length);
    }
    displayio_display_bus_end_transaction(self);
    // The start address leads the data, so the first start_length bytes can be sent again here
    // without building them anew.
    if (set_current != NO_COMMAND) {
        if (!displayio_display_bus_begin_transaction(self)) {
            return;
        }
        uint8_t c = (uint8_t)set_current;
        self->send(self->bus, DISPLAY_COMMAND, CHIP_SELECT_UNTOUCHED, &c, 1);
        self->send(self->bus, DISPLAY_DATA, cs, data, start_length);
        displayio_display_bus_end_transaction(self);
    }
}

} // namespace

// Areas exclude their end but the panel's window includes it, hence the -1. The area should
// already be clipped to whole cells, since the divisions below drop any remainder.
void displayio_display_bus_set_region_to_update(const displayio_display_bus_t *self,
                                                const displayio_display_core_t *core, const displayio_area_t *area) {
    int32_t x1 = self->colstart + area->x1, x2 = self->colstart + area->x2 - 1;
    int32_t y1 = self->rowstart + area->y1, y2 = self->rowstart + area->y2 - 1;
    uint8_t depth = core->colorspace.depth;
    if (depth < 8) {
        int32_t cell = (8 / depth) * (core->colorspace.bytes_per_cell ? core->colorspace.bytes_per_cell : 1);
        if (core->colorspace.pixels_in_byte_share_row) {
            x1 /= cell;
            // The end is divided before 1 is taken off, which yields the last cell. With colstart
            // 8, cells of 8 and columns 0 to 16, the window runs from 1 to (8 + 16) / 8 - 1 = 2.
            x2 = (self->colstart + area->x2) / cell - 1;
        } else {
            y1 /= cell;
            y2 = (self->rowstart + area->y2) / cell - 1;
        }
    }
    display_chip_select_behavior_t cs =
        self->data_as_commands || self->always_toggle_chip_select ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED;
    uint8_t data[4];
    uint8_t n;
    uint8_t start;
    if (self->SH1107_addressing) {
        // In this mode just the start is sent, split into a high and a low half: column 0x25
        // becomes 0x12 and 0x05.
        data[0] = (uint8_t)(0x10 | ((x1 >> 4) & 0x0f));
        data[1] = (uint8_t)(x1 & 0x0f);
        n = start = 2;
    } else {
        start = put_address(self, self->ram_width, (uint16_t)x1, data);
        n = (uint8_t)(start + put_address(self, self->ram_width, (uint16_t)x2, data + start));
    }
    send_window(self, self->column_command, self->set_current_column_command, data, n, start, cs);
    if (self->SH1107_addressing) {
        // The row start travels in the low bits of a single byte, so row cell 3 gives 0xb3, and no
        // end is sent.
        data[0] = (uint8_t)(0xb0 | y1);
        n = start = 1;
    } else {
        start = put_address(self, self->ram_height, (uint16_t)y1, data);
        n = (uint8_t)(start + put_address(self, self->ram_height, (uint16_t)y2, data + start));
    }
    send_window(self, self->row_command, self->set_current_row_command, data, n, start, cs);
}

void displayio_display_bus_collect_ptrs(displayio_display_bus_t *self) {
    // The hook is optional; a bus without one reports nothing to the collector here.
    if (self->collect_ptrs != nullptr) {
        self->collect_ptrs(self->bus);
    }
}
