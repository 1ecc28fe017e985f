// The complex type: construction from text, numbers and pairs, printing,
// the read-only parts, unary operators and hashing, and the binary
// operators with their division and power rules.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "float_test_util.h"
#include "py/objint.h"

namespace {

// Runs the complex type through tables of cases and compares mostly text. The outcome helper
// yields a result's printed form or, when the call raises, an exclamation mark followed by the
// exception's type and message, so good and failing cases share one table. Objects are created
// inside the test bodies, under the fixture. Power results are the exception: they are read back
// as two floats and compared with a tolerance, because rounding would show up in the text.
struct ComplexTest : Interp {};

ov_obj_t flt(float f) { return ov_obj_new_float(f); }
ov_obj_t small(ov_int_t v) { return OV_OBJ_NEW_SMALL_INT(v); }
ov_obj_t cplx(float re, float im) { return ov_obj_new_complex(re, im); }

// Native objects that convert as classes with __float__ or __complex__ do.
ov_obj_t to_float_unary(ov_unary_op_t op, ov_obj_t) {
    // Answers the float conversion alone, with 2.0 whatever the object; every other operator gets
    // OV_OBJ_NULL. That is why 1j plus this object must give (2+1j): the value becomes the real
    // part, with imaginary part 0.
    return op == OV_UNARY_OP_FLOAT_MAYBE ? ov_obj_new_float(2.0f) : OV_OBJ_NULL;
}
ov_obj_t to_complex_unary(ov_unary_op_t op, ov_obj_t) {
    // Here only the complex conversion is answered, so both parts must arrive: 1j plus this object
    // is (1+3j).
    return op == OV_UNARY_OP_COMPLEX_MAYBE ? ov_obj_new_complex(1.0f, 2.0f) : OV_OBJ_NULL;
}
// Each type fills just the unary_op slot, so a conversion can succeed only through the handlers
// above.
OV_DEFINE_CONST_OBJ_TYPE(to_float_type, OV_QSTR_object, OV_TYPE_FLAG_NONE, unary_op, to_float_unary);
OV_DEFINE_CONST_OBJ_TYPE(to_complex_type, OV_QSTR_object, OV_TYPE_FLAG_NONE, unary_op, to_complex_unary);
// The instances hold nothing but their type pointer, as the handlers ignore the object they are
// given. Being static constants, they can be used in any test.
const ov_obj_base_t to_float_obj = {&to_float_type};
const ov_obj_base_t to_complex_obj = {&to_complex_type};

// With n_kw above 0, args ends in that many name and value pairs, so one keyword argument takes
// two entries of the list.
ov_obj_t make(std::initializer_list<ov_obj_t> args, size_t n_kw = 0) {
    return call_type(&ov_type_complex, args, n_kw);
}

// With two arguments the result is first + second * 1j, even when either is complex itself. So
// complex(1j, 1j) is 1j - 1 = (-1+1j), complex(1+2j, 3) is 1+2j+3j = (1+5j), and complex(2, 1+1j)
// is 2+1j-1 = (1+1j). 2**40 is 1099511627776 and prints as 1099512000000, rounded to seven
// significant digits.
TEST_F(ComplexTest, ConstructorTakesTextNumbersAndPairs) {
    struct {
        const char *what;
        // A callable rather than a ready object: the constructor has to run inside outcome for its
        // exception to become text instead of leaving the table's initialisation.
        std::function<ov_obj_t()> run;
        const char *want;
    } cases[] = {
        {"complex()", [] { return make({}); }, "0j"},
        {"complex(2)", [] { return make({small(2)}); }, "(2+0j)"},
        {"complex(1.5)", [] { return make({flt(1.5f)}); }, "(1.5+0j)"},
        {"complex(True)", [] { return make({ov_const_true}); }, "(1+0j)"},
        {"complex(2**40)", [] { return make({ov_obj_new_int_from_ll(1ll << 40)}); }, "(1099512000000+0j)"},
        {"complex(float-like)", [] { return make({OV_OBJ_FROM_PTR(&to_float_obj)}); }, "(2+0j)"},
        {"complex(complex-like)", [] { return make({OV_OBJ_FROM_PTR(&to_complex_obj)}); }, "(1+2j)"},
        {"complex('1+2j')", [] { return make({str_obj("1+2j")}); }, "(1+2j)"},
        {"complex(' 3.5 ')", [] { return make({str_obj(" 3.5 ")}); }, "(3.5+0j)"},
        {"complex('j')", [] { return make({str_obj("j")}); }, "1j"},
        {"complex('-2.5J')", [] { return make({str_obj("-2.5J")}); }, "-2.5j"},
        {"complex('1e3-1e-3j')", [] { return make({str_obj("1e3-1e-3j")}); }, "(1000-0.001j)"},
        {"complex(interned)", [] { return make({OV_OBJ_NEW_QSTR(qstr_from_str("2j"))}); }, "2j"},
        {"complex('abc')", [] { return make({str_obj("abc")}); }, "!ValueError: invalid syntax for number"},
        {"complex('1+2')", [] { return make({str_obj("1+2")}); }, "!ValueError: invalid syntax for number"},
        {"complex(b'1')", [] { return make({ov_obj_new_bytes((const uint8_t *)"1", 1)}); },
         "!TypeError: can't convert bytes to complex"},
        {"complex(None)", [] { return make({ov_const_none}); }, "!TypeError: can't convert NoneType to complex"},
        {"complex(1, 2)", [] { return make({small(1), small(2)}); }, "(1+2j)"},
        {"complex(0, 1)", [] { return make({small(0), small(1)}); }, "1j"},
        {"complex(1, -2)", [] { return make({small(1), small(-2)}); }, "(1-2j)"},
        {"complex(1j, 1j)", [] { return make({cplx(0, 1), cplx(0, 1)}); }, "(-1+1j)"},
        {"complex(1+2j, 3)", [] { return make({cplx(1, 2), small(3)}); }, "(1+5j)"},
        {"complex(2, 1+1j)", [] { return make({small(2), cplx(1, 1)}); }, "(1+1j)"},
        {"complex(1.5, float-like)", [] { return make({flt(1.5f), OV_OBJ_FROM_PTR(&to_float_obj)}); },
         "(1.5+2j)"},
        {"complex(1, 'x')", [] { return make({small(1), str_obj("x")}); },
         "!TypeError: can't convert str to float"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(outcome(c.run), c.want) << c.what;
    }
    ov_obj_t z = cplx(1, 2);
    // Compares object handles, not values: a lone complex argument must come back as the same
    // object, not a copy.
    EXPECT_EQ(make({z}), z);
    // rfind with position 0 tests for a prefix and returns 0 only on a match. The exception type
    // is pinned this way while the message stays free to change.
    EXPECT_EQ(outcome([] { return make({small(1), small(2), small(3)}); }).rfind("!TypeError", 0), 0u);
    ov_obj_t keyword = OV_OBJ_NEW_QSTR(qstr_from_str("real"));
    // One name and value pair, hence two entries with n_kw 1: the constructor takes no keywords,
    // not even the names of its own parts.
    EXPECT_EQ(outcome([&] { return make({keyword, small(1)}, 1); }).rfind("!TypeError", 0), 0u);
}

// A real part equal to zero is left out along with the parentheses, and -0.0 counts as zero, so
// (-0.0, 2) prints as 2j. The imaginary part is always printed and keeps the sign of a zero, as in
// (1.5-0j), but a NaN shows no sign.
TEST_F(ComplexTest, PrintsBothPartsOrTheImaginaryAlone) {
    struct {
        float re, im;
        const char *want;
    } cases[] = {
        {1, 2, "(1+2j)"},
        {0, 1, "1j"},
        {-0.0f, 2, "2j"},
        {0, -1, "-1j"},
        {0, 0, "0j"},
        {1.5f, -0.0f, "(1.5-0j)"},
        {100, 0, "(100+0j)"},
        {0.1f, 0.2f, "(0.1+0.2j)"},
        {1e16f, 1e-5f, "(1e+16+1e-05j)"},
        {NAN, INFINITY, "(nan+infj)"},
        {-INFINITY, -NAN, "(-inf+nanj)"},
    };
    for (const auto &c : cases) {
        // Unlike the text of strings, repr and str have to agree here.
        EXPECT_EQ(print_to_string(cplx(c.re, c.im), PRINT_REPR), c.want);
        EXPECT_EQ(print_to_string(cplx(c.re, c.im), PRINT_STR), c.want);
    }
}

TEST_F(ComplexTest, PartsAreReadOnlyFloats) {
    ov_obj_t z = cplx(1.5f, -2.0f);
    // Equality of handles is enough only because equal floats give equal ov_obj_t values; a float
    // representation that allocates an object each time would break these two checks.
    EXPECT_EQ(ov_load_attr(z, qstr_from_str("real")), flt(1.5f));
    EXPECT_EQ(ov_load_attr(z, qstr_from_str("imag")), flt(-2.0f));
    float re, im;
    ov_obj_complex_get(z, &re, &im);
    EXPECT_EQ(re, 1.5f);
    EXPECT_EQ(im, -2.0f);
    EXPECT_TRUE(ov_obj_complex_get_maybe(z, &re, &im));
    // A float is refused by this getter instead of being widened to a complex with imaginary part
    // 0.
    EXPECT_FALSE(ov_obj_complex_get_maybe(flt(1.0f), &re, &im));
    EXPECT_EQ(outcome([&] { return ov_load_attr(z, qstr_from_str("conjugate")); }).rfind("!AttributeError", 0), 0u);
    // The store yields no object, so the lambda returns z to suit outcome. Were the store
    // accepted, the text would be that of z and the prefix test would fail.
    EXPECT_EQ(outcome([&] {
                  ov_store_attr(z, qstr_from_str("real"), flt(0));
                  return z;
              }).rfind("!AttributeError", 0),
              0u);
    // Reads the parts again, since a store could raise and still have changed the value.
    ov_obj_complex_get(z, &re, &im);
    EXPECT_EQ(re, 1.5f);
}

// Negation flips both signs, so 0j becomes -0j, its negative real zero being hidden by the
// printing rule. Truth needs one nonzero part, and -0.0 is not one. The absolute value is a float,
// not a complex: 3+4j gives sqrt(9+16) = 5.0.
TEST_F(ComplexTest, UnaryOperatorsAndHash) {
    struct {
        ov_unary_op_t op;
        float re, im;
        const char *want;
    } cases[] = {
        {OV_UNARY_OP_NEGATIVE, 1, -2, "(-1+2j)"},
        {OV_UNARY_OP_NEGATIVE, 0, 0, "-0j"},
        {OV_UNARY_OP_BOOL, 0, 0, "False"},
        {OV_UNARY_OP_BOOL, -0.0f, -0.0f, "False"},
        {OV_UNARY_OP_BOOL, 0, 1, "True"},
        {OV_UNARY_OP_BOOL, 1, 0, "True"},
        {OV_UNARY_OP_ABS, 3, 4, "5.0"},
        {OV_UNARY_OP_ABS, 0, -2, "2.0"},
        {OV_UNARY_OP_HASH, 2.5f, 3.5f, "1"},
        {OV_UNARY_OP_HASH, -1, 0, "-1"},
        {OV_UNARY_OP_INVERT, 1, 1, "!TypeError: unsupported type for __invert__: 'complex'"},
        {OV_UNARY_OP_LEN, 1, 1, "!TypeError: unsupported type for __len__: 'complex'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(outcome([&] { return ov_unary_op(c.op, cplx(c.re, c.im)); }), c.want)
            << c.re << " " << c.im << " op " << c.op;
    }
    ov_obj_t z = cplx(1, 1);
    // Unary plus hands back the operand itself, again checked by handle.
    EXPECT_EQ(ov_unary_op(OV_UNARY_OP_POSITIVE, z), z);
    // A complex with imaginary part 0 hashes as the equal int and float.
    EXPECT_EQ(ov_unary_op(OV_UNARY_OP_HASH, cplx(7, 0)), ov_unary_op(OV_UNARY_OP_HASH, small(7)));
    // Equal numbers must hash alike whatever their type, or a dict would miss a key stored as 7
    // and looked up as 7+0j.
    EXPECT_EQ(ov_unary_op(OV_UNARY_OP_HASH, cplx(-7, 0)), ov_unary_op(OV_UNARY_OP_HASH, flt(-7.0f)));
    // Not convertible to a real number.
    EXPECT_EQ(outcome([&] { return flt(ov_obj_get_float(z)); }), "!TypeError: can't convert complex to float");
}

// One row for both operator tables below. The operands are ready objects, so only the operator
// itself runs under outcome, and their order counts: several rows repeat an operator with the
// complex on the right.
struct binop_case {
    ov_binary_op_t op;
    ov_obj_t a, b;
    const char *want;
};

TEST_F(ComplexTest, BinaryOperators) {
    // The same object serves as both operands of the equality row, so a shortcut that treats
    // identical handles as equal would be caught.
    ov_obj_t nanz = cplx(NAN, 0);
    // Worked values: (1+2j)*(3+4j) = (3-8)+(4+6)j = (-5+10j), and (1+2j)/(1+1j) = (1+2j)*(1-1j)/2
    // = (3+1j)/2 = (1.5+0.5j). A zero base gives 1 for a zero exponent and stays zero for a
    // positive real one. Equality with None is False, not an error.
    const binop_case cases[] = {
        {OV_BINARY_OP_ADD, cplx(1, 2), cplx(3, -1), "(4+1j)"},
        {OV_BINARY_OP_ADD, cplx(0, 1), OV_OBJ_FROM_PTR(&to_complex_obj), "(1+3j)"},
        {OV_BINARY_OP_ADD, cplx(0, 1), OV_OBJ_FROM_PTR(&to_float_obj), "(2+1j)"},
        {OV_BINARY_OP_SUBTRACT, cplx(1, 2), small(1), "2j"},
        {OV_BINARY_OP_MULTIPLY, cplx(1, 2), cplx(3, 4), "(-5+10j)"},
        {OV_BINARY_OP_TRUE_DIVIDE, cplx(1, 2), small(2), "(0.5+1j)"},
        {OV_BINARY_OP_TRUE_DIVIDE, cplx(1, 2), cplx(0, 2), "(1-0.5j)"},
        {OV_BINARY_OP_TRUE_DIVIDE, cplx(1, 2), cplx(1, 1), "(1.5+0.5j)"},
        {OV_BINARY_OP_TRUE_DIVIDE, cplx(3, 4), cplx(3, 4), "(1+0j)"},
        {OV_BINARY_OP_POWER, cplx(0, 0), small(0), "(1+0j)"},
        {OV_BINARY_OP_POWER, cplx(0, 0), cplx(0, 0), "(1+0j)"},
        {OV_BINARY_OP_POWER, cplx(0, 0), small(2), "0j"},
        {OV_BINARY_OP_POWER, cplx(0, 0), flt(2.5f), "0j"},
        // The zero base's imaginary part, sign included, stays.
        {OV_BINARY_OP_POWER, cplx(0, -0.0f), small(2), "-0j"},
        {OV_BINARY_OP_EQUAL, cplx(1, 0), small(1), "True"},
        {OV_BINARY_OP_EQUAL, small(1), cplx(1, 0), "True"},
        {OV_BINARY_OP_EQUAL, flt(1.0f), cplx(0, 1), "False"},
        {OV_BINARY_OP_EQUAL, cplx(1, 2), cplx(1, 2), "True"},
        {OV_BINARY_OP_NOT_EQUAL, cplx(1, 2), cplx(1, 2), "False"},
        {OV_BINARY_OP_NOT_EQUAL, cplx(1, 2), cplx(1, 3), "True"},
        {OV_BINARY_OP_EQUAL, nanz, nanz, "False"},
        {OV_BINARY_OP_EQUAL, cplx(1, 0), ov_const_none, "False"},
        {OV_BINARY_OP_INPLACE_ADD, cplx(1, 1), small(1), "(2+1j)"},
        {OV_BINARY_OP_INPLACE_MULTIPLY, cplx(0, 1), cplx(0, 1), "(-1+0j)"},
        // Ints and floats on the left take part with imaginary part 0.
        {OV_BINARY_OP_ADD, small(2), cplx(0, 1), "(2+1j)"},
        {OV_BINARY_OP_MULTIPLY, flt(1.5f), cplx(0, 2), "3j"},
        {OV_BINARY_OP_TRUE_DIVIDE, small(1), cplx(0, 2), "-0.5j"},
        {OV_BINARY_OP_ADD, ov_obj_new_int_from_ll(1ll << 40), cplx(0, 1), "(1099512000000+1j)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(outcome([&] { return ov_binary_op(c.op, c.a, c.b); }), c.want)
            << print_to_string(c.a) << " op " << (int)c.op << " " << print_to_string(c.b);
    }
}

// A divisor is zero when both parts are, -0.0 included. A zero base raises once the exponent is
// negative or has an imaginary part, even if its real part is positive, as with 1+1j. Complex
// numbers have no order, so comparisons other than equality are unsupported, and the message names
// the left operand's type first.
TEST_F(ComplexTest, DivisionPowerAndOrderingErrors) {
    const binop_case cases[] = {
        {OV_BINARY_OP_TRUE_DIVIDE, cplx(0, 1), small(0), "!ZeroDivisionError: complex divide by zero"},
        {OV_BINARY_OP_TRUE_DIVIDE, cplx(0, 1), cplx(-0.0f, 0), "!ZeroDivisionError: complex divide by zero"},
        {OV_BINARY_OP_TRUE_DIVIDE, flt(1.0f), cplx(0, 0), "!ZeroDivisionError: complex divide by zero"},
        {OV_BINARY_OP_FLOOR_DIVIDE, cplx(0, 1), small(1), "!TypeError: can't truncate-divide a complex number"},
        {OV_BINARY_OP_FLOOR_DIVIDE, small(1), cplx(0, 1), "!TypeError: can't truncate-divide a complex number"},
        {OV_BINARY_OP_INPLACE_FLOOR_DIVIDE, cplx(0, 1), small(1),
         "!TypeError: can't truncate-divide a complex number"},
        {OV_BINARY_OP_POWER, cplx(0, 0), small(-1), "!ZeroDivisionError: 0.0 to a complex power"},
        {OV_BINARY_OP_POWER, cplx(0, 0), cplx(0, 1), "!ZeroDivisionError: 0.0 to a complex power"},
        {OV_BINARY_OP_POWER, cplx(0, 0), cplx(1, 1), "!ZeroDivisionError: 0.0 to a complex power"},
        {OV_BINARY_OP_LESS, cplx(0, 1), cplx(0, 2), "!TypeError: unsupported types for __lt__: 'complex', 'complex'"},
        {OV_BINARY_OP_MORE_EQUAL, cplx(0, 1), small(0),
         "!TypeError: unsupported types for __ge__: 'complex', 'int'"},
        {OV_BINARY_OP_MODULO, cplx(0, 1), small(1), "!TypeError: unsupported types for __mod__: 'complex', 'int'"},
        {OV_BINARY_OP_DIVMOD, cplx(0, 1), small(1),
         "!TypeError: unsupported types for __divmod__: 'complex', 'int'"},
        {OV_BINARY_OP_ADD, cplx(0, 1), ov_const_none,
         "!TypeError: unsupported types for __add__: 'complex', 'NoneType'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(outcome([&] { return ov_binary_op(c.op, c.a, c.b); }), c.want)
            << print_to_string(c.a) << " op " << (int)c.op << " " << print_to_string(c.b);
    }
}

// For a base of length r and angle t, raised to x+yj, the result has length exp(x*ln r - y*t) and
// angle x*t + y*ln r. Last row: ln r = 0.8047 and t = 1.1071, so the length is exp(0.4024+1.1071)
// = 4.5245 and the angle 0.5536-0.8047 = -0.2511, giving about 4.3826-1.1244j.
TEST_F(ComplexTest, PowerInPolarForm) {
    struct {
        ov_obj_t base, exp;
        // Numbers instead of text, as the angle's rounding leaves a residue: 2j ** 1 has a real
        // part near 1e-7 in size, not an exact 0, and would not print as 2j.
        float re, im;
    } cases[] = {
        {cplx(0, 1), small(2), -1.0f, 0.0f},
        {cplx(1, 1), small(2), 0.0f, 2.0f},
        // Integer powers too go the polar way: cos(pi/2) in single precision.
        {cplx(0, 2), small(1), 0.0f, 2.0f},
        {cplx(-1, 0), flt(0.5f), 0.0f, 1.0f},
        // 2 ** 1j = cos(ln 2) + sin(ln 2) j
        {small(2), cplx(0, 1), 0.76923890f, 0.63896127f},
        {cplx(1, 2), cplx(0.5f, -1.0f), 4.3825651f, -1.1243975f},
    };
    for (const auto &c : cases) {
        ov_obj_t r = ov_binary_op(OV_BINARY_OP_POWER, c.base, c.exp);
        // The result stays complex even when its imaginary part is about 0 or the base is an int.
        // A failure ends the test before the parts are read from another type.
        ASSERT_TRUE(ov_obj_is_type(r, &ov_type_complex)) << print_to_string(c.base);
        float re, im;
        ov_obj_complex_get(r, &re, &im);
        // The tolerance is absolute. Near 4.38 neighbouring single-precision values lie about
        // 4.8e-7 apart, so it leaves roughly four steps for the rounding of the logarithm,
        // exponential and trigonometry.
        EXPECT_NEAR(re, c.re, 2e-6f) << print_to_string(c.base) << " ** " << print_to_string(c.exp);
        EXPECT_NEAR(im, c.im, 2e-6f) << print_to_string(c.base) << " ** " << print_to_string(c.exp);
    }
}

} // namespace
