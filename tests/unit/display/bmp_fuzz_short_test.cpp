// A short run of the BMP reader's fuzz harness (tools/fuzz/bmp_fuzz.cpp)
// inside the test suite: deterministic mutations of small valid files of
// every header kind go through the same checks the fuzzer makes (the
// harness aborts on a broken rule). The long, coverage-guided runs are
// tools/fuzz/run_bmp_fuzz.sh's.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "tools/fuzz/bmp_fuzz.cpp"

namespace {

// Builds a 5 by 3 pixel BMP in memory for a given header size, depth, compression and signed
// height, then feeds thousands of damaged copies to the fuzz entry point. The test makes its seeds
// once, copies one per round, applies one to four edits and hands over the result. Edits stack, so
// a later one may meet a file an earlier one has cut to nothing.
std::vector<uint8_t> seed(uint32_t header, uint16_t bpp, uint32_t compression, int32_t height) {
    uint32_t palette = bpp <= 8 ? (4u << bpp) : 0;
    uint32_t masks = compression == 3 && header == 40 ? 12 : 0;
    // Rows are padded to 4 bytes: five 1-bit pixels take 4 bytes, five 24-bit pixels take 15 and
    // are stored as 16.
    uint32_t stride = bpp <= 8 ? ((5 * bpp + 31) / 32) * 4 : ((5 * (bpp / 8) + 3) / 4) * 4;
    std::vector<uint8_t> b(14 + header + masks + palette + stride * 3, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; i++) {
            b[at + i] = (uint8_t)(v >> (8 * i));
        }
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, (uint32_t)b.size(), 4);
    put(10, 14 + header + masks + palette, 4);
    put(14, header, 4);
    if (header == 12) {
        put(18, 5, 2);
        put(20, 3, 2);
        put(22, 1, 2);
        put(24, bpp, 2);
    } else {
        put(18, 5, 4);
        put(22, (uint32_t)height, 4);
        put(26, 1, 2);
        put(28, bpp, 2);
        put(30, compression, 4);
        // Offset 54 is just past a 40-byte header but still inside a 108- or 124-byte one, so only
        // the former needs 12 extra bytes.
        if (compression == 3) {
            put(54, 0xf800, 4);
            put(58, 0x07e0, 4);
            put(62, 0x001f, 4);
        }
    }
    for (size_t i = 14 + header + masks; i < b.size(); i++) {
        b[i] = (uint8_t)(i * 37 + 11);
    }
    return b;
}

TEST(BmpFuzzShort, MutatedFilesKeepTheReadersRules) {
    std::vector<std::vector<uint8_t>> seeds = {
        seed(40, 1, 0, 3),   seed(40, 4, 0, 3),  seed(40, 8, 0, -3), seed(40, 16, 3, 3), seed(40, 24, 0, 3),
        seed(108, 16, 3, 3), seed(124, 32, 3, 3), seed(12, 8, 0, 3),  seed(12, 24, 0, 3),
    };
    uint32_t rng = 12345;
    // The fixed start value makes each run repeat the same edits; the shift drops the low bits,
    // which have short cycles in such a generator.
    auto next = [&]() {
        rng = rng * 1103515245u + 12345u;
        return rng >> 8;
    };
    int runs = 0;
    for (int round = 0; round < 3000; round++) {
        std::vector<uint8_t> f = seeds[next() % seeds.size()];
        int edits = 1 + (int)(next() % 4);
        for (int e = 0; e < edits; e++) {
            switch (next() % 4) {
                case 0: // a byte of the headers
                    if (!f.empty()) {
                        f[next() % std::min<size_t>(f.size(), 70)] = (uint8_t)next();
                    }
                    break;
                case 1: // an extreme 32-bit field
                    if (f.size() >= 54) {
                        // Offsets run from 10 to 50, so the last field ends at byte 53, hence the
                        // size check.
                        size_t at = 10 + 4 * (next() % 11);
                        uint32_t v = (next() & 1) ? 0xffffffffu : 0x80000000u >> (next() % 32);
                        for (int i = 0; i < 4; i++) {
                            f[at + i] = (uint8_t)(v >> (8 * i));
                        }
                    }
                    break;
                case 2: // cut short
                    // The + 1 allows every length from empty to uncut and avoids a modulo by zero.
                    f.resize(next() % (f.size() + 1));
                    break;
                default: // a byte anywhere
                    if (!f.empty()) {
                        f[next() % f.size()] ^= (uint8_t)(1u << (next() % 8));
                    }
                    break;
            }
        }
        LLVMFuzzerTestOneInput(f.data(), f.size());
        runs++;
    }
    EXPECT_EQ(runs, 3000);
}

} // namespace
