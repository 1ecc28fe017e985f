// The BMP reader against hostile and unusual files: every header kind it
// knows read right, every malformed field refused with its result code,
// nothing read outside the file or written outside the colour table.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <utility>
#include <vector>

#include "shared-module/displayio/bmp.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes &b, size_t at, uint32_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}
void put32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        b[at + i] = (uint8_t)(v >> (8 * i));
    }
}

// A BMP with a 40-byte (or larger) information header and no colour table.
Bytes info_bmp(uint32_t header, int32_t w, int32_t h, uint16_t bpp, uint32_t compression, size_t extra_after_header,
               size_t data_bytes) {
    Bytes b(14 + header + extra_after_header + data_bytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, (uint32_t)b.size());
    put32(b, 10, 14 + header + (uint32_t)extra_after_header);
    put32(b, 14, header);
    put32(b, 18, (uint32_t)w);
    put32(b, 22, (uint32_t)h);
    put16(b, 26, 1);
    put16(b, 28, bpp);
    put32(b, 30, compression);
    return b;
}

struct Source {
    explicit Source(Bytes f) : file(std::move(f)) {}
    Bytes file;
    std::vector<std::pair<uint32_t, uint32_t>> reads; // offset, length asked
    bool fail = false;
    bmp_source_t src() { return {this, read_at}; }
    static int read_at(void *ctx, uint32_t offset, uint8_t *buf, uint32_t len, uint32_t *got) {
        Source *s = (Source *)ctx;
        s->reads.push_back({offset, len});
        *got = 0;
        if (s->fail) {
            return 5;
        }
        if (offset < s->file.size()) {
            uint32_t n = (uint32_t)std::min<size_t>(len, s->file.size() - offset);
            memcpy(buf, s->file.data() + offset, n);
            *got = n;
        }
        return 0;
    }
};

bmp_result_t parse(Source &s, bmp_info_t *info) {
    bmp_source_t src = s.src();
    return bmp_read_header(&src, info);
}

TEST(Bmp, CoreHeaderOfTwelveBytesIsReadAsItsOwnLayout) {
    // 16-bit width and height at 18 and 20, depth at 24, 3-byte colour entries.
    Bytes b(26 + 2 * 3 + 4, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, 32);
    put32(b, 14, 12);
    put16(b, 18, 3);
    put16(b, 20, 1);
    put16(b, 22, 1);
    put16(b, 24, 1);
    // Colours black and 0x112233 (stored blue, green, red).
    b[29] = 0x33;
    b[30] = 0x22;
    b[31] = 0x11;
    b[32] = 0xa0; // pixels 1, 0, 1
    Source s(b);
    bmp_info_t info;
    ASSERT_EQ(parse(s, &info), BMP_OK);
    EXPECT_EQ(info.width, 3u);
    EXPECT_EQ(info.height, 1u);
    EXPECT_EQ(info.bits_per_pixel, 1);
    EXPECT_EQ(info.palette_count, 2);
    EXPECT_FALSE(info.bitfield_compressed);
    uint32_t colors[2];
    bmp_source_t src = s.src();
    ASSERT_EQ(bmp_read_palette(&src, &info, colors), BMP_OK);
    EXPECT_EQ(colors[0], 0u);
    EXPECT_EQ(colors[1], 0x112233u);
    EXPECT_EQ(bmp_get_pixel(&src, &info, 0, 0), 1u);
    EXPECT_EQ(bmp_get_pixel(&src, &info, 1, 0), 0u);
    EXPECT_EQ(bmp_get_pixel(&src, &info, 2, 0), 1u);
}

TEST(Bmp, MasksAfterAFortyByteHeaderAreReadFromTheFile) {
    Bytes b = info_bmp(40, 1, 1, 16, 3, 12, 4);
    put32(b, 54, 0xf800);
    put32(b, 58, 0x07e0);
    put32(b, 62, 0x001f);
    put16(b, 66, 0xf81f); // magenta in 565
    Source s(b);
    bmp_info_t info;
    ASSERT_EQ(parse(s, &info), BMP_OK);
    EXPECT_EQ(info.g_bitmask, 0x07e0u);
    bmp_source_t src = s.src();
    EXPECT_EQ(bmp_get_pixel(&src, &info, 0, 0), 0xf800f8u);
    // The same file cut inside the masks is refused, not read from stale bytes.
    Source cut(Bytes(b.begin(), b.begin() + 60));
    EXPECT_EQ(parse(cut, &info), BMP_ERR_INVALID);
}

TEST(Bmp, MalformedFieldsAreRefused) {
    struct Case {
        const char *what;
        uint32_t header;
        int32_t w, h;
        uint16_t bpp;
        uint32_t compression;
        bmp_result_t want;
    } cases[] = {
        {"depth 0", 40, 2, 2, 0, 0, BMP_ERR_INVALID},
        {"depth 3", 40, 2, 2, 3, 0, BMP_ERR_INVALID},
        {"depth 64", 40, 2, 2, 64, 0, BMP_ERR_INVALID},
        {"width 0", 40, 0, 2, 24, 0, BMP_ERR_INVALID},
        {"negative width", 40, -2, 2, 24, 0, BMP_ERR_INVALID},
        {"height 0", 40, 2, 0, 24, 0, BMP_ERR_INVALID},
        {"width past 16 bits", 40, 65536 + 2, 2, 24, 0, BMP_ERR_INVALID},
        {"width past 32767", 40, 40000, 2, 24, 0, BMP_ERR_INVALID},
        {"height of the most negative int", 40, 2, INT32_MIN, 24, 0, BMP_ERR_INVALID},
        {"run-length", 40, 2, 2, 8, 1, BMP_ERR_COMPRESSED},
        {"jpeg inside", 124, 2, 2, 24, 4, BMP_ERR_COMPRESSED},
        {"bit fields on 8 bits", 40, 2, 2, 8, 3, BMP_ERR_INVALID},
        {"header of 64 bytes", 64, 2, 2, 24, 0, BMP_ERR_HEADER_SIZE},
        {"header of 0 bytes", 0, 2, 2, 24, 0, BMP_ERR_HEADER_SIZE},
    };
    for (const Case &c : cases) {
        Bytes b = info_bmp(c.header < 40 ? 40 : c.header, c.w, c.h, c.bpp, c.compression, 0, 64);
        put32(b, 14, c.header);
        Source s(b);
        bmp_info_t info;
        EXPECT_EQ(parse(s, &info), c.want) << c.what;
    }
}

TEST(Bmp, ShortFilesAndFailingReads) {
    Bytes b = info_bmp(40, 2, 2, 24, 0, 0, 16);
    Source short_file(Bytes(b.begin(), b.begin() + 25));
    bmp_info_t info;
    EXPECT_EQ(parse(short_file, &info), BMP_ERR_INVALID);
    Source cut_header(Bytes(b.begin(), b.begin() + 40));
    EXPECT_EQ(parse(cut_header, &info), BMP_ERR_INVALID);
    Source not_bmp(b);
    not_bmp.file[1] = 'A';
    EXPECT_EQ(parse(not_bmp, &info), BMP_ERR_INVALID);
    Source failing(b);
    failing.fail = true;
    EXPECT_EQ(parse(failing, &info), BMP_ERR_READ);
}

TEST(Bmp, ColourCountIsBoundedByTheDepth) {
    // A hostile count must not size the table beyond what the depth indexes.
    Bytes b = info_bmp(40, 2, 2, 4, 0, 16 * 4, 8);
    put32(b, 46, 0x40000001);
    Source s(b);
    bmp_info_t info;
    ASSERT_EQ(parse(s, &info), BMP_OK);
    EXPECT_EQ(info.palette_count, 16);
    uint32_t colors[17];
    colors[16] = 0xdeadbeef;
    bmp_source_t src = s.src();
    EXPECT_EQ(bmp_read_palette(&src, &info, colors), BMP_OK);
    EXPECT_EQ(colors[16], 0xdeadbeefu);
    // A table cut short by the end of the file.
    Source cut(Bytes(b.begin(), b.begin() + 54 + 10));
    ASSERT_EQ(parse(cut, &info), BMP_OK);
    bmp_source_t cut_src = cut.src();
    EXPECT_EQ(bmp_read_palette(&cut_src, &info, colors), BMP_ERR_PALETTE);
}

TEST(Bmp, RowsBottomUpAndTopDown) {
    for (int32_t sign : {1, -1}) {
        Bytes b = info_bmp(40, 1, 2, 24, 0, 0, 8);
        // First stored row, then the second (rows padded to 4 bytes).
        b[54] = 0x33, b[55] = 0x22, b[56] = 0x11;
        b[58] = 0x66, b[59] = 0x55, b[60] = 0x44;
        put32(b, 22, (uint32_t)(2 * sign));
        Source s(b);
        bmp_info_t info;
        ASSERT_EQ(parse(s, &info), BMP_OK);
        bmp_source_t src = s.src();
        uint32_t top = bmp_get_pixel(&src, &info, 0, 0);
        EXPECT_EQ(top, sign > 0 ? 0x445566u : 0x112233u);
        EXPECT_EQ(info.top_down, sign < 0);
    }
}

TEST(Bmp, PixelsOutsideTheImageOrTheFileReadAsZero) {
    Bytes b = info_bmp(40, 4, 4, 32, 0, 0, 0); // no pixel data at all
    put32(b, 10, 0xfffffff0);                  // data far past the end
    Source s(b);
    bmp_info_t info;
    ASSERT_EQ(parse(s, &info), BMP_OK);
    bmp_source_t src = s.src();
    EXPECT_EQ(bmp_get_pixel(&src, &info, 3, 3), 0u);
    EXPECT_EQ(bmp_get_pixel(&src, &info, -1, 0), 0u);
    EXPECT_EQ(bmp_get_pixel(&src, &info, 4, 0), 0u);
    // No read may start past 32 bits of offset arithmetic.
    for (auto &r : s.reads) {
        EXPECT_LE((uint64_t)r.first + r.second, 0xffffffffull);
    }
}

TEST(Bmp, SixteenBitLayouts) {
    Bytes b = info_bmp(40, 2, 1, 16, 0, 0, 4);
    put16(b, 54, 0x7c00); // red in 555
    put16(b, 56, 0x03e0); // green in 555
    Source s(b);
    bmp_info_t info;
    ASSERT_EQ(parse(s, &info), BMP_OK);
    bmp_source_t src = s.src();
    EXPECT_EQ(bmp_get_pixel(&src, &info, 0, 0), 0xff0000u); // full scale stays full scale
    EXPECT_EQ(bmp_get_pixel(&src, &info, 1, 0), 0x00ff00u);
    // A large header without bit fields and with empty masks keeps 555.
    Bytes v4 = info_bmp(108, 1, 1, 16, 0, 0, 4);
    put16(v4, 14 + 108, 0x001f);
    Source s4(v4);
    ASSERT_EQ(parse(s4, &info), BMP_OK);
    bmp_source_t src4 = s4.src();
    EXPECT_EQ(bmp_get_pixel(&src4, &info, 0, 0), 0x0000ffu);
}

} // namespace
