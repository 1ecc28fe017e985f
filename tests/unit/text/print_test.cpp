// The printing primitives: the firmware's printf, padding with fill and
// separators, integers of any size and floats.
#include <string>

#include "py/ovprint.h"
#include "py/unicode.h"
#include "text_test_util.h"

namespace {

// Calls the C printing functions directly, through one helper for each: pf, strn, ovint and flt. A
// helper prints into a fresh Sink, checks the returned count against the text collected, and
// returns that text for comparison. The count is in characters, so pf and strn decode UTF-8 to
// check it, while ovint and flt compare bytes, which is the same for the ASCII they print. A
// Sink's print member points at its own out string, so a copied Sink would still write to the
// original; use it in place.
struct Sink {
    std::string out;
    ov_print_t print = {&out, append_to_string};
};

// The arguments go on through C varargs, which do no conversion to suit the format. Callers must
// give each value the type its directive reads, hence suffixes such as 7ul and 1LL and the cast to
// qstr.
template <typename... A>
std::string pf(const char *fmt, A... args) {
    Sink s;
    int n = ov_printf(&s.print, fmt, args...);
    EXPECT_EQ(n, (int)utf8_charlen((const uint8_t *)s.out.data(), s.out.size())) << fmt;
    return s.out;
}

TEST_F(TextTest, PrintfDirectives) {
    EXPECT_EQ(pf("%5d|%-5d|%05d|%+d", 42, 42, -42, 42), "   42|42   |-0042|+42");
    EXPECT_EQ(pf("%.3s", "abcdef"), "abc");
    EXPECT_EQ(pf("%q", (qstr)OV_QSTR_startswith), "startswith");
    // Precision cuts the text of a qstr just as it cuts a plain string.
    EXPECT_EQ(pf("%.5q", (qstr)OV_QSTR_startswith), "start");
    EXPECT_EQ(pf("%b|%b", 0, 7), "false|true");
    // INT32_MIN has no positive counterpart in 32 bits, so negating it as a plain int would
    // overflow.
    EXPECT_EQ(pf("%d %d %d", 0, -1, INT32_MIN), "0 -1 -2147483648");
    EXPECT_EQ(pf("% d|% d", 5, -5), " 5|-5");
    EXPECT_EQ(pf("%u", 4000000000u), "4000000000");
    EXPECT_EQ(pf("%x %X %08x", 255u, 255u, 0xabcu), "ff FF 00000abc");
    EXPECT_EQ(pf("%#x", 255u), "0xff");
    EXPECT_EQ(pf("%c%c", 'o', 'k'), "ok");
    EXPECT_EQ(pf("[%3c]", 'x'), "[  x]");
    EXPECT_EQ(pf("%c", 0xe9), "\xc3\xa9"); // above 127: UTF-8
    EXPECT_EQ(pf("%s", (const char *)nullptr), "(null)");
    EXPECT_EQ(pf("%6s|%-6s|", "ab", "cd"), "    ab|cd    |");
    EXPECT_EQ(pf("%.*s|%.*s", 2, "abc", -1, "abc"), "ab|"); // a negative precision becomes 0
    EXPECT_EQ(pf("100%%"), "100%");
    EXPECT_EQ(pf("%lu %ld", 7ul, -7l), "7 -7");
    EXPECT_EQ(pf("%lld %lld", 1LL << 40, -(1LL << 40)), "1099511627776 -1099511627776");
    EXPECT_EQ(pf("%p", (void *)0x1234), "0x1234");
    EXPECT_EQ(pf("%f %.2f %e %g", 1.5, 2.25, 1.5, 0.5), "1.500000 2.25 1.500000e+00 0.5");
    EXPECT_EQ(pf("%+.1f|%6.2f", 1.5, -1.5), "+1.5| -1.50");
    // A format ending inside a directive ends the output.
    EXPECT_EQ(pf("ab%"), "ab");
    EXPECT_EQ(pf("ab%-5"), "ab");
}

// The length passed is in bytes, whereas width and the returned count are in characters.
std::string strn(const char *s, int flags, unichar fill, int width) {
    Sink sink;
    int n = ov_print_strn(&sink.print, s, strlen(s), flags, fill, width);
    EXPECT_EQ(n, (int)utf8_charlen((const uint8_t *)sink.out.data(), sink.out.size()));
    return sink.out;
}

// The separator travels inside the flags, in the bits from PF_FLAG_SEP_POS up. The shift is done
// unsigned to keep clear of signed overflow.
int sep(char c) { return (int)((unsigned)c << PF_FLAG_SEP_POS); }

TEST_F(TextTest, PaddingAlignsFillsAndContinuesGrouping) {
    EXPECT_EQ(strn("ab", 0, ' ', 5), "   ab");
    EXPECT_EQ(strn("ab", PF_FLAG_LEFT_ADJUST, ' ', 5), "ab   ");
    // Five fill characters are needed; the odd one goes to the right.
    EXPECT_EQ(strn("ab", PF_FLAG_CENTER_ADJUST, '*', 7), "**ab***");
    EXPECT_EQ(strn("ab", 0, '0', 40), std::string(38, '0') + "ab");
    // A width smaller than the text does not cut it.
    EXPECT_EQ(strn("ab", 0, ' ', 1), "ab");
    EXPECT_EQ(strn("ab", 0, 0xe9, 4), "\xc3\xa9\xc3\xa9" "ab"); // any code point fills
    // Zero fill with a separator lines up with the digits' groups and never
    // starts with a separator.
    EXPECT_EQ(strn("1,234", sep(','), '0', 10), "00,001,234");
    // Eight characters would begin with a comma, as in ,001,234, so one more zero is written and
    // the result is nine wide, the same as for width 9.
    EXPECT_EQ(strn("1,234", sep(','), '0', 8), "0,001,234");
    EXPECT_EQ(strn("1,234", sep(','), '0', 9), "0,001,234");
    // With an underscore the groups here have four digits. The tenth character would be a
    // separator, so the result grows to eleven.
    EXPECT_EQ(strn("1234", sep('_'), '0', 10), "0_0000_1234");
    EXPECT_EQ(strn("1234", sep('_'), '0', 9), "0000_1234");
    EXPECT_EQ(strn("1,234", sep(','), ' ', 8), "   1,234");
}

// base_char is the letter used for the digit ten, and it sets the case of the prefix as well: A
// gives 0X and FF.
std::string ovint(ov_obj_t x, int base, int base_char, int flags, unichar fill, int width, int prec) {
    Sink s;
    int n = ov_print_ov_int(&s.print, x, base, base_char, flags, fill, width, prec);
    EXPECT_EQ(n, (int)s.out.size());
    return s.out;
}

TEST_F(TextTest, IntegersWithSignPrefixSeparatorAndPrecision) {
    ov_obj_t seven = OV_OBJ_NEW_SMALL_INT(7);
    ov_obj_t minus = OV_OBJ_NEW_SMALL_INT(-255);
    // prec is the least number of digits: 7 becomes 007 first, and spaces then fill up to the
    // width.
    EXPECT_EQ(ovint(seven, 10, 'a', 0, ' ', 5, 3), "  007");
    EXPECT_EQ(ovint(seven, 10, 'a', PF_FLAG_LEFT_ADJUST, ' ', 5, 3), "007  ");
    EXPECT_EQ(ovint(OV_OBJ_NEW_SMALL_INT(-7), 10, 'a', 0, ' ', 6, 3), "  -007");
    // Zero fill takes the precision into the width.
    EXPECT_EQ(ovint(seven, 10, 'a', PF_FLAG_PAD_AFTER_SIGN, '0', 2, 5), "00007");
    EXPECT_EQ(ovint(minus, 16, 'a', PF_FLAG_SHOW_PREFIX, ' ', 0, 0), "-0xff");
    // The width includes sign and prefix: those take three of the eight places, so the two digits
    // get three zeros, placed after the prefix.
    EXPECT_EQ(ovint(minus, 16, 'A', PF_FLAG_SHOW_PREFIX | PF_FLAG_PAD_AFTER_SIGN, '0', 8, 0), "-0X000FF");
    EXPECT_EQ(ovint(OV_OBJ_NEW_SMALL_INT(8), 8, 'a', PF_FLAG_SHOW_PREFIX, ' ', 0, 0), "010");
    EXPECT_EQ(ovint(OV_OBJ_NEW_SMALL_INT(8), 8, 'a', PF_FLAG_SHOW_PREFIX | PF_FLAG_SHOW_OCTAL_LETTER, ' ', 0, 0),
              "0o10");
    EXPECT_EQ(ovint(OV_OBJ_NEW_SMALL_INT(5), 2, 'a', PF_FLAG_SHOW_PREFIX | PF_FLAG_SHOW_SIGN, ' ', 0, 0), "+0b101");
    EXPECT_EQ(ovint(OV_OBJ_NEW_SMALL_INT(5), 10, 'a', PF_FLAG_SPACE_SIGN, ' ', 0, 0), " 5");
    EXPECT_EQ(ovint(OV_OBJ_NEW_SMALL_INT(0), 16, 'a', 0, ' ', 0, 0), "0");
    // A bool is accepted as an integer and prints as 1.
    EXPECT_EQ(ovint(ov_const_true, 10, 'a', 0, ' ', 3, 0), "  1");
    EXPECT_EQ(ovint(OV_OBJ_NEW_SMALL_INT(OV_SMALL_INT_MIN), 2, 'a', sep('_'), ' ', 0, 0),
              "-100_0000_0000_0000_0000_0000_0000_0000");
    EXPECT_EQ(ovint(OV_OBJ_NEW_SMALL_INT(-1234567), 10, 'a', sep(','), ' ', 12, 0), "  -1,234,567");
    // Zero fill after the sign continues decimal groups of three.
    EXPECT_EQ(ovint(OV_OBJ_NEW_SMALL_INT(-1234), 10, 'a', sep('_') | PF_FLAG_PAD_AFTER_SIGN, '0', 10, 0),
              "-0_001_234");
    // Big integers.
    ov_obj_t big = ov_obj_new_int_from_ll(1LL << 40);
    // Makes sure the value really is a big integer; otherwise the lines below would only repeat
    // the small integer path.
    ASSERT_FALSE(ov_obj_is_small_int(big));
    EXPECT_EQ(ovint(big, 10, 'a', sep(','), ' ', 0, 0), "1,099,511,627,776");
    EXPECT_EQ(ovint(big, 16, 'a', PF_FLAG_SHOW_PREFIX | sep('_'), ' ', 0, 0), "0x100_0000_0000");
    // 2 to the 40th is 11 hex digits; with sign and prefix that makes 14, so two zeros fill the
    // width of 16.
    EXPECT_EQ(ovint(ov_obj_new_int_from_ll(-(1LL << 40)), 16, 'a', PF_FLAG_SHOW_PREFIX | PF_FLAG_PAD_AFTER_SIGN, '0',
                    16, 0),
              "-0x0010000000000");
    ov_obj_t huge = ov_obj_new_int_from_ll(-4000000000000000000LL);
    EXPECT_EQ(ovint(huge, 10, 'a', 0, ' ', 22, 0), "  -4000000000000000000");
    // The magnitude lies between 2 to the 61st and 2 to the 62nd, so it has 62 binary digits, and
    // the minus sign makes 63.
    EXPECT_EQ(ovint(huge, 2, 'a', 0, ' ', 0, 0).size(), 63u);
}

std::string flt(float f, char fmt, int flags, unichar fill, int width, int prec) {
    Sink s;
    int n = ov_print_float(&s.print, f, fmt, flags, fill, width, prec);
    EXPECT_EQ(n, (int)s.out.size());
    return s.out;
}

TEST_F(TextTest, FloatsWithFlags) {
    EXPECT_EQ(flt(1.5f, 'f', 0, ' ', 8, 2), "    1.50");
    // A precision of -1 selects the default, which is six decimals for e.
    EXPECT_EQ(flt(1.5f, 'e', 0, ' ', 0, -1), "1.500000e+00");
    EXPECT_EQ(flt(1.0f, 'g', PF_FLAG_ALWAYS_DECIMAL, ' ', 0, -1), "1.0");
    // The flag adds .0 only to a result that would read as an integer; one with an exponent stays
    // as it is, and so does INF below.
    EXPECT_EQ(flt(1e20f, 'g', PF_FLAG_ALWAYS_DECIMAL, ' ', 0, -1), "1e+20");
    // The flag only appends the sign. The value is not multiplied by 100 here, so the caller
    // passes it already scaled.
    EXPECT_EQ(flt(50.0f, 'f', PF_FLAG_ADD_PERCENT, ' ', 0, 1), "50.0%");
    EXPECT_EQ(flt(-2.5f, 'f', PF_FLAG_PAD_AFTER_SIGN, '0', 8, 2), "-0002.50");
    EXPECT_EQ(flt(2.5f, 'f', PF_FLAG_SHOW_SIGN | PF_FLAG_LEFT_ADJUST, ' ', 7, 1), "+2.5   ");
    EXPECT_EQ(flt(2.5f, 'E', PF_FLAG_SPACE_SIGN, ' ', 0, 1), " 2.5E+00");
    EXPECT_EQ(flt(__builtin_inff(), 'f', 0, ' ', 5, -1), "  inf");
    EXPECT_EQ(flt(__builtin_inff(), 'F', PF_FLAG_ALWAYS_DECIMAL, ' ', 0, -1), "INF");
}

} // namespace
