// The binary value codecs: sizes and alignments, packed values in both byte
// orders (expected bytes as Python's struct packs them), range checks that
// leave the destination untouched, half floats, raw integers, and element
// access in native layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "array_test_util.h"
#include "py/binary.h"

namespace {

// Two lower-case digits per byte in memory order, so a little-endian value reads low byte first:
// 0xbeef stored with '<' gives "efbe".
std::string hex(const uint8_t *p, size_t n) {
    std::string s;
    // Room for two digits and the terminating NUL that snprintf adds.
    char two[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(two, sizeof(two), "%02x", p[i]);
        s += two;
    }
    return s;
}

// Builds a float from its exact bit pattern, so that infinities, NaN and subnormals can be given
// without relying on how a decimal literal rounds. memcpy copies the representation, where a
// pointer cast would break the aliasing rules.
ov_obj_t float_of_bits(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof(f));
    return ov_obj_new_float(f);
}

// The reverse of float_of_bits; it only feeds the failure message of the exhaustive half float
// loop.
uint32_t bits_of(float f) {
    uint32_t b;
    memcpy(&b, &f, sizeof(b));
    return b;
}

// In mode '@' the alignment equals the size of the value; with '<' and '>' it is 1 whatever the
// size, which is why explicit byte orders leave no gaps.
TEST_F(ArrayTest, SizesAndAlignmentsPerMode) {
    struct Case {
        char mode;
        char code;
        size_t size;
        size_t align;
    } cases[] = {
        {'@', OV_BYTEARRAY_TYPECODE, 1, 1}, {'@', 'b', 1, 1}, {'@', 'B', 1, 1}, {'@', 'x', 1, 1},
        {'@', 'h', 2, 2}, {'@', 'H', 2, 2}, {'@', 'e', 2, 2}, {'@', 'i', 4, 4}, {'@', 'I', 4, 4},
        {'@', 'l', 4, 4}, {'@', 'L', 4, 4}, {'@', 'f', 4, 4}, {'@', 'q', 8, 8}, {'@', 'Q', 8, 8},
        {'@', 'd', 8, 8}, {'<', 'b', 1, 1}, {'<', 'h', 2, 1}, {'>', 'i', 4, 1}, {'<', 'e', 2, 1},
        {'>', 'Q', 8, 1}, {'<', 'd', 8, 1},
    };
    for (const Case &c : cases) {
        // 99 is no alignment in the table, so a call that leaves the out parameter unset fails the
        // check below.
        size_t align = 99;
        // The code is printed as a number because a type code need not be a printable character.
        EXPECT_EQ(ov_binary_get_size(c.mode, c.code, &align), c.size) << c.mode << (int)c.code;
        EXPECT_EQ(align, c.align) << c.mode << (int)c.code;
    }
    // The alignment pointer is optional; later tests pass nullptr when they want only the size.
    EXPECT_EQ(ov_binary_get_size('@', 'q', nullptr), 8u);
    // Rows fail for one of two reasons: the code is not accepted in that mode (the bytearray code
    // works only with '@', while 'z', 'c' and 0 are refused even there), or the mode itself is
    // unknown although the code is valid.
    struct Bad {
        char mode;
        char code;
    } bad[] = {{'<', OV_BYTEARRAY_TYPECODE}, {'>', OV_BYTEARRAY_TYPECODE}, {'@', 'z'}, {'@', 'c'},
               {'@', 0}, {'!', 'b'}, {'=', 'h'}, {'x', 'b'}};
    for (const Bad &c : bad) {
        EXPECT_EQ(raised([&] { ov_binary_get_size(c.mode, c.code, nullptr); }), "ValueError: bad typecode")
            << c.mode << (int)c.code;
    }
}

// One value written with ov_binary_set_val and read back with
// ov_binary_get_val; the bytes are what Python's struct.pack gives.
TEST_F(ArrayTest, PackedValuesRoundTripInBothByteOrders) {
    // The value is a function rather than an object, so each row allocates its value only when it
    // runs and none has to outlive the work of earlier rows. Worked row: -0.15625 is -1.25 * 2^-3,
    // so the sign is 1, the stored exponent 124 and the fraction .25, giving the word 0xbe200000,
    // which '<' writes as 000020be.
    struct Case {
        char mode;
        char code;
        ov_obj_t (*value)();
        const char *bytes;
    } cases[] = {
        {'<', 'b', [] { return I(-2); }, "fe"},
        {'>', 'h', [] { return I(-2); }, "fffe"},
        {'<', 'H', [] { return I(0xbeef); }, "efbe"},
        {'>', 'H', [] { return I(0xbeef); }, "beef"},
        {'<', 'i', [] { return I(-123456789); }, "eb32a4f8"},
        {'>', 'I', [] { return ov_obj_new_int_from_uint(0xdeadbeef); }, "deadbeef"},
        {'<', 'l', [] { return ov_obj_new_int(0x7fffffff); }, "ffffff7f"},
        {'>', 'L', [] { return ov_obj_new_int_from_uint(0xffffffff); }, "ffffffff"},
        {'<', 'q', [] { return I(-2); }, "feffffffffffffff"},
        {'>', 'q', [] { return ov_obj_new_int_from_ll(INT64_MIN); }, "8000000000000000"},
        {'<', 'Q', [] { return ov_obj_new_int_from_ull(UINT64_MAX); }, "ffffffffffffffff"},
        {'>', 'Q', [] { return ov_obj_new_int_from_ull(0x0102030405060708ull); }, "0102030405060708"},
        {'<', 'q', [] { return ov_obj_new_int_from_ll((1ll << 40) + 5); }, "0500000000010000"},
        {'>', 'q', [] { return I(1); }, "0000000000000001"},
        {'<', 'Q', [] { return I(0x3fffffff); }, "ffffff3f00000000"},
        {'>', 'f', [] { return ov_obj_new_float(1.5f); }, "3fc00000"},
        {'<', 'f', [] { return ov_obj_new_float(-0.15625f); }, "000020be"},
        {'>', 'd', [] { return ov_obj_new_float(1.5f); }, "3ff8000000000000"},
        {'<', 'd', [] { return ov_obj_new_float(-0.15625f); }, "000000000000c4bf"},
        {'@', 'd', [] { return I(3); }, "0000000000000840"},
        {'<', 'e', [] { return ov_obj_new_float(1.0f); }, "003c"},
        {'>', 'e', [] { return ov_obj_new_float(-2.0f); }, "c000"},
        {'<', 'e', [] { return ov_obj_new_float(65504.0f); }, "ff7b"},
        {'<', 'e', [] { return ov_obj_new_float(0.33325195f); }, "5535"},
        {'<', 'B', [] { return ov_const_true; }, "01"},
    };
    for (const Case &c : cases) {
        // Eight bytes hold the widest code, 'q', 'Q' or 'd'.
        uint8_t buf[8] = {};
        uint8_t *w = buf;
        ov_obj_t value = c.value();
        // buf is the start of the record and w the write cursor; the call moves w past the value,
        // which the next check relies on.
        ov_binary_set_val(c.mode, c.code, value, buf, &w);
        size_t size = ov_binary_get_size(c.mode, c.code, nullptr);
        EXPECT_EQ(w, buf + size) << c.bytes;
        EXPECT_EQ(hex(buf, size), c.bytes);
        const uint8_t *r = buf;
        ov_obj_t back = ov_binary_get_val(c.mode, c.code, buf, &r);
        EXPECT_EQ(r, buf + size) << c.bytes;
        // Float codes are compared as numbers, since an integer may go in and a float come out:
        // the 'd' row stores the integer 3 and reads 3.0, whose repr would differ.
        if (c.code == 'f' || c.code == 'd' || c.code == 'e') {
            EXPECT_EQ(ov_obj_float_get(back), ov_obj_get_float(value)) << c.bytes;
        } else if (ov_obj_is_bool(value)) {
            // True is packed as the integer 1 and its type is lost, so comparing the reprs would
            // fail here.
            EXPECT_EQ(back, I(1));
        } else {
            // Big integers are separate heap objects, so comparing the object words would fail for
            // equal values; the repr compares the numbers.
            EXPECT_EQ(repr(back), repr(value)) << c.bytes;
        }
    }
}

// The same eight ff bytes give -1 as 'q', which fits a small integer, and 2^64 - 1 as 'Q', which
// needs a heap integer. The representation follows the value, not the type code.
TEST_F(ArrayTest, PackedIntegersReadSmallWhenTheyFitAndBigOtherwise) {
    const uint8_t ones[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const uint8_t *p = ones;
    ov_obj_t v = ov_binary_get_val('<', 'q', ones, &p);
    EXPECT_TRUE(ov_obj_is_small_int(v));
    EXPECT_EQ(repr(v), "-1");
    // Each read advances p, so it has to go back to the start before the buffer is used again.
    p = ones;
    v = ov_binary_get_val('<', 'Q', ones, &p);
    EXPECT_TRUE(ov_obj_is_type(v, &ov_type_int));
    EXPECT_EQ(repr(v), "18446744073709551615");
    p = ones;
    EXPECT_EQ(repr(ov_binary_get_val('>', 'I', ones, &p)), "4294967295");
    // Little-endian 0x3fffffff, which is 2^30 - 1: a 4-byte unsigned value that must still come
    // back without a heap object.
    const uint8_t small[4] = {0xff, 0xff, 0xff, 0x3f};
    p = small;
    EXPECT_TRUE(ov_obj_is_small_int(ov_binary_get_val('<', 'I', small, &p)));
}

// '@' aligns each value relative to the start of the record, not to the
// address; the explicit byte orders pack without gaps.
TEST_F(ArrayTest, NativeModeAlignsRelativeToTheBase) {
    // The values written are 1, 2, 3 and so on in the order of the codes. For '@' with "bhbh" the
    // offsets are 0, 2, 4 and 6, so one pad byte follows each 'b'; for '<' with "bi" the integer
    // starts at offset 1.
    struct Case {
        char mode;
        const char *codes;
        const char *bytes;
    } cases[] = {
        {'@', "bi", "0100000002000000"},
        {'@', "bq", "01000000000000000200000000000000"},
        {'@', "bhbh", "0100020003000400"},
        {'<', "bi", "0102000000"},
        {'>', "bhq", "0100020000000000000003"},
    };
    for (const Case &c : cases) {
        // Zeroed so that the alignment gaps have a known value, 00, in the expected text.
        uint8_t storage[40] = {};
        // An odd base address: alignment must follow the offset from it.
        uint8_t *base = storage + 1;
        uint8_t *w = base;
        size_t n = strlen(c.codes);
        for (size_t i = 0; i < n; i++) {
            // base stays fixed while w moves: the codec needs both to work out the offset that it
            // rounds up.
            ov_binary_set_val(c.mode, c.codes[i], I((ov_int_t)i + 1), base, &w);
        }
        // The length w - base counts the gaps too, so "bq" gives 16 bytes for 9 bytes of values.
        EXPECT_EQ(hex(base, (size_t)(w - base)), c.bytes) << c.codes;
        const uint8_t *r = base;
        for (size_t i = 0; i < n; i++) {
            EXPECT_EQ(ov_binary_get_val(c.mode, c.codes[i], base, &r), I((ov_int_t)i + 1)) << c.codes;
        }
        // The reader has to skip the same gaps as the writer, or it would stop at another address.
        EXPECT_EQ(r, w) << c.codes;
    }
}

// Values that do not fit raise before anything is written.
TEST_F(ArrayTest, PackedIntegersAreRangeChecked) {
    // Rows sit on both sides of each limit, such as 127 and 128 for 'b'. The 1 << 64 row is
    // computed by the runtime because no 64-bit machine integer can hold it, and it checks that a
    // wider integer is refused rather than cut to its low 8 bytes, which would be zero.
    struct Case {
        char mode;
        char code;
        ov_obj_t (*value)();
        const char *outcome; // the bytes written, or the exception
    } cases[] = {
        {'<', 'b', [] { return I(-128); }, "80"},
        {'<', 'b', [] { return I(127); }, "7f"},
        {'<', 'b', [] { return I(128); }, "!OverflowError: value must fit in 1 byte(s)"},
        {'<', 'b', [] { return I(-129); }, "!OverflowError: value must fit in 1 byte(s)"},
        {'<', 'B', [] { return I(255); }, "ff"},
        {'<', 'B', [] { return I(256); }, "!OverflowError: value must fit in 1 byte(s)"},
        {'<', 'B', [] { return I(-1); }, "!OverflowError: value must fit in 1 byte(s)"},
        {'<', 'h', [] { return I(-32768); }, "0080"},
        {'<', 'h', [] { return I(32768); }, "!OverflowError: value must fit in 2 byte(s)"},
        {'>', 'H', [] { return I(65536); }, "!OverflowError: value must fit in 2 byte(s)"},
        {'<', 'i', [] { return ov_obj_new_int_from_ll(INT32_MIN); }, "00000080"},
        {'<', 'i', [] { return ov_obj_new_int_from_ll(1ll << 31); }, "!OverflowError: value must fit in 4 byte(s)"},
        {'<', 'I', [] { return ov_obj_new_int_from_ll(1ll << 32); }, "!OverflowError: value must fit in 4 byte(s)"},
        {'<', 'I', [] { return I(-1); }, "!OverflowError: value must fit in 4 byte(s)"},
        {'<', 'Q', [] { return I(-1); }, "!OverflowError: value must fit in 8 byte(s)"},
        {'<', 'Q', [] { return ov_obj_new_int_from_ll(-(1ll << 40)); }, "!OverflowError: value must fit in 8 byte(s)"},
        {'<', 'q', [] { return ov_obj_new_int_from_ull(1ull << 63); }, "!OverflowError: value must fit in 8 byte(s)"},
        {'<', 'q',
         [] { return ov_binary_op(OV_BINARY_OP_LSHIFT, I(1), I(64)); },
         "!OverflowError: value must fit in 8 byte(s)"},
        {'<', 'i', [] { return ov_obj_new_float(1.5f); }, "!TypeError: can't convert float to int"},
    };
    for (const Case &c : cases) {
        uint8_t buf[8];
        // A filler that no expected result contains, so that even a stray zero byte would show up.
        memset(buf, 0xaa, sizeof(buf));
        uint8_t *w = buf;
        size_t size = ov_binary_get_size(c.mode, c.code, nullptr);
        std::string text = raised([&] { ov_binary_set_val(c.mode, c.code, c.value(), buf, &w); });
        // When nothing is raised, text is empty and "!" alone matches no row, so a missing
        // exception fails here as well.
        if (c.outcome[0] == '!') {
            EXPECT_EQ("!" + text, c.outcome) << c.code;
            // All eight bytes are compared, not just the size of the code, to catch a partial
            // write or one beyond the element.
            EXPECT_EQ(hex(buf, 8), "aaaaaaaaaaaaaaaa") << c.outcome;
        } else {
            EXPECT_EQ(text, "") << c.outcome;
            EXPECT_EQ(hex(buf, size), c.outcome);
        }
    }
}

// Half floats are rounded half up at the first dropped bit; values beyond
// the range become infinity and values below it zero.
TEST_F(ArrayTest, HalfFloatsEncode) {
    // A half has 5 exponent bits with bias 15 and 10 mantissa bits. For 1.0 the stored exponent
    // 127 becomes 127 - 112 = 15, giving 0x3c00. For 0x3ffffffc the kept mantissa is 0x3ff and the
    // first dropped bit is 1, so adding one to 0x3fff gives 0x4000, which is 2.0. The tie at 2^-25
    // goes up to 1, where rounding to even would give 0.
    struct Case {
        uint32_t bits; // the single float
        uint16_t half;
    } cases[] = {
        {0x3f800000, 0x3c00},               // 1.0
        {0xc0000000, 0xc000},               // -2.0
        {0x477fe000, 0x7bff},               // 65504, the largest half
        {0x38800000, 0x0400},               // 2^-14, the smallest normal half
        {0x33800000, 0x0001},               // 2^-24, the smallest subnormal
        {0x3eaaa000, 0x3555},               // 0.33325195
        {0x00000000, 0x0000}, {0x80000000, 0x8000},
        {0x7f800000, 0x7c00}, {0xff800000, 0xfc00},
        {0x7fc00000, 0x7e00},               // NaN stays NaN
        {0x3ffffffc, 0x4000},               // 1.9999999: the mantissa carries into the exponent
        {0x38000000, 0x0200},               // 2^-15 is subnormal in half precision
        {0x387ffffc, 0x0400},               // just below 2^-14: rounds up into the normal range
        {0x33000000, 0x0001},               // 2^-25 rounds half up
        {0x32800000, 0x0000},               // 2^-26 rounds to zero
        {0x477ff000, 0x7c00},               // 65520 rounds beyond the range
        {0x47c35000, 0x7c00},               // 100000
        {0x48000000, 0x7c00},               // 2^17
        {0xc8000000, 0xfc00},               // -2^17
        {0x00000400, 0x0000},               // a float subnormal
        {0x0d000000, 0x0000},               // 1e-30 or so
    };
    for (const Case &c : cases) {
        uint8_t buf[2];
        uint8_t *w = buf;
        ov_binary_set_val('<', 'e', float_of_bits(c.bits), buf, &w);
        // Rebuilds the 16-bit value with the low byte first; the big-endian check below swaps the
        // two indices.
        EXPECT_EQ(buf[0] | buf[1] << 8, c.half) << std::hex << c.bits;
        w = buf;
        ov_binary_set_val('>', 'e', float_of_bits(c.bits), buf, &w);
        EXPECT_EQ(buf[1] | buf[0] << 8, c.half) << std::hex << c.bits;
    }
}

TEST_F(ArrayTest, HalfFloatsDecode) {
    // Below 0x0400 a half is its mantissa times 2^-24, so 0x0200 is 512 * 2^-24 = 2^-15. A float
    // represents each half number exactly, so the comparison needs no tolerance.
    struct Case {
        uint16_t half;
        float value;
    } cases[] = {
        {0x0001, 5.9604644775390625e-08f}, {0x03ff, 6.097555160522461e-05f}, {0x0200, 3.0517578125e-05f},
        {0x0400, 6.103515625e-05f},        {0x3c00, 1.0f},                   {0x3555, 0.333251953125f},
        {0x7bff, 65504.0f},                {0xc000, -2.0f},                  {0x7c00, INFINITY},
        {0xfc00, -INFINITY},
    };
    for (const Case &c : cases) {
        uint8_t buf[2] = {(uint8_t)(c.half >> 8), (uint8_t)c.half};
        const uint8_t *r = buf;
        EXPECT_EQ(ov_obj_get_float(ov_binary_get_val('>', 'e', buf, &r)), c.value) << std::hex << c.half;
        EXPECT_EQ(r, buf + 2);
    }
    const uint8_t neg_zero[2] = {0x00, 0x80};
    const uint8_t nan[2] = {0x00, 0x7e};
    const uint8_t *r = neg_zero;
    ov_float_t z = ov_obj_get_float(ov_binary_get_val('<', 'e', neg_zero, &r));
    // -0.0 compares equal to 0.0, so only signbit shows that the sign survived.
    EXPECT_TRUE(z == 0.0f && std::signbit(z));
    r = nan;
    // NaN is unequal to itself, which is why it is kept out of the table above.
    EXPECT_TRUE(std::isnan(ov_obj_get_float(ov_binary_get_val('<', 'e', nan, &r))));
    // Every half that is a number survives a trip through a float.
    for (uint32_t h = 0; h < 0x10000; h++) {
        // An exponent of all ones with a nonzero mantissa is NaN. The two infinities, 0x7c00 and
        // 0xfc00, have a zero mantissa and still take the round trip.
        if ((h & 0x7c00) == 0x7c00 && (h & 0x3ff)) {
            continue; // NaN payloads are not kept by the float word
        }
        uint8_t in[2] = {(uint8_t)h, (uint8_t)(h >> 8)};
        const uint8_t *p = in;
        ov_obj_t f = ov_binary_get_val('<', 'e', in, &p);
        uint8_t out[2];
        uint8_t *w = out;
        ov_binary_set_val('<', 'e', f, out, &w);
        // ASSERT stops at the first mismatch, where EXPECT could report tens of thousands.
        ASSERT_EQ(out[0] | out[1] << 8, (int)h) << std::hex << h << " " << bits_of(ov_obj_get_float(f));
    }
}

// The reader takes the size, a signed flag, a big-endian flag and the bytes; the writer has no
// signed flag, as it only stores the low bytes of the value.
TEST_F(ArrayTest, RawIntegers) {
    const uint8_t be[3] = {0xff, 0xff, 0xfe};
    EXPECT_EQ(ov_binary_get_int(3, true, true, be), -2);
    EXPECT_EQ(ov_binary_get_int(3, false, true, be), 0xfffffe);
    // Little-endian order makes the last byte, fe, the top one. Its high bit is set, so the 3-byte
    // value is sign-extended: 0xfeffff - 0x1000000 = -65537.
    EXPECT_EQ(ov_binary_get_int(3, true, false, be), -65537); // 0xfeffff
    const uint8_t le8[8] = {1, 0, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(ov_binary_get_int(8, true, false, le8), (long long)0x8000000000000001ull);
    // At the full 8 bytes nothing is left to extend, so both flags return the same bits and an
    // unsigned caller has to cast the result.
    EXPECT_EQ((unsigned long long)ov_binary_get_int(8, false, false, le8), 0x8000000000000001ull);
    const uint8_t pos[2] = {0x7f, 0xff};
    // The sign comes from the top byte alone: 7f leaves the value positive although the low byte
    // is ff.
    EXPECT_EQ(ov_binary_get_int(2, true, true, pos), 0x7fff);

    uint8_t buf[6];
    memset(buf, 0xaa, sizeof(buf));
    // The field is wider than the value, so the spare high-order bytes must be cleared of the aa
    // filler: they come first in big-endian order and last in little-endian.
    ov_binary_set_int(6, true, buf, 0x01020304);
    EXPECT_EQ(hex(buf, 6), "000001020304");
    ov_binary_set_int(6, false, buf, 0x01020304);
    EXPECT_EQ(hex(buf, 6), "040302010000");
    memset(buf, 0xaa, sizeof(buf));
    // A field narrower than the value keeps the low bytes, 78 then 56, and the third byte, still
    // aa, proves that nothing is written beyond the size.
    ov_binary_set_int(2, false, buf, 0x12345678);
    EXPECT_EQ(hex(buf, 3), "7856aa");
}

// Element access: native little-endian layout at index * size.
TEST_F(ArrayTest, ElementsReadAndWriteInNativeLayout) {
    // A leading '!' in bytes marks an expected exception. The read text stays empty for those rows
    // and for the float codes, which are compared as numbers.
    struct Case {
        char code;
        ov_obj_t (*value)();
        const char *bytes; // of element 1
        const char *read;  // repr of what reads back
    } cases[] = {
        {OV_BYTEARRAY_TYPECODE, [] { return I(255); }, "ff", "255"},
        {'b', [] { return I(-1); }, "ff", "-1"},
        {'B', [] { return I(200); }, "c8", "200"},
        {'h', [] { return I(-2); }, "feff", "-2"},
        {'H', [] { return I(65535); }, "ffff", "65535"},
        {'i', [] { return I(-5); }, "fbffffff", "-5"},
        {'I', [] { return ov_obj_new_int_from_uint(0xffffffff); }, "ffffffff", "4294967295"},
        {'l', [] { return ov_obj_new_int_from_ll(INT32_MIN); }, "00000080", "-2147483648"},
        {'L', [] { return ov_obj_new_int_from_uint(0x80000000); }, "00000080", "2147483648"},
        {'q', [] { return ov_obj_new_int_from_ll(-(1ll << 40)); }, "0000000000ffffff", "-1099511627776"},
        {'q', [] { return I(-3); }, "fdffffffffffffff", "-3"},
        {'Q', [] { return ov_obj_new_int_from_ull(UINT64_MAX); }, "ffffffffffffffff", "18446744073709551615"},
        {'Q', [] { return I(5); }, "0500000000000000", "5"},
        {'f', [] { return ov_obj_new_float(1.5f); }, "0000c03f", ""},
        {'f', [] { return I(2); }, "00000040", ""},
        {'d', [] { return ov_obj_new_float(1.5f); }, "000000000000f83f", ""},
        {'B', [] { return I(256); }, "!OverflowError: value must fit in 1 byte(s)", ""},
        {OV_BYTEARRAY_TYPECODE, [] { return I(-1); }, "!OverflowError: value must fit in 1 byte(s)", ""},
        {'I', [] { return I(-1); }, "!OverflowError: value must fit in 4 byte(s)", ""},
        {'h', [] { return S("x"); }, "!TypeError: can't convert str to int", ""},
    };
    for (const Case &c : cases) {
        // Room for three elements of the widest code, so that element 1 has a neighbour on each
        // side.
        uint8_t buf[24];
        memset(buf, 0, sizeof(buf));
        size_t size = ov_binary_get_size('@', c.code, nullptr);
        ov_obj_t value = c.value();
        std::string text = raised([&] { ov_binary_set_val_array(c.code, buf, 1, value); });
        if (c.bytes[0] == '!') {
            EXPECT_EQ("!" + text, c.bytes);
            // 48 digits are the whole 24-byte buffer: a refused value must leave all of it as it
            // was.
            EXPECT_EQ(hex(buf, sizeof(buf)), std::string(48, '0')) << c.bytes;
            continue;
        }
        ASSERT_EQ(text, "") << c.bytes;
        // Elements 0 and 2 must stay zero; an index used without scaling by the size, or a write
        // that is too wide, would touch one of them.
        EXPECT_EQ(hex(buf, size), std::string(2 * size, '0')) << c.bytes;
        EXPECT_EQ(hex(buf + size, size), c.bytes);
        EXPECT_EQ(hex(buf + 2 * size, size), std::string(2 * size, '0')) << c.bytes;
        ov_obj_t back = ov_binary_get_val_array(c.code, buf, 1);
        if (c.code == 'f' || c.code == 'd') {
            EXPECT_EQ(ov_obj_float_get(back), ov_obj_get_float(value)) << c.bytes;
        } else {
            EXPECT_EQ(repr(back), c.read);
        }
    }
}

// Machine integers stored without a range check: truncated to the element,
// sign-extended for the 8-byte codes, converted for the float codes.
TEST_F(ArrayTest, ElementsFromMachineIntegersTruncate) {
    uint8_t buf[16];
    memset(buf, 0, sizeof(buf));
    // 0x1ff does not fit a byte; its low byte ff is stored and both neighbours stay 00, where
    // ov_binary_set_val_array would raise OverflowError.
    ov_binary_set_val_array_from_int('B', buf, 1, 0x1ff);
    EXPECT_EQ(hex(buf, 3), "00ff00");
    ov_binary_set_val_array_from_int('h', buf, 0, -1);
    EXPECT_EQ(hex(buf, 2), "ffff");
    // Element 1 of an 8-byte code starts at byte 8, and the ff bytes up to the top show that the
    // sign fills the whole element.
    ov_binary_set_val_array_from_int('q', buf, 1, -2);
    EXPECT_EQ(hex(buf + 8, 8), "feffffffffffffff");
    // Bytes 0 and 1 still hold ffff from the 'h' store, so the zeros after 07 show that the high
    // bytes are really written.
    ov_binary_set_val_array_from_int('Q', buf, 0, 7);
    EXPECT_EQ(hex(buf, 8), "0700000000000000");
    // The number is converted, not its bits copied: the element reads back as 3.0.
    ov_binary_set_val_array_from_int('f', buf, 0, 3);
    EXPECT_EQ(ov_obj_float_get(ov_binary_get_val_array('f', buf, 0)), 3.0f);
    ov_binary_set_val_array_from_int('d', buf, 1, -7);
    EXPECT_EQ(ov_obj_float_get(ov_binary_get_val_array('d', buf, 1)), -7.0f);
}

} // namespace
