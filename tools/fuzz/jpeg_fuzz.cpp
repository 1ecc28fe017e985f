// libFuzzer target for the JPEG decoder of lib/jpeg: the input is a file,
// read through the decoder's input callback from an exact-size copy
// (AddressSanitizer sees any read past it), with the input failing at a
// chosen call, in a work area of exactly the firmware's size. Whatever the
// file holds, the decoder must answer with a result code of its table, hand
// out only blocks inside the scaled image and no larger than one MCU, and
// never touch memory outside its work area and its state.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "jpeg/jpeg.h"

namespace {

struct Source {
    const uint8_t *data;
    size_t size, pos;
    int calls, fail_at;
    int width, height; // of the scaled image
    long blocks;
};

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "jpeg_fuzz: %s\n", what);
    abort();
}

size_t input(jpeg_dec_t *jd, uint8_t *buf, size_t n) {
    Source *s = (Source *)jd->device;
    if (++s->calls == s->fail_at) {
        return 0;
    }
    size_t left = s->size - s->pos;
    if (n > left) {
        n = left;
    }
    if (buf) {
        memcpy(buf, s->data + s->pos, n);
    }
    s->pos += n;
    return n;
}

int output(jpeg_dec_t *jd, void *pixels, jpeg_rect_t *r) {
    Source *s = (Source *)jd->device;
    if (r->left > r->right || r->top > r->bottom || r->right >= s->width || r->bottom >= s->height) {
        fail("block outside the image");
    }
    int w = r->right - r->left + 1, h = r->bottom - r->top + 1;
    if (w > 16 || h > 16) {
        fail("block larger than an MCU");
    }
    // Every pixel of the block must be readable.
    volatile uint16_t sum = 0;
    for (int i = 0; i < w * h; i++) {
        sum = (uint16_t)(sum + ((const uint16_t *)pixels)[i]);
    }
    // Big images are cut short: the output callback may stop the decoder.
    return ++s->blocks < 4096;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    uint8_t ctl = data[0];
    uint8_t *copy = (uint8_t *)malloc(size - 1 ? size - 1 : 1);
    memcpy(copy, data + 1, size - 1);
    uint8_t *work = (uint8_t *)malloc(JPEG_WORK_SIZE);
    Source s = {copy, size - 1, 0, 0, (ctl & 0x80) ? (ctl & 0x3f) + 1 : 0, 0, 0, 0};
    jpeg_dec_t jd;
    jpeg_result_t r = jpeg_prepare(&jd, input, work, JPEG_WORK_SIZE, &s);
    if ((int)r < 0 || r > JDR_FMT3) {
        fail("a result outside the table");
    }
    if (r == JDR_OK) {
        if (jd.width == 0 || jd.height == 0) {
            fail("accepted an empty image");
        }
        uint8_t scale = (ctl >> 5) & 3;
        s.width = (jd.width + (1 << scale) - 1) >> scale;
        s.height = (jd.height + (1 << scale) - 1) >> scale;
        r = jpeg_decomp(&jd, output, scale);
        if ((int)r < 0 || r > JDR_FMT3 || r == JDR_PAR) {
            fail("a decoding result outside the table");
        }
        if (jpeg_decomp(&jd, output, scale) != JDR_PAR) {
            fail("a second decomp without a prepare");
        }
    }
    if (jd.pool_used > JPEG_WORK_SIZE) {
        fail("work area overrun");
    }
    free(work);
    free(copy);
    return 0;
}
