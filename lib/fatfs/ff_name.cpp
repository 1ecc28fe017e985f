// Names on FAT volumes: UTF-8 and UTF-16 conversion, code page 437, case
// folding, parsing path segments and making short (8.3) names.
#include "fatfs/ff_internal.h"

namespace ff {

namespace {

// Code page 437, codes 0x80-0xFF.
constexpr WCHAR cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Lower to upper case for the scripts names are commonly written in. A rule
// either shifts a whole range, or (pairs) maps each odd member of a range of
// alternating upper/lower letters to the one before it.
struct case_rule {
    WCHAR first, last;
    int16_t delta;
    bool pairs;
};

constexpr case_rule case_rules[] = {
    {0x0061, 0x007A, -32, false},          // Basic Latin
    {0x00B5, 0x00B5, 0x039C - 0x00B5, false},
    {0x00E0, 0x00F6, -32, false},          // Latin-1
    {0x00F8, 0x00FE, -32, false},
    {0x00FF, 0x00FF, 0x0178 - 0x00FF, false},
    {0x0100, 0x012F, -1, true},            // Latin Extended-A
    {0x0132, 0x0137, -1, true},
    {0x0139, 0x0148, -1, true},
    {0x014A, 0x0177, -1, true},
    {0x0179, 0x017E, -1, true},
    {0x01CD, 0x01DC, -1, true},            // Latin Extended-B
    {0x01DE, 0x01EF, -1, true},
    {0x01F8, 0x021F, -1, true},
    {0x0222, 0x0233, -1, true},
    {0x0246, 0x024F, -1, true},
    {0x03AC, 0x03AC, -38, false},          // Greek
    {0x03AD, 0x03AF, -37, false},
    {0x03B1, 0x03C1, -32, false},
    {0x03C2, 0x03C2, -31, false},
    {0x03C3, 0x03CB, -32, false},
    {0x03CC, 0x03CC, -64, false},
    {0x03CD, 0x03CE, -63, false},
    {0x03D8, 0x03EF, -1, true},
    {0x0430, 0x044F, -32, false},          // Cyrillic
    {0x0450, 0x045F, -80, false},
    {0x0460, 0x0481, -1, true},
    {0x048A, 0x04BF, -1, true},
    {0x04C1, 0x04CE, -1, true},
    {0x04CF, 0x04CF, -15, false},
    {0x04D0, 0x052F, -1, true},
    {0x0561, 0x0586, -48, false},          // Armenian
    {0x1E00, 0x1E95, -1, true},            // Latin Extended Additional
    {0x1EA0, 0x1EFF, -1, true},
    {0x2170, 0x217F, -16, false},          // Roman numerals
    {0x24D0, 0x24E9, -26, false},          // circled letters
    {0x2C30, 0x2C5F, -48, false},          // Glagolitic
    {0xFF41, 0xFF5A, -32, false},          // fullwidth Latin
};

constexpr bool rules_sorted() {
    for (size_t i = 1; i < sizeof case_rules / sizeof case_rules[0]; i++) {
        if (case_rules[i].first <= case_rules[i - 1].last) {
            return false;
        }
    }
    return true;
}
static_assert(rules_sorted(), "wtoupper stops at the first rule past the character");

// Characters a short name may not hold; they become '_'.
constexpr char sfn_bad[] = "+,;=[]";
// Characters no name may hold.
constexpr char name_bad[] = "\"*:<>?|\x7F";

bool in_set(const char *set, DWORD c) {
    for (; *set; set++) {
        if (DWORD(BYTE(*set)) == c) {
            return true;
        }
    }
    return false;
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

} // namespace

DWORD utf8_decode(const char *&p) {
    constexpr DWORD bad = 0xFFFFFFFF;
    DWORD c = BYTE(*p++);
    if (c < 0x80) {
        return c;
    }
    UINT more;
    DWORD min;
    if (c >= 0xC2 && c <= 0xDF) {
        more = 1, min = 0x80, c &= 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2, min = 0x800, c &= 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3, min = 0x10000, c &= 0x07;
    } else {
        return bad;
    }
    while (more--) {
        BYTE b = BYTE(*p);
        if ((b & 0xC0) != 0x80) {
            return bad;
        }
        p++;
        c = c << 6 | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return bad;
    }
    return c;
}

bool utf8_put(char *&p, char *end, DWORD c) {
    UINT n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (end - p < ptrdiff_t(n)) {
        return false;
    }
    if (n == 1) {
        *p++ = char(c);
        return true;
    }
    static constexpr BYTE lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    *p++ = char(lead[n] | c >> (6 * (n - 1)));
    for (UINT i = n - 1; i-- > 0;) {
        *p++ = char(0x80 | (c >> (6 * i) & 0x3F));
    }
    return true;
}

WCHAR wtoupper(WCHAR c) {
    if (c < 0x80) {
        return c >= 'a' && c <= 'z' ? WCHAR(c - 32) : c;
    }
    for (const case_rule &r : case_rules) {
        if (c < r.first) {
            break;
        }
        if (c <= r.last) {
            if (r.pairs && ((c - r.first) & 1) == 0) {
                return c;
            }
            return WCHAR(c + r.delta);
        }
    }
    return c;
}

BYTE uni2oem(DWORD c) {
    if (c < 0x80) {
        return BYTE(c);
    }
    for (UINT i = 0; i < 128; i++) {
        if (cp437_high[i] == c) {
            return BYTE(0x80 + i);
        }
    }
    return 0;
}

WCHAR oem2uni(BYTE c) { return c < 0x80 ? WCHAR(c) : cp437_high[c - 0x80]; }

namespace {

// One character of a short name: upper case in code page 437, '_' for what
// cannot be stored. `lcase` collects bit 1 for an upper-case and bit 0 for a
// lower-case ASCII letter.
BYTE sfn_char(DWORD c, BYTE &flags, BYTE &lcase) {
    if (c >= 0x80) {
        // Stored bytes of non-ASCII characters depend on the code page: keep a long name.
        flags |= NS_LFN;
        BYTE b = c <= 0xFFFF ? uni2oem(wtoupper(WCHAR(c))) : 0;
        if (b == 0) {
            flags |= NS_LOSS;
            return '_';
        }
        return b;
    }
    if (in_set(sfn_bad, c)) {
        flags |= NS_LOSS | NS_LFN;
        return '_';
    }
    if (c >= 'A' && c <= 'Z') {
        lcase |= 2;
    } else if (c >= 'a' && c <= 'z') {
        lcase |= 1;
        c -= 32;
    }
    return BYTE(c);
}

// Code point at lfn[i], joining a surrogate pair (i then advances past it).
DWORD lfn_char(const WCHAR *lfn, UINT len, UINT &i) {
    DWORD c = lfn[i++];
    if (c >= 0xD800 && c < 0xDC00 && i < len && lfn[i] >= 0xDC00 && lfn[i] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lfn[i++] - 0xDC00);
    }
    return c;
}

void make_sfn(name_t &name) {
    const WCHAR *lfn = name.lfn;
    UINT len = name.len;
    memset(name.sfn, ' ', 11);
    BYTE flags = 0;
    // Leading dots and spaces cannot be stored.
    UINT si = 0;
    while (si < len && (lfn[si] == ' ' || lfn[si] == '.')) {
        si++;
    }
    if (si > 0) {
        flags |= NS_LOSS | NS_LFN;
    }
    // The extension is what follows the last dot.
    UINT ext = len;
    for (UINT k = len; k-- > si;) {
        if (lfn[k] == '.') {
            ext = k;
            break;
        }
    }
    BYTE body_case = 0, ext_case = 0;
    UINT n = 0;
    for (UINT k = si; k < ext;) {
        DWORD c = lfn_char(lfn, len, k);
        if (c == ' ' || c == '.') {
            flags |= NS_LOSS | NS_LFN;
            continue;
        }
        if (n == 8) {
            flags |= NS_LOSS | NS_LFN;
            break;
        }
        name.sfn[n++] = sfn_char(c, flags, body_case);
    }
    n = 8;
    for (UINT k = ext + 1; k < len;) {
        DWORD c = lfn_char(lfn, len, k);
        if (c == ' ') {
            flags |= NS_LOSS | NS_LFN;
            continue;
        }
        if (n == 11) {
            flags |= NS_LOSS | NS_LFN;
            break;
        }
        name.sfn[n++] = sfn_char(c, flags, ext_case);
    }
    if (name.sfn[0] == DDEM) {
        name.sfn[0] = RDDEM;
    }
    // Mixed case in one part needs the long name; one case per part is
    // kept in the short entry's flags.
    if (body_case == 3 || ext_case == 3) {
        flags |= NS_LFN;
    }
    if (!(flags & NS_LFN)) {
        if (body_case == 1) {
            flags |= NS_BODY;
        }
        if (ext_case == 1) {
            flags |= NS_EXT;
        }
    }
    name.flags |= flags;
}

} // namespace

FRESULT create_name(name_t &name, const char *&path) {
    const char *p = path;
    UINT di = 0;
    while (*p && !is_sep(*p)) {
        DWORD c = utf8_decode(p);
        if (c == 0xFFFFFFFF || c < 0x20 || in_set(name_bad, c)) {
            return FR_INVALID_NAME;
        }
        if (c >= 0x10000) {
            if (di + 2 > FF_MAX_LFN) {
                return FR_INVALID_NAME;
            }
            c -= 0x10000;
            name.lfn[di++] = WCHAR(0xD800 + (c >> 10));
            name.lfn[di++] = WCHAR(0xDC00 + (c & 0x3FF));
        } else {
            if (di + 1 > FF_MAX_LFN) {
                return FR_INVALID_NAME;
            }
            name.lfn[di++] = WCHAR(c);
        }
    }
    while (is_sep(*p)) {
        p++;
    }
    path = p;
    name.flags = *p ? 0 : NS_LAST;
    if ((di == 1 && name.lfn[0] == '.') || (di == 2 && name.lfn[0] == '.' && name.lfn[1] == '.')) {
        memset(name.sfn, ' ', 11);
        memset(name.sfn, '.', di);
        name.lfn[di] = 0;
        name.len = di;
        name.flags |= NS_DOT;
        return FR_OK;
    }
    // Trailing dots and spaces are not part of a name.
    while (di > 0 && (name.lfn[di - 1] == ' ' || name.lfn[di - 1] == '.')) {
        di--;
    }
    if (di == 0) {
        return FR_INVALID_NAME;
    }
    name.lfn[di] = 0;
    name.len = di;
    make_sfn(name);
    return FR_OK;
}

void gen_numname(BYTE dst[11], const BYTE src[11], const WCHAR *lfn, UINT len, UINT seq) {
    memcpy(dst, src, 11);
    UINT body = 0;
    while (body < 8 && src[body] != ' ') {
        body++;
    }
    // Past the first few numbers, a hash of the long name goes into the body
    // so that names sharing a prefix do not all probe the same candidates.
    char tail[8];
    UINT tn = 0;
    UINT num = seq;
    if (seq > 4) {
        WORD h = 0;
        for (UINT i = 0; i < len; i++) {
            h = WORD(h * 31 + lfn[i]);
        }
        for (int s = 12; s >= 0; s -= 4) {
            tail[tn++] = "0123456789ABCDEF"[(h >> s) & 0xF];
        }
        num = seq - 4;
    }
    char digits[4];
    UINT dn = 0;
    do {
        digits[dn++] = char('0' + num % 10);
        num /= 10;
    } while (num && dn < sizeof digits);
    tail[tn++] = '~';
    while (dn) {
        tail[tn++] = digits[--dn];
    }
    UINT keep = seq > 4 ? 2 : 8 - tn;
    if (keep > 8 - tn) {
        keep = 8 - tn;
    }
    if (keep > body) {
        keep = body;
    }
    memset(dst + keep, ' ', 8 - keep);
    memcpy(dst + keep, tail, tn);
}

BYTE sum_sfn(const BYTE *sfn) {
    BYTE sum = 0;
    for (UINT n = 0; n < 11; n++) {
        sum = BYTE((sum >> 1) + (sum << 7) + sfn[n]);
    }
    return sum;
}

bool sfn_to_utf8(const BYTE *sfn, BYTE nt, char *dst, UINT size) {
    char *p = dst, *end = dst + size - 1;
    UINT body = 8, ext = 3;
    while (body > 0 && sfn[body - 1] == ' ') {
        body--;
    }
    while (ext > 0 && sfn[8 + ext - 1] == ' ') {
        ext--;
    }
    auto put = [&](BYTE c, bool lower) {
        if (c >= 'A' && c <= 'Z' && lower) {
            c += 32;
        }
        return utf8_put(p, end, oem2uni(c));
    };
    for (UINT i = 0; i < body; i++) {
        if (!put(i == 0 && sfn[0] == RDDEM ? DDEM : sfn[i], nt & NT_BODY_LOWER)) {
            return false;
        }
    }
    if (ext) {
        if (!utf8_put(p, end, '.')) {
            return false;
        }
        for (UINT i = 0; i < ext; i++) {
            if (!put(sfn[8 + i], nt & NT_EXT_LOWER)) {
                return false;
            }
        }
    }
    *p = 0;
    return true;
}

bool utf16_to_utf8(const WCHAR *src, UINT len, char *dst, UINT size) {
    char *p = dst, *end = dst + size - 1;
    for (UINT i = 0; i < len;) {
        DWORD c = lfn_char(src, len, i);
        if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        if (!utf8_put(p, end, c)) {
            return false;
        }
    }
    *p = 0;
    return true;
}

} // namespace ff
