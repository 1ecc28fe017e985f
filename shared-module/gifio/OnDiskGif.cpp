// OnDiskGif: the player's file callbacks read through the file's stream
// functions and never raise (a failure is noted and the player stopped), and
// its draw callback writes each line into the canvas, cut at its edges.
#include "shared-module/gifio/OnDiskGif.h"

#include <string.h>

#include "py/runtime.h"
#include "py/stream.h"
#include "supervisor/background_callback.h"

namespace {

constexpr int EIO_ = 5;

// Relies on the handle being the self that the constructor passes to gif_open.
gifio_ondiskgif_t *owner_of(gif_file_t *f) { return (gifio_ondiskgif_t *)f->handle; }

// Returns the number of bytes read, 0 at the end of the file or -1 on failure.
int32_t read_cb(gif_file_t *f, uint8_t *buf, int32_t len) {
    gifio_ondiskgif_t *self = owner_of(f);
    // Cut to what is left: at position 990 of 1000, a request for 64 bytes becomes 10.
    if (len > f->size - f->pos) {
        len = f->size - f->pos;
    }
    if (len <= 0) {
        return 0;
    }
    // A large frame takes a while: between reads the board's background work
    // goes on, and a Ctrl-C (or a reload) stops the player as a failed read
    // would; it is raised once the player has returned.
    background_callback_run_all();
    if (ov_hal_is_interrupted()) {
        self->interrupted = true;
        return -1;
    }
    const ov_stream_p_t *stream = ov_get_stream(self->file);
    int err = 0;
    ov_uint_t n = stream->read(self->file, buf, (ov_uint_t)len, &err);
    if (n == OV_STREAM_ERROR) {
        // The stream's own errno is not kept; next_frame reports any failed read as EIO.
        self->read_errno = EIO_;
        return -1;
    }
    // Moves by what was really read, so a short read keeps pos in step with the stream.
    f->pos += (int32_t)n;
    return (int32_t)n;
}

int32_t seek_cb(gif_file_t *f, int32_t pos) {
    gifio_ondiskgif_t *self = owner_of(f);
    const ov_stream_p_t *stream = ov_get_stream(self->file);
    int err = 0;
    ov_stream_seek_t s = {(ov_off_t)pos, 0};
    if (stream->ioctl(self->file, OV_STREAM_SEEK, (uintptr_t)&s, &err) == OV_STREAM_ERROR) {
        self->read_errno = EIO_;
        return -1;
    }
    // The stream writes the position it reached back into s.offset, and that value is taken rather
    // than the one asked for.
    f->pos = (int32_t)s.offset;
    return f->pos;
}

void draw_cb(gif_draw_t *d) {
    gifio_ondiskgif_t *self = (gifio_ondiskgif_t *)d->user;
    displayio_bitmap_t *bitmap = self->bitmap;
    if (self->palette) {
        // The colours arrive with each line, so the whole palette is set again on each call.
        for (int i = 0; i < 256; i++) {
            const uint8_t *c = &d->palette888[3 * i];
            common_hal_displayio_palette_set_color(self->palette, (uint32_t)i,
                                                   ((uint32_t)c[0] << 16) | ((uint32_t)c[1] << 8) | c[2]);
            // Clears the transparency an earlier frame may have left on another index. It has to
            // run before the current transparent index is marked below.
            common_hal_displayio_palette_make_opaque(self->palette, (uint32_t)i);
        }
        if (d->has_transparency) {
            common_hal_displayio_palette_make_transparent(self->palette, d->transparent_index);
        }
    }
    // Every line is checked against the bitmap, whatever the file claims.
    int32_t y = (int32_t)d->y + d->line_y;
    int32_t x = d->x;
    int32_t w = d->width;
    // A line that starts outside the bitmap is dropped whole; one that starts inside and runs over
    // the right edge is shortened below. In a bitmap 320 wide, 40 pixels at x = 300 become 20.
    if (y < 0 || y >= bitmap->height || x < 0 || x >= bitmap->width) {
        return;
    }
    if (x + w > bitmap->width) {
        w = bitmap->width - x;
    }
    if (w <= 0) {
        return;
    }
    // The stride counts 32-bit words, hence the 4: a row of 320 pixels at 16 bits is 160 words, or
    // 640 bytes.
    uint8_t *row = (uint8_t *)bitmap->data + (size_t)y * bitmap->stride * 4;
    if (self->palette) {
        // Indices are copied as they are, the transparent one included; the palette entry marked
        // above makes those pixels transparent when shown.
        memcpy(row + x, d->pixels, (size_t)w);
        return;
    }
    uint16_t *out = (uint16_t *)row + x;
    for (int32_t i = 0; i < w; i++) {
        uint8_t p = d->pixels[i];
        // A 16-bit bitmap has no transparent index, so the pixel is skipped and what earlier
        // frames drew there remains.
        if (d->has_transparency && p == d->transparent_index) {
            continue;
        }
        out[i] = d->palette565[p];
    }
}

void raise_if_interrupted(gifio_ondiskgif_t *self) {
    if (self->interrupted) {
        // Cleared first, because the next call may raise and not come back. If it does return, the
        // caller goes on with its own error handling.
        self->interrupted = false;
        ov_handle_pending(true);
    }
}

} // namespace

void common_hal_gifio_ondiskgif_construct(gifio_ondiskgif_t *self, ov_obj_t file, bool use_palette) {
    self->file = file;
    self->bitmap = nullptr;
    self->palette = nullptr;
    self->read_errno = 0;
    self->interrupted = false;
    gif_begin(&self->gif, use_palette ? GIF_PALETTE_RGB888 : GIF_PALETTE_RGB565);
    const ov_stream_p_t *stream = ov_get_stream_raise(file, OV_STREAM_OP_READ | OV_STREAM_OP_IOCTL);
    int err = 0;
    // Seeking to the end (whence 2) yields the file size in end.offset; the second seek rewinds so
    // that the player starts at byte 0.
    ov_stream_seek_t end = {0, 2};
    if (stream->ioctl(file, OV_STREAM_SEEK, (uintptr_t)&end, &err) == OV_STREAM_ERROR) {
        ov_raise_OSError(err ? err : EIO_);
    }
    int32_t size = (int32_t)end.offset;
    ov_stream_seek_t start = {0, 0};
    if (stream->ioctl(file, OV_STREAM_SEEK, (uintptr_t)&start, &err) == OV_STREAM_ERROR) {
        ov_raise_OSError(err ? err : EIO_);
    }
    if (!gif_open(&self->gif, self, size, read_cb, seek_cb, draw_cb)) {
        // Has to come before the error code is looked at: read_cb reports an interrupt as a failed
        // read, which would otherwise turn into an EIO.
        raise_if_interrupted(self);
        int e = gif_get_last_error(&self->gif);
        if (e == GIF_READ_ERROR) {
            ov_raise_OSError(EIO_);
        }
        if (e == GIF_TOO_WIDE) {
            ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q must be <= %d"), (qstr)OV_QSTR_width, GIF_MAX_WIDTH);
        }
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Invalid %q"), (qstr)OV_QSTR_file);
    }
    int w = gif_get_canvas_width(&self->gif), h = gif_get_canvas_height(&self->gif);
    displayio_bitmap_t *bitmap = ov_obj_malloc(displayio_bitmap_t, &displayio_bitmap_type);
    // With a palette the bitmap stores 8-bit indices into 256 colours; without one it stores
    // 16-bit colours directly. draw_cb tells the two apart by whether self->palette is set.
    if (use_palette) {
        displayio_palette_t *palette = ov_obj_malloc(displayio_palette_t, &displayio_palette_type);
        common_hal_displayio_palette_construct(palette, 256, false);
        self->palette = palette;
        common_hal_displayio_bitmap_construct(bitmap, (uint32_t)w, (uint32_t)h, 8);
    } else {
        common_hal_displayio_bitmap_construct(bitmap, (uint32_t)w, (uint32_t)h, 16);
    }
    // Set only once the bitmap is fully constructed; until then the object counts as deinited.
    self->bitmap = bitmap;
    gif_info_t info;
    if (!gif_get_info(&self->gif, &info)) {
        raise_if_interrupted(self);
        ov_raise_OSError(EIO_);
    }
    self->duration = info.duration_ms;
    self->frame_count = info.frame_count;
    self->min_delay = info.min_delay_ms;
    self->max_delay = info.max_delay_ms;
}

bool common_hal_gifio_ondiskgif_deinited(const gifio_ondiskgif_t *self) { return self->bitmap == nullptr; }

// Lets go of the file without closing it. A second call finds no bitmap and only clears the fields
// again.
void common_hal_gifio_ondiskgif_deinit(gifio_ondiskgif_t *self) {
    self->file = ov_const_none;
    if (self->bitmap) {
        common_hal_displayio_bitmap_deinit(self->bitmap);
    }
    self->bitmap = nullptr;
    self->palette = nullptr;
}

uint32_t common_hal_gifio_ondiskgif_next_frame(gifio_ondiskgif_t *self, bool set_dirty) {
    // Both flags are reset for each frame, so an earlier failure is not reported again for a frame
    // that plays well.
    self->read_errno = 0;
    self->interrupted = false;
    int32_t delay = 0;
    int r = gif_play_frame(&self->gif, &delay, self);
    // Whatever was drawn is shown, also of a frame that failed half-way.
    if (set_dirty) {
        // The far corner is exclusive, so a 320 x 240 canvas is marked as 0, 0 to 320, 240. The
        // whole bitmap is marked, not just the part the frame covered.
        displayio_area_t all = {0, 0, (int16_t)self->bitmap->width, (int16_t)self->bitmap->height, nullptr};
        displayio_bitmap_set_dirty_area(self->bitmap, &all);
    }
    if (r < 0) {
        // The player has stopped and holds no state across the raise.
        raise_if_interrupted(self);
        // The order decides what the caller sees: an interrupt first, then a read failure as
        // OSError, and any other failure as an invalid file.
        if (self->read_errno || gif_get_last_error(&self->gif) == GIF_READ_ERROR) {
            ov_raise_OSError(EIO_);
        }
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Invalid %q"), (qstr)OV_QSTR_file);
    }
    // Stopped while looking past the frame for the next one.
    raise_if_interrupted(self);
    // The player's delay for this frame, in milliseconds. When an interrupt is raised just above,
    // the frame is already drawn but its delay is not returned.
    return (uint32_t)delay;
}
