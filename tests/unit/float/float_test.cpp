// The float type: construction from text, numbers and convertible objects,
// repr, unary operators and hashing, and the binary operators with Python's
// floor division, modulo and power rules, including mixed operands.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "float_test_util.h"
#include "py/objint.h"
#include "py/objtuple.h"

namespace {

// Drives floats mainly through the interpreter's generic entry points: type calls, printing,
// ov_unary_op and ov_binary_op. Most tests are tables whose rows pair an operation with the text
// it must give, and outcome runs the operation and returns either the printed result or an
// exception as "!Type: message". Text alone cannot show everything, so some checks compare object
// words or sign bits instead. The last two tests skip objects and call the C helpers for divmod
// and 64-bit conversion on plain floats.
struct FloatTest : Interp {};

// The object may hold a slightly different value from f, since its word has fewer bits than a
// float: 1e9 becomes 1000000128. Expected values that depend on the low bits therefore have to go
// through packed or float_word.
ov_obj_t flt(float f) { return ov_obj_new_float(f); }
ov_obj_t small(ov_int_t v) { return OV_OBJ_NEW_SMALL_INT(v); }

// A native object that converts to float (as a class with __float__ does).
ov_obj_t to_float_unary(ov_unary_op_t op, ov_obj_t) {
    // Only the float conversion query is answered; OV_OBJ_NULL declines every other operator. A
    // row such as 1.5 + convertible() = 3.5 thus passes only if the float code asks its right
    // operand to convert itself, and the 2.0 returned here is what those rows count on.
    return op == OV_UNARY_OP_FLOAT_MAYBE ? ov_obj_new_float(2.0f) : OV_OBJ_NULL;
}
OV_DEFINE_CONST_OBJ_TYPE(to_float_type, OV_QSTR_object, OV_TYPE_FLAG_NONE, unary_op, to_float_unary);
// One constant object serves every test; it has no state beyond its type pointer.
const ov_obj_base_t to_float_obj = {&to_float_type};
ov_obj_t convertible() { return OV_OBJ_FROM_PTR(&to_float_obj); }

TEST_F(FloatTest, ConstructorTakesTextNumbersAndConvertibles) {
    // Made ahead of the table because its row captures it by reference. The ll suffix matters:
    // shifting a 32-bit 1 by 40 would be undefined. The value 1099511627776 prints as
    // 1099512000000.0, since the seven digits 1.099512e12 already read back as the same word.
    ov_obj_t b40 = ov_obj_new_int_from_ll(1ll << 40);
    struct {
        const char *what;
        // A function instead of a finished object, so that a constructor that raises does so
        // inside outcome and not while the table is being built.
        std::function<ov_obj_t()> make;
        const char *want;
    } cases[] = {
        {"float()", [] { return call_type(&ov_type_float, {}); }, "0.0"},
        {"float('1.5')", [] { return call_type(&ov_type_float, {str_obj("1.5")}); }, "1.5"},
        {"float(' -inf ')", [] { return call_type(&ov_type_float, {str_obj(" -inf ")}); }, "-inf"},
        {"float('NaN')", [] { return call_type(&ov_type_float, {str_obj("NaN")}); }, "nan"},
        {"float('1_000.25')", [] { return call_type(&ov_type_float, {str_obj("1_000.25")}); }, "1000.25"},
        {"float(interned)", [] { return call_type(&ov_type_float, {OV_OBJ_NEW_QSTR(qstr_from_str("2e3"))}); },
         "2000.0"},
        {"float(b'2.5')", [] { return call_type(&ov_type_float, {ov_obj_new_bytes((const uint8_t *)"2.5", 3)}); },
         "2.5"},
        {"float(3)", [] { return call_type(&ov_type_float, {small(3)}); }, "3.0"},
        {"float(True)", [] { return call_type(&ov_type_float, {ov_const_true}); }, "1.0"},
        // 2**40 keeps its value; the text shows the digits the word holds.
        {"float(2**40)", [&] { return call_type(&ov_type_float, {b40}); }, "1099512000000.0"},
        {"float(convertible)", [] { return call_type(&ov_type_float, {convertible()}); }, "2.0"},
        {"float('1e')", [] { return call_type(&ov_type_float, {str_obj("1e")}); },
         "!ValueError: invalid syntax for number"},
        {"float('1j')", [] { return call_type(&ov_type_float, {str_obj("1j")}); },
         "!ValueError: invalid syntax for number"},
        {"float('')", [] { return call_type(&ov_type_float, {str_obj("")}); },
         "!ValueError: invalid syntax for number"},
        {"float(None)", [] { return call_type(&ov_type_float, {ov_const_none}); },
         "!TypeError: can't convert NoneType to float"},
        {"float(1j)", [] { return call_type(&ov_type_float, {ov_obj_new_complex(0, 1)}); },
         "!TypeError: can't convert complex to float"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(outcome(c.make), c.want) << c.what;
    }
    // A float is returned as it is.
    ov_obj_t x = flt(2.75f);
    // Compares the object words, so a result that merely printed alike would not pass.
    EXPECT_EQ(call_type(&ov_type_float, {x}), x);
    // At most one argument and no keywords.
    EXPECT_EQ(outcome([] { return call_type(&ov_type_float, {small(1), small(2)}); }).rfind("!TypeError", 0), 0u);
    // The trailing 1 is the number of keyword arguments, passed as a name followed by its value.
    // Searching with rfind from position 0 can match only at the start, so it tests for a prefix
    // and leaves the message wording open.
    EXPECT_EQ(outcome([] {
                  return call_type(&ov_type_float, {OV_OBJ_NEW_QSTR(qstr_from_str("x")), small(1)}, 1);
              }).rfind("!TypeError", 0),
              0u);
}

// The text gets ".0" only when it would otherwise look like an int: "100" becomes "100.0", while
// "1e+16", "nan" and "inf" stay as they are. The rows for 1e15 and 1e16 pin the switch to exponent
// form, and those for 0.0001 and 1e-5 the one at the small end.
TEST_F(FloatTest, ReprIsShortAndShowsAPoint) {
    struct {
        float f;
        const char *want;
    } cases[] = {
        {1.0f, "1.0"},
        {0.1f, "0.1"},
        {-0.0f, "-0.0"},
        {100.0f, "100.0"},
        {1e16f, "1e+16"},
        {1e15f, "1000000000000000.0"},
        {1e22f, "1e+22"},
        {1e-5f, "1e-05"},
        {0.0001f, "0.0001"},
        {-2.5e-8f, "-2.5e-08"},
        {123456789.0f, "123456780.0"},
        {0.1f + 0.2f, "0.3"},
        {NAN, "nan"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
    };
    for (const auto &c : cases) {
        ov_obj_t o = flt(c.f);
        EXPECT_EQ(print_to_string(o, PRINT_REPR), c.want);
        EXPECT_EQ(print_to_string(o, PRINT_STR), c.want);
        // JSON output uses the same text, so infinities and NaN appear there as bare words.
        EXPECT_EQ(print_to_string(o, PRINT_JSON), c.want);
    }
}

// Negation has to flip the sign bit: computing 0 - x would turn 0.0 into 0.0, not -0.0. Truth is a
// comparison with zero, which makes -0.0 false and NaN true.
TEST_F(FloatTest, UnaryOperators) {
    struct {
        ov_unary_op_t op;
        float f;
        const char *want;
    } cases[] = {
        {OV_UNARY_OP_POSITIVE, -1.5f, "-1.5"},
        {OV_UNARY_OP_NEGATIVE, 1.5f, "-1.5"},
        {OV_UNARY_OP_NEGATIVE, 0.0f, "-0.0"},
        {OV_UNARY_OP_NEGATIVE, -INFINITY, "inf"},
        {OV_UNARY_OP_NEGATIVE, NAN, "nan"},
        {OV_UNARY_OP_ABS, -2.5f, "2.5"},
        {OV_UNARY_OP_ABS, -0.0f, "0.0"},
        {OV_UNARY_OP_ABS, 3.0f, "3.0"},
        {OV_UNARY_OP_BOOL, 0.0f, "False"},
        {OV_UNARY_OP_BOOL, -0.0f, "False"},
        {OV_UNARY_OP_BOOL, 1e-30f, "True"},
        {OV_UNARY_OP_BOOL, NAN, "True"},
        {OV_UNARY_OP_NOT, 0.0f, "True"},
        {OV_UNARY_OP_INVERT, 1.0f, "!TypeError: unsupported type for __invert__: 'float'"},
        {OV_UNARY_OP_LEN, 1.0f, "!TypeError: unsupported type for __len__: 'float'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(outcome([&] { return ov_unary_op(c.op, flt(c.f)); }), c.want) << (double)c.f << " op " << c.op;
    }
    ov_obj_t x = flt(4.5f);
    EXPECT_EQ(ov_unary_op(OV_UNARY_OP_POSITIVE, x), x);
    // Truth testing by ov_obj_is_true is a separate entry point from OV_UNARY_OP_BOOL and must
    // agree with it.
    EXPECT_FALSE(ov_obj_is_true(flt(0.0f)));
    EXPECT_TRUE(ov_obj_is_true(flt(-0.5f)));
}

// Since 1.0 == 1, a dict can find one key by the other only if their hashes match. The last two
// values in the first loop, 2^30 - 256 and -2^30, lie at the ends of the signed 31-bit range.
TEST_F(FloatTest, HashAgreesWithIntAndTruncates) {
    // An integral float hashes as the equal int, so both find one dict slot.
    for (float f : {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 1e9f, -1e9f, 1073741568.0f, -1073741824.0f}) {
        // The value the word holds (1e9 holds 1000000128).
        ov_obj_t as_int = ov_obj_new_int_from_float(packed(f));
        EXPECT_EQ(ov_unary_op(OV_UNARY_OP_HASH, flt(f)), ov_unary_op(OV_UNARY_OP_HASH, as_int)) << (double)f;
    }
    EXPECT_EQ(ov_unary_op(OV_UNARY_OP_HASH, flt(2.5f)), small(2));
    // Truncation goes toward zero, so -2.5 gives -2; rounding down would give -3.
    EXPECT_EQ(ov_unary_op(OV_UNARY_OP_HASH, flt(-2.5f)), small(-2));
    EXPECT_EQ(ov_unary_op(OV_UNARY_OP_HASH, flt(0.999f)), small(0));
    // Beyond 32 bits the truncation saturates; the result is still a small int.
    for (float f : {1e10f, -1e10f, INFINITY, -INFINITY, NAN}) {
        ov_obj_t h = ov_unary_op(OV_UNARY_OP_HASH, flt(f));
        EXPECT_TRUE(ov_obj_is_small_int(h)) << (double)f;
    }
    // The infinities saturate at opposite ends. A finite value out of range, such as 1e10, lands
    // on the same end as the infinity of its sign, so the two share a hash though they are not
    // equal.
    EXPECT_NE(ov_unary_op(OV_UNARY_OP_HASH, flt(INFINITY)), ov_unary_op(OV_UNARY_OP_HASH, flt(-INFINITY)));
    EXPECT_EQ(ov_unary_op(OV_UNARY_OP_HASH, flt(1e10f)), ov_unary_op(OV_UNARY_OP_HASH, flt(INFINITY)));
}

// The operands are ready-made objects, so building a row must not raise; only the operation itself
// runs under outcome.
struct binop_case {
    ov_binary_op_t op;
    ov_obj_t a, b;
    const char *want;
};

// The count is passed separately because the array arrives as a bare pointer. The operands are
// printed on failure, as a row has no name of its own.
void check_binops(const binop_case *cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const binop_case &c = cases[i];
        EXPECT_EQ(outcome([&] { return ov_binary_op(c.op, c.a, c.b); }), c.want)
            << print_to_string(c.a) << " op " << (int)c.op << " " << print_to_string(c.b);
    }
}

// Quotients round down and a remainder takes the divisor's sign: -7 by 2 gives -4 and 1, since -4
// * 2 + 1 = -7, and 7 by -2 gives -4 and -1. Zero results carry signs too, so 0.0 % -2 is -0.0.
// For powers, an infinite or NaN exponent on a negative base stays a float, and 0.0 to minus
// infinity is inf, although 0.0 to -1 raises.
TEST_F(FloatTest, ArithmeticWithPythonSigns) {
    const binop_case cases[] = {
        {OV_BINARY_OP_ADD, flt(1.5f), flt(2.25f), "3.75"},
        {OV_BINARY_OP_ADD, flt(1.5f), small(2), "3.5"},
        {OV_BINARY_OP_ADD, flt(1.5f), ov_const_true, "2.5"},
        {OV_BINARY_OP_ADD, flt(1.5f), convertible(), "3.5"},
        {OV_BINARY_OP_SUBTRACT, flt(1.5f), small(2), "-0.5"},
        {OV_BINARY_OP_MULTIPLY, flt(1.5f), small(4), "6.0"},
        {OV_BINARY_OP_MULTIPLY, flt(1e30f), flt(1e30f), "inf"},
        {OV_BINARY_OP_TRUE_DIVIDE, flt(7.0f), small(2), "3.5"},
        {OV_BINARY_OP_TRUE_DIVIDE, flt(1.0f), small(3), "0.3333333"},
        {OV_BINARY_OP_FLOOR_DIVIDE, flt(-7.0f), small(2), "-4.0"},
        {OV_BINARY_OP_FLOOR_DIVIDE, flt(7.0f), small(2), "3.0"},
        {OV_BINARY_OP_FLOOR_DIVIDE, flt(7.5f), small(-2), "-4.0"},
        {OV_BINARY_OP_FLOOR_DIVIDE, flt(-0.0f), small(1), "-0.0"},
        {OV_BINARY_OP_FLOOR_DIVIDE, flt(0.0f), small(-1), "-0.0"},
        {OV_BINARY_OP_FLOOR_DIVIDE, flt(5.0f), flt(0.5f), "10.0"},
        // The quotient of 1 by the float nearest 0.1 lies just below 10.
        {OV_BINARY_OP_FLOOR_DIVIDE, flt(1.0f), flt(0.1f), "9.0"},
        {OV_BINARY_OP_FLOOR_DIVIDE, flt(-1.0f), flt(0.1f), "-10.0"},
        {OV_BINARY_OP_FLOOR_DIVIDE, flt(0.3f), flt(0.1f), "2.0"},
        {OV_BINARY_OP_MODULO, flt(-7.0f), small(2), "1.0"},
        {OV_BINARY_OP_MODULO, flt(7.0f), small(-2), "-1.0"},
        {OV_BINARY_OP_MODULO, flt(0.0f), small(-2), "-0.0"},
        {OV_BINARY_OP_MODULO, flt(-0.0f), small(2), "0.0"},
        {OV_BINARY_OP_MODULO, flt(-6.0f), small(3), "0.0"},
        {OV_BINARY_OP_MODULO, flt(7.5f), small(2), "1.5"},
        {OV_BINARY_OP_MODULO, flt(-7.5f), small(2), "0.5"},
        {OV_BINARY_OP_MODULO, flt(7.5f), small(-2), "-0.5"},
        {OV_BINARY_OP_DIVMOD, flt(-7.0f), small(2), "(-4.0, 1.0)"},
        {OV_BINARY_OP_DIVMOD, flt(7.0f), small(-2), "(-4.0, -1.0)"},
        {OV_BINARY_OP_DIVMOD, flt(INFINITY), small(1), "(nan, nan)"},
        {OV_BINARY_OP_POWER, flt(2.0f), small(10), "1024.0"},
        {OV_BINARY_OP_POWER, flt(2.0f), small(-1), "0.5"},
        {OV_BINARY_OP_POWER, flt(0.0f), small(0), "1.0"},
        {OV_BINARY_OP_POWER, flt(0.0f), flt(-INFINITY), "inf"},
        {OV_BINARY_OP_POWER, flt(-8.0f), small(2), "64.0"},
        {OV_BINARY_OP_POWER, flt(-2.0f), small(3), "-8.0"},
        {OV_BINARY_OP_POWER, flt(-8.0f), flt(INFINITY), "inf"},
        {OV_BINARY_OP_POWER, flt(-8.0f), flt(NAN), "nan"},
        {OV_BINARY_OP_POWER, flt(NAN), small(0), "1.0"},
        {OV_BINARY_OP_INPLACE_ADD, flt(1.5f), small(1), "2.5"},
        {OV_BINARY_OP_INPLACE_FLOOR_DIVIDE, flt(7.0f), small(2), "3.0"},
        {OV_BINARY_OP_INPLACE_MODULO, flt(-7.0f), small(2), "1.0"},
        {OV_BINARY_OP_INPLACE_POWER, flt(3.0f), small(2), "9.0"},
        // Small and big ints on the left go through the same operation.
        {OV_BINARY_OP_ADD, small(2), flt(0.5f), "2.5"},
        {OV_BINARY_OP_FLOOR_DIVIDE, small(-7), flt(2.0f), "-4.0"},
        {OV_BINARY_OP_MODULO, small(7), flt(-2.0f), "-1.0"},
    };
    check_binops(cases, sizeof(cases) / sizeof(cases[0]));
    // powf's square root of two.
    EXPECT_EQ(word_of(ov_binary_op(OV_BINARY_OP_POWER, flt(2.0f), flt(0.5f))), float_word(powf(2.0f, 0.5f)));
}

// The divisor is tested before any arithmetic, so even NaN / 0.0 raises where IEEE division would
// give NaN. Both -0.0 and False count as zero. A zero base with a finite negative exponent is a
// division by zero as well.
TEST_F(FloatTest, DivisionByZeroAndUnsupportedOperands) {
    const char *zde = "!ZeroDivisionError: division by zero";
    const binop_case cases[] = {
        {OV_BINARY_OP_TRUE_DIVIDE, flt(1.0f), small(0), zde},
        {OV_BINARY_OP_TRUE_DIVIDE, flt(1.0f), flt(-0.0f), zde},
        {OV_BINARY_OP_TRUE_DIVIDE, flt(NAN), flt(0.0f), zde},
        {OV_BINARY_OP_TRUE_DIVIDE, small(1), flt(0.0f), zde},
        {OV_BINARY_OP_FLOOR_DIVIDE, flt(1.0f), flt(0.0f), zde},
        {OV_BINARY_OP_MODULO, flt(1.0f), flt(0.0f), zde},
        {OV_BINARY_OP_DIVMOD, flt(1.0f), ov_const_false, zde},
        {OV_BINARY_OP_POWER, flt(0.0f), small(-1), zde},
        {OV_BINARY_OP_POWER, flt(-0.0f), flt(-0.5f), zde},
        {OV_BINARY_OP_AND, flt(1.5f), small(1), "!TypeError: unsupported types for __and__: 'float', 'int'"},
        {OV_BINARY_OP_LSHIFT, flt(1.5f), small(1), "!TypeError: unsupported types for __lshift__: 'float', 'int'"},
        {OV_BINARY_OP_ADD, flt(1.5f), ov_const_none,
         "!TypeError: unsupported types for __add__: 'float', 'NoneType'"},
        {OV_BINARY_OP_MAT_MULTIPLY, flt(1.5f), flt(1.5f),
         "!TypeError: unsupported types for __matmul__: 'float', 'float'"},
    };
    check_binops(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(FloatTest, ComparisonsFollowIeee) {
    // Used on both sides of some rows, which shows that == does not take a shortcut when the
    // operands are identical.
    ov_obj_t nan = flt(NAN);
    const binop_case cases[] = {
        {OV_BINARY_OP_LESS, flt(1.5f), small(2), "True"},
        {OV_BINARY_OP_MORE, flt(1.5f), small(2), "False"},
        {OV_BINARY_OP_LESS_EQUAL, flt(2.0f), small(2), "True"},
        {OV_BINARY_OP_MORE_EQUAL, flt(INFINITY), flt(1e38f), "True"},
        {OV_BINARY_OP_EQUAL, flt(1.0f), small(1), "True"},
        {OV_BINARY_OP_EQUAL, small(1), flt(1.0f), "True"},
        {OV_BINARY_OP_EQUAL, flt(-0.0f), flt(0.0f), "True"},
        {OV_BINARY_OP_NOT_EQUAL, flt(1.0f), flt(1.5f), "True"},
        {OV_BINARY_OP_LESS, nan, small(1), "False"},
        {OV_BINARY_OP_MORE, nan, small(1), "False"},
        {OV_BINARY_OP_LESS_EQUAL, nan, nan, "False"},
        {OV_BINARY_OP_MORE_EQUAL, small(1), nan, "False"},
        // The one NaN word is not equal to itself, yet it is itself.
        {OV_BINARY_OP_EQUAL, nan, nan, "False"},
        {OV_BINARY_OP_NOT_EQUAL, nan, nan, "True"},
        {OV_BINARY_OP_IS, nan, flt(-NAN), "True"},
        {OV_BINARY_OP_EQUAL, flt(1.0f), ov_const_none, "False"},
    };
    // Equality with None gives False, whereas adding None raises: an operand that cannot convert
    // is an error for arithmetic only.
    check_binops(cases, sizeof(cases) / sizeof(cases[0]));
}

// The principal cube root of -8 has magnitude 2 and angle 60 degrees, so its parts are 2 * cos 60
// = 1 and 2 * sin 60 = 1.7320508. The tolerance is needed because the exponent 1/3 is itself
// rounded.
TEST_F(FloatTest, NegativeBaseWithFractionalExponentGivesComplex) {
    ov_obj_t third = ov_binary_op(OV_BINARY_OP_TRUE_DIVIDE, small(1), small(3));
    ov_obj_t r = ov_binary_op(OV_BINARY_OP_POWER, flt(-8.0f), third);
    // An ASSERT, so the test stops before ov_obj_complex_get reads the parts of something that is
    // not complex.
    ASSERT_TRUE(ov_obj_is_type(r, &ov_type_complex));
    float re, im;
    ov_obj_complex_get(r, &re, &im);
    EXPECT_NEAR(re, 1.0f, 1e-5f);
    EXPECT_NEAR(im, 1.7320508f, 1e-5f);
    EXPECT_EQ(outcome([] { return ov_binary_op(OV_BINARY_OP_ADD, flt(1.5f), ov_obj_new_complex(0, 2)); }), "(1.5+2j)");
}

TEST_F(FloatTest, DivmodRoundsTheQuotientToAnInteger) {
    struct {
        float x, y, q, m;
    } cases[] = {
        {-7.0f, 2.0f, -4.0f, 1.0f},
        {7.0f, -2.0f, -4.0f, -1.0f},
        {1.0f, 0.1f, 9.0f, packed(fmodf(1.0f, 0.1f))},
        {6.0f, 3.0f, 2.0f, 0.0f},
        {-6.0f, 3.0f, -2.0f, 0.0f},
        {0.5f, 3.0f, 0.0f, 0.5f},
        {-0.5f, 3.0f, -1.0f, 2.5f},
    };
    for (const auto &c : cases) {
        // The arguments work in both directions: dividend and divisor go in, quotient and
        // remainder come out in the same places. For -0.5 and 3 that is -1 and 2.5, since -1 * 3 +
        // 2.5 = -0.5.
        float q = c.x, m = c.y;
        ov_obj_float_divmod(&q, &m);
        EXPECT_EQ(q, c.q) << c.x << " " << c.y;
        // Comparing words tells 0.0 from -0.0, which the float comparison of the quotient does
        // not.
        EXPECT_EQ(float_word(m), float_word(c.m)) << c.x << " " << c.y;
    }
    // A zero quotient has the sign of x / y; a zero remainder that of y.
    float q = 0.5f, m = -3.0f;
    ov_obj_float_divmod(&q, &m);
    EXPECT_EQ(q, -1.0f);
    EXPECT_EQ(m, -2.5f);
    // Both variables are set again because the previous call replaced them with its results.
    q = 0.0f;
    m = -3.0f;
    ov_obj_float_divmod(&q, &m);
    // The sign bit is read directly, since -0.0 == 0.0 would hide a wrong sign.
    EXPECT_TRUE(std::signbit(q));
    EXPECT_TRUE(std::signbit(m));
}

TEST_F(FloatTest, Uint64ToFloat) {
    EXPECT_EQ(uint64_to_float(0), 0.0f);
    EXPECT_EQ(uint64_to_float(12345), 12345.0f);
    // A float has 24 significant bits, so 2^32 - 1 rounds up to 2^32.
    EXPECT_EQ(uint64_to_float(0xffffffffull), 4294967296.0f);
    EXPECT_EQ(uint64_to_float(0x100000000ull), 4294967296.0f);
    EXPECT_EQ(uint64_to_float(3ull << 40), 3298534883328.0f);
    // The high half rounds to 2^32 and scales to 2^64; the low half adds about 2^32, far less than
    // half the spacing of 2^41 there, so the sum stays at 2^64.
    EXPECT_EQ(uint64_to_float(~0ull), 18446744073709551616.0f);
    // The low word rounds first (2^25 + 257 to 2^25 + 256), so the sum is a
    // tie that goes to the even 2^32 + 2^25, not up as v itself would.
    EXPECT_EQ(uint64_to_float((1ull << 32) + (1ull << 25) + 257), 4328521728.0f);
}

} // namespace
