// GifWriter: stages each part of the file in one buffer and writes it to the
// stream in one call. Every sub-block opens with a clear code and holds at
// most 126 codes, so a reader's table never passes 255 entries and every
// code stays 8 bits wide: one byte per pixel.
#include "shared-module/gifio/GifWriter.h"

#include <stdint.h>
#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-module/displayio/color.h"

namespace {

// Seven bits make 128 colours, so pixel codes run from 0 to 127 and stay below the clear code.
constexpr int palette_entries = 128;
// Signature 6, screen descriptor 7, colour table 384 and loop extension 19 make 416 bytes. The
// loop part is counted even when it is not written.
constexpr int header_bytes = 6 + 7 + 3 * palette_entries + 19;
// A reader's first free table entry is 130, after the clear and end codes. The first code after a
// clear adds no entry, so 126 codes add at most 125 and the highest is 254. A larger block would
// let the table fill up and the reader switch to 9-bit codes.
constexpr int codes_per_block = 126;
constexpr uint8_t clear_code = 0x80;
constexpr int enospc = 28;

// Ordered dithering, indexed [(x & 3) * 4 + (y & 3)].
constexpr uint8_t dither_rb[16] = {0, 33, 8, 42, 50, 16, 58, 25, 12, 46, 4, 37, 63, 29, 54, 21};
// Green keeps three bits, a step of 32, so its offsets stay below 32. Red and blue keep two bits,
// a step of 64, and their offsets reach 63.
constexpr uint8_t dither_g[16] = {0, 16, 4, 20, 24, 8, 28, 12, 6, 22, 2, 18, 31, 14, 26, 10};

// Bytes only collect here; nothing reaches the stream until flush.
void stage(gifio_gifwriter_t *self, const void *bytes, size_t n) {
    // The buffer was sized for the largest part; anything else is a fault here.
    OV_ASSERT(self->cur + n <= self->size);
    memcpy(self->data + self->cur, bytes, n);
    self->cur += n;
}

void stage_byte(gifio_gifwriter_t *self, uint8_t b) { stage(self, &b, 1); }

// GIF stores its 16-bit numbers low byte first: 320 becomes 0x40, 0x01.
void stage_u16(gifio_gifwriter_t *self, unsigned v) {
    uint8_t b[2] = {(uint8_t)(v & 0xff), (uint8_t)(v >> 8)};
    stage(self, b, 2);
}

// A failure is only recorded here, so that close can go on to release the file and buffer before
// it raises.
void flush(gifio_gifwriter_t *self) {
    if (self->cur && self->file != ov_const_none) {
        int err = 0;
        ov_uint_t done = ov_stream_rw(self->file, self->data, self->cur, &err, OV_STREAM_RW_WRITE);
        if (err) {
            self->error = err;
        } else if (done < self->cur) {
            self->error = enospc; // a short write without an errno: the drive is full
        }
    }
    // The staged bytes are dropped even when the write failed. The next part then starts at offset
    // 0 and still fits the buffer.
    self->cur = 0;
}

// Since the error stays set, every later call raises it again, even if its own write succeeded.
void flush_or_raise(gifio_gifwriter_t *self) {
    flush(self);
    if (self->error) {
        ov_raise_OSError(self->error);
    }
}

bool is_bgr(uint8_t cs) { return cs == DISPLAYIO_COLORSPACE_BGR565 || cs == DISPLAYIO_COLORSPACE_BGR565_SWAPPED; }

} // namespace

// Expects the pixel in native byte order; swapped formats must be swapped back first. The top 2, 3
// and 2 bits of the three fields are packed into bits 6-5, 4-2 and 1-0. For example 0xF800 gives
// 0x60, or 96, and palette entry 96 in RGB order is 255, 0, 0.
uint8_t gifio_code_of_pixel(uint8_t colorspace, uint16_t p) {
    if (colorspace == DISPLAYIO_COLORSPACE_L8) {
        return (uint8_t)((p & 0xff) >> 1);
    }
    return (uint8_t)(((p >> 14) << 5) | (((p >> 8) & 7) << 2) | ((p >> 3) & 3));
}

// The inverse of gifio_code_of_pixel: it spreads each field of the code over 0 to 255. Two-bit
// levels become 0, 85, 170 and 255; grey code 64 becomes 32767 / 254 = 129.
void gifio_palette_entry(uint8_t colorspace, int i, uint8_t rgb[3]) {
    if (colorspace == DISPLAYIO_COLORSPACE_L8) {
        // (255 k + 63.5) / 127, truncated, in integers.
        uint8_t v = (uint8_t)((510 * i + 127) / 254);
        rgb[0] = rgb[1] = rgb[2] = v;
        return;
    }
    // (c x 255 + 1.5) / 3 and (c x 255 + 3.5) / 7, truncated.
    uint8_t c1 = (uint8_t)((510 * (i >> 5) + 3) / 6);
    uint8_t c2 = (uint8_t)((510 * ((i >> 2) & 7) + 7) / 14);
    uint8_t c3 = (uint8_t)((510 * (i & 3) + 3) / 6);
    // The codes do not depend on colour order. For BGR the high field holds blue, so only the
    // table entries change places.
    if (is_bgr(colorspace)) {
        rgb[0] = c3, rgb[1] = c2, rgb[2] = c1;
    } else {
        rgb[0] = c1, rgb[1] = c2, rgb[2] = c3;
    }
}

void shared_module_gifio_gifwriter_construct(gifio_gifwriter_t *self, ov_obj_t file, int width, int height,
                                             uint8_t colorspace, bool loop, bool dither, bool own_file) {
    // The file stays none until the checks and the allocation are past. If one of them raises, the
    // object counts as closed and a later close returns at once.
    self->file = ov_const_none;
    self->data = nullptr;
    self->cur = self->size = 0;
    self->error = 0;
    // The ioctl is demanded up front because close needs it to close or flush the file.
    const ov_stream_p_t *proto = ov_get_stream_raise(file, OV_STREAM_OP_WRITE | OV_STREAM_OP_IOCTL);
    if (proto->is_text & 1) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("file must be a file opened in byte mode"));
    }
    switch (colorspace) {
        case DISPLAYIO_COLORSPACE_RGB565:
        case DISPLAYIO_COLORSPACE_RGB565_SWAPPED:
        case DISPLAYIO_COLORSPACE_BGR565:
        case DISPLAYIO_COLORSPACE_BGR565_SWAPPED:
        case DISPLAYIO_COLORSPACE_L8:
            break;
        default:
            ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("unsupported colorspace for GifWriter"));
    }
    self->file_proto = proto;
    self->colorspace = colorspace;
    self->width = width;
    self->height = height;
    self->own_file = own_file;
    self->byteswap = colorspace == DISPLAYIO_COLORSPACE_RGB565_SWAPPED || colorspace == DISPLAYIO_COLORSPACE_BGR565_SWAPPED;
    self->dither = dither;

    // Worked out in 64 bits: for the largest frames the sum passes the
    // 32-bit size and would wrap to a small buffer.
    uint64_t n = (uint64_t)width * (uint64_t)height;
    // Graphic control 8, image descriptor 10, code size 1, the pixels, a length and a clear byte
    // for each block begun, and the ending 3. At 320 x 240 that is 76800 pixels in 610 blocks,
    // 78042 bytes in all.
    uint64_t frame = 8 + 10 + 1 + n + 2 * ((n + codes_per_block - 1) / codes_per_block) + 3;
    if (frame > SIZE_MAX) {
        m_malloc_fail(SIZE_MAX);
    }
    // A very small frame needs less room than the header, which passes through the same buffer.
    self->size = frame > (uint64_t)header_bytes ? (size_t)frame : (size_t)header_bytes;
    self->data = (uint8_t *)m_malloc(self->size);
    self->file = file;

    stage(self, "GIF89a", 6);
    stage_u16(self, (unsigned)width);
    stage_u16(self, (unsigned)height);
    // Global table of 2^(6+1) entries, colour resolution 7; background 0, aspect 0.
    const uint8_t screen[3] = {0xf6, 0x00, 0x00};
    stage(self, screen, 3);
    for (int i = 0; i < palette_entries; i++) {
        uint8_t rgb[3];
        gifio_palette_entry(colorspace, i, rgb);
        stage(self, rgb, 3);
    }
    if (loop) {
        // The repeat count of 0 means loop without end. The length is given outright because the
        // text contains zero bytes.
        stage(self, "\x21\xff\x0b" "NETSCAPE2.0" "\x03\x01\x00\x00\x00", 19);
    }
    flush_or_raise(self);
}

bool shared_module_gifio_gifwriter_deinited(const gifio_gifwriter_t *self) { return self->file == ov_const_none; }

void shared_module_gifio_gifwriter_add_frame(gifio_gifwriter_t *self, const gifio_frame_t *frame, uint16_t delay) {
    bool l8 = self->colorspace == DISPLAYIO_COLORSPACE_L8;
    size_t bpp = l8 ? 1 : 2;
    size_t w = (size_t)self->width, h = (size_t)self->height;
    size_t n = w * h;
    // The last byte read must lie inside the buffer.
    uint64_t last = n == 0 ? 0 : (frame->row_bytes ? (uint64_t)(h - 1) * frame->row_bytes + w * bpp : (uint64_t)n * bpp);
    // The last row needs only its pixels, not a full stride: 240 rows of 320 two-byte pixels with
    // a stride of 644 need 239 x 644 + 640 = 154556 bytes. The check comes before any staging, so
    // a rejected frame leaves nothing behind in the buffer.
    if (last > frame->len) {
        ov_raise_msg_varg(&ov_type_IndexError, OV_COMPRESSED_ROM_TEXT("%q out of range"), (qstr)OV_QSTR_index);
    }
    // The delay is in hundredths of a second. With 0 the whole extension is left out.
    if (delay) {
        stage(self, "\x21\xf9\x04\x04", 4); // disposal: leave in place
        stage_u16(self, (unsigned)delay);
        stage(self, "\x00\x00", 2);
    }
    stage_byte(self, 0x2c);
    stage_u16(self, 0);
    stage_u16(self, 0);
    stage_u16(self, (unsigned)w);
    stage_u16(self, (unsigned)h);
    stage_byte(self, 0x00);
    stage_byte(self, 0x07); // minimum code size

    size_t row_bytes = frame->row_bytes ? frame->row_bytes : w * bpp;
    uint8_t *block = nullptr; // the length byte of the open sub-block
    // Starting as if a block were full makes the first pixel open one.
    int in_block = codes_per_block;
    for (size_t y = 0; y < h; y++) {
        const uint8_t *row = frame->buf + y * row_bytes;
        for (size_t x = 0; x < w; x++) {
            if (in_block == codes_per_block) {
                // The length byte starts at 1 for the clear code and grows with each pixel, up to
                // 127. The pointer holds because the buffer does not move while a frame is staged.
                block = self->data + self->cur;
                stage_byte(self, 1);
                stage_byte(self, clear_code);
                in_block = 0;
            }
            uint8_t code;
            if (l8) {
                code = row[x] >> 1;
            } else {
                uint16_t p = (uint16_t)(row[2 * x] | (row[2 * x + 1] << 8));
                if (self->byteswap) {
                    p = (uint16_t)((p >> 8) | (p << 8));
                }
                // Subtracting an offset before the low bits are cut mixes two neighbouring levels.
                // A red of 160 stays at level 2 for the 8 offsets up to 32 and drops to level 1
                // for the other 8. Green is shifted by two rows and blue by two columns, so pixel
                // (0, 0) gets offsets 0, 4 and 12.
                if (self->dither) {
                    unsigned xi = (unsigned)(x & 3), yi = (unsigned)(y & 3);
                    int r = (int)((p >> 8) & 0xf8) - dither_rb[xi * 4 + yi];
                    int g = (int)((p >> 3) & 0xfc) - dither_g[xi * 4 + ((y + 2) & 3)];
                    int b = (int)(p & 0x1f) * 8 - dither_rb[((x + 2) & 3) * 4 + yi];
                    // Dark values can fall below their offset, as 8 - 33 = -25; unclamped, the
                    // sign bits would end up in the code.
                    r = r < 0 ? 0 : r;
                    g = g < 0 ? 0 : g;
                    b = b < 0 ? 0 : b;
                    // The same bit layout as gifio_code_of_pixel, so one colour table serves both
                    // paths.
                    code = (uint8_t)(((g >> 3) & 0x1c) | ((r >> 1) & 0x60) | (b >> 6));
                } else {
                    code = gifio_code_of_pixel(self->colorspace, p);
                }
            }
            stage_byte(self, code);
            (*block)++;
            in_block++;
        }
    }
    // A last sub-block of one byte holds the end code 0x81, and the zero length ends the image
    // data.
    stage(self, "\x01\x81\x00", 3);
    flush_or_raise(self);
}

void shared_module_gifio_gifwriter_close(gifio_gifwriter_t *self) {
    if (self->file == ov_const_none) {
        return;
    }
    stage_byte(self, 0x3b);
    // This has to come before file is set to none, because flush writes nothing once it is.
    flush(self);
    int err = 0;
    ov_obj_t file = self->file;
    self->file = ov_const_none;
    // A file the writer does not own is flushed and left open for its owner. An earlier write
    // error is kept in preference to one from this call.
    if (self->file_proto->ioctl(file, self->own_file ? OV_STREAM_CLOSE : OV_STREAM_FLUSH, 0, &err) == OV_STREAM_ERROR &&
        !self->error) {
        self->error = err;
    }
    if (self->data) {
        m_free(self->data);
        self->data = nullptr;
    }
    // Raised last, so a failed close still leaves the writer closed and its buffer freed.
    if (self->error) {
        ov_raise_OSError(self->error);
    }
}

void shared_module_gifio_gifwriter_deinit(gifio_gifwriter_t *self) { shared_module_gifio_gifwriter_close(self); }
