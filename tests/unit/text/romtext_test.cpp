// Compressed message texts: every record of the build expands to its text,
// the compile-time lookup finds them, and the decoder handles records made
// here by an independent encoder over the same tables (plain characters,
// words, interned-string references, the empty text).
#include <map>
#include <string>
#include <vector>

#include "genhdr/romtext_tables.generated.h"
#include "py/ovprint.h"
#include "py/romtext.h"
#include "text_test_util.h"

namespace {

std::string expand(ov_rom_error_text_t t) {
    std::vector<char> buf(decompress_length(t) + 1, '#');
    char *r = decompress(t, buf.data());
    EXPECT_EQ(r, buf.data());
    size_t len = decompress_length(t) - 1;
    EXPECT_EQ(buf[len], '\0');
    EXPECT_EQ(buf[len + 1], '#') << "wrote beyond decompress_length";
    return std::string(buf.data(), len);
}

TEST_F(TextTest, EveryRecordExpandsToItsText) {
    ASSERT_GT(ov_romtext_count, 50u);
    for (size_t i = 0; i < ov_romtext_count; i++) {
        const ov_romtext_entry_t &e = ov_romtext_index[i];
        std::string text(e.text, e.len);
        ov_rom_error_text_t rec = &ov_romtext_pool[e.offset];
        EXPECT_EQ(decompress_length(rec), text.size() + 1);
        EXPECT_EQ(expand(rec), text);
        if (i > 0) {
            // Sorted and distinct: one record per text.
            const ov_romtext_entry_t &prev = ov_romtext_index[i - 1];
            EXPECT_LT(std::string(prev.text, prev.len), text);
        }
    }
}

TEST_F(TextTest, TheMacroNamesTheRecordOfItsText) {
    ov_rom_error_text_t a = OV_COMPRESSED_ROM_TEXT("division by zero");
    ov_rom_error_text_t b = OV_COMPRESSED_ROM_TEXT("division by zero");
    EXPECT_EQ(a, b);
    EXPECT_EQ(expand(a), "division by zero");
    EXPECT_EQ(expand(OV_COMPRESSED_ROM_TEXT("I/O operation on closed file")), "I/O operation on closed file");
    EXPECT_EQ(expand(OV_COMPRESSED_ROM_TEXT("%q index out of range")), "%q index out of range");
    EXPECT_NE(OV_COMPRESSED_ROM_TEXT("empty separator"), OV_COMPRESSED_ROM_TEXT("non-hex digit"));
    // Compression pays: the records take less than the texts.
    size_t plain = 0;
    for (size_t i = 0; i < ov_romtext_count; i++) {
        plain += ov_romtext_index[i].len + 1;
    }
    EXPECT_LT(sizeof(ov_romtext_pool), plain * 2 / 3);
}

// An encoder over the generated tables, independent of the build's: the
// canonical code of every symbol, rebuilt from the length histogram.
struct Encoder {
    std::map<unsigned, std::pair<unsigned, unsigned>> codes; // symbol -> (code, bits)
    std::vector<uint8_t> bytes;
    unsigned nbits = 0;

    Encoder() {
        unsigned code = 0;
        size_t index = 0;
        for (size_t n = 1; n < sizeof(romtext_lengths); n++) {
            code <<= 1;
            for (unsigned k = 0; k < romtext_lengths[n]; k++) {
                codes[romtext_values[index++]] = {code++, (unsigned)n + 1};
            }
        }
    }
    bool has(unsigned symbol) const { return codes.count(symbol) != 0; }
    void bits(unsigned value, unsigned n) {
        for (unsigned k = n; k-- > 0;) {
            if (nbits % 8 == 0) {
                bytes.push_back(0);
            }
            if ((value >> k) & 1) {
                bytes.back() |= (uint8_t)(0x80 >> (nbits % 8));
            }
            nbits++;
        }
    }
    void symbol(unsigned s) { bits(codes.at(s).first, codes.at(s).second); }
    std::vector<compressed_string> record(size_t expanded_len) const {
        std::vector<compressed_string> r;
        r.push_back({(uint8_t)expanded_len});
        for (uint8_t b : bytes) {
            r.push_back({b});
        }
        r.push_back({0}); // room for the reader to look one byte ahead
        return r;
    }
};

TEST_F(TextTest, DecoderExpandsCharactersOneByOne) {
    Encoder enc;
    // Characters only, no words: another encoding than the build chose.
    std::string text = "index out of range";
    for (char c : text) {
        ASSERT_TRUE(enc.has((uint8_t)c)) << c;
        enc.symbol((uint8_t)c);
    }
    auto rec = enc.record(text.size());
    EXPECT_EQ(expand(rec.data()), text);
}

TEST_F(TextTest, DecoderExpandsWordsAndInternedStrings) {
    Encoder enc;
    ASSERT_GT(romtext_word_count, 0u);
    ASSERT_TRUE(enc.has(128));
    ASSERT_TRUE(enc.has(1));
    // The first word is the shortest: its length is the first non-zero count.
    size_t first_len = 2;
    for (size_t k = 0; k < romtext_wlencount_len && romtext_wlencount[k] == 0; k++) {
        first_len++;
    }
    std::string word(romtext_words, first_len);
    enc.symbol(128);
    enc.symbol(1);
    enc.bits(OV_QSTR_NotImplementedError, romtext_qstr_bits);
    std::string expected = word + "NotImplementedError";
    auto rec = enc.record(expected.size());
    EXPECT_EQ(expand(rec.data()), expected);

    // A text of one interned-string reference is exactly that string.
    Encoder only;
    only.symbol(1);
    only.bits(OV_QSTR_StopIteration, romtext_qstr_bits);
    auto rec2 = only.record(13);
    EXPECT_EQ(expand(rec2.data()), "StopIteration");
}

TEST_F(TextTest, EmptyTextReadsNoBits) {
    compressed_string rec[1] = {{0}};
    char buf[1] = {'#'};
    EXPECT_EQ(decompress_length(rec), 1u);
    decompress(rec, buf);
    EXPECT_EQ(buf[0], '\0');
}

TEST_F(TextTest, PercentSPrintsAnExpandedText) {
    ov_rom_error_text_t t = OV_COMPRESSED_ROM_TEXT("empty separator");
    std::string out;
    ov_print_t print = {&out, append_to_string};
    int n = ov_printf(&print, "[%S][%.3S][%-18S][%18S]", t, t, t, t);
    EXPECT_EQ(out, "[empty separator][emp][empty separator   ][   empty separator]");
    EXPECT_EQ(n, (int)out.size());
    out.clear();
    ov_cprintf(&print, OV_COMPRESSED_ROM_TEXT("function takes %d positional arguments but %d were given"), 1, 3);
    EXPECT_EQ(out, "function takes 1 positional arguments but 3 were given");
}

TEST_F(TextTest, ExceptionMessagesExpandTheirFormat) {
    ov_obj_t exc = catch_raise([] {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("unsupported format character '%c' (0x%x) at index %d"),
                                 0xe9, 0xe9u, 4);
    });
    // The character is written as UTF-8, so the message is a valid str.
    EXPECT_EQ(exception_text(exc), "ValueError: unsupported format character '\xc3\xa9' (0xe9) at index 4");
}

} // namespace
