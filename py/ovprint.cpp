// Printing through output sinks: padding (with separators in zero fill),
// integers of any size in bases 2 to 16, floats, and the firmware's printf
// with %q (interned string) and %S (message text).
#include "py/ovprint.h"

#include "py/formatfloat.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "py/gc.h"
#include "py/objint.h"
#include "py/ovhal.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/unicode.h"

namespace {

// Ignores its data argument, which is why both sinks below carry nullptr. The text goes to the
// HAL's newline-converting output, not through a Python stream object.
void plat_print_strn(void *, const char *str, size_t len) { ov_hal_stdout_tx_strn_cooked(str, len); }

constexpr char pad_spaces[] = "                ";
constexpr char pad_zeroes[] = "0000000000000000";
// Fill goes out in runs of up to 16 characters, so a padding of 40 costs three sink calls (16, 16
// and 8). The assertion below counts the terminating NUL, hence the + 1; the strings and this
// constant change together.
constexpr int pad_chunk = 16;
static_assert(sizeof(pad_spaces) == pad_chunk + 1 && sizeof(pad_zeroes) == pad_chunk + 1, "16-character runs");

// Emits `count` fill characters: runs from the constant strings for space and
// zero, the UTF-8 form of any other code point one at a time.
void emit_fill(const ov_print_t *print, unichar fill, int count) {
    // A fill of 0 stands for a space. Other code points leave run null and take the encoding path
    // below. A count of zero or less emits nothing on either path, so callers pass the results of
    // split_pad without testing them.
    const char *run = fill == ' ' || fill == 0 ? pad_spaces : fill == '0' ? pad_zeroes : nullptr;
    if (run) {
        while (count > 0) {
            int n = count < pad_chunk ? count : pad_chunk;
            print->print_strn(print->data, run, (size_t)n);
            count -= n;
        }
        return;
    }
    // Four bytes hold the longest UTF-8 form. count is in characters: a two-byte fill with count 3
    // sends 6 bytes, while the callers' totals count 3.
    char enc[4];
    size_t n = utf8_encode(fill, enc);
    while (count-- > 0) {
        print->print_strn(print->data, enc, n);
    }
}

// Zero padding for digits grouped by `group` with separator `sep`: position i
// of a field `width` wide holds the separator when (width - i) is a multiple
// of group + 1, so the padding continues the grouping of the digits.
void emit_grouped_zeros(const ov_print_t *print, char sep, int group, int count, int width) {
    // k runs from 0 to group and calls for the separator when it equals group. For group 3 and
    // width 9 the cycle is 4 and k starts at 3 - 9 % 4 = 2: position 0 gets '0', position 1 the
    // separator (8 characters remain), and the next separator falls on position 5 (4 remain).
    int cycle = group + 1;
    int k = cycle - 1 - width % cycle; // cycle position of the first padding character
    char buf[pad_chunk];
    // k is carried from one chunk to the next, so padding longer than 16 characters keeps its
    // grouping across sink calls.
    while (count > 0) {
        int n = count < pad_chunk ? count : pad_chunk;
        for (int i = 0; i < n; i++) {
            buf[i] = k == group ? sep : '0';
            k = k == group ? 0 : k + 1;
        }
        print->print_strn(print->data, buf, (size_t)n);
        count -= n;
    }
}

// Shares out the missing width. LEFT_ADJUST wins when both alignment flags are set, and centring
// puts the odd character on the right: a pad of 5 becomes 2 and 3. Text that already fills the
// width gets no padding and is never cut; a negative width ends there as well.
void split_pad(int len, int flags, int width, int *left, int *right) {
    int pad = width - len;
    *left = 0;
    *right = 0;
    if (pad <= 0) {
        return;
    }
    if (flags & PF_FLAG_LEFT_ADJUST) {
        *right = pad;
    } else if (flags & PF_FLAG_CENTER_ADJUST) {
        *left = pad / 2;
        *right = pad - *left;
    } else {
        *left = pad;
    }
}

// ov_print_strn with the digit group size of the separator given by the caller.
int print_strn_grouped(const ov_print_t *print, const char *str, size_t len, int flags, unichar fill, int width,
                       int group) {
    int left;
    int right;
    split_pad((int)len, flags, width, &left, &right);
    char sep = pf_flag_separator(flags);
    // Grouping needs left padding, a '0' fill and a separator together. In every other case the
    // separator bits have no effect on the padding.
    if (left > 0 && fill == '0' && sep) {
        // The text never begins with a separator.
        if (width % (group + 1) == 0) {
            // With "1,234", group 3 and width 8 the first position would be a separator, as 8 is a
            // multiple of 4. Width becomes 9 and left goes from 3 to 4, giving "0,001,234". The
            // result is then one character wider than asked, and the returned total includes it.
            width++;
            left++;
        }
        emit_grouped_zeros(print, sep, group, left, width);
    } else {
        emit_fill(print, fill, left);
    }
    if (len) {
        print->print_strn(print->data, str, len);
    }
    emit_fill(print, fill, right);
    return (int)len + left + right;
}

// Digits of v (no sign) written backwards ending at `end`, grouped by `group`
// with `sep` (0 for none); returns the first character.
char *small_digits(char *end, ov_uint_t v, int base, int base_char, char sep, int group) {
    // Nothing here checks the start of the buffer, so the caller must leave room for all digits
    // and separators: a 32-bit value in base 2 with groups of 4 needs 32 + 7 = 39 characters. The
    // loop body runs at least once, so a value of 0 gives "0".
    char *b = end;
    int in_group = 0;
    do {
        // The separator is written only when another digit is about to follow, so the text never
        // begins with one: 123456 gives "123,456".
        if (sep && in_group == group) {
            *--b = sep;
            in_group = 0;
        }
        unsigned d = (unsigned)(v % (unsigned)base);
        v /= (unsigned)base;
        *--b = (char)(d < 10 ? '0' + d : base_char + d - 10);
        in_group++;
    } while (v);
    return b;
}

// Empty text makes no sink call.
void emit(const ov_print_t *print, const char *s, size_t len) {
    if (len) {
        print->print_strn(print->data, s, len);
    }
}

} // namespace

const ov_print_t ov_plat_print = {nullptr, plat_print_strn};
const ov_print_t ov_sys_stdout_print = {nullptr, plat_print_strn};

int ov_print_str(const ov_print_t *print, const char *str) {
    size_t len = strlen(str);
    emit(print, str, len);
    return (int)len;
}

int ov_print_strn(const ov_print_t *print, const char *str, size_t len, int flags, unichar fill, int width) {
    // Decimal digits group by 3 with ',', any base by 4 with '_'.
    return print_strn_grouped(print, str, len, flags, fill, width, pf_flag_separator(flags) == '_' ? 4 : 3);
}

// Builds the digits backwards from the end of the buffer, then moves b down to put prefix and sign
// in front. A 32-bit value takes at most 32 binary digits, two prefix characters and a sign, 35 of
// the 40 bytes. Separators are not supported here; ov_print_ov_int handles them for int objects.
int ov_print_int(const ov_print_t *print, ov_uint_t x, int sgn, int base, int base_char, int flags, unichar fill,
                 int width) {
    char sign = 0;
    if (sgn && (ov_int_t)x < 0) {
        sign = '-';
        // Negating the unsigned word is defined for every value, including the most negative one,
        // whose magnitude does not fit the signed type.
        x = -x;
    } else if (flags & PF_FLAG_SHOW_SIGN) {
        sign = '+';
    } else if (flags & PF_FLAG_SPACE_SIGN) {
        sign = ' ';
    }
    char buf[40];
    char *b = small_digits(buf + sizeof(buf), x, base, base_char, 0, 0);
    if (flags & PF_FLAG_SHOW_PREFIX) {
        // The letter follows the case of the digits: with base_char 'A', 'A' + 'x' - 'a' is 'X'.
        // Octal gets no prefix here unless the letter flag is set.
        if (base == 16) {
            *--b = (char)(base_char + 'x' - 'a');
            *--b = '0';
        } else if (base == 8 && (flags & PF_FLAG_SHOW_OCTAL_LETTER)) {
            *--b = (char)(base_char + 'o' - 'a');
            *--b = '0';
        } else if (base == 2) {
            *--b = (char)(base_char + 'b' - 'a');
            *--b = '0';
        }
    }
    int len = (int)(buf + sizeof(buf) - b);
    // The digits above were made without separators. If these bits stayed set, ov_print_strn would
    // group the zero fill alone.
    flags &= ~PF_FLAG_SEP_MASK;
    if (fill == '0' || (flags & PF_FLAG_PAD_AFTER_SIGN)) {
        // Zero padding goes between the sign and the digits.
        int chrs = 0;
        // The sign goes out first and uses up one column: -42 with fill '0' and width 6 sends "-"
        // and then "00042", and 6 is returned.
        if (sign) {
            print->print_strn(print->data, &sign, 1);
            chrs++;
            width--;
        }
        return chrs + ov_print_strn(print, b, (size_t)len, flags, fill, width);
    }
    if (sign) {
        *--b = sign;
        len++;
    }
    return ov_print_strn(print, b, (size_t)len, flags, fill, width);
}

// Keeps sign and prefix (pre) apart from the digits, because the flags decide whether padding
// falls before, between or after them. One of the three branches near the end emits all parts and
// computes the returned count.
int ov_print_ov_int(const ov_print_t *print, ov_obj_t x, int base, int base_char, int flags, unichar fill, int width,
                    int prec) {
    if (!ov_obj_is_int(x)) {
        x = ov_obj_new_int(ov_obj_get_int(x)); // bools and int-like objects
    }
    if (fill == '0' && !(flags & (PF_FLAG_LEFT_ADJUST | PF_FLAG_CENTER_ADJUST))) {
        if (prec > width) {
            width = prec;
        }
        prec = 0;
    }
    char sep = pf_flag_separator(flags);
    // Decimal digits group by 3 even with '_', where ov_print_strn would choose 4. That is why the
    // padding below calls print_strn_grouped with this value.
    int group = base == 10 ? 3 : 4;

    // The digits of |x|: small integers on the stack, big ones there too when
    // short enough, else on the heap.
    char stack_buf[48];
    char *heap_buf = nullptr;
    const char *digits;
    size_t n_digits;
    bool neg;
    if (ov_obj_is_small_int(x)) {
        ov_int_t v = OV_OBJ_SMALL_INT_VALUE(x);
        neg = v < 0;
        char *end = stack_buf + sizeof(stack_buf);
        digits = small_digits(end, neg ? (ov_uint_t)-v : (ov_uint_t)v, base, base_char, sep, group);
        n_digits = (size_t)(end - digits);
    } else {
        // ov_obj_int_formatted receives the address of buf and may replace it with a larger
        // buffer. A changed pointer is the sign that there is heap memory to free at the end.
        char *buf = stack_buf;
        size_t size = sizeof(stack_buf);
        size_t len;
        const char *text = ov_obj_int_formatted(&buf, &size, &len, x, base, nullptr, (char)base_char, sep);
        if (buf != stack_buf) {
            heap_buf = buf;
        }
        // The minus sign is stepped over (neg counts as 0 or 1), so both paths leave only the
        // magnitude in digits and the sign is added once, through pre.
        neg = text[0] == '-';
        digits = text + neg;
        n_digits = len - neg;
    }

    // At most three are used: a sign, '0' and a letter.
    char pre[4];
    size_t n_pre = 0;
    if (neg) {
        pre[n_pre++] = '-';
    } else if (flags & PF_FLAG_SHOW_SIGN) {
        pre[n_pre++] = '+';
    } else if (flags & PF_FLAG_SPACE_SIGN) {
        pre[n_pre++] = ' ';
    }
    if (flags & PF_FLAG_SHOW_PREFIX) {
        // Octal without the letter flag leaves letter at 0 but still gets a lone '0', so 8 prints
        // as "010". Base 10 gets no prefix.
        char letter = base == 2 ? 'b' : base == 16 ? 'x' : base == 8 && (flags & PF_FLAG_SHOW_OCTAL_LETTER) ? 'o' : 0;
        if (letter || base == 8) {
            pre[n_pre++] = '0';
        }
        if (letter) {
            pre[n_pre++] = (char)(base_char + letter - 'a');
        }
    }

    int chrs = 0;
    if (prec > 1) {
        // At least prec digits, zero-filled; spaces make up the width.
        int zeros = prec > (int)n_digits ? prec - (int)n_digits : 0;
        // For -42 with prec 5 and width 8, n_pre is 1, n_digits 2 and zeros 3, so field is 6 and
        // two spaces complete the width: "  -00042".
        int field = (int)(n_pre + n_digits) + zeros;
        int spaces = width > field ? width - field : 0;
        if (!(flags & PF_FLAG_LEFT_ADJUST)) {
            emit_fill(print, ' ', spaces);
        }
        emit(print, pre, n_pre);
        emit_fill(print, '0', zeros);
        emit(print, digits, n_digits);
        if (flags & PF_FLAG_LEFT_ADJUST) {
            emit_fill(print, ' ', spaces);
        }
        chrs = field + spaces;
    } else if (flags & PF_FLAG_PAD_AFTER_SIGN) {
        // Sign and prefix take their columns from the width first. -1234 with ',' fill '0' and
        // width 9 leaves 8 for the digits, which widens to "0,001,234", so 10 characters are
        // emitted and returned.
        emit(print, pre, n_pre);
        chrs = (int)n_pre + print_strn_grouped(print, digits, n_digits, flags, fill, width - (int)n_pre, group);
    } else {
        // The whole text is aligned; zero fill does not continue the grouping here.
        int left;
        int right;
        split_pad((int)(n_pre + n_digits), flags, width, &left, &right);
        emit_fill(print, fill, left);
        emit(print, pre, n_pre);
        emit(print, digits, n_digits);
        emit_fill(print, fill, right);
        chrs = (int)(n_pre + n_digits) + left + right;
    }
    // digits may point into this buffer, so it is released only after the last emit.
    if (heap_buf) {
        m_free(heap_buf);
    }
    return chrs;
}

int ov_print_float(const ov_print_t *print, ov_float_t f, char fmt, int flags, unichar fill, int width, int prec) {
    // 33 bytes for the digits, 3 more for ".0" and "%".
    char buf[36];
    // '+' takes precedence when both sign flags are set.
    char sign = (flags & PF_FLAG_SHOW_SIGN) ? '+' : (flags & PF_FLAG_SPACE_SIGN) ? ' ' : 0;
    int len = ov_format_float(f, buf, 33, fmt, prec, sign);
    // Text with an exponent stays as it is, and the test for 'n' catches both "inf" and "nan". So
    // "3" becomes "3.0", while "1e+20" and "nan" do not change.
    if ((flags & PF_FLAG_ALWAYS_DECIMAL) && !memchr(buf, '.', (size_t)len) && !memchr(buf, 'e', (size_t)len) &&
        !memchr(buf, 'E', (size_t)len) && !memchr(buf, 'n', (size_t)len) && !memchr(buf, 'N', (size_t)len)) {
        buf[len++] = '.';
        buf[len++] = '0';
    }
    if (flags & PF_FLAG_ADD_PERCENT) {
        buf[len++] = '%';
    }
    flags &= ~PF_FLAG_SEP_MASK;
    // Space, '+' and '-' all sort below '0', while digits and the letters of "inf" and "nan" do
    // not, so this detects a sign. -1.5 with fill '0' and width 7 sends "-" and then "0001.5".
    if ((flags & PF_FLAG_PAD_AFTER_SIGN) && len > 0 && buf[0] < '0') {
        print->print_strn(print->data, buf, 1);
        return 1 + ov_print_strn(print, buf + 1, (size_t)len - 1, flags, fill, width - 1);
    }
    return ov_print_strn(print, buf, (size_t)len, flags, fill, width);
}

int ov_printf(const ov_print_t *print, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = ov_vprintf(print, fmt, ap);
    va_end(ap);
    return n;
}

// Alternates between literal runs, each sent in one piece, and directives read in the order flags,
// width, precision, length, letter. Arguments are taken in that same order, so a '*' width comes
// before a '*' precision and both before the value. The total includes padding.
int ov_vprintf(const ov_print_t *print, const char *fmt, va_list args) {
    int chrs = 0;
    for (;;) {
        const char *f = fmt;
        while (*f != '\0' && *f != '%') {
            f++;
        }
        if (f > fmt) {
            print->print_strn(print->data, fmt, (size_t)(f - fmt));
            chrs += (int)(f - fmt);
            fmt = f;
        }
        if (*fmt == '\0') {
            break;
        }
        fmt++; // the '%'

        int flags = 0;
        char fill = ' ';
        for (;; fmt++) {
            if (*fmt == '-') {
                flags |= PF_FLAG_LEFT_ADJUST;
            } else if (*fmt == '+') {
                flags |= PF_FLAG_SHOW_SIGN;
            } else if (*fmt == ' ') {
                flags |= PF_FLAG_SPACE_SIGN;
            } else if (*fmt == '#') {
                flags |= PF_FLAG_SHOW_PREFIX;
            } else if (*fmt == '0') {
                flags |= PF_FLAG_PAD_AFTER_SIGN;
                fill = '0';
            } else {
                break;
            }
        }
        // Tested after all flags are read, so "%-05d" and "%0-5d" behave alike.
        if (flags & PF_FLAG_LEFT_ADJUST) {
            fill = ' '; // zeros never go to the right of a number
        }
        int width = 0;
        if (*fmt == '*') {
            // A negative argument gives no padding, since split_pad finds nothing missing.
            width = va_arg(args, int);
            fmt++;
        } else {
            while ('0' <= *fmt && *fmt <= '9') {
                width = width * 10 + *fmt++ - '0';
            }
        }
        // -1 marks an absent precision, which differs from 0: "%.0s" prints nothing, "%s" the
        // whole string.
        int prec = -1;
        if (*fmt == '.') {
            fmt++;
            if (*fmt == '*') {
                prec = va_arg(args, int);
                if (prec < 0) {
                    prec = 0;
                }
                fmt++;
            } else {
                prec = 0;
                while ('0' <= *fmt && *fmt <= '9') {
                    prec = prec * 10 + *fmt++ - '0';
                }
            }
        }
        int longs = 0;
        while (*fmt == 'l') {
            longs++;
            fmt++;
        }
        if (*fmt == 'z') {
            fmt++;
        }
        // A format that ends inside a directive stops here and prints nothing for it. Otherwise
        // the step at the end of the loop would move past the terminator.
        if (*fmt == '\0') {
            break;
        }
        switch (*fmt) {
            case 'b': {
                bool v = va_arg(args, int) != 0;
                chrs += ov_print_strn(print, v ? "true" : "false", v ? 4 : 5, flags, fill, width);
                break;
            }
            case 'c': {
                // A code point above 127 is written as UTF-8, so texts stay valid.
                char enc[4];
                size_t n = utf8_encode((unichar)va_arg(args, int), enc);
                // ov_print_strn counts bytes, so the n bytes of the encoded character are replaced
                // by 1: a two-byte character without padding adds 2 - 2 + 1 = 1.
                chrs += ov_print_strn(print, enc, n, flags, fill, width) - (int)n + 1;
                break;
            }
            case 'q': {
                qstr q = va_arg(args, qstr);
                size_t len;
                const char *str = (const char *)qstr_data(q, &len);
                if (prec >= 0 && (size_t)prec < len) {
                    len = (size_t)prec;
                }
                chrs += ov_print_strn(print, str, len, flags, fill, width);
                break;
            }
            case 'S': {
                ov_rom_error_text_t text = va_arg(args, ov_rom_error_text_t);
                // need includes the terminating NUL, hence need - 1 below. The buffer lives on the
                // stack for this case only, and its size follows the message.
                size_t need = decompress_length(text);
                char buf[need];
                decompress(text, buf);
                size_t len = need - 1;
                if (prec >= 0 && (size_t)prec < len) {
                    len = (size_t)prec;
                }
                chrs += ov_print_strn(print, buf, len, flags, fill, width);
                break;
            }
            case 's': {
                const char *str = va_arg(args, const char *);
                if (!str) {
                    str = "(null)";
                }
                // strnlen stops at the precision, so with one given the string need not be
                // NUL-terminated within that many bytes.
                size_t len = prec >= 0 ? strnlen(str, (size_t)prec) : strlen(str);
                chrs += ov_print_strn(print, str, len, flags, fill, width);
                break;
            }
            case 'd':
            case 'i':
                if (longs >= 2) {
                    // Read as 64 bits whatever its value, because the argument list must advance
                    // by the size the caller passed. Only the printing depends on the range.
                    long long v = va_arg(args, long long);
                    if (v >= INT32_MIN && v <= INT32_MAX) {
                        chrs += ov_print_int(print, (ov_uint_t)(ov_int_t)v, 1, 10, 'a', flags, fill, width);
                    } else {
                        // Wider than a word: the digits of the magnitude.
                        char buf[24];
                        char *b = buf + sizeof(buf);
                        // Subtracting in unsigned arithmetic also covers the lowest 64-bit value.
                        // Its 19 digits and sign fit the 24 bytes.
                        unsigned long long m = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
                        do {
                            *--b = (char)('0' + m % 10);
                            m /= 10;
                        } while (m);
                        if (v < 0) {
                            *--b = '-';
                        }
                        chrs += ov_print_strn(print, b, (size_t)(buf + sizeof(buf) - b), flags, fill, width);
                    }
                } else {
                    chrs += ov_print_int(print, (ov_uint_t)va_arg(args, int), 1, 10, 'a', flags, fill, width);
                }
                break;
            case 'u':
                chrs += ov_print_int(print, va_arg(args, unsigned), 0, 10, 'a', flags, fill, width);
                break;
            case 'x':
                chrs += ov_print_int(print, va_arg(args, unsigned), 0, 16, 'a', flags, fill, width);
                break;
            case 'X':
                chrs += ov_print_int(print, va_arg(args, unsigned), 0, 16, 'A', flags, fill, width);
                break;
            case 'o':
                chrs += ov_print_int(print, va_arg(args, unsigned), 0, 8, 'a', flags, fill, width);
                break;
            case 'p':
            case 'P':
                // "0x" takes the directive's padding; the digits follow it.
                chrs += ov_print_strn(print, "0x", 2, flags, fill, width);
                chrs += ov_print_int(print, (ov_uint_t)va_arg(args, void *), 0, 16, *fmt == 'P' ? 'A' : 'a', 0, ' ',
                                     0);
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
                chrs += ov_print_float(print, (ov_float_t)va_arg(args, double), *fmt, flags, fill, width, prec);
                break;
            case '%':
                print->print_strn(print->data, "%", 1);
                chrs++;
                break;
            default:
                // An unknown directive is printed as it stands.
                print->print_strn(print->data, fmt, 1);
                chrs++;
                break;
        }
        fmt++;
    }
    return chrs;
}

int ov_cprintf(const ov_print_t *print, ov_rom_error_text_t compressed_fmt, ...) {
    va_list ap;
    va_start(ap, compressed_fmt);
    int n = ov_vcprintf(print, compressed_fmt, ap);
    va_end(ap);
    return n;
}

// The expanded format lives in this frame and has to last only until ov_vprintf returns. The stack
// needed grows with the length of the message.
int ov_vcprintf(const ov_print_t *print, ov_rom_error_text_t compressed_fmt, va_list args) {
    size_t need = decompress_length(compressed_fmt);
    char fmt[need];
    decompress(compressed_fmt, fmt);
    return ov_vprintf(print, fmt, args);
}
