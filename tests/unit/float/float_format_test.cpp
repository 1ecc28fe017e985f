// The float formatter: fixed cases in every mode, the repr precision and its
// round trip over the whole float range, and agreement with the C library's
// correctly rounded digits at ordinary precisions.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "float_test_util.h"

namespace {

struct FormatTest : Interp {};

struct format_case {
    float f;
    char fmt;
    int prec;
    char sign;
    const char *want;
};

TEST_F(FormatTest, FixedCasesInEveryMode) {
    const format_case cases[] = {
        // Exponent form: prec digits after the point, exponent of two digits.
        {0.0f, 'e', -1, 0, "0.000000e+00"},
        {1.5f, 'e', 6, 0, "1.500000e+00"},
        {12345.0f, 'E', 2, 0, "1.23E+04"},
        {12345.0f, 'e', 0, 0, "1e+04"},
        {3.40282347e38f, 'e', -1, 0, "3.402823e+38"},
        {1e-10f, 'e', 2, 0, "1.00e-10"},
        {-2.5e-7f, 'E', 3, 0, "-2.500E-07"},
        // Fixed form, including the leading-zero layouts below 1.
        {3.14159f, 'f', 2, 0, "3.14"},
        {0.0f, 'f', -1, 0, "0.000000"},
        {-2.5f, 'f', 3, 0, "-2.500"},
        {1.5f, 'f', 0, 0, "2"},
        // Equally near candidates: the one ending in 0 wins.
        {0.5f, 'f', 0, 0, "0"},
        {9.999f, 'f', 2, 0, "10.00"},
        {0.25f, 'f', 1, 0, "0.2"},
        {0.75f, 'f', 1, 0, "0.8"},
        {0.06f, 'f', 1, 0, "0.1"},
        {0.5f, 'F', 2, 0, "0.50"},
        {0.001f, 'f', 2, 0, "0.00"},
        {0.00123f, 'f', -1, 0, "0.001230"},
        {1e-6f, 'f', 6, 0, "0.000001"},
        {1e-9f, 'f', 6, 0, "0.000000"},
        {1.5e-7f, 'f', 8, 0, "0.00000015"},
        {1e10f, 'f', -1, 0, "10000000000.000000"},
        // Too wide for the buffer: the general form with one more digit.
        {1e30f, 'f', -1, 0, "1e+30"},
        // General form: exponent only below 1e-4 or from 10^prec on; no
        // trailing zeros.
        {0.0f, 'g', -1, 0, "0"},
        {1234.5f, 'g', 3, 0, "1.23e+03"},
        {100.0f, 'g', 3, 0, "100"},
        {100.0f, 'g', 2, 0, "1e+02"},
        {12.0f, 'g', 0, 0, "1e+01"},
        {123456.0f, 'g', -1, 0, "123456"},
        {1234567.0f, 'g', -1, 0, "1.23457e+06"},
        {999999.5f, 'g', -1, 0, "1e+06"},
        {0.0001234f, 'g', 3, 0, "0.000123"},
        {0.5f, 'g', -1, 0, "0.5"},
        {1e-10f, 'G', -1, 0, "1E-10"},
        {2.0f, 'g', 6, 0, "2"},
        // Signs, infinities and NaN in the case of the letter.
        {2.0f, 'f', 1, '+', "+2.0"},
        {2.0f, 'f', 1, ' ', " 2.0"},
        {-1.0f, 'g', -1, '+', "-1"},
        {-0.0f, 'g', -1, 0, "-0"},
        {INFINITY, 'g', -1, 0, "inf"},
        {-INFINITY, 'e', 3, 0, "-inf"},
        {INFINITY, 'F', -1, '+', "+INF"},
        {NAN, 'E', -1, 0, "NAN"},
        {NAN, 'g', -1, '+', "+nan"},
        {-NAN, 'f', 2, 0, "nan"},
    };
    for (const format_case &c : cases) {
        EXPECT_EQ(format(c.f, c.fmt, c.prec, c.sign), c.want)
            << (double)c.f << " " << c.fmt << " prec " << c.prec;
    }
}

TEST_F(FormatTest, ReprPrecisionGivesShortExactText) {
    const format_case cases[] = {
        {0.1f, 'g', 99, 0, "0.1"},
        {1.0f, 'g', 99, 0, "1"},
        {-0.0f, 'g', 99, 0, "-0"},
        {1e16f, 'g', 99, 0, "1e+16"},
        {1e15f, 'g', 99, 0, "1000000000000000"},
        {1e-5f, 'g', 99, 0, "1e-05"},
        {0.0001f, 'g', 99, 0, "0.0001"},
        {0.001f, 'g', 99, 0, "0.001"},
        {2.5f, 'g', 99, 0, "2.5"},
        // 1/3 packs to 0.33333331 (bits 0x3eaaaaaa); seven digits read back.
        {packed(1.0f / 3.0f), 'g', 99, 0, "0.3333333"},
        // 123456789 packs to 123456768: "123456800" is the next word up; at
        // eight digits 12345676.8 becomes 12345677 in single precision, and
        // 12345677.5 rounds to the even 12345678.
        {packed(123456789.0f), 'g', 99, 0, "123456780"},
        // A subnormal keeps few bits, yet the first attempt has six digits:
        // 1e-40 packs to 71360 * 2^-149, and 9.99967e-41 reads back as that.
        {packed(1e-40f), 'g', 99, 0, "9.99967e-41"},
        // Fixed precision shows the shortest digits that read back, then zeros.
        {123456792.0f, 'f', 2, 0, "123456780.00"},
    };
    for (const format_case &c : cases) {
        EXPECT_EQ(format(c.f, c.fmt, c.prec, c.sign), c.want) << (double)c.f;
    }
}

TEST_F(FormatTest, BufferSizeBoundsTheText) {
    // 29 places fit a 33-byte buffer; the digits past the ninth are zeros.
    EXPECT_EQ(format(1.5f, 'f', 40), "1.50000000000000000000000000000");
    EXPECT_EQ(format(1e-30f, 'f', 50), "0.000000000000000000000000000001");
    // The smallest buffer the formatter takes still holds every repr text.
    for (float f : {-1.17549435e-38f, -3.40282347e38f, -1e15f, -0.00012345678f}) {
        std::string t = format(packed(f), 'g', 99, 0, 19);
        EXPECT_EQ(read_word(t.substr(1)), float_word(-f)) << t;
    }
    // %f of a value with many integer digits switches to the general form
    // when the buffer cannot hold them.
    EXPECT_EQ(format(1e20f, 'f', 2, 0, 20), "1e+20");
}

TEST_F(FormatTest, TextStaysInsideEveryBufferSize) {
    std::mt19937 rng(99);
    const char letters[] = "eEfFgG";
    const int precs[] = {-1, 0, 1, 2, 5, 6, 7, 9, 10, 15, 20, 30, 40, 98, 99, 100, 1000, 2147483647};
    const char signs[] = {0, '+', ' '};
    char area[96];
    for (int i = 0; i < 30000; i++) {
        uint32_t bits = rng();
        if (i % 50 == 0) {
            bits = (bits & 0x80000000) | 0x7f800000; // an infinity
        }
        float f = packed(float_of_bits(bits));
        char fmt = letters[rng() % 6];
        int prec = precs[rng() % (sizeof(precs) / sizeof(precs[0]))];
        char sign = signs[rng() % 3];
        size_t size = 19 + rng() % 30;
        memset(area, 'x', sizeof(area));
        int len = ov_format_float(f, area, size, fmt, prec, sign);
        ASSERT_GE(len, 1);
        ASSERT_LT((size_t)len, size) << (double)f << " " << fmt << prec << " in " << size;
        ASSERT_EQ(strlen(area), (size_t)len);
        for (size_t k = size; k < sizeof(area); k++) {
            ASSERT_EQ(area[k], 'x') << (double)f << " " << fmt << prec << " in " << size;
        }
    }
    // Any precision beyond the buffer gives the text of the largest one.
    EXPECT_EQ(format(1.5f, 'e', 2147483647), format(1.5f, 'e', 33));
    EXPECT_EQ(format(1e10f, 'f', 1000), format(1e10f, 'f', 33));
}

// The shortest number of significant digits with which some decimal close
// to f reads back as f's word, found by trying every length.
int shortest_exact_digits(float f) {
    for (int k = 1; k <= 9; k++) {
        int ex = (int)floor(log10((double)f)) - (k - 1);
        long long mid = llround((double)f / pow(10.0, ex));
        for (long long m = mid - 2; m <= mid + 2; m++) {
            char text[40];
            snprintf(text, sizeof(text), "%llde%d", m, ex);
            if (read_word(text) == float_word(f)) {
                return k;
            }
        }
    }
    return 99;
}

int significant_digits(const std::string &text) {
    int n = 0;
    int pending_zeros = 0;
    bool started = false;
    for (char c : text) {
        if (c == 'e') {
            break;
        }
        if (c >= '1' && c <= '9') {
            n += pending_zeros + 1;
            pending_zeros = 0;
            started = true;
        } else if (c == '0' && started) {
            pending_zeros++;
        }
    }
    return n;
}

// The repr text of a word reads back as the same word with the fewest
// digits that can; subnormals (few mantissa bits) get up to six digits,
// since the first attempt uses six.
void check_repr(uint32_t bits) {
    float f = packed(float_of_bits(bits));
    std::string t = format(f, 'g', 99);
    std::string digits = t[0] == '-' ? t.substr(1) : t;
    ASSERT_EQ(read_word(digits), float_word(fabsf(f))) << t << " for bits " << std::hex << bits;
    if (f == 0) {
        return;
    }
    int n = significant_digits(digits);
    ASSERT_LE(n, 9) << t;
    int shortest = shortest_exact_digits(fabsf(f));
    if (fabsf(f) >= FLT_MIN) {
        ASSERT_EQ(n, shortest) << t << " for bits " << std::hex << bits;
    } else {
        ASSERT_TRUE(n == shortest || (n <= 6 && shortest < n)) << t << " for bits " << std::hex << bits;
    }
}

TEST_F(FormatTest, ReprRoundTripsAtEveryExponent) {
    // The first and last words of every binade, either sign.
    for (uint32_t field = 0; field < 255; field++) {
        for (uint32_t sign : {0u, 0x80000000u}) {
            check_repr(sign | field << 23);
            check_repr(sign | field << 23 | 0x7ffffc);
            check_repr(sign | field << 23 | 0x400000);
        }
    }
}

TEST_F(FormatTest, ReprRoundTripsForRandomWords) {
    std::mt19937 rng(20260802);
    for (int i = 0; i < 40000; i++) {
        uint32_t bits = rng();
        if (((bits >> 23) & 0xff) == 0xff) {
            continue; // infinities and NaN have their own texts
        }
        check_repr(bits);
    }
}

// A decimal text's layout: digits replaced by 'd'.
std::string layout(const std::string &text) {
    std::string s = text;
    for (char &c : s) {
        if (c >= '0' && c <= '9') {
            c = 'd';
        }
    }
    return s;
}

TEST_F(FormatTest, OrdinaryPrecisionsAgreeWithCorrectRounding) {
    // At up to 6 digits the text is the correctly rounded one up to a unit in
    // the last place (the candidates are scaled and read back in single
    // precision), or shorter digits that read back as the same word.
    std::mt19937 rng(7);
    const char letters[] = "eEfFgG";
    int differing = 0;
    int cases = 0;
    for (int i = 0; i < 20000; i++) {
        uint32_t bits = rng();
        if (((bits >> 23) & 0xff) == 0xff) {
            continue;
        }
        float f = packed(float_of_bits(bits));
        char fmt = letters[rng() % 6];
        int prec = (int)(rng() % 6);
        if ((fmt | 0x20) == 'f' && fabsf(f) > 1e20f) {
            continue; // the C text would not fit the buffer
        }
        char directive[8];
        char ref[400];
        snprintf(directive, sizeof(directive), "%%.%d%c", prec, fmt);
        snprintf(ref, sizeof(ref), directive, (double)f);
        std::string got = format(f, fmt, prec);
        cases++;
        if (got == ref) {
            continue;
        }
        differing++;
        double ref_value = strtod(ref, nullptr);
        bool same_word = read_word(got) == float_word(f);
        // One unit in the last place of the reference text.
        int exp10 = 0;
        const char *e = strpbrk(ref, "eE");
        if (e != nullptr) {
            exp10 = atoi(e + 1);
        }
        int places = prec;
        if ((fmt | 0x20) == 'g') {
            int p = prec == 0 ? 1 : prec;
            places = e != nullptr ? p - 1 : p - 1 - (int)floor(log10(fabs(ref_value) > 0 ? fabs(ref_value) : 1));
        }
        double unit = pow(10.0, exp10 - places);
        EXPECT_TRUE(same_word || fabs(strtod(got.c_str(), nullptr) - ref_value) <= unit * 1.000001)
            << directive << " of " << (double)f << ": " << got << " vs " << ref;
        if ((fmt | 0x20) != 'g') {
            EXPECT_EQ(layout(got), layout(ref)) << directive << " of " << (double)f;
        } else {
            EXPECT_EQ(got.find_first_of("eE") == std::string::npos, e == nullptr)
                << directive << " of " << (double)f << ": " << got << " vs " << ref;
        }
    }
    // Most texts are exactly the C library's.
    EXPECT_LT(differing, cases / 5);
}

TEST_F(FormatTest, DigitWriterPlacesPointZerosAndExponent) {
    char buf[40];
    struct {
        uint32_t mantissa, cap;
        int num_digits, max_exp_zeros, trailing_zeros, dec, e;
        unsigned flags;
        const char *want;
    } cases[] = {
        {31416, 100000, 5, 6, 0, 0, 0, OV_FLOAT_FMT_EXP | OV_FLOAT_FMT_LOWER, "3.1416e+00"},
        {31416, 100000, 5, 6, 0, 0, -12, OV_FLOAT_FMT_EXP, "3.1416E-12"},
        // Rounding carried into a sixth digit.
        {100000, 100000, 5, 6, 0, 0, 3, OV_FLOAT_FMT_EXP | OV_FLOAT_FMT_LOWER, "1.0000e+04"},
        {1000, 1000, 3, 6, 0, 0, 0, OV_FLOAT_FMT_FIXED, "10.00"},
        // The point among the trailing zeros, or none when they end the number.
        {123, 1000, 3, 6, 4, 4, 0, OV_FLOAT_FMT_FIXED, "12300.00"},
        {123, 1000, 3, 6, 2, 4, 0, OV_FLOAT_FMT_FIXED, "12300"},
        {12, 100, 2, 6, 2, 1, 0, OV_FLOAT_FMT_FIXED, "12.00"},
        {7, 10, 1, 6, 0, 255, 0, OV_FLOAT_FMT_FIXED, "7"},
        // General form: written out below the exponent limit, trailing zeros
        // and a bare point removed.
        {125000, 1000000, 6, 6, 3, 0, 2, OV_FLOAT_FMT_GENERAL, "125"},
        {125000, 1000000, 6, 6, 3, 0, 6, OV_FLOAT_FMT_GENERAL | OV_FLOAT_FMT_LOWER, "1.25e+06"},
        {120000, 1000000, 6, 6, 0, 0, -3, OV_FLOAT_FMT_GENERAL, "0.0012"},
        {123456, 1000000, 6, 6, 0, 0, -4, OV_FLOAT_FMT_GENERAL, "0.000123456"},
        {123456, 1000000, 6, 6, 0, 0, -5, OV_FLOAT_FMT_GENERAL | OV_FLOAT_FMT_LOWER, "1.23456e-05"},
        {5, 10, 1, 16, 0, 0, 9, OV_FLOAT_FMT_GENERAL, "5000000000"},
    };
    for (const auto &c : cases) {
        memset(buf, 'x', sizeof(buf));
        int len = ov_format_mantissa(c.mantissa, c.cap, buf, buf, c.num_digits, c.max_exp_zeros, c.trailing_zeros,
                                     c.dec, c.e, c.flags);
        EXPECT_EQ(std::string(buf), c.want) << c.mantissa << " e " << c.e;
        EXPECT_EQ(len, (int)strlen(c.want));
    }
    // The text starts where the caller's prefix ends; the length counts it.
    memcpy(buf, "-0.0", 4);
    int len = ov_format_mantissa(15, 100, buf, buf + 4, 2, 6, 0, 255, 0, OV_FLOAT_FMT_FIXED);
    EXPECT_EQ(std::string(buf), "-0.015");
    EXPECT_EQ(len, 6);
}

} // namespace
