// Character classes for values 0 to 127 (every value above is in no class)
// and UTF-8 walking and validation.
#include "py/unicode.h"

#include <string.h>

#include "py/ovconfig.h"

namespace {

// Classifies characters through a 128-entry flag table built at compile time, and walks, counts,
// checks and encodes UTF-8. The class predicates share one lookup, which answers no from 128 up.
// Decoding and stepping take no length and run until a byte that is not a continuation, so the
// text needs such a byte after it; the two checkers stay within the length they are given.
enum : uint8_t {
    FL_PRINT = 0x01,
    FL_SPACE = 0x02,
    FL_DIGIT = 0x04,
    FL_ALPHA = 0x08,
    FL_UPPER = 0x10,
    FL_LOWER = 0x20,
    FL_XDIGIT = 0x40,
};

constexpr uint8_t class_of(unsigned c) {
    uint8_t f = 0;
    // Tab to carriage return (9 to 13) count as printable here as well as space.
    if ((c >= 0x20 && c <= 0x7e) || (c >= 9 && c <= 13)) {
        f |= FL_PRINT;
    }
    if (c == ' ' || (c >= 9 && c <= 13)) {
        f |= FL_SPACE;
    }
    if (c >= '0' && c <= '9') {
        f |= FL_DIGIT | FL_XDIGIT;
    }
    if (c >= 'A' && c <= 'Z') {
        f |= FL_ALPHA | FL_UPPER;
    }
    if (c >= 'a' && c <= 'z') {
        f |= FL_ALPHA | FL_LOWER;
    }
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) {
        f |= FL_XDIGIT;
    }
    return f;
}

struct class_table {
    uint8_t t[128];
    constexpr class_table() : t() {
        for (unsigned c = 0; c < 128; c++) {
            t[c] = class_of(c);
        }
    }
};

constexpr class_table attr;

// The range test must come first, as the table ends at 127. A flag argument may combine bits, and
// one match is enough.
inline bool has(unichar c, uint8_t flag) { return c < 128 && (attr.t[c] & flag) != 0; }

} // namespace

bool unichar_isspace(unichar c) { return has(c, FL_SPACE); }
bool unichar_isalpha(unichar c) { return has(c, FL_ALPHA); }
bool unichar_isprint(unichar c) { return has(c, FL_PRINT); }
bool unichar_isdigit(unichar c) { return has(c, FL_DIGIT); }
bool unichar_isxdigit(unichar c) { return has(c, FL_XDIGIT); }
bool unichar_isident(unichar c) { return has(c, FL_ALPHA | FL_DIGIT) || c == '_'; }
bool unichar_isalnum(unichar c) { return has(c, FL_ALPHA | FL_DIGIT); }
bool unichar_isupper(unichar c) { return has(c, FL_UPPER); }
bool unichar_islower(unichar c) { return has(c, FL_LOWER); }
// The two cases lie 0x20 apart; values in neither letter class come back unchanged.
unichar unichar_tolower(unichar c) { return unichar_isupper(c) ? c + 0x20 : c; }
unichar unichar_toupper(unichar c) { return unichar_islower(c) ? c - 0x20 : c; }

// Expects a hex digit. For 'b', 0x62 - 0x30 is 50, clearing the lower-case bit gives 18, and
// subtracting the gap of 7 between '9' and 'A' gives 11.
size_t unichar_xdigit_value(unichar c) {
    size_t n = c - '0';
    if (n > 9) {
        n &= ~('a' - 'A');
        n -= ('A' - ('9' + 1));
    }
    return n;
}

unichar utf8_get_char(const uint8_t *s) {
    unichar ord = *s++;
    if (!UTF8_IS_NONASCII(ord)) {
        return ord;
    }
    ord &= 0x7f;
    // Strips the remaining length bits of the lead byte up to its first zero bit. For C3 A9, 0x43
    // becomes 3, and the loop below yields (3 << 6) | 0x29 = 0xE9.
    for (unichar mask = 0x40; ord & mask; mask >>= 1) {
        ord &= ~mask;
    }
    while (UTF8_IS_CONT(*s)) {
        ord = (ord << 6) | (*s++ & 0x3f);
    }
    return ord;
}

const uint8_t *utf8_next_char(const uint8_t *s) {
    ++s;
    while (UTF8_IS_CONT(*s)) {
        ++s;
    }
    return s;
}

size_t utf8_charlen(const uint8_t *str, size_t len) {
    size_t n = 0;
    const uint8_t *top = str + len;
#if OV_TEXT_WORDS
    // Four bytes at a time: a continuation byte is 10xxxxxx, so its bit 7 is
    // set and its bit 6 is clear; the flags are summed by one multiply.
    size_t words = len / 4;
    // Counts every byte as a character first; the loop then takes off the continuation bytes. The
    // bytes 61 C3 A9 62 go from 4 to 3.
    n = 4 * words;
    for (; words > 0; words--, str += 4) {
        uint32_t w;
        memcpy(&w, str, 4);
        // The shift brings each byte's bit 6 under its bit 7; bits crossing into the next byte
        // land in bit 0 and are masked away.
        uint32_t cont = (w & ~(w << 1) & 0x80808080u) >> 7;
        n -= (cont * 0x01010101u) >> 24;
    }
#endif
    for (; str < top; str++) {
        if (!UTF8_IS_CONT(*str)) {
            n++;
        }
    }
    return n;
}

// Counts the character starts in [s, ptr) walking backwards, so ptr should itself be at a
// character start; inside a character, that character's lead byte is counted too.
size_t utf8_ptr_to_index(const uint8_t *s, const uint8_t *ptr) {
    size_t i = 0;
    while (ptr > s) {
        if (!UTF8_IS_CONT(*--ptr)) {
            i++;
        }
    }
    return i;
}

// Checks only that lead bytes have the right number of continuation bytes: the overlong pair C0 80
// passes here but fails in utf8_check_strict.
bool utf8_check(const uint8_t *p, size_t len) {
#if OV_TEXT_WORDS
    // Runs of ASCII go four bytes at a time.
    const uint8_t *end = p + len;
    while (p < end) {
        if (end - p >= 4) {
            uint32_t w;
            memcpy(&w, p, 4);
            if ((w & 0x80808080u) == 0) {
                p += 4;
                continue;
            }
        }
        uint8_t c = *p++;
        if (c < 0x80) {
            continue;
        }
        if (c < 0xc0 || c > 0xf7) {
            return false; // a stray continuation byte, or beyond 4-byte forms
        }
        size_t need = c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
        // Must precede the loop below, which would otherwise read past the end on a truncated
        // sequence.
        if ((size_t)(end - p) < need) {
            return false;
        }
        for (size_t i = 0; i < need; i++) {
            if (!UTF8_IS_CONT(p[i])) {
                return false;
            }
        }
        p += need;
    }
    return true;
#else
    uint8_t need = 0;
    for (const uint8_t *end = p + len; p < end; p++) {
        uint8_t c = *p;
        if (need) {
            if (!UTF8_IS_CONT(c)) {
                return false;
            }
            need--;
        } else if (c >= 0x80) {
            if (c < 0xc0 || c > 0xf7) {
                return false; // a stray continuation byte, or beyond 4-byte forms
            }
            need = c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
        }
    }
    // Continuation bytes still owed mean that the text ended inside a character.
    return need == 0;
#endif
}

bool utf8_check_strict(const uint8_t *p, size_t len) {
    const uint8_t *end = p + len;
    while (p < end) {
        uint8_t c = *p++;
        if (c < 0x80) {
            continue;
        }
        size_t need;
        uint8_t lo = 0x80, hi = 0xbf; // the range of the second byte
        // C0 and C1 are left out because they could only begin overlong forms of ASCII.
        if (c >= 0xc2 && c <= 0xdf) {
            need = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            need = 2;
            lo = c == 0xe0 ? 0xa0 : 0x80; // no overlong forms
            hi = c == 0xed ? 0x9f : 0xbf; // no surrogates
        } else if (c >= 0xf0 && c <= 0xf4) {
            need = 3;
            lo = c == 0xf0 ? 0x90 : 0x80;
            hi = c == 0xf4 ? 0x8f : 0xbf; // nothing above U+10FFFF
        } else {
            return false;
        }
        // The length test guards the read of p[0]; need is at least 1 here.
        if ((size_t)(end - p) < need || p[0] < lo || p[0] > hi) {
            return false;
        }
        for (size_t i = 1; i < need; i++) {
            if (!UTF8_IS_CONT(p[i])) {
                return false;
            }
        }
        p += need;
    }
    return true;
}

// The caller provides room for up to 4 bytes, and no terminator is written. For example, 0x20AC
// becomes E2 82 AC.
size_t utf8_encode(unichar c, char *out) {
    if (c < 0x80) {
        out[0] = (char)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (char)(0xc0 | (c >> 6));
        out[1] = (char)(0x80 | (c & 0x3f));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = (char)(0xe0 | (c >> 12));
        out[1] = (char)(0x80 | ((c >> 6) & 0x3f));
        out[2] = (char)(0x80 | (c & 0x3f));
        return 3;
    }
    out[0] = (char)(0xf0 | ((c >> 18) & 0x07));
    out[1] = (char)(0x80 | ((c >> 12) & 0x3f));
    out[2] = (char)(0x80 | ((c >> 6) & 0x3f));
    out[3] = (char)(0x80 | (c & 0x3f));
    return 4;
}
