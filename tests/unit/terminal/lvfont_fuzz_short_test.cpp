// A short run of the font reader's fuzz harness (tools/fuzz/lvfont_fuzz.cpp)
// inside the test suite: deterministic mutations of the seed fonts of
// tools/fuzz/make_lvfont_seeds.py go through the same checks the fuzzer
// makes (the harness aborts on a broken rule). The long, coverage-guided
// runs are tools/fuzz/run_lvfont_fuzz.sh's.
// The FAT library's DIR would meet <dirent.h>'s.
#define FF_NO_DIR_ALIAS
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tools/fuzz/lvfont_fuzz.cpp"

namespace {

std::vector<std::vector<uint8_t>> seeds() {
    std::vector<std::vector<uint8_t>> out;
    DIR *d = opendir(LVFONT_SEEDS);
    if (d == nullptr) {
        return out;
    }
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() < 4 || name.substr(name.size() - 4) != ".bin") {
            continue;
        }
        FILE *f = fopen((std::string(LVFONT_SEEDS) + "/" + name).c_str(), "rb");
        std::vector<uint8_t> data;
        int c;
        while ((c = fgetc(f)) != EOF) {
            data.push_back((uint8_t)c);
        }
        fclose(f);
        out.push_back(data);
    }
    closedir(d);
    return out;
}

TEST(LvfontFuzzShort, MutatedFontsKeepEveryRule) {
    std::vector<std::vector<uint8_t>> all = seeds();
    ASSERT_GE(all.size(), 10u);
    uint32_t rng = 18;
    auto next = [&] {
        rng = rng * 1103515245u + 12345u;
        return rng >> 8;
    };
    int runs = 0;
    for (const std::vector<uint8_t> &seed : all) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        for (int i = 0; i < 150; i++) {
            std::vector<uint8_t> m = seed;
            int edits = 1 + next() % 4;
            for (int k = 0; k < edits && !m.empty(); k++) {
                size_t at = next() % m.size();
                switch (next() % 4) {
                    case 0:
                        m[at] = (uint8_t)next();
                        break;
                    case 1:
                        m[at] ^= (uint8_t)(1u << (next() % 8));
                        break;
                    case 2:
                        m.resize(at); // cut short
                        break;
                    default:
                        m[at] = (uint8_t)(next() % 2 ? 0xff : 0x00);
                        break;
                }
            }
            LLVMFuzzerTestOneInput(m.data(), m.size());
            runs++;
        }
    }
    EXPECT_GT(runs, 1000);
}

} // namespace
