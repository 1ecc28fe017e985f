// Float to decimal text. Digits come from a 32-bit integer mantissa; each
// candidate text is read back with the decimal reader and kept only when it
// gives the same packed float, so repr() round-trips with few digits.
#include "py/formatfloat.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include "py/objfloat.h"
#include "py/parsenum.h"

namespace {

// 10^9 is the largest power of ten below 2^32: at most 9 mantissa digits.
constexpr int max_mantissa_digits = 9;
// Most floats read back exactly with 6 digits or fewer.
constexpr int first_attempt_digits = 6;
constexpr int search_rounds = 12;
// dec value meaning that the digit writer writes no point.
constexpr int no_point = 255;

constexpr uint32_t pow10_table[max_mantissa_digits + 1] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000,
};

uint32_t float_bits(ov_float_t f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

ov_float_t bits_float(uint32_t bits) {
    ov_float_t f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

// f * 10^k with the decimal reader's arithmetic: 2^k goes into the exponent
// field, 5^k is a multiplication (for 5^1 .. 5^10 an exact division), so
// text and read-back scale alike.
ov_float_t decimal_exp(ov_float_t f, int k) {
    if (f == 0 || k == 0) {
        return f;
    }
    if (fabsf(f) < FLT_MIN) {
        // A subnormal has no exponent field to raise: move it into the
        // normal range and back, both exact for the results used here.
        return decimal_exp(f * 0x1p24f, k) * 0x1p-24f;
    }
    uint32_t bits = float_bits(f);
    int field = (int)((bits >> 23) & 0xff) + k;
    if (field < 1 || field > 254) {
        return k > 0 ? (ov_float_t)INFINITY : (ov_float_t)0;
    }
    f = bits_float((bits & ~(0xffu << 23)) | ((uint32_t)field << 23));
    // Rounded as on the chip, where the host's library or unit is wider.
    if (k >= -10 && k <= -1) {
        return ov_float_round(f / ov_float_round(powf(5.0f, (ov_float_t)-k)));
    }
    return ov_float_round(f * ov_float_round(powf(5.0f, (ov_float_t)k)));
}

// Reads a candidate text back with the decimal reader.
ov_float_t read_back(const char *text, const char *end) {
    return ov_obj_float_get(ov_parse_num_decimal(text, (size_t)(end - text), false, false, nullptr));
}

// A candidate is exact when it matches f in the bits a float word keeps.
bool same_word(ov_float_t a, ov_obj_t target) { return ov_obj_new_float(a) == target; }

int min_int(int a, int b) { return a < b ? a : b; }

} // namespace

int ov_format_mantissa(uint32_t mantissa, uint32_t mantissa_cap, char *buf, char *s, int num_digits,
                       int max_exp_zeros, int trailing_zeros, int dec, int e, unsigned fmt_flags) {
    unsigned mode = fmt_flags & OV_FLOAT_FMT_MODE_MASK;
    if (mantissa != 0 && mantissa >= mantissa_cap) {
        // Rounding carried into a new leading digit.
        if (mode == OV_FLOAT_FMT_FIXED) {
            num_digits++;
            if (dec != no_point) {
                dec++;
            }
        } else {
            mantissa /= 10;
            e++;
        }
    }
    char *text = s;
    if (mode == OV_FLOAT_FMT_GENERAL && e != 0) {
        if (e >= -4 && e < 0) {
            // 0.000ddd: the leading zeros replace as many trailing zero
            // digits, so the text grows by at most the "0.".
            int c = 0;
            while (c < -e && mantissa % 10 == 0) {
                mantissa /= 10;
                c++;
            }
            num_digits -= c;
            *s++ = '0';
            *s++ = '.';
            for (int i = 0; i < -e - 1; i++) {
                *s++ = '0';
            }
            e = 0;
            dec = no_point;
        } else if (e > 0 && e < max_exp_zeros) {
            dec += e;
            e = 0;
            if (dec >= num_digits) {
                trailing_zeros = dec - num_digits + 1;
            }
        }
    }

    // Integer part length; the point goes where it ends, unless that is the
    // end of the whole number.
    int int_len = dec == no_point ? -1 : dec + 1;
    char digits[max_mantissa_digits + 1];
    for (int i = num_digits - 1; i >= 0; i--) {
        digits[i] = (char)('0' + mantissa % 10);
        mantissa /= 10;
    }
    for (int i = 0; i < num_digits; i++) {
        *s++ = digits[i];
        if (i + 1 == int_len && int_len < num_digits) {
            *s++ = '.';
        }
    }
    for (int i = 0; i < trailing_zeros; i++) {
        if (num_digits + i == int_len) {
            *s++ = '.';
        }
        *s++ = '0';
    }

    if (mode == OV_FLOAT_FMT_GENERAL && memchr(buf, '.', (size_t)(s - buf)) != nullptr) {
        while (s > text && s[-1] == '0') {
            s--;
        }
        if (s[-1] == '.') {
            s--;
        }
    }

    if (mode != OV_FLOAT_FMT_FIXED && (e != 0 || mode == OV_FLOAT_FMT_EXP)) {
        *s++ = (fmt_flags & OV_FLOAT_FMT_LOWER) ? 'e' : 'E';
        if (e < 0) {
            *s++ = '-';
            e = -e;
        } else {
            *s++ = '+';
        }
        if (e > 99) {
            *s++ = (char)('0' + e / 100);
            e %= 100;
        }
        *s++ = (char)('0' + e / 10);
        *s++ = (char)('0' + e % 10);
    }
    *s = '\0';
    return (int)(s - buf);
}

int ov_format_float(ov_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign) {
    if (buf_size <= 18) {
        ov_fatal("float text buffer too small");
    }
    const size_t full_size = buf_size;
    char *s = buf;
    if (signbit(f) && !isnan(f)) {
        *s++ = '-';
        f = -f;
        buf_size--;
    } else if (sign != 0) {
        *s++ = sign;
        buf_size--;
    }

    bool lower = fmt >= 'a' && fmt <= 'z';
    if (isinf(f) || isnan(f)) {
        const char *word = isnan(f) ? (lower ? "nan" : "NAN") : (lower ? "inf" : "INF");
        memcpy(s, word, 4);
        return (int)(s + 3 - buf);
    }

    unsigned fmt_flags = lower ? OV_FLOAT_FMT_LOWER : 0;
    unsigned mode;
    switch (fmt | 0x20) {
        case 'f':
            mode = OV_FLOAT_FMT_FIXED;
            break;
        case 'g':
            mode = OV_FLOAT_FMT_GENERAL;
            break;
        default:
            mode = OV_FLOAT_FMT_EXP;
            break;
    }

    const int room = (int)buf_size;
    if (prec < 0) {
        prec = 6;
    }
    // How large an exponent the general form still writes out with zeros.
    int max_exp_zeros;
    if (prec == OV_FLOAT_PREC_REPR) {
        prec = max_mantissa_digits;
        max_exp_zeros = 16;
    } else {
        max_exp_zeros = min_int(prec, room - 3);
    }
    // A precision beyond the buffer writes the same text as one of its
    // size; the clamp keeps the digit budget's sums in range.
    prec = min_int(prec, room);

    // Decimal exponent: 10^e <= f < 10^(e+1).
    int e = 0;
    if (f != 0) {
        int bin_exp = (int)((float_bits(f) >> 23) & 0xff) - 127;
        e = (int)((ov_float_t)bin_exp * 0.30103f);
        bool positive = f >= 1.0f;
        int step = positive ? 1 : -1;
        ov_float_t u = decimal_exp(1.0f, e + positive);
        while ((u <= f) == positive) {
            e += step;
            u = decimal_exp(1.0f, e + positive);
        }
    }

    // Digit budget.
    if (mode == OV_FLOAT_FMT_FIXED && e >= 1 && prec + e + 2 > room) {
        mode = OV_FLOAT_FMT_GENERAL;
        prec += 1;
    }
    int max_digits;
    int lead_zeros = 0;
    if (mode == OV_FLOAT_FMT_FIXED) {
        int m = min_int(prec, room - 3);
        if (e >= 0) {
            max_digits = e + 1 + m;
        } else if (m <= 2 || e >= -2) {
            max_digits = m + 1; // one leading zero digit
        } else {
            lead_zeros = min_int(-e, m) - 2;
            max_digits = m - lead_zeros;
        }
    } else if (mode == OV_FLOAT_FMT_EXP) {
        max_digits = prec + 1;
    } else {
        max_digits = prec == 0 ? 1 : prec;
    }
    int trail_zeros = 0;
    if (max_digits > max_mantissa_digits) {
        trail_zeros = max_digits - max_mantissa_digits;
        max_digits = max_mantissa_digits;
    }
    trail_zeros = min_int(trail_zeros, room - max_digits - (mode == OV_FLOAT_FMT_FIXED ? 3 : 7));
    fmt_flags |= mode;

    const ov_obj_t target = ov_obj_new_float(f);
    int num_digits = min_int(max_digits, first_attempt_digits);
    for (;;) {
        int extra_zeros = max_digits + trail_zeros - num_digits;
        int dec;
        int decexp;
        char *d = s;
        if (f == 0) {
            dec = 0;
            decexp = 0;
        } else if (mode != OV_FLOAT_FMT_FIXED) {
            dec = 0;
            decexp = num_digits - e - 1;
        } else if (e >= 0) {
            dec = e;
            decexp = num_digits - e - 1;
        } else if (lead_zeros > 0) {
            *d++ = '0';
            *d++ = '.';
            for (int i = 0; i < lead_zeros; i++) {
                *d++ = '0';
            }
            dec = no_point;
            decexp = num_digits + lead_zeros;
        } else {
            dec = 0;
            decexp = num_digits - 1;
        }

        const uint32_t mantissa_cap = pow10_table[num_digits];
        // Single precision holds 6 or 7 exact digits: the last powers of
        // ten of a longer mantissa are integer multiplications after rounding.
        uint32_t int_scale = 1;
        if (num_digits > 6 && decexp > 1) {
            if (num_digits == 7 || decexp == 2) {
                int_scale = 10;
                decexp -= 1;
            } else {
                int_scale = 100;
                decexp -= 2;
            }
        }
        uint32_t mantissa = (uint32_t)ov_float_round(decimal_exp(f, decexp) + 0.5f) * int_scale;

        auto write = [&](uint32_t m) {
            int len = ov_format_mantissa(m, mantissa_cap, buf, d, num_digits, max_exp_zeros, extra_zeros, dec, e,
                                         fmt_flags);
            // The digit budget keeps every text inside the buffer.
            if ((size_t)len >= full_size) {
                ov_fatal("float text overflows its buffer");
            }
            return buf + len;
        };

        char *end = write(mantissa);
        ov_float_t got = read_back(s, end);
        if (same_word(got, target)) {
            return (int)(end - buf);
        }

        // Search near the mantissa, moving against the error of the last
        // read-back; the step halves down to 1.
        uint32_t best = mantissa;
        ov_float_t best_diff = ov_float_round(fabsf(got - f));
        uint32_t step = num_digits > 6 ? 1u << (3 * num_digits - 18) : 1;
        for (int round = 0; round < search_rounds; round++) {
            if (got > f) {
                if (step > mantissa) {
                    ov_fatal("float text search below zero");
                }
                mantissa -= step;
            } else {
                mantissa += step;
            }
            end = write(mantissa);
            got = read_back(s, end);
            if (same_word(got, target)) {
                return (int)(end - buf);
            }
            ov_float_t diff = ov_float_round(fabsf(got - f));
            if (diff < best_diff || (diff == best_diff && mantissa % 10 == 0)) {
                best = mantissa;
                best_diff = diff;
            }
            if (step == 1) {
                break;
            }
            step >>= 1;
        }

        if (num_digits >= max_digits) {
            if (mantissa != best) {
                end = write(best);
            }
            return (int)(end - buf);
        }
        num_digits++;
    }
}
