// E-paper displays: command sequences, the bit planes of a refresh painted
// piece by piece through the group tree, and the busy wait that ends at a
// time limit or a pending interrupt.
#include "shared-module/epaperdisplay/EPaperDisplay.h"

#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/background_callback.h"
#include "supervisor/port.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/tick.h"

namespace {

// Drives a panel that takes its picture as one or two bit planes and then needs a long time to
// show it. A refresh sends the start sequence, writes the planes of each area in pieces, sends the
// refresh sequence and returns with refreshing set. The background function, or the next refresh
// call, later notices that the panel is done and sends the stop sequence. The shared core holds
// the root group, the areas and the time of the last refresh, which also paces how soon the next
// one may start. Bus transactions are kept short, so background work can run between them.
constexpr uint32_t buffer_words = 128;

// Gives the display its own copy of a sequence, to be freed with port_free. An empty sequence
// still gets one byte, so a null pointer means that memory ran out, which raises.
uint8_t *pool_copy(const uint8_t *data, uint32_t len) {
    uint8_t *p = (uint8_t *)port_malloc(len ? len : 1, false);
    if (p == nullptr) {
        m_malloc_fail(len);
    }
    if (len) {
        memcpy(p, data, len);
    }
    return p;
}

// Without a busy input the panel counts as idle; otherwise the pin is compared with the level that
// means busy for this panel.
bool busy_active(const epaperdisplay_epaperdisplay_obj_t *self) {
    if (self->busy == ov_const_none) {
        return false;
    }
    return common_hal_digitalio_digitalinout_get_value((digitalio_digitalinout_obj_t *)OV_OBJ_TO_PTR(self->busy)) ==
           self->busy_state;
}

// Waits while the busy input is active, running background work; ends at
// the time limit or when an interrupt is pending. False when the limit ended it.
bool wait_for_busy(const epaperdisplay_epaperdisplay_obj_t *self) {
    if (self->busy == ov_const_none) {
        return true;
    }
    uint64_t start = supervisor_ticks_ms64();
    // The sum is made in 64 bits, so a very long refresh time cannot wrap round to a short limit.
    uint64_t limit = (uint64_t)self->refresh_time + EPAPER_BUSY_GRACE_MS;
    while (busy_active(self) && !ov_hal_is_interrupted()) {
        if (supervisor_ticks_ms64() - start >= limit) {
            return false;
        }
        background_callback_run_all();
        ov_hal_delay_ms(1);
    }
    return true;
}

// Header bytes of one entry, or 0 when the entry does not fit.
uint32_t entry_size(const uint8_t *seq, uint32_t i, uint32_t len, bool two_byte, uint32_t *header, uint32_t *n,
                    bool *delay) {
    *header = two_byte ? 3 : 2;
    // The header is the command and its length byte or bytes, and must fit before it may be read.
    // In the two-byte form the first length byte contributes just its delay flag and the second is
    // the data length.
    if (i + *header > len) {
        return 0;
    }
    *delay = (seq[i + 1] & 0x80) != 0;
    *n = two_byte ? seq[i + 2] : (seq[i + 1] & 0x7fu);
    // The delay byte follows the data. The entry 12 80 14 in hex has no data and a delay of 20 ms,
    // for a size of 3. A real entry is at least as long as its header, so 0 is free to mean
    // failure and the loops that add the size always advance.
    uint32_t size = *header + *n + (*delay ? 1 : 0);
    return i + size > len ? 0 : size;
}

// Plays the entries in order, each in its own transaction followed by its delay and, if asked for,
// a busy wait. A pending interrupt ends the sequence early, and the caller gets no sign of it.
void send_command_sequence(epaperdisplay_epaperdisplay_obj_t *self, bool should_wait_for_busy, const uint8_t *seq,
                           uint32_t len) {
    uint32_t i = 0;
    while (i < len) {
        uint32_t header, n;
        bool delay;
        // A length byte that runs past the end stops the sequence there.
        uint32_t size = entry_size(seq, i, len, self->two_byte_sequence_length, &header, &n, &delay);
        if (size == 0) {
            return;
        }
        // The bus may be held by another user, so background work runs until it is given up.
        while (!self->bus.begin_transaction(self->bus.bus)) {
            background_callback_run_all();
            if (ov_hal_is_interrupted()) {
                return;
            }
        }
        self->bus.send(self->bus.bus, DISPLAY_COMMAND, self->chip_select, seq + i, 1);
        self->bus.send(self->bus.bus, DISPLAY_DATA, self->chip_select, seq + i + header, n);
        self->bus.end_transaction(self->bus.bus);
        uint32_t delay_ms = 0;
        if (delay) {
            delay_ms = seq[i + header + n];
            // A single byte reaches 255, and that highest value is taken as 500 ms, giving
            // sequences one longer pause.
            if (delay_ms == 255) {
                delay_ms = 500;
            }
        }
        ov_hal_delay_ms(delay_ms);
        // A panel that stays busy past the limit is not waited for again.
        if (should_wait_for_busy && !wait_for_busy(self)) {
            should_wait_for_busy = false;
        }
        if (ov_hal_is_interrupted()) {
            return;
        }
        i += size;
    }
}

// The bus is tested before the core is locked; the other way round, a busy bus would leave
// refresh_in_progress set and block later refreshes.
bool start_refresh(epaperdisplay_epaperdisplay_obj_t *self) {
    if (!self->bus.bus_free(self->bus.bus) || !displayio_display_core_start_refresh(&self->core)) {
        return false;
    }
    // A bus without a reset hook goes straight to the start-up delay.
    if (self->bus.bus_reset != nullptr) {
        self->bus.bus_reset(self->bus.bus);
    }
    ov_hal_delay_ms(self->start_up_time_ms);
    send_command_sequence(self, true, self->start_sequence, self->start_sequence_len);
    return true;
}

// Starts the panel's own update and returns without waiting for it. The tick enabled here is
// paired with the disable in finish_refreshing. The core's finish stamps last_refresh, from which
// refresh_finished counts when there is no busy input.
void finish_refresh(epaperdisplay_epaperdisplay_obj_t *self) {
    send_command_sequence(self, false, self->refresh_sequence, self->refresh_sequence_len);
    supervisor_enable_tick();
    self->refreshing = true;
    displayio_display_core_finish_refresh(&self->core);
}

// Clearing refreshing first keeps the background function from ending the same refresh a second
// time.
void finish_refreshing(epaperdisplay_epaperdisplay_obj_t *self) {
    supervisor_disable_tick();
    self->refreshing = false;
    send_command_sequence(self, false, self->stop_sequence, self->stop_sequence_len);
}

// A busy input decides alone when there is one. Otherwise the refresh counts as finished once more
// than refresh_time milliseconds have passed since it was started.
bool refresh_finished(const epaperdisplay_epaperdisplay_obj_t *self) {
    if (self->busy != ov_const_none) {
        return !busy_active(self);
    }
    return supervisor_ticks_ms64() - self->core.last_refresh > self->refresh_time;
}

void send_byte_command(epaperdisplay_epaperdisplay_obj_t *self, uint8_t command) {
    self->bus.send(self->bus.bus, DISPLAY_COMMAND, self->chip_select, &command, 1);
}

// Advanced colour panels are cleaned to one colour before each refresh.
void clean_area(epaperdisplay_epaperdisplay_obj_t *self) {
    // Pixels take four bits here, so a row needs half as many bytes as pixels: 600 pixels make 300
    // bytes. The same row is sent height times, with the bus released in between.
    uint16_t width = displayio_display_core_get_width(&self->core);
    uint16_t height = displayio_display_core_get_height(&self->core);
    uint32_t row_bytes = width / 2u;
    uint8_t row[row_bytes ? row_bytes : 1];
    memset(row, 0x77, sizeof(row));
    if (self->bus.begin_transaction(self->bus.bus)) {
        send_byte_command(self, (uint8_t)self->write_black_ram_command);
        self->bus.end_transaction(self->bus.bus);
        for (uint16_t y = 0; y < height; y++) {
            if (!self->bus.begin_transaction(self->bus.bus)) {
                break;
            }
            self->bus.send(self->bus.bus, DISPLAY_DATA, self->chip_select, row, row_bytes);
            self->bus.end_transaction(self->bus.bus);
        }
    }
}

// Paints one area and sends it plane by plane, in pieces that fit a small stack buffer. Nothing is
// sent for an area outside the display. It must run between start_refresh and finish_refresh.
void refresh_area(epaperdisplay_epaperdisplay_obj_t *self, const displayio_area_t *area) {
    displayio_area_t clipped;
    if (!displayio_display_core_clip_area(&self->core, area, &clipped)) {
        return;
    }
    _displayio_colorspace_t *cs = &self->core.colorspace;
    const uint32_t depth = cs->depth;
    // One word holds 32 pixels at depth 1, 16 at depth 2 and 8 at depth 4.
    const uint32_t ppw = 32 / depth;
    const uint32_t width = displayio_area_width(&clipped), height = displayio_area_height(&clipped);
    uint32_t rows_per_piece = height, words = buffer_words;
    if (width * height > buffer_words * ppw) {
        // At depth 1 the buffer holds 128 * 32 = 4096 pixels. An area of 128 by 296 is therefore
        // cut into pieces of 32 rows: nine full ones and a last one of 8 rows.
        rows_per_piece = (buffer_words * ppw) / width;
        if (rows_per_piece == 0) {
            // A row wider than the buffer still goes out whole, so the buffer grows instead: 1200
            // pixels at depth 4 exceed the 1024 that fit, and words becomes 150.
            rows_per_piece = 1;
        }
        words = (rows_per_piece * width + ppw - 1) / ppw;
        if (words < buffer_words) {
            words = buffer_words;
        }
    }
    // The mask has one bit per pixel whatever the depth, and the extra word covers a remainder.
    const uint32_t mask_words = rows_per_piece * width / 32 + 1;
    uint32_t buffer[words];
    uint32_t mask[mask_words];
    // A panel without a second write command gets a single plane.
    const uint32_t passes = self->write_color_ram_command == NO_COMMAND ? 1 : 2;
    for (uint32_t pass = 0; pass < passes; pass++) {
        uint16_t command = pass == 0 ? self->write_black_ram_command : self->write_color_ram_command;
        bool invert = pass == 0 ? self->black_bits_inverted : self->color_bits_inverted;
        // The window is set again before each plane. Without a row command the panel cannot be
        // given a window, which is why refresh then passes the whole display.
        if (self->bus.row_command != NO_COMMAND) {
            displayio_display_bus_set_region_to_update(&self->bus, &self->core, &clipped);
        }
        if (!self->bus.begin_transaction(self->bus.bus)) {
            return;
        }
        send_byte_command(self, (uint8_t)command);
        self->bus.end_transaction(self->bus.bus);
        for (uint32_t y = 0; y < height; y += rows_per_piece) {
            displayio_area_t piece = clipped;
            piece.y1 = (int16_t)(clipped.y1 + y);
            // The last piece stops at the area's end, as the rows left may be fewer than
            // rows_per_piece.
            piece.y2 = (int16_t)(y + rows_per_piece < height ? piece.y1 + rows_per_piece : clipped.y2);
            uint32_t bytes = displayio_area_size(&piece) / (8 / depth);
            // Both arrays are reused from piece to piece and must not carry over pixels or
            // coverage. What no drawable paints stays 0 before any inversion.
            memset(mask, 0, mask_words * sizeof(uint32_t));
            memset(buffer, 0, words * sizeof(uint32_t));
            // The colour space is shared state that the second pass changes below, so it is put
            // back for each piece; otherwise the next area's first plane would be converted with
            // the second plane's settings.
            if (!self->acep) {
                cs->grayscale = true;
                cs->grayscale_bit = 7;
            }
            if (pass == 0) {
                displayio_display_core_fill_area(&self->core, &piece, mask, buffer);
            } else if (self->grayscale) {
                // The second plane takes the next lower gray bit. Bits 7 and 6 together tell four
                // gray levels apart.
                cs->grayscale_bit = 6;
                displayio_display_core_fill_area(&self->core, &piece, mask, buffer);
            } else if (cs->tricolor) {
                // With grayscale off, the conversion can pick out the highlight colour for this
                // plane instead of brightness.
                cs->grayscale = false;
                displayio_display_core_fill_area(&self->core, &piece, mask, buffer);
            } else if (cs->sixcolor || cs->sevencolor) {
                displayio_display_core_fill_area(&self->core, &piece, mask, buffer);
            }
            if (invert) {
                // The whole buffer is flipped, including words beyond the piece, but just the
                // first bytes of it, as counted above, are sent.
                for (uint32_t i = 0; i < words; i++) {
                    buffer[i] = ~buffer[i];
                }
            }
            if (!self->bus.begin_transaction(self->bus.bus)) {
                return;
            }
            self->bus.send(self->bus.bus, DISPLAY_DATA, self->chip_select, (const uint8_t *)buffer, bytes);
            self->bus.end_transaction(self->bus.bus);
            // The bus has been released at this point, so background work that needs it can run
            // between pieces.
            background_callback_run_all();
        }
    }
}

} // namespace

// Walks the entries with the same size rule as the sender, so a sequence accepted here is not cut
// short by its lengths. An empty one is valid. In the one-byte form 12 02 00 fails, because two
// data bytes are announced and one is there.
bool epaperdisplay_sequence_valid(const uint8_t *seq, uint32_t len, bool two_byte) {
    for (uint32_t i = 0; i < len;) {
        uint32_t header, n;
        bool delay;
        uint32_t size = entry_size(seq, i, len, two_byte, &header, &n, &delay);
        if (size == 0) {
            return false;
        }
        i += size;
    }
    return true;
}

void common_hal_epaperdisplay_epaperdisplay_construct(epaperdisplay_epaperdisplay_obj_t *self,
                                                      const displayio_display_bus_t *bus,
                                                      const epaperdisplay_construct_args_t *a) {
    uint16_t depth = 1;
    bool core_grayscale = true;
    self->grayscale = a->grayscale;
    self->acep = a->acep || a->spectra6;
    if (a->acep || a->spectra6) {
        depth = 4;
        core_grayscale = false;
        self->grayscale = false;
    }
    bool highlight = a->highlight_color != 0;
    // With no second plane to hold the highlight, black and highlight share one plane at two bits
    // per pixel. With a second plane the depth stays at 1 and refresh_area makes two passes.
    if (highlight && a->write_color_ram_command == NO_COMMAND) {
        depth = 2;
        core_grayscale = false;
        self->grayscale = false;
    }
    displayio_display_core_construct(&self->core, a->width, a->height, a->rotation, depth, core_grayscale, true, 1, true,
                                     true);
    _displayio_colorspace_t *cs = &self->core.colorspace;
    cs->tricolor = highlight;
    if (highlight) {
        cs->tricolor_hue = displayio_colorconverter_compute_hue(a->highlight_color);
    }
    if (highlight && a->highlight_color2 != 0) {
        // A second highlight colour moves the panel from the three-colour to the four-colour
        // conversion; the two flags are not set together.
        cs->tricolor = false;
        cs->fourcolor = true;
        cs->fourcolor_hue = displayio_colorconverter_compute_hue(a->highlight_color2);
    }
    cs->sixcolor = a->spectra6;
    cs->sevencolor = a->acep;
    // The copy brings in the bus's function pointers, which the construct call below does not set.
    // It has to come first, or it would overwrite the addressing fields.
    self->bus = *bus;
    displayio_display_bus_construct(&self->bus, bus->bus, a->ram_width, a->ram_height, a->colstart, a->rowstart,
                                    a->set_column_window_command, a->set_row_window_command,
                                    a->set_current_column_command, a->set_current_row_command, false,
                                    a->always_toggle_chip_select, false, a->address_little_endian);
    self->chip_select = a->always_toggle_chip_select ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED;
    self->write_black_ram_command = a->write_black_ram_command;
    self->write_color_ram_command = a->write_color_ram_command;
    self->black_bits_inverted = a->black_bits_inverted;
    self->color_bits_inverted = a->color_bits_inverted;
    self->two_byte_sequence_length = a->two_byte_sequence_length;
    self->busy_state = a->busy_state;
    self->busy = a->busy;
    self->refreshing = false;
    auto ms = [](float seconds) -> uint32_t {
        float v = seconds * 1000.0f;
        // Converting a float that does not fit an integer is undefined in C++, so large values
        // stop at 4000000000 ms. Negative values and NaN fail the first test and give 0.
        return v > 0 ? (v < 4.0e9f ? (uint32_t)v : 4000000000u) : 0;
    };
    self->refresh_time = ms(a->refresh_time);
    self->start_up_time_ms = ms(a->start_up_time);
    self->milliseconds_per_frame = ms(a->seconds_per_frame);
    self->start_sequence = pool_copy(a->start_sequence, a->start_sequence_len);
    self->start_sequence_len = a->start_sequence_len;
    self->stop_sequence = pool_copy(a->stop_sequence, a->stop_sequence_len);
    self->stop_sequence_len = a->stop_sequence_len;
    self->refresh_sequence = pool_copy(a->refresh_sequence, a->refresh_sequence_len);
    self->refresh_sequence_len = a->refresh_sequence_len;
    if (self->busy != ov_const_none) {
        common_hal_digitalio_digitalinout_switch_to_input((digitalio_digitalinout_obj_t *)OV_OBJ_TO_PTR(self->busy),
                                                          PULL_NONE);
    }
    // If the splash group is already shown elsewhere the call returns false, and this display
    // starts without a root group.
    displayio_display_core_set_root_group(&self->core, OV_OBJ_FROM_PTR(&tazmel_splash));
}

void common_hal_epaperdisplay_epaperdisplay_update_refresh_mode(epaperdisplay_epaperdisplay_obj_t *self,
                                                                const uint8_t *start_sequence, uint32_t len,
                                                                float seconds_per_frame) {
    // The new copy is made before the old one is freed. If memory runs out the display keeps a
    // usable sequence, and the caller may even pass the current one.
    uint8_t *copy = pool_copy(start_sequence, len);
    port_free(self->start_sequence);
    self->start_sequence = copy;
    self->start_sequence_len = len;
    float v = seconds_per_frame * 1000.0f;
    self->milliseconds_per_frame = v > 0 ? (v < 4.0e9f ? (uint32_t)v : 4000000000u) : 0;
}

uint32_t common_hal_epaperdisplay_epaperdisplay_get_time_to_refresh(epaperdisplay_epaperdisplay_obj_t *self) {
    // A zero time stamp means no refresh has been started yet, so the first one need not wait.
    if (self->core.last_refresh == 0) {
        return 0;
    }
    uint64_t now = supervisor_ticks_ms64();
    uint64_t elapsed = now - self->core.last_refresh;
    // Testing the elapsed time first keeps the subtraction below from going under zero. With the
    // last refresh at 10000, a frame time of 180000 and now at 70000, the result is 120000 ms.
    if (elapsed > self->milliseconds_per_frame) {
        return 0;
    }
    return (uint32_t)(self->core.last_refresh + self->milliseconds_per_frame - now);
}

// True means the refresh was started or there was nothing to show; false means it could not be
// done now and may be tried again. It does not wait for the final update to end.
bool common_hal_epaperdisplay_epaperdisplay_refresh(epaperdisplay_epaperdisplay_obj_t *self) {
    if (self->refreshing) {
        // A panel still refreshing is not started again; a finished one is
        // powered down first.
        if (!refresh_finished(self)) {
            return false;
        }
        finish_refreshing(self);
    }
    if (self->core.current_group == nullptr) {
        return true;
    }
    if (common_hal_epaperdisplay_epaperdisplay_get_time_to_refresh(self) != 0) {
        return false;
    }
    if (!self->bus.bus_free(self->bus.bus)) {
        return false;
    }
    const displayio_area_t *areas = displayio_display_core_get_refresh_areas(&self->core);
    if (areas == nullptr) {
        return true;
    }
    // A panel without window commands takes its data for the whole display, so the changed areas
    // are replaced by the full one.
    if (self->bus.row_command == NO_COMMAND) {
        self->core.area.next = nullptr;
        areas = &self->core.area;
    }
    // The cleaning is a complete refresh of its own, with start, data, refresh and stop, and must
    // end before the real picture is sent.
    if (self->acep) {
        if (!start_refresh(self)) {
            return false;
        }
        clean_area(self);
        finish_refresh(self);
        uint64_t start = supervisor_ticks_ms64();
        // The background call can itself notice the end and clear refreshing, so the loop tests
        // that flag too. The time limit keeps a stuck busy input from holding the program here.
        while (self->refreshing && !ov_hal_is_interrupted()) {
            if (refresh_finished(self) || supervisor_ticks_ms64() - start > self->refresh_time + EPAPER_BUSY_GRACE_MS) {
                finish_refreshing(self);
                break;
            }
            background_callback_run_all();
            ov_hal_delay_ms(1);
        }
        // After an interrupt refreshing may still be set; the background function or the next
        // refresh call then sends the stop sequence.
        if (ov_hal_is_interrupted()) {
            return false;
        }
        // The cleaning wiped the whole panel, and its finish_refresh already told the group its
        // changes were shown, so the earlier list of areas no longer serves.
        areas = &self->core.area;
        self->core.area.next = nullptr;
    }
    if (!start_refresh(self)) {
        return false;
    }
    for (const displayio_area_t *a = areas; a != nullptr; a = a->next) {
        refresh_area(self, a);
    }
    finish_refresh(self);
    return true;
}

bool common_hal_epaperdisplay_epaperdisplay_get_busy(epaperdisplay_epaperdisplay_obj_t *self) {
    // Runs the completion check first, so polling this is enough to get a finished panel its stop
    // sequence.
    epaperdisplay_epaperdisplay_background(self);
    return self->refreshing;
}

uint16_t common_hal_epaperdisplay_epaperdisplay_get_width(epaperdisplay_epaperdisplay_obj_t *self) {
    return displayio_display_core_get_width(&self->core);
}
uint16_t common_hal_epaperdisplay_epaperdisplay_get_height(epaperdisplay_epaperdisplay_obj_t *self) {
    return displayio_display_core_get_height(&self->core);
}
uint16_t common_hal_epaperdisplay_epaperdisplay_get_rotation(epaperdisplay_epaperdisplay_obj_t *self) {
    return self->core.rotation;
}

void common_hal_epaperdisplay_epaperdisplay_set_rotation(epaperdisplay_epaperdisplay_obj_t *self, int rotation) {
    bool transposed = self->core.rotation == 90 || self->core.rotation == 270;
    bool will_transpose = rotation == 90 || rotation == 270;
    // Width and height describe the display as seen, so they trade places just when the turn
    // switches between upright and sideways. Going from 0 to 180 leaves them alone; 0 to 90 turns
    // 250 by 122 into 122 by 250.
    if (transposed != will_transpose) {
        uint16_t t = self->core.width;
        self->core.width = self->core.height;
        self->core.height = t;
    }
    displayio_display_core_set_rotation(&self->core, rotation);
    // The terminal is laid out for a given size, so it is rebuilt when this object is the display
    // in the slot.
    if (self == (epaperdisplay_epaperdisplay_obj_t *)displayio_slot_display()) {
        supervisor_stop_terminal();
        supervisor_start_terminal(self->core.width, self->core.height);
    }
    // The group holds positions derived from the old transform and needs the new one before the
    // next painting.
    if (self->core.current_group != nullptr) {
        displayio_group_update_transform(self->core.current_group, &self->core.transform);
    }
    self->core.full_refresh = true;
}

ov_obj_t common_hal_epaperdisplay_epaperdisplay_get_bus(epaperdisplay_epaperdisplay_obj_t *self) { return self->bus.bus; }

ov_obj_t common_hal_epaperdisplay_epaperdisplay_get_root_group(epaperdisplay_epaperdisplay_obj_t *self) {
    return self->core.current_group_obj;
}

bool common_hal_epaperdisplay_epaperdisplay_set_root_group(epaperdisplay_epaperdisplay_obj_t *self, ov_obj_t group) {
    return displayio_display_core_set_root_group(&self->core, group);
}

void epaperdisplay_epaperdisplay_background(epaperdisplay_epaperdisplay_obj_t *self) {
    if (self->refreshing && refresh_finished(self)) {
        finish_refreshing(self);
    }
}

// Swaps the program's root group for the splash group. It writes to the old group, so it has to
// run while that heap still exists.
void epaperdisplay_epaperdisplay_reset(epaperdisplay_epaperdisplay_obj_t *self) {
    // The program's root group dies with its heap.
    if (self->core.current_group != nullptr && self->core.current_group != &tazmel_splash) {
        self->core.current_group->in_group = false;
        self->core.current_group = nullptr;
        self->core.current_group_obj = ov_const_none;
    }
    if (!tazmel_splash.in_group) {
        displayio_display_core_set_root_group(&self->core, OV_OBJ_FROM_PTR(&tazmel_splash));
    }
    self->core.full_refresh = true;
}

void release_epaperdisplay(epaperdisplay_epaperdisplay_obj_t *self) {
    if (self->refreshing) {
        // The result is not needed: even when the time limit ends the wait, the stop sequence is
        // still sent. That must happen before the sequences are freed below.
        wait_for_busy(self);
        finish_refreshing(self);
    }
    displayio_display_core_release(&self->core);
    if (self->busy != ov_const_none && self->busy != OV_OBJ_NULL) {
        digitalinout_deinit(self->busy);
        // The pin object may live on the garbage-collected heap or in port memory, and just the
        // latter is freed by hand.
        if (!gc_ptr_on_heap(OV_OBJ_TO_PTR(self->busy))) {
            port_free(OV_OBJ_TO_PTR(self->busy));
        }
        self->busy = ov_const_none;
    }
    port_free(self->start_sequence);
    port_free(self->stop_sequence);
    port_free(self->refresh_sequence);
    // Null pointers and zero lengths leave no reference to freed memory, and a sequence of length
    // 0 sends nothing.
    self->start_sequence = self->stop_sequence = self->refresh_sequence = nullptr;
    self->start_sequence_len = self->stop_sequence_len = self->refresh_sequence_len = 0;
}

// Reports the root group, the bus and the busy pin. The sequences are left out because they come
// from port_malloc and are freed explicitly.
void epaperdisplay_epaperdisplay_collect_ptrs(epaperdisplay_epaperdisplay_obj_t *self) {
    displayio_display_core_collect_ptrs(&self->core);
    displayio_display_bus_collect_ptrs(&self->bus);
    gc_collect_ptr(OV_OBJ_TO_PTR(self->busy));
}

// Refreshes the display in the slot while it shows the splash group, and returns the milliseconds
// until another try is due, or 0 when none is. The type is checked before the cast, since the slot
// can hold another kind of display.
uint32_t maybe_refresh_epaperdisplay() {
    void *slot = displayio_slot_display();
    if (slot == nullptr || displays[0].base.type != &epaperdisplay_epaperdisplay_type) {
        return 0;
    }
    epaperdisplay_epaperdisplay_obj_t *self = (epaperdisplay_epaperdisplay_obj_t *)slot;
    // A program's own root group is not refreshed from here; the program asks for that itself.
    if (self->core.current_group != &tazmel_splash) {
        return 0;
    }
    uint32_t wait = common_hal_epaperdisplay_epaperdisplay_get_time_to_refresh(self);
    if (wait != 0) {
        return wait;
    }
    // A refresh that could not start is tried again after 1 ms.
    return common_hal_epaperdisplay_epaperdisplay_refresh(self) ? 0 : 1;
}
