// libFuzzer target for the BMP reader behind OnDiskBitmap: the input is a
// file. Whatever it holds, the reader must answer with a result code, read
// only through its source and only within the file (the source is an
// exact-size copy, so AddressSanitizer sees any read past it), and never
// write outside the caller's colour table or its own buffers.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "shared-module/displayio/bmp.h"

namespace {

struct File {
    const uint8_t *data;
    uint32_t size;
};

int read_at(void *ctx, uint32_t offset, uint8_t *buf, uint32_t len, uint32_t *got) {
    const File *f = (const File *)ctx;
    *got = 0;
    if (offset >= f->size) {
        return 0;
    }
    uint32_t n = f->size - offset < len ? f->size - offset : len;
    memcpy(buf, f->data + offset, n);
    *got = n;
    return 0;
}

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "bmp_fuzz: %s\n", what);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint8_t *copy = (uint8_t *)malloc(size ? size : 1);
    memcpy(copy, data, size);
    File file = {copy, (uint32_t)size};
    bmp_source_t src = {&file, read_at};
    bmp_info_t info;
    bmp_result_t r = bmp_read_header(&src, &info);
    if (r == BMP_OK) {
        if (info.width == 0 || info.height == 0 || info.width > BMP_MAX_DIMENSION || info.height > BMP_MAX_DIMENSION) {
            fail("accepted a size outside 1-32767");
        }
        if (info.bits_per_pixel <= 8 && (info.palette_count == 0 || info.palette_count > (1u << info.bits_per_pixel))) {
            fail("colour count outside 1-2^depth");
        }
        // The colour table is exactly as long as the count; a guard word
        // past it must stay untouched.
        uint32_t *colors = (uint32_t *)malloc(sizeof(uint32_t) * (info.palette_count + 1));
        colors[info.palette_count] = 0xdeadbeef;
        if (info.bits_per_pixel <= 8) {
            bmp_read_palette(&src, &info, colors);
        }
        if (colors[info.palette_count] != 0xdeadbeef) {
            fail("colour table overrun");
        }
        free(colors);
        // Corners, the middle and positions outside.
        const int32_t xs[] = {0, (int32_t)info.width - 1, (int32_t)info.width / 2, -1, (int32_t)info.width};
        const int32_t ys[] = {0, (int32_t)info.height - 1, (int32_t)info.height / 2, -1, (int32_t)info.height};
        for (int32_t x : xs) {
            for (int32_t y : ys) {
                uint32_t v = bmp_get_pixel(&src, &info, x, y);
                bool outside = x < 0 || y < 0 || (uint32_t)x >= info.width || (uint32_t)y >= info.height;
                if (outside && v != 0) {
                    fail("a pixel outside the image is not 0");
                }
                if (info.bits_per_pixel <= 8 && v >= (1u << info.bits_per_pixel)) {
                    fail("an index beyond the depth");
                }
            }
        }
    }
    free(copy);
    return 0;
}
