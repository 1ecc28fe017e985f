// JpegDecoder: decodes a baseline JPEG from a file, a stream or a buffer
// into a 16-bit Bitmap through the decoder of lib/jpeg, whose work area is
// inside this object; blocks are copied with bitmaptools' blit rules.
#pragma once

#include <stdint.h>

#include "jpeg/jpeg.h"
#include "py/obj.h"
#include "shared-module/bitmaptools/__init__.h"
#include "shared-module/displayio/Bitmap.h"

typedef struct {
    ov_obj_base_t base;
    jpeg_dec_t decoder;
    alignas(4) uint8_t workspace[JPEG_WORK_SIZE];
    // A block of odd width re-laid with rows of whole words; also the
    // scratch area for skipping stream input. 16 x 16 pixels at most.
    uint32_t block[16 * 16 / 2];
    ov_obj_t data_obj; // none when no source is open
    bool is_stream;
    bool own_file; // opened from a path: closed with the source
    size_t buf_pos, buf_len; // buffer source: next unread byte, bytes in all
    int stream_errno;
    displayio_bitmap_t *dest;
    uint16_t x, y;
    bitmaptools_rect_t lim;
    uint32_t skip_source_index, skip_dest_index;
    bool skip_source_index_none, skip_dest_index_none;
    uint8_t scale;
} jpegio_jpegdecoder_obj_t;

extern const ov_obj_type_t jpegio_jpegdecoder_type;

void common_hal_jpegio_jpegdecoder_construct(jpegio_jpegdecoder_obj_t *self);
// Both return (width, height) of the full-size image.
ov_obj_t common_hal_jpegio_jpegdecoder_set_source_file(jpegio_jpegdecoder_obj_t *self, ov_obj_t file, bool own_file);
ov_obj_t common_hal_jpegio_jpegdecoder_set_source_buffer(jpegio_jpegdecoder_obj_t *self, ov_obj_t obj);
void common_hal_jpegio_jpegdecoder_close(jpegio_jpegdecoder_obj_t *self);
void common_hal_jpegio_jpegdecoder_decode_into(jpegio_jpegdecoder_obj_t *self, displayio_bitmap_t *bitmap, uint8_t scale,
                                               int16_t x, int16_t y, const bitmaptools_rect_t *lim,
                                               uint32_t skip_source_index, bool skip_source_index_none,
                                               uint32_t skip_dest_index, bool skip_dest_index_none);
