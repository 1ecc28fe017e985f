// GifWriter: animated GIF89a recording with a fixed 128-colour palette and
// uncompressed LZW codes, so that no code dictionary is ever built.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"
#include "py/stream.h"
#include "shared-module/displayio/Bitmap.h"

typedef struct {
    ov_obj_base_t base;
    ov_obj_t file; // none once closed
    const ov_stream_p_t *file_proto;
    uint8_t colorspace;
    int width, height;
    int error; // the last errno the stream reported; never cleared
    uint8_t *data; // staging buffer
    size_t cur, size;
    bool own_file;
    bool byteswap;
    bool dither;
} gifio_gifwriter_t;

extern const ov_obj_type_t gifio_gifwriter_type;

// The frame's pixels: a Bitmap is read row by row through its stride; any
// other buffer is width x height pixels in a row.
typedef struct {
    const uint8_t *buf;
    size_t len;
    size_t row_bytes; // distance between rows; 0: contiguous
} gifio_frame_t;

void shared_module_gifio_gifwriter_construct(gifio_gifwriter_t *self, ov_obj_t file, int width, int height,
                                             uint8_t colorspace, bool loop, bool dither, bool own_file);
bool shared_module_gifio_gifwriter_deinited(const gifio_gifwriter_t *self);
void shared_module_gifio_gifwriter_deinit(gifio_gifwriter_t *self);
void shared_module_gifio_gifwriter_add_frame(gifio_gifwriter_t *self, const gifio_frame_t *frame, uint16_t delay);
void shared_module_gifio_gifwriter_close(gifio_gifwriter_t *self);

// The 7-bit code of one pixel (no dithering) and a colour-table entry; for
// tests and the player's fuzzing.
uint8_t gifio_code_of_pixel(uint8_t colorspace, uint16_t p);
void gifio_palette_entry(uint8_t colorspace, int index, uint8_t rgb[3]);
