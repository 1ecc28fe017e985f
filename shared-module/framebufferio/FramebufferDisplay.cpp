// Frame-buffer displays: the changed rectangles painted piece by piece
// through the group tree, copied row by row into the provider's buffer, and
// the provider told which rows changed.
#include "shared-module/framebufferio/FramebufferDisplay.h"

#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/background_callback.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/tick.h"

namespace {

// Keeps a provider's frame buffer in step with a displayio group tree. A refresh, called by the
// program or from the background, first checks that the provider still fits, then paints each
// changed area in pieces on the stack, copies them row by row into the buffer and passes a bitmap
// of touched rows to swapbuffers. Width and height in the core follow the rotation, while the
// provider keeps its own unrotated size, so code that compares the two swaps them back at 90 and
// 270 degrees. This constant is the usual piece size in 32-bit words.
constexpr uint32_t buffer_words = 128;

// Optional operations may be null in the provider's protocol, and dflt then stands in. The macro
// evaluates self several times, so pass a plain variable.
#define FB_GET(self, op, dflt) ((self)->framebuffer_protocol->op ? (self)->framebuffer_protocol->op((self)->framebuffer) : (dflt))

void fetch_bufinfo(framebufferio_framebufferdisplay_obj_t *self) {
    self->framebuffer_protocol->get_bufinfo(self->framebuffer, &self->bufinfo);
}

// Takes the unrotated size. The last row counts only up to its last pixel, so padding after it is
// not demanded: 64 by 32 pixels at 16 bits with a stride of 256 need 256 * 31 + 128 = 8064 bytes,
// not 8192.
size_t needed_length(const framebufferio_framebufferdisplay_obj_t *self, int width, int height) {
    return (size_t)self->row_stride * (height - 1) + self->first_pixel_offset +
           (size_t)width * self->core.colorspace.depth / 8;
}

// Whether the provider is still the frame buffer the display was made for:
// a program may deinitialise it while the display holds it (its record is
// cleared and the bus slot it lay in may since hold another bus), and
// nothing may then be drawn through it.
bool provider_fits(framebufferio_framebufferdisplay_obj_t *self) {
    // The type is looked at first, since a cleared record has no protocol to ask. Comparing the
    // protocol then catches a slot reused by another kind of object, and the size check below
    // catches one of the same kind with other dimensions.
    const ov_obj_type_t *t = ((ov_obj_base_t *)OV_OBJ_TO_PTR(self->framebuffer))->type;
    if (t == nullptr || t == &ov_type_NoneType ||
        ov_proto_get(OV_QSTR_protocol_framebuffer, self->framebuffer) != self->framebuffer_protocol) {
        return false;
    }
    // A 320x240 provider shown at 90 degrees has a core of 240x320, so the sides are swapped back
    // before comparing.
    bool transposed = self->core.rotation == 90 || self->core.rotation == 270;
    int width = transposed ? self->core.height : self->core.width;
    int height = transposed ? self->core.width : self->core.height;
    if (self->framebuffer_protocol->get_width(self->framebuffer) != width ||
        self->framebuffer_protocol->get_height(self->framebuffer) != height) {
        return false;
    }
    // The buffer's address and length are read afresh, so the check applies to what the provider
    // offers now and not to what it offered at construction.
    fetch_bufinfo(self);
    return self->bufinfo.buf != nullptr && self->bufinfo.len >= needed_length(self, width, height);
}

// False when an exception became pending (Ctrl-C, a reload) and the rest of
// the area was left out.
bool refresh_area(framebufferio_framebufferdisplay_obj_t *self, const displayio_area_t *area, uint8_t *dirty_rows,
                  uint32_t rows) {
    displayio_area_t clipped;
    if (!displayio_display_core_clip_area(&self->core, area, &clipped)) {
        return true;
    }
    const _displayio_colorspace_t *cs = &self->core.colorspace;
    const uint32_t depth = cs->depth;
    // Rows are copied in whole bytes, so the area is widened to byte borders. At 1 bit per pixel,
    // columns 3 to 13 become 0 to 16.
    if (depth < 8 && cs->pixels_in_byte_share_row) {
        int32_t cell = 8 / depth;
        clipped.x1 = (int16_t)(clipped.x1 / cell * cell);
        clipped.x2 = (int16_t)((clipped.x2 + cell - 1) / cell * cell);
    }
    const uint32_t ppw = 32 / depth;
    const uint32_t width = displayio_area_width(&clipped), height = displayio_area_height(&clipped);
    uint32_t rows_per_piece = height, words = buffer_words;
    // An area that fits the usual buffer is painted in one go; a larger one is cut into bands. At
    // 16 bits the budget is 256 pixels: a width of 100 gives bands of 2 rows, while a width of 320
    // gives 0, raised to 1, and the buffer then grows to 160 words.
    if (width * height > buffer_words * ppw) {
        rows_per_piece = (buffer_words * ppw) / width;
        if (rows_per_piece == 0) {
            rows_per_piece = 1;
        }
        // When stacked pixels share a byte, a band must be a whole number of cells high. At 1 bit
        // and a width of 600 the budget of 4096 pixels gives 6 rows, which rounds down to 0 and is
        // raised to 8, and the buffer grows to 150 words.
        if (depth < 8 && !cs->pixels_in_byte_share_row) {
            uint32_t cell = 8 / depth;
            rows_per_piece = rows_per_piece / cell * cell;
            if (rows_per_piece == 0) {
                rows_per_piece = cell;
            }
        }
        words = (rows_per_piece * width + ppw - 1) / ppw;
        if (words < buffer_words) {
            words = buffer_words;
        }
    }
    // One bit per pixel of a band; the extra word covers the remainder of the division.
    const uint32_t mask_words = rows_per_piece * width / 32 + 1;
    uint32_t buffer[words];
    uint32_t mask[mask_words];
    const uint32_t row_bytes = width * depth / 8;
    for (uint32_t y = 0; y < height; y += rows_per_piece) {
        displayio_area_t piece = clipped;
        piece.y1 = (int16_t)(clipped.y1 + y);
        // The last band may be shorter and ends at the area's own lower edge.
        piece.y2 = (int16_t)(y + rows_per_piece < height ? piece.y1 + rows_per_piece : clipped.y2);
        // Both arrays serve every band in turn, so they are cleared to keep the previous band from
        // showing through.
        memset(mask, 0, mask_words * sizeof(uint32_t));
        memset(buffer, 0, words * sizeof(uint32_t));
        displayio_display_core_fill_area(&self->core, &piece, mask, buffer);
        // Points at the area's first column in row 0 of the buffer; the copy below adds the
        // absolute row number times the stride.
        uint8_t *dest_base = (uint8_t *)self->bufinfo.buf + self->first_pixel_offset + (clipped.x1 * depth) / 8;
        for (int32_t row = piece.y1; row < piece.y2; row++) {
            // The buffer was checked against this layout when the display was made.
            memcpy(dest_base + (size_t)row * self->row_stride, (const uint8_t *)buffer + (row - piece.y1) * row_bytes,
                   row_bytes);
            // One bit per row, lowest bit first: row 10 sets bit 2 of byte 1.
            if ((uint32_t)row < rows) {
                dirty_rows[row / 8] |= (uint8_t)(1u << (row % 8));
            }
        }
        // Other background work gets its turn between bands, so a large area does not hold it up.
        // The interrupt test follows the copy, so a band is either wholly in the buffer or not
        // started.
        background_callback_run_all();
        if (ov_hal_is_interrupted()) {
            return false;
        }
    }
    return true;
}

// Returns false when the provider no longer fits or the core does not let a refresh start; nothing
// has been drawn in either case.
bool refresh_now(framebufferio_framebufferdisplay_obj_t *self) {
    if (!provider_fits(self)) {
        return false;
    }
    if (!displayio_display_core_start_refresh(&self->core)) {
        return false;
    }
    const displayio_area_t *areas = displayio_display_core_get_refresh_areas(&self->core);
    if (areas == nullptr) {
        // A started refresh must be finished even when no area has changed.
        displayio_display_core_finish_refresh(&self->core);
        return true;
    }
    // Rows are those of the provider's buffer, which at 90 and 270 degrees is the core's width.
    uint32_t rows = (self->core.rotation == 90 || self->core.rotation == 270) ? self->core.width : self->core.height;
    uint8_t dirty_rows[(rows + 7) / 8 + 1];
    memset(dirty_rows, 0, sizeof(dirty_rows));
    fetch_bufinfo(self);
    bool whole = true;
    for (const displayio_area_t *a = areas; a != nullptr && whole; a = a->next) {
        whole = refresh_area(self, a, dirty_rows, rows);
    }
    // Runs after an interrupted refresh too, so the rows already copied are still reported.
    self->framebuffer_protocol->swapbuffers(self->framebuffer, dirty_rows);
    displayio_display_core_finish_refresh(&self->core);
    // What was left out is painted by the next refresh.
    self->core.full_refresh = !whole;
    return true;
}

} // namespace

void common_hal_framebufferio_framebufferdisplay_construct(framebufferio_framebufferdisplay_obj_t *self,
                                                           ov_obj_t framebuffer, uint16_t rotation, bool auto_refresh) {
    self->framebuffer = framebuffer;
    self->framebuffer_protocol =
        (const framebuffer_p_t *)ov_proto_get_or_throw(OV_QSTR_protocol_framebuffer, framebuffer);
    // A provider that answers none of the optional questions is taken as 16-bit colour with two
    // bytes per cell and no pixels sharing a byte.
    int depth = FB_GET(self, get_color_depth, 16);
    int width = self->framebuffer_protocol->get_width(framebuffer);
    int height = self->framebuffer_protocol->get_height(framebuffer);
    bool grayscale = FB_GET(self, get_grayscale, depth < 8);
    bool share_row = FB_GET(self, get_pixels_in_byte_share_row, false);
    int bytes_per_cell = FB_GET(self, get_bytes_per_cell, 2);
    bool reverse_in_byte = FB_GET(self, get_reverse_pixels_in_byte, false);
    bool reverse_in_word = FB_GET(self, get_reverse_pixels_in_word, false);
    // Must be false before set_auto_refresh runs at the end, which compares with it to decide
    // whether to turn the tick on.
    self->auto_refresh = false;
    // The core starts unrotated so that the layout and length checks use the provider's own size;
    // the wanted rotation is applied further down.
    displayio_display_core_construct(&self->core, (uint16_t)width, (uint16_t)height, 0, (uint16_t)depth, grayscale,
                                     share_row, (uint8_t)bytes_per_cell, reverse_in_byte, reverse_in_word);
    self->first_pixel_offset = (uint16_t)FB_GET(self, get_first_pixel_offset, 0);
    int stride = FB_GET(self, get_row_stride, 0);
    // A stride of 0 means tightly packed rows: 320 pixels at 16 bits give 640 bytes.
    self->row_stride = (uint16_t)(stride ? stride : width * depth / 8);
    fetch_bufinfo(self);
    size_t needed = needed_length(self, width, height);
    if (self->bufinfo.len < needed) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q length must be >= %d"), (qstr)OV_QSTR_framebuffer,
                                 (int)needed);
    }
    self->first_manual_refresh = !auto_refresh;
    int fps = FB_GET(self, get_native_frames_per_second, 60);
    // A rate of zero or less falls back to 60, which also keeps the next division valid; 60 frames
    // per second give 16 ms.
    self->native_frames_per_second = (uint16_t)(fps > 0 ? fps : 60);
    self->native_ms_per_frame = (uint16_t)(1000 / self->native_frames_per_second);
    self->last_refresh_call = 0;
    if (rotation != 0) {
        common_hal_framebufferio_framebufferdisplay_set_rotation(self, rotation);
    }
    displayio_display_core_set_root_group(&self->core, OV_OBJ_FROM_PTR(&tazmel_splash));
    // Comes last, because the background may refresh the display once this is on.
    common_hal_framebufferio_framebufferdisplay_set_auto_refresh(self, auto_refresh);
}

bool common_hal_framebufferio_framebufferdisplay_refresh(framebufferio_framebufferdisplay_obj_t *self,
                                                         uint32_t target_ms_per_frame, uint32_t maximum_ms_per_real_frame) {
    // Pacing applies only to manual refreshes after the first one. 0xffffffff as the target turns
    // it off, and as the maximum it turns off only the error below.
    if (!self->auto_refresh && !self->first_manual_refresh && target_ms_per_frame != 0xffffffff) {
        uint64_t now = supervisor_ticks_ms64();
        uint64_t since_real = now - self->core.last_refresh;
        if (maximum_ms_per_real_frame != 0xffffffff && since_real > maximum_ms_per_real_frame) {
            ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Below minimum frame rate"));
        }
        uint64_t since_call = now - self->last_refresh_call;
        self->last_refresh_call = now;
        // A call later than the target interval after the previous one paints nothing and returns
        // false. Its time has already been stored, so the next call is measured from this one.
        if (since_call > target_ms_per_frame) {
            return false;
        }
        // Waits for the next multiple of the target since the last real refresh: with a target of
        // 50 ms and a refresh 70 ms ago, 50 - 20 = 30 ms remain. A pending interrupt ends the wait
        // early.
        uint64_t wait = target_ms_per_frame - since_real % target_ms_per_frame;
        while (supervisor_ticks_ms64() - self->last_refresh_call < wait && !ov_hal_is_interrupted()) {
            ov_hal_delay_ms(1);
        }
    }
    self->first_manual_refresh = false;
    refresh_now(self);
    return true;
}

bool common_hal_framebufferio_framebufferdisplay_get_auto_refresh(framebufferio_framebufferdisplay_obj_t *self) {
    return self->auto_refresh;
}

void common_hal_framebufferio_framebufferdisplay_set_auto_refresh(framebufferio_framebufferdisplay_obj_t *self,
                                                                  bool auto_refresh) {
    // Set before the early return, so turning auto refresh off again, even when it is off already,
    // lets the next manual refresh through unpaced.
    self->first_manual_refresh = !auto_refresh;
    // Returning when nothing changes keeps each enabling of the tick matched by one disabling.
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

uint16_t common_hal_framebufferio_framebufferdisplay_get_width(framebufferio_framebufferdisplay_obj_t *self) {
    return displayio_display_core_get_width(&self->core);
}
uint16_t common_hal_framebufferio_framebufferdisplay_get_height(framebufferio_framebufferdisplay_obj_t *self) {
    return displayio_display_core_get_height(&self->core);
}
uint16_t common_hal_framebufferio_framebufferdisplay_get_rotation(framebufferio_framebufferdisplay_obj_t *self) {
    return self->core.rotation;
}

void common_hal_framebufferio_framebufferdisplay_set_rotation(framebufferio_framebufferdisplay_obj_t *self, int rotation) {
    bool transposed = self->core.rotation == 90 || self->core.rotation == 270;
    bool will_transpose = rotation == 90 || rotation == 270;
    // The sides swap only when the change crosses between upright and sideways; going from 90 to
    // 270 leaves them alone.
    if (transposed != will_transpose) {
        uint16_t t = self->core.width;
        self->core.width = self->core.height;
        self->core.height = t;
    }
    displayio_display_core_set_rotation(&self->core, rotation);
    // The console is laid out for the display's size, so it is restarted with the new one when
    // this is the display it uses.
    if (self == (framebufferio_framebufferdisplay_obj_t *)displayio_slot_display()) {
        supervisor_stop_terminal();
        supervisor_start_terminal(self->core.width, self->core.height);
    }
    // The group on show holds positions worked out from the old transform and must be given the
    // new one.
    if (self->core.current_group != nullptr) {
        displayio_group_update_transform(self->core.current_group, &self->core.transform);
    }
    self->core.full_refresh = true;
}

float common_hal_framebufferio_framebufferdisplay_get_brightness(framebufferio_framebufferdisplay_obj_t *self) {
    // A negative value tells the caller that the provider cannot report its brightness.
    return FB_GET(self, get_brightness, -1.0f);
}

bool common_hal_framebufferio_framebufferdisplay_set_brightness(framebufferio_framebufferdisplay_obj_t *self,
                                                                float brightness) {
    if (self->framebuffer_protocol->set_brightness == nullptr) {
        return false;
    }
    return self->framebuffer_protocol->set_brightness(self->framebuffer, brightness);
}

ov_obj_t common_hal_framebufferio_framebufferdisplay_get_framebuffer(framebufferio_framebufferdisplay_obj_t *self) {
    return self->framebuffer;
}

ov_obj_t common_hal_framebufferio_framebufferdisplay_get_root_group(framebufferio_framebufferdisplay_obj_t *self) {
    return self->core.current_group_obj;
}

bool common_hal_framebufferio_framebufferdisplay_set_root_group(framebufferio_framebufferdisplay_obj_t *self,
                                                                ov_obj_t group) {
    return displayio_display_core_set_root_group(&self->core, group);
}

// Paints one row into the caller's buffer and leaves the provider's untouched. The buffer must
// hold a full row at the display's colour depth, and it is not cleared here.
void common_hal_framebufferio_framebufferdisplay_fill_row(framebufferio_framebufferdisplay_obj_t *self, uint16_t y,
                                                          uint32_t *buffer) {
    displayio_area_t row = {0, (int16_t)y, (int16_t)self->core.width, (int16_t)(y + 1), nullptr};
    uint32_t mask_words = self->core.width / 32 + 1;
    uint32_t mask[mask_words];
    memset(mask, 0, mask_words * sizeof(uint32_t));
    displayio_display_core_fill_area(&self->core, &row, mask, buffer);
}

void framebufferio_framebufferdisplay_background(framebufferio_framebufferdisplay_obj_t *self) {
    // The comparison is strict, so at 16 ms per frame the earliest repaint comes 17 ms after the
    // last.
    if (self->auto_refresh && supervisor_ticks_ms64() - self->core.last_refresh > self->native_ms_per_frame) {
        refresh_now(self);
    }
}

void framebufferio_framebufferdisplay_reset(framebufferio_framebufferdisplay_obj_t *self) {
    const ov_obj_type_t *t = ((ov_obj_base_t *)OV_OBJ_TO_PTR(self->framebuffer))->type;
    // Without its provider the display cannot go on: it is released, and the None type marks the
    // object as no longer a display.
    if (t == nullptr || t == &ov_type_NoneType) {
        release_framebufferdisplay(self);
        self->base.type = &ov_type_NoneType;
        return;
    }
    common_hal_framebufferio_framebufferdisplay_set_auto_refresh(self, true);
    // The program's own group is detached and its in_group flag cleared, so that it no longer
    // counts as shown.
    if (self->core.current_group != nullptr && self->core.current_group != &tazmel_splash) {
        self->core.current_group->in_group = false;
        self->core.current_group = nullptr;
        self->core.current_group_obj = ov_const_none;
    }
    // The splash is attached only while it is in no group, so it is not claimed twice.
    if (!tazmel_splash.in_group) {
        displayio_display_core_set_root_group(&self->core, OV_OBJ_FROM_PTR(&tazmel_splash));
    }
    self->core.full_refresh = true;
}

void release_framebufferdisplay(framebufferio_framebufferdisplay_obj_t *self) {
    // Turning auto refresh off first stops background repaints and gives back the tick before the
    // core is taken down.
    common_hal_framebufferio_framebufferdisplay_set_auto_refresh(self, false);
    displayio_display_core_release(&self->core);
    const ov_obj_type_t *t = ((ov_obj_base_t *)OV_OBJ_TO_PTR(self->framebuffer))->type;
    // The provider is deinitialised only if it is still alive, since reset also comes here after
    // the provider has gone.
    if (t != nullptr && t != &ov_type_NoneType && self->framebuffer_protocol->deinit != nullptr) {
        self->framebuffer_protocol->deinit(self->framebuffer);
    }
}

void framebufferio_framebufferdisplay_collect_ptrs(framebufferio_framebufferdisplay_obj_t *self) {
    displayio_display_core_collect_ptrs(&self->core);
    // The display holds the only reference this code marks to the provider, so a provider on the
    // heap is kept alive through it.
    gc_collect_ptr(OV_OBJ_TO_PTR(self->framebuffer));
}
