// The compact AES: key expansion against the expanded keys printed in the
// standard's appendix A, the cipher and its inverse on appendix C's blocks,
// and the counter's carry across all sixteen bytes.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "shared-module/aesio/aes.h"

namespace {

std::string hex(const uint8_t *p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::string unhex_str(const char *h) {
    std::string out;
    for (size_t i = 0; h[i] && h[i + 1]; i += 2) {
        out += (char)std::stoi(std::string(h + i, 2), nullptr, 16);
    }
    return out;
}

struct expansion_case {
    const char *key;
    size_t word;         // index of a word of the expanded key
    const char *expect;  // its four bytes
};

TEST(Aes, KeyExpansionMatchesTheStandardsExamples) {
    static const expansion_case cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", 4, "a0fafe17"},
        {"2b7e151628aed2a6abf7158809cf4f3c", 9, "7a96b943"},
        {"2b7e151628aed2a6abf7158809cf4f3c", 43, "b6630ca6"},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", 6, "fe0c91f7"},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", 51, "01002202"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", 8, "9ba35411"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", 12, "a8b09c1a"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", 59, "706c631e"},
    };
    for (const expansion_case &c : cases) {
        std::string key = unhex_str(c.key);
        AES_ctx ctx;
        AES_init_ctx_iv(&ctx, (const uint8_t *)key.data(), key.size(), nullptr);
        EXPECT_EQ(hex(ctx.RoundKey + 4 * c.word, 4), c.expect) << c.key << " word " << c.word;
        EXPECT_EQ(ctx.Nr, key.size() / 4 + 6);
    }
}

TEST(Aes, CipherAndInverseOnTheStandardsBlocks) {
    static const char *const cases[][2] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto &c : cases) {
        std::string key = unhex_str(c[0]);
        AES_ctx ctx;
        AES_init_ctx_iv(&ctx, (const uint8_t *)key.data(), key.size(), nullptr);
        std::string block = unhex_str("00112233445566778899aabbccddeeff");
        AES_ECB_encrypt(&ctx, (uint8_t *)block.data());
        EXPECT_EQ(hex((const uint8_t *)block.data(), 16), c[1]);
        AES_ECB_decrypt(&ctx, (uint8_t *)block.data());
        EXPECT_EQ(hex((const uint8_t *)block.data(), 16), "00112233445566778899aabbccddeeff");
    }
}

TEST(Aes, CounterCarriesThroughEveryByte) {
    uint8_t key[16] = {};
    uint8_t iv[16];
    memset(iv, 0xff, sizeof(iv));
    AES_ctx ctx;
    AES_init_ctx_iv(&ctx, key, sizeof(key), iv);
    // 17 bytes take two blocks: counter ff..ff, which wraps to 00..00, then
    // 00..00, after which the counter is 00..01.
    uint8_t buf[17] = {};
    AES_CTR_xcrypt_buffer(&ctx, buf, sizeof(buf));
    uint8_t one[16] = {};
    one[15] = 1;
    EXPECT_EQ(memcmp(ctx.Iv, one, 16), 0);
    // The keystream is the counter block encrypted.
    uint8_t stream[16] = {};
    AES_ECB_encrypt(&ctx, stream); // block 00..00
    EXPECT_EQ(buf[16], stream[0]);
    // The next call starts a fresh block at the counter, 00..01.
    uint8_t next[1] = {};
    AES_CTR_xcrypt_buffer(&ctx, next, 1);
    memcpy(stream, one, 16);
    AES_ECB_encrypt(&ctx, stream);
    EXPECT_EQ(next[0], stream[0]);
    uint8_t two[16] = {};
    two[15] = 2;
    EXPECT_EQ(memcmp(ctx.Iv, two, 16), 0);
}

} // namespace
