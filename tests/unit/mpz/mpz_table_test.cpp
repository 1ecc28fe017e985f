// The number layer against tables of cases whose answers come from Python's
// integers: arithmetic and bitwise operations across signs and sizes (also
// with the destination being an operand), shifts, powers, machine-word and
// float conversions, text in several bases, and bytes.
#include <gtest/gtest.h>

#include <string>

#include "mpz_test_util.h"
#include "test_heap.h"

namespace {

// One row drives the two-operand tests. The numbers are hexadecimal text with a leading minus for
// negatives and no prefix, the form Z reads and mpz_is compares. quo and rem are read only when
// div_ok is true; cmp is the exact value mpz_cmp must return, not just its sign.
struct arith_case {
    const char *a, *b, *sum, *diff, *prod, *quo, *rem, *band, *bor, *bxor;
    bool div_ok;
    int cmp;
};
struct shift_case {
    const char *v;
    size_t n;
    const char *shl, *shr;
};
// value and uvalue mean something only when fits and ufits are true. The float result is kept as
// its bit pattern, so the comparison is exact down to the last bit.
struct unary_case {
    const char *v, *neg, *abs, *inv;
    uint32_t hash;
    bool fits;
    intptr_t value;
    bool ufits;
    uintptr_t uvalue;
    size_t bits;
    uint32_t float_bits;
};
struct pow_case {
    const char *base, *exp, *result;
};
// comma goes to the size calculation as well as to the writer, because separators take up room;
// base_char goes only to the writer.
struct str_case {
    const char *v;
    unsigned base;
    const char *prefix;
    char base_char, comma;
    const char *text;
};
// The sign is not part of the text: neg is handed to the parser as a separate argument.
struct parse_case {
    const char *text;
    unsigned base;
    bool neg;
    size_t consumed;
    const char *v;
};
// hex is what the buffer must hold after the call whether or not ok is true. len must stay at or
// below 23, because ToBytes uses a 24-byte buffer and reads one guard byte at index len.
struct bytes_case {
    const char *v;
    size_t len;
    bool big_endian, as_signed, ok;
    const char *hex;
};
// hex lists the bytes in memory order, two digits each, so its length must be even and at most 64
// to fit the 32-byte buffer in FromBytes.
struct from_bytes_case {
    const char *hex;
    bool big_endian;
    const char *v;
};
struct from_float_case {
    uint32_t bits;
    const char *v;
};

#include "mpz_cases.inc"

// The destination comes first, then the left and right operands. The operands are const, yet the
// destination may be the same record as one of them.
typedef bool (*binop_t)(mpz_t *, const mpz_t *, const mpz_t *);

// The operation into a separate record, into its left operand and into its
// right operand must all give the expected value and leave the other operand be.
void check_binop(const char *name, binop_t op, const arith_case &c, const char *want) {
    SCOPED_TRACE(std::string(name) + " " + c.a + " " + c.b);
    Z a(c.a), b(c.b), d;
    // A failed ASSERT leaves only this helper, so the calling loop still goes on to the next
    // operation.
    ASSERT_TRUE(op(&d.z, &a.z, &b.z));
    EXPECT_TRUE(mpz_is(&d.z, want));
    EXPECT_TRUE(mpz_is(&a.z, c.a));
    EXPECT_TRUE(mpz_is(&b.z, c.b));
    ASSERT_TRUE(op(&a.z, &a.z, &b.z));
    EXPECT_TRUE(mpz_is(&a.z, want));
    EXPECT_TRUE(mpz_is(&b.z, c.b));
    // a already holds the result of the in-place run, so the left operand has to be built again
    // before the right one is overwritten.
    Z a2(c.a);
    ASSERT_TRUE(op(&b.z, &a2.z, &b.z));
    EXPECT_TRUE(mpz_is(&b.z, want));
}

TEST(mpzTable, ArithmeticAndBitwise) {
    for (const arith_case &c : arith_cases) {
        check_binop("add", mpz_add_inpl, c, c.sum);
        check_binop("sub", mpz_sub_inpl, c, c.diff);
        check_binop("mul", mpz_mul_inpl, c, c.prod);
        check_binop("and", mpz_and_inpl, c, c.band);
        check_binop("or", mpz_or_inpl, c, c.bor);
        check_binop("xor", mpz_xor_inpl, c, c.bxor);
        Z a(c.a), b(c.b);
        // This needs fresh records, since check_binop works on its own copies and leaves nothing
        // behind for the comparison.
        EXPECT_EQ(mpz_cmp(&a.z, &b.z), c.cmp) << c.a << " " << c.b;
    }
    // The records of each round are destroyed at the end of the loop body, so nothing may be live
    // here. The count is absolute, so blocks left over from an earlier test in the same process
    // would fail it too.
    EXPECT_EQ(test_heap::live_blocks(), 0);
}

TEST(mpzTable, FloorDivideAndModulo) {
    for (const arith_case &c : arith_cases) {
        SCOPED_TRACE(std::string("divmod ") + c.a + " " + c.b);
        Z a(c.a), b(c.b), q, r;
        // Rows that cannot be divided must be reported by a false return; their quo and rem are
        // not looked at.
        if (!c.div_ok) {
            EXPECT_FALSE(mpz_divmod_inpl(&q.z, &r.z, &a.z, &b.z));
            continue;
        }
        // The quotient is rounded towards minus infinity and the remainder takes the divisor's
        // sign: -7 divided by 2 gives -4 and 1, not -3 and -1.
        ASSERT_TRUE(mpz_divmod_inpl(&q.z, &r.z, &a.z, &b.z));
        EXPECT_TRUE(mpz_is(&q.z, c.quo));
        EXPECT_TRUE(mpz_is(&r.z, c.rem));
        // Results written over the operands, in each arrangement.
        Z a1(c.a), b1(c.b), r1;
        ASSERT_TRUE(mpz_divmod_inpl(&a1.z, &r1.z, &a1.z, &b1.z));
        EXPECT_TRUE(mpz_is(&a1.z, c.quo));
        EXPECT_TRUE(mpz_is(&r1.z, c.rem));
        Z a2(c.a), b2(c.b), q2;
        ASSERT_TRUE(mpz_divmod_inpl(&q2.z, &a2.z, &a2.z, &b2.z));
        EXPECT_TRUE(mpz_is(&q2.z, c.quo));
        EXPECT_TRUE(mpz_is(&a2.z, c.rem));
        Z a3(c.a), b3(c.b), q3;
        ASSERT_TRUE(mpz_divmod_inpl(&q3.z, &b3.z, &a3.z, &b3.z));
        EXPECT_TRUE(mpz_is(&q3.z, c.quo));
        EXPECT_TRUE(mpz_is(&b3.z, c.rem));
        // Here both operands are overwritten at once, and crosswise: the quotient lands in the
        // divisor and the remainder in the dividend. Neither may be written while it is still
        // needed as input.
        Z a4(c.a), b4(c.b);
        ASSERT_TRUE(mpz_divmod_inpl(&b4.z, &a4.z, &a4.z, &b4.z));
        EXPECT_TRUE(mpz_is(&b4.z, c.quo));
        EXPECT_TRUE(mpz_is(&a4.z, c.rem));
    }
    EXPECT_EQ(test_heap::live_blocks(), 0);
}

TEST(mpzTable, Shifts) {
    for (const shift_case &c : shift_cases) {
        SCOPED_TRACE(std::string(c.v) + " by " + std::to_string(c.n));
        Z v(c.v), l, r;
        ASSERT_TRUE(mpz_shl_inpl(&l.z, &v.z, c.n));
        EXPECT_TRUE(mpz_is(&l.z, c.shl));
        ASSERT_TRUE(mpz_shr_inpl(&r.z, &v.z, c.n));
        EXPECT_TRUE(mpz_is(&r.z, c.shr));
        ASSERT_TRUE(mpz_shl_inpl(&v.z, &v.z, c.n));
        EXPECT_TRUE(mpz_is(&v.z, c.shl));
        // v holds the left-shifted value now; shifting that right by the same count would just
        // give back the original.
        v.set(c.v);
        ASSERT_TRUE(mpz_shr_inpl(&v.z, &v.z, c.n));
        EXPECT_TRUE(mpz_is(&v.z, c.shr));
    }
}

TEST(mpzTable, OneOperandOperationsAndConversions) {
    for (const unary_case &c : unary_cases) {
        SCOPED_TRACE(c.v);
        Z v(c.v), d;
        ASSERT_TRUE(mpz_neg_inpl(&d.z, &v.z));
        EXPECT_TRUE(mpz_is(&d.z, c.neg));
        ASSERT_TRUE(mpz_abs_inpl(&d.z, &v.z));
        EXPECT_TRUE(mpz_is(&d.z, c.abs));
        ASSERT_TRUE(mpz_not_inpl(&d.z, &v.z));
        EXPECT_TRUE(mpz_is(&d.z, c.inv));
        // Inverting twice in place must return to the start: 5 becomes -6, and -6 becomes 5.
        ASSERT_TRUE(mpz_not_inpl(&d.z, &d.z));
        EXPECT_TRUE(mpz_is(&d.z, c.v));
        EXPECT_EQ((uint32_t)mpz_hash(&v.z), c.hash);
        // The odd starting value shows up if the conversion reports a fit without storing
        // anything.
        intptr_t value = 12345;
        EXPECT_EQ(mpz_as_int_checked(&v.z, &value), c.fits);
        if (c.fits) {
            EXPECT_EQ(value, c.value);
        }
        uintptr_t uvalue = 12345;
        EXPECT_EQ(mpz_as_uint_checked(&v.z, &uvalue), c.ufits);
        if (c.ufits) {
            EXPECT_EQ(uvalue, c.uvalue);
        }
        EXPECT_EQ(mpz_bit_length(&v.z), c.bits);
        float f = mpz_as_float(&v.z);
        uint32_t fbits;
        // Comparing bits rather than floats also tells 0.0 from -0.0, which compare equal as
        // floats.
        memcpy(&fbits, &f, sizeof(fbits));
        EXPECT_EQ(fbits, c.float_bits) << std::hex << fbits << " want " << c.float_bits;
    }
}

TEST(mpzTable, Powers) {
    for (const pow_case &c : pow_cases) {
        SCOPED_TRACE(std::string(c.base) + " ** " + c.exp);
        Z b(c.base), e(c.exp), r;
        ASSERT_TRUE(mpz_pow_inpl(&r.z, &b.z, &e.z));
        EXPECT_TRUE(mpz_is(&r.z, c.result));
        ASSERT_TRUE(mpz_pow_inpl(&b.z, &b.z, &e.z));
        EXPECT_TRUE(mpz_is(&b.z, c.result));
        // The base was overwritten by the previous call, while the exponent is still intact and
        // becomes the destination next.
        b.set(c.base);
        ASSERT_TRUE(mpz_pow_inpl(&e.z, &b.z, &e.z));
        EXPECT_TRUE(mpz_is(&e.z, c.result));
    }
    EXPECT_EQ(test_heap::live_blocks(), 0);
}

TEST(mpzTable, ToText) {
    for (const str_case &c : str_cases) {
        SCOPED_TRACE(std::string(c.v) + " base " + std::to_string(c.base));
        Z v(c.v);
        size_t size = mpz_as_str_size(&v.z, c.base, c.prefix, c.comma);
        // The promised size must leave room for the terminator. This is an ASSERT because the
        // writer would otherwise run with a buffer that is too small.
        ASSERT_GT(size, strlen(c.text));
        // A sentinel behind the promised size catches writes beyond it.
        std::string buf(size + 1, '#');
        size_t n = mpz_as_str_inpl(&v.z, c.base, c.prefix, c.base_char, c.comma, buf.data());
        EXPECT_EQ(n, strlen(c.text));
        // The buffer was filled with '#', so a missing terminator would make this string run on
        // past the expected text.
        EXPECT_STREQ(buf.c_str(), c.text);
        EXPECT_EQ(buf[size], '#');
    }
    EXPECT_EQ(test_heap::live_blocks(), 0);
}

TEST(mpzTable, FromText) {
    for (const parse_case &c : parse_cases) {
        SCOPED_TRACE(std::string(c.text) + " base " + std::to_string(c.base));
        Z v;
        // A parser that forgets to report its progress would leave 99 here.
        size_t consumed = 99;
        ASSERT_TRUE(mpz_set_from_str(&v.z, c.text, strlen(c.text), c.neg, c.base, &consumed));
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_TRUE(mpz_is(&v.z, c.v));
    }
}

// Bytes are printed in memory order, high half first: 0x0A, 0xF1 gives "0af1". The byte order of a
// conversion is therefore visible in the string.
std::string hex_bytes(const uint8_t *buf, size_t len) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < len; i++) {
        s += digits[buf[i] >> 4];
        s += digits[buf[i] & 15];
    }
    return s;
}

TEST(mpzTable, ToBytes) {
    for (const bytes_case &c : bytes_cases) {
        SCOPED_TRACE(std::string(c.v) + " in " + std::to_string(c.len) + (c.big_endian ? " big" : " little") +
                     (c.as_signed ? " signed" : ""));
        Z v(c.v);
        uint8_t buf[24];
        // The fill pattern makes untouched bytes recognisable, above all the one just behind the
        // requested length.
        memset(buf, 0xA5, sizeof(buf));
        EXPECT_EQ(mpz_as_bytes(&v.z, c.big_endian, c.as_signed, c.len, buf), c.ok);
        EXPECT_EQ(hex_bytes(buf, c.len), c.hex);
        EXPECT_EQ(buf[c.len], 0xA5);
    }
}

TEST(mpzTable, FromBytes) {
    for (const from_bytes_case &c : from_bytes_cases) {
        SCOPED_TRACE(c.hex);
        uint8_t buf[32];
        size_t len = strlen(c.hex) / 2;
        for (size_t i = 0; i < len; i++) {
            // Each pair of digits becomes one byte: "0aff" gives 10 and then 255.
            buf[i] = (uint8_t)std::stoi(std::string(c.hex + 2 * i, 2), nullptr, 16);
        }
        // The record starts out negative and non-zero, so a sign or digits left over from the old
        // value would be noticed.
        Z v("-1234");
        ASSERT_TRUE(mpz_set_from_bytes(&v.z, c.big_endian, len, buf));
        EXPECT_TRUE(mpz_is(&v.z, c.v));
    }
}

TEST(mpzTable, FromFloatTruncates) {
    for (const from_float_case &c : from_float_cases) {
        float f;
        // Copying the bits gives exactly the float in the table, with no rounding from decimal
        // text.
        memcpy(&f, &c.bits, sizeof(f));
        SCOPED_TRACE(f);
        Z v("77");
        ASSERT_TRUE(mpz_set_from_float(&v.z, f));
        EXPECT_TRUE(mpz_is(&v.z, c.v)) << std::hex << c.bits;
    }
}

} // namespace
