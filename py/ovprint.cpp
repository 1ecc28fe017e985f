// Printing through output sinks: padded text, integers in any base, and
// the firmware's printf with %q (interned string) and %S (message text).
#include "py/ovprint.h"

#include <stdint.h>
#include <string.h>

#include "py/ovhal.h"
#include "py/qstr.h"

namespace {

void plat_print_strn(void *, const char *str, size_t len) { ov_hal_stdout_tx_strn_cooked(str, len); }

constexpr char pad_spaces[] = "                ";
constexpr char pad_zeroes[] = "0000000000000000";

// Emits `count` fill characters, in runs from a static buffer when possible.
void pad(const ov_print_t *print, char fill, int count) {
    const char *run = fill == ' ' ? pad_spaces : fill == '0' ? pad_zeroes : nullptr;
    if (run) {
        while (count > 0) {
            int n = count < 16 ? count : 16;
            print->print_strn(print->data, run, (size_t)n);
            count -= n;
        }
        return;
    }
    while (count-- > 0) {
        print->print_strn(print->data, &fill, 1);
    }
}

} // namespace

const ov_print_t ov_plat_print = {nullptr, plat_print_strn};
const ov_print_t ov_sys_stdout_print = {nullptr, plat_print_strn};

int ov_print_str(const ov_print_t *print, const char *str) {
    size_t len = strlen(str);
    if (len) {
        print->print_strn(print->data, str, len);
    }
    return (int)len;
}

int ov_print_strn(const ov_print_t *print, const char *str, size_t len, int flags, char fill, int width) {
    int left = 0;
    int right = 0;
    int pad_total = width - (int)len;
    if (pad_total > 0) {
        if (flags & PF_FLAG_LEFT_ADJUST) {
            right = pad_total;
        } else if (flags & PF_FLAG_CENTER_ADJUST) {
            left = pad_total / 2;
            right = pad_total - left;
        } else {
            left = pad_total;
        }
    }
    pad(print, fill, left);
    if (len) {
        print->print_strn(print->data, str, len);
    }
    pad(print, fill, right);
    return (int)len + (left > 0 ? left : 0) + (right > 0 ? right : 0);
}

int ov_print_int(const ov_print_t *print, ov_uint_t x, int sgn, int base, int base_char, int flags, char fill,
                 int width) {
    char sign = 0;
    if (sgn && (ov_int_t)x < 0) {
        sign = '-';
        x = -x;
    } else if (flags & PF_FLAG_SHOW_SIGN) {
        sign = '+';
    } else if (flags & PF_FLAG_SPACE_SIGN) {
        sign = ' ';
    }
    char buf[40];
    char *b = buf + sizeof(buf);
    do {
        unsigned d = (unsigned)(x % (unsigned)base);
        x /= (unsigned)base;
        *--b = (char)(d < 10 ? '0' + d : base_char + d - 10);
    } while (x);
    if (flags & PF_FLAG_SHOW_PREFIX) {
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
    int chrs = 0;
    if (fill == '0' || (flags & PF_FLAG_PAD_AFTER_SIGN)) {
        // Zero padding goes between the sign and the digits.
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

int ov_printf(const ov_print_t *print, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = ov_vprintf(print, fmt, ap);
    va_end(ap);
    return n;
}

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
                fill = '0';
            } else {
                break;
            }
        }
        int width = 0;
        if (*fmt == '*') {
            width = va_arg(args, int);
            fmt++;
        } else {
            while ('0' <= *fmt && *fmt <= '9') {
                width = width * 10 + *fmt++ - '0';
            }
        }
        int prec = -1;
        if (*fmt == '.') {
            fmt++;
            if (*fmt == '*') {
                prec = va_arg(args, int);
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
        if (*fmt == '\0') {
            break;
        }
        switch (*fmt) {
            case 'b':
                chrs += ov_print_str(print, va_arg(args, int) ? "true" : "false");
                break;
            case 'c': {
                char c = (char)va_arg(args, int);
                chrs += ov_print_strn(print, &c, 1, flags, fill, width);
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
                size_t len = prec >= 0 ? strnlen(str, (size_t)prec) : strlen(str);
                chrs += ov_print_strn(print, str, len, flags, fill, width);
                break;
            }
            case 'd':
            case 'i':
                if (longs >= 2) {
                    long long v = va_arg(args, long long);
                    if (v >= INT32_MIN && v <= INT32_MAX) {
                        chrs += ov_print_int(print, (ov_uint_t)(ov_int_t)v, 1, 10, 'a', flags, fill, width);
                    } else {
                        // Wider than a word: print the digits of the magnitude.
                        char buf[24];
                        char *b = buf + sizeof(buf);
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
                    ov_int_t v = longs ? (ov_int_t)va_arg(args, long) : (ov_int_t)va_arg(args, int);
                    chrs += ov_print_int(print, (ov_uint_t)v, 1, 10, 'a', flags, fill, width);
                }
                break;
            case 'u':
                chrs += ov_print_int(print, longs ? (ov_uint_t)va_arg(args, unsigned long) : va_arg(args, unsigned), 0,
                                     10, 'a', flags, fill, width);
                break;
            case 'x':
                chrs += ov_print_int(print, longs ? (ov_uint_t)va_arg(args, unsigned long) : va_arg(args, unsigned), 0,
                                     16, 'a', flags, fill, width);
                break;
            case 'X':
                chrs += ov_print_int(print, longs ? (ov_uint_t)va_arg(args, unsigned long) : va_arg(args, unsigned), 0,
                                     16, 'A', flags, fill, width);
                break;
            case 'o':
                chrs += ov_print_int(print, va_arg(args, unsigned), 0, 8, 'a', flags, fill, width);
                break;
            case 'p':
            case 'P':
                // Addresses print as 0x-prefixed hexadecimal.
                chrs += ov_print_str(print, "0x");
                chrs += ov_print_int(print, (ov_uint_t)va_arg(args, void *), 0, 16, *fmt == 'P' ? 'A' : 'a', flags,
                                     fill, width);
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

int ov_vcprintf(const ov_print_t *print, ov_rom_error_text_t compressed_fmt, va_list args) {
    size_t need = decompress_length(compressed_fmt);
    char fmt[need];
    decompress(compressed_fmt, fmt);
    return ov_vprintf(print, fmt, args);
}
