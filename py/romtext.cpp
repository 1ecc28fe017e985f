// Expansion of the compressed message texts: a canonical Huffman code over
// characters, words of the generated word list and interned-string
// references. Works without a heap, so texts print between runs as well.
#include "py/romtext.h"

#include "genhdr/romtext_tables.generated.h"
#include "py/qstr.h"
#include "py/vstr.h"

namespace {

constexpr uint8_t escape_symbol = 1;
constexpr unsigned word_base = 128;
static_assert(romtext_lengths[0] == 0, "no code is one bit long");
static_assert(romtext_word_count <= 82, "words are the symbols 128 to 209");

struct bit_reader {
    ov_rom_error_text_t p;
    uint8_t mask;

    unsigned bit() {
        unsigned b = (p->data & mask) != 0;
        mask >>= 1;
        if (mask == 0) {
            p++;
            mask = 0x80;
        }
        return b;
    }
};

// Appends symbol u: a word (whose bytes are symbols again) or a code point.
void put_utf8(vstr_t *vstr, unsigned u) {
    if (u >= word_base && u < word_base + romtext_word_count) {
        unsigned w = u - word_base;
        const char *pos = romtext_words;
        for (size_t k = 0; k < romtext_wlencount_len; k++) {
            size_t len = k + 2;
            if (w < romtext_wlencount[k]) {
                const char *word = pos + w * len;
                for (size_t i = 0; i < len; i++) {
                    put_utf8(vstr, (uint8_t)word[i]);
                }
                return;
            }
            w -= romtext_wlencount[k];
            pos += len * romtext_wlencount[k];
        }
        return;
    }
    vstr_add_char(vstr, u);
}

} // namespace

size_t decompress_length(ov_rom_error_text_t compressed) { return (size_t)compressed[0].data + 1; }

char *decompress(ov_rom_error_text_t compressed, char *buf) {
    size_t length = compressed[0].data;
    vstr_t vstr;
    vstr_init_fixed_buf(&vstr, length + 1, buf);
    bit_reader in = {compressed + 1, 0x80};
    while (vstr.len < length) {
        // Canonical decoding: a code of n + 1 bits is complete once its value
        // lies below the first code of that length counted so far.
        unsigned bits = 0;
        unsigned max_code = 0;
        unsigned index = 0;
        size_t n = 0;
        for (;;) {
            bits = bits * 2 + in.bit();
            n++;
            if (bits < max_code) {
                break;
            }
            max_code = max_code * 2 + romtext_lengths[n];
            index += romtext_lengths[n];
        }
        uint8_t symbol = romtext_values[index + bits - max_code];
        if (symbol == escape_symbol) {
            qstr q = 0;
            for (unsigned i = 0; i < romtext_qstr_bits; i++) {
                q = q * 2 + in.bit();
            }
            size_t qlen;
            const uint8_t *qdata = qstr_data(q, &qlen);
            vstr_add_strn(&vstr, (const char *)qdata, qlen);
        } else {
            put_utf8(&vstr, symbol);
        }
    }
    buf[vstr.len] = '\0';
    return buf;
}
