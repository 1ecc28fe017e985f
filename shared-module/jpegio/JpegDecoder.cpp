// JpegDecoder: the decoder's input callbacks read the source and never
// raise (a stream's error is noted and raised once the decoder has
// returned), and its output callback copies each block into the bitmap.
#include "shared-module/jpegio/JpegDecoder.h"

#include <string.h>

#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "supervisor/background_callback.h"

namespace {

// Opens a JPEG from a stream or a buffer and decodes it once into a bitmap. Setting a source
// closes the previous one, records the new one and has the decoder read the header through an
// input callback; decode_into then runs the decoder over the rest and closes the source. The
// callbacks get back to the object through the decoder's device pointer. Stream errors travel in
// stream_errno, which closing leaves alone, so it can still be examined after the source is gone.
jpegio_jpegdecoder_obj_t *owner_of(jpeg_dec_t *jd) { return (jpegio_jpegdecoder_obj_t *)jd->device; }

// Reads len bytes into buf, or skips them when buf is null. Once an error is noted, further calls
// return 0 without touching the stream, so the first error is the one kept.
size_t stream_input(jpeg_dec_t *jd, uint8_t *buf, size_t len) {
    jpegio_jpegdecoder_obj_t *self = owner_of(jd);
    if (self->stream_errno) {
        return 0;
    }
    int err = 0;
    if (buf) {
        size_t n = ov_stream_rw(self->data_obj, buf, len, &err, OV_STREAM_RW_READ);
        if (err) {
            self->stream_errno = err;
        }
        return n;
    }
    // Skipping: read into the scratch area, 512 bytes at a time.
    size_t done = 0;
    while (done < len) {
        // Skipping 1200 bytes takes reads of 512, 512 and 176. The block array is free for this,
        // since bitmap_output is done with its contents before it returns.
        size_t chunk = len - done < sizeof(self->block) ? len - done : sizeof(self->block);
        size_t n = ov_stream_rw(self->data_obj, self->block, chunk, &err, OV_STREAM_RW_READ);
        if (err) {
            self->stream_errno = err;
            return done;
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    return len;
}

size_t buffer_input(jpeg_dec_t *jd, uint8_t *buf, size_t len) {
    jpegio_jpegdecoder_obj_t *self = owner_of(jd);
    // The buffer is looked up on every call: its object may have moved or shrunk.
    ov_buffer_info_t info;
    ov_get_buffer(self->data_obj, &info, OV_BUFFER_READ);
    // Bounded by both the length at opening and the length now. With 1000 bytes at opening, 600
    // now and position 580, a request for 100 gets 20; a position past the end gets 0.
    size_t total = info.len < self->buf_len ? info.len : self->buf_len;
    size_t left = self->buf_pos < total ? total - self->buf_pos : 0;
    size_t n = len < left ? len : left;
    if (buf) {
        memcpy(buf, (const uint8_t *)info.buf + self->buf_pos, n);
    }
    // Advances for a skip too, where buf is null and nothing is copied.
    self->buf_pos += n;
    return n;
}

// Clips one decoded block to the limit rectangle and blits what is left. Returning 1 asks for the
// next block; returning 0 stops the decoder, which decode_into sees as JDR_INTR.
int bitmap_output(jpeg_dec_t *jd, void *pixels, jpeg_rect_t *rect) {
    jpegio_jpegdecoder_obj_t *self = owner_of(jd);
    // A large image takes a while: the board's background work goes on, and
    // a Ctrl-C (or a reload) stops the decoder; it is raised once the
    // decoder has returned.
    background_callback_run_all();
    if (ov_hal_is_interrupted()) {
        return 0;
    }
    // The rectangle's right and bottom are inclusive, hence the + 1, while the limits' x2 and y2
    // are exclusive.
    int32_t w = rect->right - rect->left + 1, h = rect->bottom - rect->top + 1;
    int32_t sx1 = self->lim.x1 - rect->left, sx2 = self->lim.x2 - rect->left;
    int32_t sy1 = self->lim.y1 - rect->top, sy2 = self->lim.y2 - rect->top;
    sx2 = sx2 < w ? sx2 : w;
    sy2 = sy2 < h ? sy2 : h;
    int32_t dx = self->x, dy = self->y;
    // A block that starts right of the limit's left edge lands further right in the bitmap. With x
    // 100 and lim.x1 20, the block at 16 has sx1 4 and goes to 100, and the block at 32 has sx1
    // -12 and goes to 112 from its column 0.
    if (sx1 < 0) {
        dx = self->x - sx1;
        sx1 = 0;
    }
    if (sy1 < 0) {
        dy = self->y - sy1;
        sy1 = 0;
    }
    displayio_bitmap_t *dest = self->dest;
    if (rect->top >= self->lim.y2 || dy >= dest->height) {
        // Blocks come in rows from the top: none after this one lands either.
        return 0;
    }
    // Only this block misses, for example to the right of the bitmap; later ones may still land,
    // so decoding goes on.
    if (sx1 >= sx2 || sy1 >= sy2 || dx >= dest->width) {
        return 1; // nothing of this block lands in the bitmap
    }
    uint32_t *data = (uint32_t *)pixels;
    if (w & 1) {
        // The decoder packs rows of w pixels; a bitmap's rows are whole words.
        uint16_t *out = (uint16_t *)self->block;
        const uint16_t *in = (const uint16_t *)pixels;
        // One padding pixel per row: with w 5, row 2 moves from pixel 10 to pixel 12. The padding
        // is never copied to the bitmap, as sx2 is at most w.
        int32_t stride = w + 1;
        for (int32_t r = 0; r < h; r++) {
            memcpy(out + r * stride, in + r * w, (size_t)w * 2);
        }
        data = self->block;
    }
    // A temporary bitmap header on the stack, wrapped around the pixels just for the blit below.
    displayio_bitmap_t block;
    block.base.type = &displayio_bitmap_type;
    common_hal_displayio_bitmap_construct_from_buffer(&block, (uint32_t)w, (uint32_t)h, 16, data, true);
    common_hal_bitmaptools_blit(dest, &block, (int16_t)dx, (int16_t)dy, (int16_t)sx1, (int16_t)sy1, (int16_t)sx2,
                                (int16_t)sy2, self->skip_source_index_none ? BITMAPTOOLS_NO_SKIP : self->skip_source_index,
                                self->skip_dest_index_none ? BITMAPTOOLS_NO_SKIP : self->skip_dest_index);
    return 1;
}

// Turns the decoder's result into a RuntimeError; a code with no text of its own raises one
// without a message.
OV_NORETURN void raise_result(jpeg_result_t r) {
    switch (r) {
        case JDR_INTR:
            ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Interrupted by output function"));
        case JDR_INP:
            ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Device error or wrong termination of input stream"));
        case JDR_MEM1:
            ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Insufficient memory pool for the image"));
        case JDR_MEM2:
            ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Insufficient stream input buffer"));
        case JDR_PAR:
            ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Parameter error"));
        case JDR_FMT1:
            ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Data format error (may be broken data)"));
        case JDR_FMT2:
            ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Right format but not supported"));
        case JDR_FMT3:
            ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Unsupported JPEG (may be progressive)"));
        default:
            ov_raise_msg(&ov_type_RuntimeError, nullptr);
    }
}

// After the decoder has returned: a stream error first, then its result.
void check(jpegio_jpegdecoder_obj_t *self, jpeg_result_t r, bool close_on_error) {
    int err = self->stream_errno;
    if (r == JDR_OK || (r == JDR_INTR && !close_on_error)) {
        return;
    }
    if (close_on_error) {
        // The source is closed before raising, since the raise does not return here and a failed
        // open must not leave a source behind.
        common_hal_jpegio_jpegdecoder_close(self);
    }
    if (err) {
        ov_raise_OSError(err);
    }
    raise_result(r);
}

// Reads the header and returns the size. The source fields must be set beforehand, as they choose
// the input callback and feed it. Passing self as the last argument is what lets owner_of find the
// object.
ov_obj_t prepare(jpegio_jpegdecoder_obj_t *self) {
    self->stream_errno = 0;
    jpeg_result_t r = jpeg_prepare(&self->decoder, self->is_stream ? stream_input : buffer_input, self->workspace,
                                   sizeof(self->workspace), self);
    check(self, r, true);
    ov_obj_t wh[2] = {OV_OBJ_NEW_SMALL_INT(self->decoder.width), OV_OBJ_NEW_SMALL_INT(self->decoder.height)};
    return ov_obj_new_tuple(2, wh);
}

} // namespace

void common_hal_jpegio_jpegdecoder_construct(jpegio_jpegdecoder_obj_t *self) {
    self->data_obj = ov_const_none;
    self->dest = nullptr;
    self->own_file = false;
    self->is_stream = false;
    self->buf_pos = self->buf_len = 0;
}

// Drops the source and the target bitmap, closing the file only if it is owned. Harmless when
// nothing is open.
void common_hal_jpegio_jpegdecoder_close(jpegio_jpegdecoder_obj_t *self) {
    ov_obj_t obj = self->data_obj;
    bool own = self->own_file;
    // The fields are cleared before the file is closed, so the object already counts as closed
    // while the stream's own code runs.
    self->data_obj = ov_const_none;
    self->own_file = false;
    self->buf_pos = self->buf_len = 0;
    self->dest = nullptr;
    if (own) {
        // A file opened from a path is ours to close; its errors do not matter here.
        int err = 0;
        const ov_stream_p_t *s = ov_get_stream(obj);
        if (s && s->ioctl) {
            s->ioctl(obj, OV_STREAM_CLOSE, 0, &err);
        }
    }
}

ov_obj_t common_hal_jpegio_jpegdecoder_set_source_file(jpegio_jpegdecoder_obj_t *self, ov_obj_t file, bool own_file) {
    common_hal_jpegio_jpegdecoder_close(self);
    self->data_obj = file;
    self->is_stream = true;
    self->own_file = own_file;
    return prepare(self);
}

ov_obj_t common_hal_jpegio_jpegdecoder_set_source_buffer(jpegio_jpegdecoder_obj_t *self, ov_obj_t obj) {
    common_hal_jpegio_jpegdecoder_close(self);
    ov_buffer_info_t info;
    // An object without a readable buffer raises here, before it is recorded, so the decoder stays
    // closed.
    ov_get_buffer(obj, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    self->data_obj = obj;
    self->is_stream = false;
    self->buf_pos = 0;
    self->buf_len = info.len;
    return prepare(self);
}

void common_hal_jpegio_jpegdecoder_decode_into(jpegio_jpegdecoder_obj_t *self, displayio_bitmap_t *bitmap, uint8_t scale,
                                               int16_t x, int16_t y, const bitmaptools_rect_t *lim,
                                               uint32_t skip_source_index, bool skip_source_index_none,
                                               uint32_t skip_dest_index, bool skip_dest_index_none) {
    // Also the case after an earlier decode, because each one closes its source.
    if (self->data_obj == ov_const_none) {
        ov_raise_msg_varg(&ov_type_RuntimeError, OV_COMPRESSED_ROM_TEXT("%q() without %q()"), (qstr)OV_QSTR_decode,
                          (qstr)OV_QSTR_open);
    }
    self->x = (uint16_t)x;
    self->y = (uint16_t)y;
    // The limits are copied, so the caller's rectangle need not outlive the call.
    self->lim = *lim;
    self->skip_source_index = skip_source_index;
    self->skip_source_index_none = skip_source_index_none;
    self->skip_dest_index = skip_dest_index;
    self->skip_dest_index_none = skip_dest_index_none;
    self->dest = bitmap;
    self->scale = scale;
    self->stream_errno = 0;
    jpeg_result_t r = jpeg_decomp(&self->decoder, bitmap_output, scale);
    // Each decode needs a new open.
    common_hal_jpegio_jpegdecoder_close(self);
    int err = self->stream_errno;
    // JDR_INTR is no failure here: the callback stops early both below the last useful row and on
    // an interrupt. In the second case ov_handle_pending raises the waiting exception.
    if (r == JDR_OK || r == JDR_INTR) {
        ov_handle_pending(true);
        return;
    }
    // The stream's own error says more than the decoder's general input error, so it goes first.
    if (err) {
        ov_raise_OSError(err);
    }
    raise_result(r);
}
