// Message texts stored compressed in read-only memory and expanded on the
// fly when printed or raised.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A record is a run of these bytes in the generated pool: the first holds the
// expanded length L (at most 255), the following ones the code bits, most
// significant bit first. A pointer to the first byte names the record.
struct compressed_string {
    uint8_t data;
};
static_assert(sizeof(compressed_string) == 1, "a record is a run of bytes");
typedef const struct compressed_string *ov_rom_error_text_t;

// One text of the generated index: its bytes and where its record starts.
struct ov_romtext_entry_t {
    const char *text;
    uint8_t len;
    uint32_t offset;
};

#include "genhdr/romtext.generated.h"

// Reached only when a text was not collected by the build's generator (it is
// not a plain literal): the lookup below then is not a constant and the
// compiler names this function.
void ov_romtext_text_was_not_collected_by_the_generator();

namespace ov_romtext_detail {
// Orders a literal of n bytes against an index entry, as the generator sorts.
constexpr int compare(const char *a, size_t na, const char *b, size_t nb) {
    for (size_t i = 0; i < na && i < nb; i++) {
        if ((uint8_t)a[i] != (uint8_t)b[i]) {
            return (uint8_t)a[i] < (uint8_t)b[i] ? -1 : 1;
        }
    }
    return na < nb ? -1 : na > nb ? 1 : 0;
}
} // namespace ov_romtext_detail

// The record of a text, found at compile time by binary search.
template <size_t N>
consteval ov_rom_error_text_t ov_romtext_lookup(const char (&s)[N]) {
    size_t lo = 0;
    size_t hi = ov_romtext_count;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        const ov_romtext_entry_t &e = ov_romtext_index[mid];
        int c = ov_romtext_detail::compare(s, N - 1, e.text, e.len);
        if (c == 0) {
            return &ov_romtext_pool[e.offset];
        }
        if (c < 0) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    ov_romtext_text_was_not_collected_by_the_generator();
    return nullptr;
}

// The record of a message text written in the source (a string literal).
#define OV_COMPRESSED_ROM_TEXT(s) (ov_romtext_lookup(s))

// Bytes needed for the expanded text and its NUL: L + 1.
size_t decompress_length(ov_rom_error_text_t compressed);
// Expands into buf (at least decompress_length bytes) with a NUL; returns buf.
// Needs no heap.
char *decompress(ov_rom_error_text_t compressed, char *buf);
