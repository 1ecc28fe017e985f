// A baseline JPEG decoder in a fixed work area: the caller gives an input
// callback (read or skip bytes) and a work area; the decoder keeps its
// tables and buffers there, allocates nothing, and hands out the image one
// MCU at a time as 16-bit RGB565 pixels through an output callback, scaled
// by 1/1, 1/2, 1/4 or 1/8.
//
// Calling pattern:
//   jpeg_prepare(&jd, input, work, sizeof work, device)  -> header pass
//   jd.width, jd.height                                  -> full-size image
//   jpeg_decomp(&jd, output, scale)                      -> every MCU
//
// Huffman-coded sequential images with 8-bit samples: one component (grey)
// or three (YCbCr) in one interleaved scan, luma sampled 1 or 2 times the
// chroma in each direction (4:4:4, 4:2:2, 4:2:0, 4:4:0), restart markers.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The work area the firmware gives the decoder is enough for every image
// the decoder takes; smaller areas may refuse some.
constexpr size_t JPEG_WORK_SIZE = 3500;

enum jpeg_result_t : int {
    JDR_OK = 0,   // success
    JDR_INTR = 1, // the output callback stopped the decoder
    JDR_INP = 2,  // the input callback failed, or the stream ended early
    JDR_MEM1 = 3, // the work area is too small for this image
    JDR_MEM2 = 4, // the input buffer is too small
    JDR_PAR = 5,  // a parameter is wrong
    JDR_FMT1 = 6, // the data is damaged
    JDR_FMT2 = 7, // a valid form that is not supported (arithmetic coding, 12-bit samples, ...)
    JDR_FMT3 = 8, // not a baseline image (progressive or hierarchical)
};

// A block of output: inclusive pixel rectangle in the scaled image.
struct jpeg_rect_t {
    uint16_t left, right, top, bottom;
};

struct jpeg_dec_t;
// Reads n bytes into buf, or skips n bytes when buf is null; returns the
// count read or skipped (fewer means the input ended or failed).
typedef size_t (*jpeg_in_fn)(jpeg_dec_t *jd, uint8_t *buf, size_t n);
// Receives (right-left+1) x (bottom-top+1) RGB565 pixels, row after row;
// returns 1 to go on, 0 to stop.
typedef int (*jpeg_out_fn)(jpeg_dec_t *jd, void *pixels, jpeg_rect_t *rect);

struct jpeg_huff_t;

struct jpeg_component_t {
    uint8_t id, h, v, tq; // sampling factors, quantisation table
    uint8_t td, ta;       // Huffman tables of this scan
    int16_t dc_pred;
};

struct jpeg_dec_t {
    // The image, known after jpeg_prepare.
    uint16_t width, height;
    uint8_t ncomp;
    uint8_t hmax, vmax; // MCU size in blocks
    uint16_t restart_interval;
    void *device; // the caller's

    // The work area.
    uint8_t *pool;
    size_t pool_size, pool_used;

    // Input.
    jpeg_in_fn infunc;
    uint8_t *inbuf;
    size_t in_len, in_pos;
    uint32_t bits; // bit reservoir, most significant bits first
    int nbits;
    int padded; // zero bits added after the data ended at a marker
    uint8_t marker; // the marker that ended the data, 0 while none
    bool input_failed;

    jpeg_component_t comp[3];
    uint16_t *qt[4];
    jpeg_huff_t *huff[2][4]; // [DC, AC][table]
    bool scan_ready;

    // Work buffers of one MCU, in the work area.
    int16_t *coef;  // one block of dequantised coefficients
    int32_t *tmp;   // the first pass of the inverse transform
    uint8_t *plane[3];
    uint16_t *rgb;
};

jpeg_result_t jpeg_prepare(jpeg_dec_t *jd, jpeg_in_fn in, void *work, size_t work_size, void *device);
// scale 0..3: 1/2^scale of the size. The scaled image has
// ceil(width / 2^scale) x ceil(height / 2^scale) pixels.
jpeg_result_t jpeg_decomp(jpeg_dec_t *jd, jpeg_out_fn out, uint8_t scale);
