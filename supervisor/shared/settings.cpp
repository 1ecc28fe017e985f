// The settings file scanner: /settings.toml read a byte at a time, line by
// line, until the first line of the top-level table that defines the key.
// Only a small subset of TOML is understood: bare keys, basic strings with
// escapes, and bare values taken as their text.
#include "supervisor/shared/settings.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "extmod/vfs_fat.h"
#include "py/ovprint.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/unicode.h"
#include "supervisor/filesystem.h"

namespace {

// End of file and read failures both read as 0, which ends a value or a
// line like the end of the file does.
uint8_t next_byte(FIL *fp) {
    uint8_t c = 0;
    UINT n = 0;
    // FatFs reports the end of the file as FR_OK with a count of 0, so both results are tested. A
    // NUL byte stored in the file looks the same to the callers.
    if (f_read(fp, &c, 1, &n) != FR_OK || n != 1) {
        return 0;
    }
    return c;
}

// The range runs from tab through line feed, vertical tab and form feed to carriage return. 0 is
// outside it, which is what stops consume_whitespace at the end of the file.
bool is_blank(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The first byte that is not a blank other than a line feed.
uint8_t consume_whitespace(FIL *fp) {
    uint8_t c;
    do {
        c = next_byte(fp);
    } while (c != '\n' && is_blank(c));
    // This byte is already consumed, so the caller has to act on it; a later read gives the one
    // after it.
    return c;
}

// The line feed is consumed as well, so the next read starts the following line. Calling this
// after the line feed has been taken would lose a whole line.
void next_line(FIL *fp) {
    uint8_t c;
    do {
        c = next_byte(fp);
    } while (c != '\n' && c != 0);
}

// Appends bytes; a fixed buffer that has no room for all of them stores
// none but still counts them.
void append(vstr_t *vstr, const char *data, size_t n) {
    // Once len has passed alloc no later piece fits, so the stored bytes stay an unbroken start of
    // the value. With alloc 16 and len 15, a 4-byte piece stores nothing and makes len 19, and
    // single bytes after it are only counted.
    if (vstr->fixed_buf) {
        if (vstr->len + n <= vstr->alloc) {
            memcpy(vstr->buf + vstr->len, data, n);
        }
        vstr->len += n;
        return;
    }
    vstr_add_strn(vstr, data, n);
}

void append_byte(vstr_t *vstr, uint8_t c) { append(vstr, (const char *)&c, 1); }

// Runs after the backslash has been consumed and takes the bytes of one escape. After an error the
// rest of the line stays unread, because the lookup ends there.
settings_err_t read_escape(FIL *fp, vstr_t *vstr) {
    uint8_t c = next_byte(fp);
    switch (c) {
        case 'b': append_byte(vstr, 0x08); return SETTINGS_OK;
        case 't': append_byte(vstr, 0x09); return SETTINGS_OK;
        case 'n': append_byte(vstr, 0x0a); return SETTINGS_OK;
        case 'v': append_byte(vstr, 0x0b); return SETTINGS_OK;
        case 'f': append_byte(vstr, 0x0c); return SETTINGS_OK;
        case 'r': append_byte(vstr, 0x0d); return SETTINGS_OK;
        case '\n':
        case 0:
            return SETTINGS_ERR_BAD_VALUE;
        case 'u':
        case 'U': {
            // Exactly 4 or 8 bytes, whatever they are; all must be hex digits
            // to the conversion.
            size_t n = c == 'u' ? 4 : 8;
            char digits[9];
            for (size_t i = 0; i < n; i++) {
                digits[i] = (char)next_byte(fp);
            }
            digits[n] = '\0';
            char *end = nullptr;
            unsigned long code = strtoul(digits, &end, 16);
            if (end != digits + n) {
                return SETTINGS_ERR_BAD_VALUE;
            }
            // \U0010ffff passes and \U00110000 does not.
            if (code >= 0x110000) {
                return SETTINGS_ERR_UNICODE;
            }
            char enc[4];
            append(vstr, enc, utf8_encode((unichar)code, enc));
            return SETTINGS_OK;
        }
        default:
            append_byte(vstr, c); // \" gives ", \\ gives \, and so on
            return SETTINGS_OK;
    }
}

// Starts just after the opening quote, and the closing quote must come on the same line. Bytes are
// copied as they are, without a check that they form valid UTF-8.
settings_err_t read_basic_string(FIL *fp, vstr_t *vstr) {
    for (;;) {
        uint8_t c = next_byte(fp);
        if (c == '"') {
            break;
        }
        if (c == '\n' || c == 0) {
            return SETTINGS_ERR_BAD_VALUE;
        }
        if (c == '\\') {
            settings_err_t r = read_escape(fp, vstr);
            if (r != SETTINGS_OK) {
                return r;
            }
        } else {
            append_byte(vstr, c);
        }
    }
    // Only blanks or a comment may follow the closing quote: "a" # note is accepted, "a" b is not.
    // By then the text is already in vstr, so callers go by the result and not by the contents.
    uint8_t c = consume_whitespace(fp);
    if (c == '\n' || c == 0) {
        return SETTINGS_OK;
    }
    if (c == '#') {
        next_line(fp);
        return SETTINGS_OK;
    }
    return SETTINGS_ERR_BAD_VALUE;
}

// Up to a line feed, 0 or '#'; trailing spaces, tabs and carriage returns
// are dropped, inner ones stay.
settings_err_t read_bare_value(FIL *fp, uint8_t c, vstr_t *vstr) {
    // Length of the run of droppable blanks at the end of the text so far; any other byte resets
    // it. For 12 # x the bytes 1, 2 and a space are stored, trailing is 1, and len goes from 3
    // back to 2.
    size_t trailing = 0;
    while (c != '\n' && c != 0 && c != '#') {
        append_byte(vstr, c);
        trailing = (c == ' ' || c == '\t' || c == '\r') ? trailing + 1 : 0;
        c = next_byte(fp);
    }
    if (c == '#') {
        next_line(fp);
    }
    // Works on the counted length, so long trailing blanks do not make a short value overflow:
    // true and 20 spaces in a 16-byte buffer count to 24, then return to 4.
    vstr->len -= trailing;
    return SETTINGS_OK;
}

// Compares the key while reading, so no line is ever held in memory. The first definition wins,
// and later duplicates are not reached.
settings_err_t scan(FIL *fp, const char *key, vstr_t *vstr, bool *quoted) {
    for (;;) {
        // The way out when nothing matches. The seek to the end of the file below makes this test
        // true on the next pass.
        if (f_eof(fp) || f_error(fp)) {
            return SETTINGS_ERR_NOT_FOUND;
        }
        uint8_t c = consume_whitespace(fp);
        if (c == '[' || c == 0) {
            // Keys are only looked for before the first table header.
            f_lseek(fp, f_size(fp));
            continue;
        }
        const char *k = key;
        while (*k != '\0' && c == (uint8_t)*k) {
            c = next_byte(fp);
            k++;
        }
        // The key's characters have all matched, but the name in the file may go on: key AB
        // against ABC = 1 arrives here with c as C, which is not an equals sign, so the line is
        // skipped.
        if (*k == '\0') {
            if (is_blank(c)) {
                c = consume_whitespace(fp);
            }
            if (c == '=') {
                c = consume_whitespace(fp);
                *quoted = c == '"';
                // A key with nothing after the equals sign is malformed, which is reported
                // differently from a missing key.
                if (c == '\n' || c == 0) {
                    return SETTINGS_ERR_BAD_VALUE;
                }
                return c == '"' ? read_basic_string(fp, vstr) : read_bare_value(fp, c, vstr);
            }
        }
        // If the comparison stopped on the line feed, the line is already used up and skipping
        // would drop the next one.
        if (c != '\n') {
            next_line(fp);
        }
    }
}

// Prints nothing, so settings_get_obj can try it on values of other kinds. The buffer leaves room
// for 15 characters, too few to overflow long long; longer text gives SETTINGS_ERR_LENGTH.
settings_err_t get_int(const char *key, int *value) {
    char buf[16];
    bool quoted;
    settings_err_t r = settings_get_buf_terminated(key, buf, sizeof(buf), &quoted);
    if (r != SETTINGS_OK) {
        return r;
    }
    if (quoted) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    char *end = nullptr;
    // Base 0 lets the prefix choose: 0x10 is 16 and 010 is 8.
    long long v = strtoll(buf, &end, 0);
    if (end == buf) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    // Matters for text ending in a vertical tab or form feed, which read_bare_value keeps.
    while (is_blank((uint8_t)*end)) {
        end++;
    }
    // Refuses a partly numeric value such as 12ab or 1.5.
    if (*end != '\0') {
        return SETTINGS_ERR_BAD_VALUE;
    }
    // Out of range gives the nearest limit.
    *value = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int)v;
    return SETTINGS_OK;
}

// Digits with an optional point and exponent, covering the whole text: the
// decimal form the interpreter reads (no hexadecimal floats, no words).
bool is_decimal_float(const char *s) {
    // Counts digits on both sides of the point, so 5. and .5 pass while a lone point does not. The
    // exponent's digits are checked separately: 1e+5 passes, 1e does not.
    size_t digits = 0;
    while (*s >= '0' && *s <= '9') {
        s++;
        digits++;
    }
    if (*s == '.') {
        s++;
        while (*s >= '0' && *s <= '9') {
            s++;
            digits++;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (*s == 'e' || *s == 'E') {
        s++;
        if (*s == '+' || *s == '-') {
            s++;
        }
        if (!(*s >= '0' && *s <= '9')) {
            return false;
        }
        while (*s >= '0' && *s <= '9') {
            s++;
        }
    }
    return *s == '\0';
}

settings_err_t get_float(const char *key, float *value) {
    char buf[48];
    bool quoted;
    settings_err_t r = settings_get_buf_terminated(key, buf, sizeof(buf), &quoted);
    if (r != SETTINGS_OK) {
        return r;
    }
    if (quoted) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    const char *s = buf;
    bool negative = false;
    // Only one sign is removed, and is_decimal_float accepts none, so +-5 is refused while -inf
    // works.
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        s++;
    }
    float v;
    if (strlen(s) >= 3 && (strncmp(s, "inf", 3) == 0 || strncmp(s, "nan", 3) == 0)) {
        // The word must end here, so infinity is refused.
        if (s[3] != '\0') {
            return SETTINGS_ERR_BAD_VALUE;
        }
        v = s[0] == 'i' ? INFINITY : NAN;
    } else if (is_decimal_float(s)) {
        // No end pointer is needed, as the whole text has already been checked.
        v = strtof(s, nullptr);
    } else {
        return SETTINGS_ERR_BAD_VALUE;
    }
    *value = negative ? -v : v;
    return SETTINGS_OK;
}

settings_err_t get_bool(const char *key, bool *value) {
    char buf[16];
    bool quoted;
    settings_err_t r = settings_get_buf_terminated(key, buf, sizeof(buf), &quoted);
    if (r != SETTINGS_OK) {
        return r;
    }
    if (quoted) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    // The match is exact: True or 1 is not a boolean.
    if (strcmp(buf, "true") == 0) {
        *value = true;
    } else if (strcmp(buf, "false") == 0) {
        *value = false;
    } else {
        return SETTINGS_ERR_BAD_VALUE;
    }
    return SETTINGS_OK;
}

} // namespace

settings_err_t settings_get_vstr(const char *key, vstr_t *vstr, bool *quoted) {
    *quoted = false;
    fs_user_mount_t *vfs = filesystem_tazmel();
    if (!vfs) {
        return SETTINGS_ERR_OPEN;
    }
    FIL fp;
    if (f_open(&vfs->fatfs, &fp, "/settings.toml", FA_READ) != FR_OK) {
        return SETTINGS_ERR_OPEN;
    }
    // The result is kept until the file is closed, so failed scans close it too.
    settings_err_t result = scan(&fp, key, vstr, quoted);
    f_close(&fp);
    return result;
}

settings_err_t settings_get_raw_vstr(const char *key, vstr_t *vstr) {
    bool quoted;
    return settings_get_vstr(key, vstr, &quoted);
}

settings_err_t settings_get_buf_terminated(const char *key, char *value, size_t value_len, bool *quoted) {
    vstr_t vstr;
    vstr_init_fixed_buf(&vstr, value_len, value);
    settings_err_t r = settings_get_vstr(key, &vstr, quoted);
    if (r != SETTINGS_OK) {
        return r;
    }
    // The NUL is counted like any other byte. With value_len 16, 15 characters total 16 and fit;
    // 16 characters total 17 and give SETTINGS_ERR_LENGTH, with no NUL stored.
    append_byte(&vstr, 0);
    return vstr.len > value_len ? SETTINGS_ERR_LENGTH : SETTINGS_OK;
}

void settings_print_error(const char *key, settings_err_t result) {
    if (result == SETTINGS_OK || result == SETTINGS_ERR_OPEN || result == SETTINGS_ERR_NOT_FOUND) {
        return;
    }
    ov_cprintf(&ov_plat_print, OV_COMPRESSED_ROM_TEXT("An error occurred while retrieving '%s':\r\n"), key);
    if (result == SETTINGS_ERR_UNICODE) {
        ov_cprintf(&ov_plat_print, OV_COMPRESSED_ROM_TEXT("Invalid unicode escape"));
    } else if (result == SETTINGS_ERR_BAD_VALUE) {
        ov_cprintf(&ov_plat_print, OV_COMPRESSED_ROM_TEXT("Invalid format"));
    } else {
        // SETTINGS_ERR_LENGTH is the one error that gets here.
        ov_cprintf(&ov_plat_print, OV_COMPRESSED_ROM_TEXT("Internal error"));
    }
    ov_print_str(&ov_plat_print, "\n");
}

settings_err_t settings_get_str(const char *key, char *value, size_t value_len) {
    bool quoted;
    settings_err_t r = settings_get_buf_terminated(key, value, value_len, &quoted);
    // A bare value is the wrong kind here: 5 without quotes is refused.
    if (r == SETTINGS_OK && !quoted) {
        r = SETTINGS_ERR_BAD_VALUE;
    }
    settings_print_error(key, r);
    return r;
}

settings_err_t settings_get_int(const char *key, int *value) {
    // The silent helper does the work, and the report is added only at this level.
    settings_err_t r = get_int(key, value);
    settings_print_error(key, r);
    return r;
}

settings_err_t settings_get_float(const char *key, float *value) {
    settings_err_t r = get_float(key, value);
    settings_print_error(key, r);
    return r;
}

settings_err_t settings_get_obj(const char *key, ov_obj_t *value) {
    vstr_t vstr;
    vstr_init(&vstr, 32);
    bool quoted;
    settings_err_t r = settings_get_vstr(key, &vstr, &quoted);
    if (r != SETTINGS_OK) {
        return r;
    }
    if (quoted) {
        // The reader passes raw file bytes through, so they are checked before becoming a str.
        if (!utf8_check((const uint8_t *)vstr.buf, vstr.len)) {
            return SETTINGS_ERR_BAD_VALUE;
        }
        *value = ov_obj_new_str(vstr.buf, vstr.len);
        return SETTINGS_OK;
    }
    bool b;
    int i;
    float f;
    // Each attempt looks the key up in the file again. Integers go before floats because 1 would
    // pass as either; 1.5 fails get_int at the point and becomes a float.
    if (get_bool(key, &b) == SETTINGS_OK) {
        *value = ov_obj_new_bool(b);
    } else if (get_int(key, &i) == SETTINGS_OK) {
        *value = ov_obj_new_int(i);
    } else if (get_float(key, &f) == SETTINGS_OK) {
        *value = ov_obj_new_float(f);
    } else {
        // Stands for whatever the three attempts returned, a too-long bare value included.
        return SETTINGS_ERR_BAD_VALUE;
    }
    return SETTINGS_OK;
}
