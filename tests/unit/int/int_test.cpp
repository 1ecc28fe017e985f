// The int type above the number layer: the small/big boundary and the normal
// form, machine-word and float views, unary operators, shift and division
// errors, mixed operands (floats, complex numbers, bools, sequences), int()
// with text in every base, the methods, digit text and heap use, and Ctrl-C
// in long operations on huge values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "int_test_util.h"
#include "py/gc.h"
#include "py/mpz.h"
#include "py/objfloat.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"

namespace {

// Looks at the representation, not the magnitude: big(5) passes this check although 5 would fit a
// small integer. A test that cares about normal form has to pair it with a value known to lie
// outside the small range.
bool is_big_object(ov_obj_t o) { return ov_obj_is_type(o, &ov_type_int); }

// Comparing decimal text lets a test state expected values of any size, well past the 64 bits a
// C++ literal can hold. It works on tuples too, as the divmod test does.
std::string text(ov_obj_t o) { return print_to_string(o, PRINT_STR); }

// Puts even a tiny value into an object, so big(3) and OV_OBJ_NEW_SMALL_INT(3) are one number in
// two representations. Tests use it to send small values down the object paths; values beyond long
// long have to come from make_int or from an operation.
ov_obj_t big(long long v) { return ov_obj_new_int_from_ll(v); }

// An exception raised by the operator passes straight through, so callers that expect one wrap the
// call in outcome, which turns it into text starting with "!".
ov_obj_t op2(ov_binary_op_t op, ov_obj_t a, ov_obj_t b) { return ov_binary_op(op, a, b); }

// Gives two lower-case hexadecimal digits per byte in memory order, so the value 258 stored as two
// little-endian bytes reads "0201". The length comes from the object, which keeps zero bytes in
// the middle or at the end.
std::string hex_of(ov_obj_t bytes) {
    size_t len;
    const uint8_t *data = (const uint8_t *)ov_obj_str_get_data(bytes, &len);
    std::string s;
    // Two digits and the terminating zero that snprintf writes.
    char two[3];
    for (size_t i = 0; i < len; i++) {
        snprintf(two, sizeof(two), "%02x", data[i]);
        s += two;
    }
    return s;
}

// A method call obj.name(positional..., keyword=value...). The arguments sit
// in a stack array, where the collector sees them.
struct kw_arg {
    // Plain C text, interned by the call helpers below because keyword names travel in the
    // argument array as qstr objects.
    const char *name;
    ov_obj_t value;
};
// Builds the array ov_call_method_n_kw expects: the method and its self in slots 0 and 1, then the
// positional values, then each keyword as a name slot followed by a value slot. An exception from
// the method leaves this function, so callers catch it themselves.
ov_obj_t call_method(ov_obj_t obj, const char *name, std::initializer_list<ov_obj_t> pos,
                     std::initializer_list<kw_arg> kw = {}) {
    // Ten slots remain after the method and self. A positional argument takes one and a keyword
    // two, so pos.size() + 2 * kw.size() must not exceed ten; nothing here checks that.
    ov_obj_t args[12] = {};
    ov_load_method(obj, qstr_from_str(name), args);
    // Slots 0 and 1 were filled by ov_load_method, so the caller's arguments start at 2.
    size_t n = 2;
    for (ov_obj_t p : pos) {
        args[n++] = p;
    }
    for (const kw_arg &k : kw) {
        args[n++] = OV_OBJ_NEW_QSTR(qstr_from_str(k.name));
        args[n++] = k.value;
    }
    // The counts are of arguments, not slots: to_bytes with a length, an order and one keyword
    // passes 2 and 1, while four slots after the method pair are in use.
    return ov_call_method_n_kw(pos.size(), kw.size(), args);
}

// int.from_bytes(...): the class method bound to int, as the type's
// attribute lookup binds it.
ov_obj_t call_from_bytes(std::initializer_list<ov_obj_t> pos, std::initializer_list<kw_arg> kw = {}) {
    ov_obj_t args[12] = {};
    // The raw member as the type stores it, not yet callable as int.from_bytes; the conversion
    // below is what binds it to the type.
    ov_obj_t member = ov_obj_type_lookup_native(&ov_type_int, qstr_from_str("from_bytes"));
    EXPECT_NE(member, OV_OBJ_NULL);
    // The null first argument means there is no instance, only the type. The call fills args[0]
    // and args[1] in the same layout that ov_load_method gives call_method.
    ov_convert_member_lookup(OV_OBJ_NULL, &ov_type_int, member, args);
    // A class method receives the type itself where an ordinary method would receive the object.
    // If this slot were wrong, the positional arguments after it would be read against the wrong
    // self.
    EXPECT_EQ(args[1], OV_OBJ_FROM_PTR(&ov_type_int));
    size_t n = 2;
    for (ov_obj_t p : pos) {
        args[n++] = p;
    }
    for (const kw_arg &k : kw) {
        args[n++] = OV_OBJ_NEW_QSTR(qstr_from_str(k.name));
        args[n++] = k.value;
    }
    return ov_call_method_n_kw(pos.size(), kw.size(), args);
}

// Copies s.size() bytes, so zero bytes are kept once they are in the string. A std::string made
// from a bare literal stops at the first zero byte, which is why callers with such data give the
// length, as in std::string("\x01\x00", 2).
ov_obj_t bytes_obj(const std::string &s) { return ov_obj_new_bytes((const uint8_t *)s.data(), s.size()); }

// An interned string, where str_obj goes through ov_obj_new_str. Passing some arguments this way
// and some the other runs the methods on strings from both constructors.
ov_obj_t qstr_obj(const char *s) { return OV_OBJ_NEW_QSTR(qstr_from_str(s)); }

// ---- representation ----

TEST_F(IntTest, SmallAndBigRepresentationsMeetAtTwoToTheThirty) {
    struct {
        // A machine word holds every row, including 2**30 and -2**30 - 1, which are just outside
        // the small range. INT32_MIN is left to the separate checks after the loop because it
        // cannot be read back by the checked accessor.
        ov_int_t v;
        bool small;
        const char *text;
    } cases[] = {
        {0, true, "0"},
        {OV_SMALL_INT_MAX, true, "1073741823"},
        {OV_SMALL_INT_MIN, true, "-1073741824"},
        {OV_SMALL_INT_MAX + 1, false, "1073741824"},
        {OV_SMALL_INT_MIN - 1, false, "-1073741825"},
        {INT32_MAX, false, "2147483647"},
        {INT32_MIN + 1, false, "-2147483647"},
    };
    // Each value is checked for its form, its digits and its way back to a machine word, so an
    // object that prints correctly but converts wrongly is still caught.
    for (const auto &c : cases) {
        ov_obj_t o = ov_obj_new_int(c.v);
        EXPECT_EQ(ov_obj_is_small_int(o), c.small) << c.text;
        EXPECT_EQ(text(o), c.text);
        EXPECT_EQ(ov_obj_int_get_checked(o), c.v);
    }
    // -2**31 is a machine word, but its magnitude is not below 2**31.
    ov_obj_t min32 = ov_obj_new_int(INT32_MIN);
    EXPECT_EQ(text(min32), "-2147483648");
    // The value that is read is turned back into an int object only so that outcome has something
    // to print; the expected path raises before that happens.
    EXPECT_EQ(outcome([&] { return ov_obj_new_int(ov_obj_int_get_checked(min32)); }),
              "!OverflowError: overflow converting long int to machine word");
    // The truncating view keeps the low 32 bits, and those are exactly the pattern of INT32_MIN,
    // so nothing is lost here although the checked view refuses.
    EXPECT_EQ(ov_obj_int_get_truncated(min32), INT32_MIN);
    EXPECT_TRUE(ov_obj_is_small_int(ov_obj_new_int_from_uint(0x3FFFFFFF)));
    // 0x40000000 is 2**30, one above the largest small integer 0x3FFFFFFF that the line before
    // accepts.
    EXPECT_TRUE(is_big_object(ov_obj_new_int_from_uint(0x40000000)));
    // All 32 bits set has to stay positive; read as a signed word the same bits would be -1.
    EXPECT_EQ(text(ov_obj_new_int_from_uint(0xFFFFFFFF)), "4294967295");
    // The 64-bit forms always make an object.
    EXPECT_TRUE(is_big_object(ov_obj_new_int_from_ll(5)));
    EXPECT_EQ(text(ov_obj_new_int_from_ll(5)), "5");
    // The magnitude 2**63 is one more than the largest long long, so a conversion that merely
    // negated the signed value would overflow.
    EXPECT_EQ(text(ov_obj_new_int_from_ll(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(text(ov_obj_new_int_from_ull(UINT64_MAX)), "18446744073709551615");
    EXPECT_EQ(text(ov_obj_new_int_from_ull(0)), "0");
    ov_obj_t fresh = OV_OBJ_FROM_PTR(ov_obj_int_new_mpz());
    EXPECT_EQ(text(fresh), "0");
    // An object from ov_obj_int_new_mpz is already a valid zero with sign 0, before anything has
    // been stored in it.
    EXPECT_EQ(ov_obj_int_sign(fresh), 0);
}

// Walks values over the 2**30 boundary in both directions and checks that the representation
// follows the value, not the operands: a big operand may give a small result and the other way
// round.
TEST_F(IntTest, ResultsLeaveAndReenterTheSmallRange) {
    ov_obj_t top = OV_OBJ_NEW_SMALL_INT(OV_SMALL_INT_MAX);
    ov_obj_t up = op2(OV_BINARY_OP_ADD, top, OV_OBJ_NEW_SMALL_INT(1));
    EXPECT_TRUE(is_big_object(up));
    EXPECT_EQ(text(up), "1073741824");
    ov_obj_t down = op2(OV_BINARY_OP_SUBTRACT, up, OV_OBJ_NEW_SMALL_INT(1));
    EXPECT_TRUE(ov_obj_is_small_int(down));
    // Compares the object words themselves. That works for small integers because equal values are
    // the same word; two big objects with equal values would be different pointers.
    EXPECT_EQ(down, top);
    // -(-2**30) leaves the range; -(2**30) comes back to it as the small integer.
    ov_obj_t neg_min = ov_unary_op(OV_UNARY_OP_NEGATIVE, OV_OBJ_NEW_SMALL_INT(OV_SMALL_INT_MIN));
    EXPECT_EQ(text(neg_min), "1073741824");
    ov_obj_t back = ov_unary_op(OV_UNARY_OP_NEGATIVE, neg_min);
    EXPECT_EQ(back, OV_OBJ_NEW_SMALL_INT(OV_SMALL_INT_MIN));
    // A product that overflows the machine word is redone with big operands
    // and comes back small when it fits: (2**20 * 2**20) // 2**21.
    ov_obj_t p = op2(OV_BINARY_OP_MULTIPLY, OV_OBJ_NEW_SMALL_INT(1 << 20), OV_OBJ_NEW_SMALL_INT(1 << 20));
    EXPECT_EQ(text(p), "1099511627776");
    // 2**40 // 2**21 is 2**19 = 524288, well inside the small range although the dividend is an
    // object.
    EXPECT_TRUE(ov_obj_is_small_int(op2(OV_BINARY_OP_FLOOR_DIVIDE, p, OV_OBJ_NEW_SMALL_INT(1 << 21))));
}

// ---- machine words and floats ----

TEST_F(IntTest, MachineWordViewsOfBigIntegers) {
    // The text outcome gives when a checked conversion fails; rows below use it in place of a
    // number.
    const char *overflow = "!OverflowError: overflow converting long int to machine word";
    // The truncated view takes the low 32 bits of the magnitude and then applies the sign:
    // 4294967301 is 2**32 + 5 and gives 5, its negative gives -5. For 2**64 + 2**31 + 1 the low
    // bits are 0x80000001, which as a signed word is INT32_MIN + 1. The checked view accepts only
    // magnitudes below 2**31.
    struct {
        const char *v;
        const char *checked;
        ov_int_t truncated;
        int sign;
    } cases[] = {
        {"2147483647", "2147483647", INT32_MAX, 1},
        {"-2147483647", "-2147483647", -INT32_MAX, -1},
        {"2147483648", overflow, INT32_MIN, 1},
        {"-2147483648", overflow, INT32_MIN, -1},
        {"4294967301", overflow, 5, 1},
        {"-4294967301", overflow, -5, -1},
        {"18446744075857035265", overflow, INT32_MIN + 1, 1}, // 2**64 + 2**31 + 1
        {"1073741824", "1073741824", 1073741824, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v);
        ov_obj_t o = make_int(c.v);
        EXPECT_EQ(outcome([&] { return ov_obj_new_int(ov_obj_int_get_checked(o)); }), c.checked);
        EXPECT_EQ(ov_obj_int_get_truncated(o), c.truncated);
        EXPECT_EQ(ov_obj_int_sign(o), c.sign);
    }
    // An object holding a value that would fit a small integer is legal input for these views, as
    // is a small integer on the following lines.
    EXPECT_EQ(ov_obj_int_get_checked(big(-7)), -7);
    EXPECT_EQ(ov_obj_int_get_truncated(OV_OBJ_NEW_SMALL_INT(-7)), -7);
    EXPECT_EQ(ov_obj_int_sign(OV_OBJ_NEW_SMALL_INT(-7)), -1);
    // Zero in object form has sign 0, the same answer a small zero must give.
    EXPECT_EQ(ov_obj_int_sign(big(0)), 0);
    // The generic conversions of other code reach the same views.
    EXPECT_EQ(ov_obj_get_int(big(123456789)), 123456789);
    EXPECT_EQ(ov_obj_get_int_truncated(make_int("4294967301")), 5);
}

TEST_F(IntTest, FloatConversionsBothWays) {
    EXPECT_EQ(ov_obj_int_as_float_impl(make_int("1099511627776")), 1099511627776.0f);
    // 16777217 is 2**24 + 1 and needs 25 significant bits, while single precision has 24, so the
    // last unit is lost.
    EXPECT_EQ(ov_obj_int_as_float_impl(make_int("-16777217")), -16777216.0f);
    // 2**200 is far above the largest float, just under 2**128. This conversion answers with
    // infinity and does not raise.
    EXPECT_TRUE(std::isinf(ov_obj_int_as_float_impl(op2(OV_BINARY_OP_POWER, OV_OBJ_NEW_SMALL_INT(2),
                                                         OV_OBJ_NEW_SMALL_INT(200)))));
    // Conversion drops the fraction toward zero, so -1.9 gives -1 and 0.99 gives 0, and negative
    // zero becomes plain 0. The small column matters only for rows that give a number; in the
    // exception rows it is not read.
    struct {
        float f;
        const char *result;
        bool small;
    } cases[] = {
        {1e10f, "10000000000", false},
        {-1.9f, "-1", true},
        {0.99f, "0", true},
        {-0.0f, "0", true},
        {1073741823.0f, "1073741824", false}, // rounds up to 2**30 in single precision
        {-1073741824.0f, "-1073741824", true},
        {1073741824.0f, "1073741824", false},
        {1e30f, "1000000015047466219876688855040", false},
        {-3.5e20f, "-349999989422121025536", false},
        {NAN, "!ValueError: can't convert NaN to int", false},
        {INFINITY, "!OverflowError: can't convert inf to int", false},
        {-INFINITY, "!OverflowError: can't convert inf to int", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.f);
        ov_obj_t r = OV_OBJ_NULL;
        // The assignment inside the lambda keeps the object for the next check. When the
        // conversion raises, r stays null and the representation check is skipped.
        EXPECT_EQ(outcome([&] { return r = ov_obj_new_int_from_float(c.f); }), c.result);
        if (r != OV_OBJ_NULL) {
            EXPECT_EQ(ov_obj_is_small_int(r), c.small);
        }
    }
}

// ---- unary operators ----

TEST_F(IntTest, UnaryOperatorsOnBigIntegers) {
    // The inv column follows ~x = -x - 1: 2**40 gives -(2**40 + 1), and -(2**40) gives 2**40 - 1.
    // A wrong borrow or carry in the magnitude shows up in these neighbours of a power of two.
    struct {
        const char *v, *neg, *inv, *abs;
        bool truth;
    } cases[] = {
        {"1099511627776", "-1099511627776", "-1099511627777", "1099511627776", true},
        {"-1099511627776", "1099511627776", "1099511627775", "1099511627776", true},
        {"-1073741825", "1073741825", "1073741824", "1073741825", true},
        {"18446744073709551616", "-18446744073709551616", "-18446744073709551617", "18446744073709551616", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v);
        ov_obj_t o = make_int(c.v);
        EXPECT_EQ(text(ov_unary_op(OV_UNARY_OP_NEGATIVE, o)), c.neg);
        EXPECT_EQ(text(ov_unary_op(OV_UNARY_OP_INVERT, o)), c.inv);
        EXPECT_EQ(text(ov_unary_op(OV_UNARY_OP_ABS, o)), c.abs);
        // Checks identity, not equality: unary plus and INT_MAYBE must hand back the very same
        // object, without making a copy.
        EXPECT_EQ(ov_unary_op(OV_UNARY_OP_POSITIVE, o), o);
        EXPECT_EQ(ov_unary_op(OV_UNARY_OP_INT_MAYBE, o), o);
        EXPECT_EQ(ov_obj_is_true(o), c.truth);
        // Hash values are small integers even when the operand takes several digits, here up to
        // 2**64.
        EXPECT_TRUE(ov_obj_is_small_int(ov_unary_op(OV_UNARY_OP_HASH, o)));
    }
    ov_obj_t pos = make_int("1099511627776");
    EXPECT_EQ(ov_unary_op(OV_UNARY_OP_ABS, pos), pos); // non-negative: itself
    EXPECT_FALSE(ov_obj_is_true(big(0)));
    EXPECT_EQ(ov_unary_op(OV_UNARY_OP_BOOL, big(0)), ov_const_false);
    EXPECT_EQ(text(ov_unary_op(OV_UNARY_OP_NEGATIVE, big(0))), "0");
    // There is no negative zero among integers. A negation that only flipped a sign flag would
    // print "0" on the line above and still fail here.
    EXPECT_EQ(ov_obj_int_sign(ov_unary_op(OV_UNARY_OP_NEGATIVE, big(0))), 0);
    // A result that fits takes the small form (-(2**30) is the smallest small integer).
    ov_obj_t inv = ov_unary_op(OV_UNARY_OP_INVERT, big(5));
    // ~5 is -6, which fits, so the object operand must not lead to an object result.
    EXPECT_TRUE(ov_obj_is_small_int(inv));
    EXPECT_EQ(text(inv), "-6");
    ov_obj_t least = ov_unary_op(OV_UNARY_OP_NEGATIVE, make_int("1073741824"));
    EXPECT_TRUE(ov_obj_is_small_int(least));
    EXPECT_EQ(text(least), "-1073741824");
    // The small range is not symmetric: -(2**30) is in it but 2**30 is not, so the absolute value
    // of the smallest small integer has to become an object.
    EXPECT_TRUE(is_big_object(ov_unary_op(OV_UNARY_OP_ABS, least)));
    // Hash: the low 31 bits, so equal values hash alike whatever they are held in.
    EXPECT_EQ(ov_obj_hash(big(12345)), OV_OBJ_NEW_SMALL_INT(12345));
    EXPECT_EQ(ov_obj_hash(make_int("1099511627783")), OV_OBJ_NEW_SMALL_INT(7)); // 2**40 + 7
    EXPECT_EQ(ov_obj_hash(make_int("-1099511627783")), OV_OBJ_NEW_SMALL_INT(-7));
    // Operators that ints do not have.
    EXPECT_EQ(outcome([&] { return ov_unary_op(OV_UNARY_OP_LEN, pos); }).rfind("!TypeError", 0), 0u);
    // Unlike the length operator above, this form reports a missing length by returning null and
    // raises nothing.
    EXPECT_EQ(ov_obj_len_maybe(OV_OBJ_NEW_SMALL_INT(3)), OV_OBJ_NULL);
    EXPECT_EQ(ov_obj_len_maybe(pos), OV_OBJ_NULL);
}

// ---- errors of shifts and division ----

TEST_F(IntTest, ShiftCountsAndDivisionByZero) {
    // The two operands give both sides of the dispatch: one is a small integer, b40 is an object
    // of 41 bits.
    ov_obj_t one = OV_OBJ_NEW_SMALL_INT(1);
    ov_obj_t b40 = make_int("1099511627776");
    // Right shift and floor division round toward minus infinity. So -5 >> 1 is floor(-2.5) = -3,
    // and -(2**40) >> 1000 ends at -1, not 0. For -(2**40) divided by 3, the quotient is
    // -366503875926 and the remainder 2, because -366503875926 * 3 + 2 = -1099511627776; the
    // remainder takes the sign of the divisor.
    struct {
        const char *what;
        ov_binary_op_t op;
        ov_obj_t a, b;
        const char *result;
    } cases[] = {
        {"1 << -1", OV_BINARY_OP_LSHIFT, one, OV_OBJ_NEW_SMALL_INT(-1), "!ValueError: negative shift count"},
        {"2**40 << -1", OV_BINARY_OP_LSHIFT, b40, OV_OBJ_NEW_SMALL_INT(-1), "!ValueError: negative shift count"},
        {"2**40 >> -1", OV_BINARY_OP_RSHIFT, b40, OV_OBJ_NEW_SMALL_INT(-1), "!ValueError: negative shift count"},
        {"1 << 2**40", OV_BINARY_OP_LSHIFT, one, b40,
         "!OverflowError: overflow converting long int to machine word"},
        {"2**40 >> 2**40", OV_BINARY_OP_RSHIFT, b40, b40,
         "!OverflowError: overflow converting long int to machine word"},
        {"2**40 << big 3", OV_BINARY_OP_LSHIFT, b40, big(3), "8796093022208"},
        {"-1 >> 100", OV_BINARY_OP_RSHIFT, OV_OBJ_NEW_SMALL_INT(-1), OV_OBJ_NEW_SMALL_INT(100), "-1"},
        {"-5 >> 1", OV_BINARY_OP_RSHIFT, OV_OBJ_NEW_SMALL_INT(-5), one, "-3"},
        {"-(2**40) >> 1", OV_BINARY_OP_RSHIFT, make_int("-1099511627776"), one, "-549755813888"},
        {"-(2**40) >> 1000", OV_BINARY_OP_RSHIFT, make_int("-1099511627776"), OV_OBJ_NEW_SMALL_INT(1000), "-1"},
        {"1 << 31", OV_BINARY_OP_LSHIFT, one, OV_OBJ_NEW_SMALL_INT(31), "2147483648"},
        {"divmod(7, 0)", OV_BINARY_OP_DIVMOD, OV_OBJ_NEW_SMALL_INT(7), OV_OBJ_NEW_SMALL_INT(0),
         "!ZeroDivisionError: division by zero"},
        {"2**40 % 0", OV_BINARY_OP_MODULO, b40, OV_OBJ_NEW_SMALL_INT(0), "!ZeroDivisionError: division by zero"},
        {"2**40 // 0", OV_BINARY_OP_FLOOR_DIVIDE, b40, OV_OBJ_NEW_SMALL_INT(0),
         "!ZeroDivisionError: division by zero"},
        {"2**40 / 0", OV_BINARY_OP_TRUE_DIVIDE, b40, OV_OBJ_NEW_SMALL_INT(0), "!ZeroDivisionError: division by zero"},
        {"7 / big 0", OV_BINARY_OP_TRUE_DIVIDE, OV_OBJ_NEW_SMALL_INT(7), big(0),
         "!ZeroDivisionError: division by zero"},
        {"divmod(2**40, big 0)", OV_BINARY_OP_DIVMOD, b40, big(0), "!ZeroDivisionError: division by zero"},
        {"2**40 //= 0", OV_BINARY_OP_INPLACE_FLOOR_DIVIDE, b40, OV_OBJ_NEW_SMALL_INT(0),
         "!ZeroDivisionError: division by zero"},
        {"(-2**40) // 3", OV_BINARY_OP_FLOOR_DIVIDE, make_int("-1099511627776"), OV_OBJ_NEW_SMALL_INT(3),
         "-366503875926"},
        {"(-2**40) % 3", OV_BINARY_OP_MODULO, make_int("-1099511627776"), OV_OBJ_NEW_SMALL_INT(3), "2"},
        {"divmod(-2**40, 3)", OV_BINARY_OP_DIVMOD, make_int("-1099511627776"), OV_OBJ_NEW_SMALL_INT(3),
         "(-366503875926, 2)"},
    };
    for (const auto &c : cases) {
        // Numbers, tuples and exceptions all come out as one string, so rows with a result and
        // rows with an error share a single comparison.
        EXPECT_EQ(outcome([&] { return op2(c.op, c.a, c.b); }), c.result) << c.what;
    }
    // divmod of big operands gives two objects even when both fit.
    ov_obj_t qr = op2(OV_BINARY_OP_DIVMOD, b40, big(1 << 20));
    size_t n;
    ov_obj_t *items;
    // Hands out the tuple's length and a pointer to its items; the length is asserted next, before
    // items[1] is touched.
    ov_obj_tuple_get(qr, &n, &items);
    ASSERT_EQ(n, 2u);
    EXPECT_TRUE(is_big_object(items[0]));
    EXPECT_TRUE(is_big_object(items[1]));
    // 2**40 divided by 2**20 is 2**20 = 1048576 with nothing left over.
    EXPECT_EQ(text(qr), "(1048576, 0)");
}

// -1 << 31 is the one small shift whose result leaves the machine word's
// small range although its count is below 32 and the value within the
// bounds the runtime's fast path checks ((-2**30) >> 31 = -1); the big path
// gets it right.
TEST_F(IntTest, MinusOneShiftedLeftBy31) {
    EXPECT_EQ(text(op2(OV_BINARY_OP_LSHIFT, big(-1), OV_OBJ_NEW_SMALL_INT(31))), "-2147483648");
    EXPECT_EQ(text(op2(OV_BINARY_OP_LSHIFT, OV_OBJ_NEW_SMALL_INT(-1), big(31))), "-2147483648");
}

TEST_F(IntTest, SmallMinusOneShiftedLeftBy31) {
    EXPECT_EQ(text(op2(OV_BINARY_OP_LSHIFT, OV_OBJ_NEW_SMALL_INT(-1), OV_OBJ_NEW_SMALL_INT(31))), "-2147483648");
}

TEST_F(IntTest, PowersIncludingNegativeExponents) {
    EXPECT_EQ(text(op2(OV_BINARY_OP_POWER, OV_OBJ_NEW_SMALL_INT(10), OV_OBJ_NEW_SMALL_INT(20))),
              "100000000000000000000");
    // Zero to the power zero is 1 for integers, so the exponent has to be looked at before a zero
    // base is returned as it is.
    EXPECT_EQ(text(op2(OV_BINARY_OP_POWER, OV_OBJ_NEW_SMALL_INT(0), OV_OBJ_NEW_SMALL_INT(0))), "1");
    EXPECT_EQ(text(op2(OV_BINARY_OP_POWER, OV_OBJ_NEW_SMALL_INT(-3), OV_OBJ_NEW_SMALL_INT(3))), "-27");
    EXPECT_EQ(text(op2(OV_BINARY_OP_POWER, big(-3), big(3))), "-27");
    // -27 fits a small integer, so the result takes that form even though both operands were
    // objects.
    EXPECT_TRUE(ov_obj_is_small_int(op2(OV_BINARY_OP_POWER, big(-3), big(3))));
    // A negative exponent goes to the float power, from either representation.
    ov_obj_t half = op2(OV_BINARY_OP_POWER, OV_OBJ_NEW_SMALL_INT(2), OV_OBJ_NEW_SMALL_INT(-1));
    // Asserts the type before the value is read, since ov_obj_float_get on the next line needs a
    // float object. The later float results in this test follow the same pattern.
    ASSERT_TRUE(ov_obj_is_float(half));
    EXPECT_EQ(ov_obj_float_get(half), 0.5f);
    ov_obj_t tiny = op2(OV_BINARY_OP_POWER, make_int("-1099511627776"), OV_OBJ_NEW_SMALL_INT(-1));
    ASSERT_TRUE(ov_obj_is_float(tiny));
    // 1 / 2**40 is a power of two, so it is exact in single precision and can be compared with ==.
    EXPECT_EQ(ov_obj_float_get(tiny), -1.0f / 1099511627776.0f);
    ov_obj_t quarter = op2(OV_BINARY_OP_POWER, OV_OBJ_NEW_SMALL_INT(2), big(-2));
    ASSERT_TRUE(ov_obj_is_float(quarter));
    EXPECT_EQ(ov_obj_float_get(quarter), 0.25f);
    // Only the start of the text is compared: rfind with position 0 finds the prefix at the
    // beginning or nowhere, which leaves the wording of the message open.
    EXPECT_EQ(outcome([&] { return op2(OV_BINARY_OP_POWER, big(0), big(-1)); }).rfind("!ZeroDivisionError", 0), 0u);
    // Exponents beyond a machine word still work when the result stays small.
    ov_obj_t huge = make_int("1267650600228229401496703205376"); // 2**100
    EXPECT_EQ(text(op2(OV_BINARY_OP_POWER, OV_OBJ_NEW_SMALL_INT(1), huge)), "1");
    // 2**100 is even, so -1 raised to it is 1. The parity has to come from the integer itself,
    // because the exponent does not fit a machine word.
    EXPECT_EQ(text(op2(OV_BINARY_OP_POWER, OV_OBJ_NEW_SMALL_INT(-1), huge)), "1");
    EXPECT_EQ(text(op2(OV_BINARY_OP_POWER, OV_OBJ_NEW_SMALL_INT(0), huge)), "0");
}

// ---- mixed operands ----

TEST_F(IntTest, FloatAndComplexOperands) {
    ov_obj_t b40 = make_int("1099511627776");
    // A power of two has a single mantissa bit, so the float object holds 2**40 exactly and
    // equality with the integer is a fair question.
    ov_obj_t f40 = ov_obj_new_float(1099511627776.0f);
    EXPECT_TRUE(ov_obj_equal(b40, f40));
    // The same comparison with the float on the left, so that the answer does not depend on which
    // operand comes first.
    EXPECT_TRUE(ov_obj_equal(f40, b40));
    EXPECT_FALSE(ov_obj_equal(make_int("1099511627777"), ov_obj_new_float(1.5f)));
    // The sum 2**40 + 0.5 is expected to be 2**40 again: neighbouring single-precision values up
    // there are 2**17 = 131072 apart, so the half disappears. The -= 1.0 row loses its unit in the
    // same way.
    struct {
        const char *what;
        ov_binary_op_t op;
        ov_obj_t a, b;
        // Compared exactly. The expected values are powers of two or 0.75, none of which needs the
        // low mantissa bits that a float object drops.
        float want;
    } floats[] = {
        {"2**40 + 0.5", OV_BINARY_OP_ADD, b40, ov_obj_new_float(0.5f), 1099511627776.0f},
        {"2**40 * 0.5", OV_BINARY_OP_MULTIPLY, b40, ov_obj_new_float(0.5f), 549755813888.0f},
        {"0.5 * 2**40", OV_BINARY_OP_MULTIPLY, ov_obj_new_float(0.5f), b40, 549755813888.0f},
        {"2**40 -= 1.0", OV_BINARY_OP_INPLACE_SUBTRACT, b40, ov_obj_new_float(1.0f), 1099511627776.0f},
        {"2**40 / 2**20", OV_BINARY_OP_TRUE_DIVIDE, b40, make_int("1048576"), 1048576.0f},
        {"2**40 / big 4", OV_BINARY_OP_TRUE_DIVIDE, b40, big(4), 274877906944.0f},
        {"3 / big 4", OV_BINARY_OP_TRUE_DIVIDE, OV_OBJ_NEW_SMALL_INT(3), big(4), 0.75f},
        {"big 3 /= 4", OV_BINARY_OP_INPLACE_TRUE_DIVIDE, big(3), OV_OBJ_NEW_SMALL_INT(4), 0.75f},
    };
    for (const auto &c : floats) {
        ov_obj_t r = op2(c.op, c.a, c.b);
        ASSERT_TRUE(ov_obj_is_float(r)) << c.what;
        EXPECT_EQ(ov_obj_float_get(r), c.want) << c.what;
    }
    EXPECT_EQ(op2(OV_BINARY_OP_LESS, b40, ov_obj_new_float(1e20f)), ov_const_true);
    EXPECT_EQ(op2(OV_BINARY_OP_MORE_EQUAL, b40, ov_obj_new_float(1e20f)), ov_const_false);
    // Beyond the float range: infinity; a quotient of two such integers is
    // made exactly, and only one itself out of range overflows.
    ov_obj_t p200 = op2(OV_BINARY_OP_POWER, OV_OBJ_NEW_SMALL_INT(2), OV_OBJ_NEW_SMALL_INT(200));
    ov_obj_t p199 = op2(OV_BINARY_OP_POWER, OV_OBJ_NEW_SMALL_INT(2), OV_OBJ_NEW_SMALL_INT(199));
    EXPECT_TRUE(std::isinf(ov_obj_get_float(p200)));
    // Converting both operands first would give infinity divided by infinity, which is NaN. The
    // expected 2.0 therefore shows that the quotient was formed from the integers.
    ov_obj_t q = op2(OV_BINARY_OP_TRUE_DIVIDE, p200, p199);
    ASSERT_TRUE(ov_obj_is_float(q));
    EXPECT_EQ(ov_obj_float_get(q), 2.0f);
    // 2**200 / 3 is still above 2**198, beyond the float range of about 2**128, so the division
    // raises where the plain conversion gives infinity.
    EXPECT_EQ(outcome([&] { return op2(OV_BINARY_OP_TRUE_DIVIDE, p200, OV_OBJ_NEW_SMALL_INT(3)); }),
              "!OverflowError: integer division result too large for a float");
    // Bit operators have no float form.
    EXPECT_EQ(outcome([&] { return op2(OV_BINARY_OP_AND, b40, ov_obj_new_float(1.0f)); }),
              "!TypeError: unsupported types for __and__: 'int', 'float'");
    // Complex: the int takes part with imaginary part 0.
    ov_obj_t c = op2(OV_BINARY_OP_MULTIPLY, b40, ov_obj_new_complex(0.0f, 2.0f));
    float re, im;
    ASSERT_TRUE(ov_obj_complex_get_maybe(c, &re, &im));
    EXPECT_EQ(re, 0.0f);
    // 2**40 times 2j is 2**41 in the imaginary part, with a real part of exactly 0.
    EXPECT_EQ(im, 2199023255552.0f);
    ov_obj_t s = op2(OV_BINARY_OP_ADD, big(3), ov_obj_new_complex(1.0f, 1.0f));
    // re and im are used again, so the call is asserted: had it failed, the comparisons below
    // would read the parts of the previous product.
    ASSERT_TRUE(ov_obj_complex_get_maybe(s, &re, &im));
    EXPECT_EQ(re, 4.0f);
    EXPECT_EQ(im, 1.0f);
}

TEST_F(IntTest, BoolOperandsCountAsZeroAndOne) {
    ov_obj_t b40 = make_int("1099511627776");
    ov_obj_t t = ov_const_true, f = ov_const_false;
    // True acts as 1 and False as 0 on either side of the operator, with small and with big
    // partners. So True - 2**40 is 1 - 1099511627776 = -1099511627775, 2**40 & True is 0 because
    // the lowest bit of 2**40 is clear, and division by False is division by zero.
    struct {
        const char *what;
        ov_binary_op_t op;
        ov_obj_t a, b;
        const char *result;
    } cases[] = {
        {"2**40 + True", OV_BINARY_OP_ADD, b40, t, "1099511627777"},
        {"True + 2**40", OV_BINARY_OP_ADD, t, b40, "1099511627777"},
        {"True - 2**40", OV_BINARY_OP_SUBTRACT, t, b40, "-1099511627775"},
        {"2**40 - True", OV_BINARY_OP_SUBTRACT, b40, t, "1099511627775"},
        {"5 + True", OV_BINARY_OP_ADD, OV_OBJ_NEW_SMALL_INT(5), t, "6"},
        {"True + 5", OV_BINARY_OP_ADD, t, OV_OBJ_NEW_SMALL_INT(5), "6"},
        {"False - 5", OV_BINARY_OP_SUBTRACT, f, OV_OBJ_NEW_SMALL_INT(5), "-5"},
        {"True << 40", OV_BINARY_OP_LSHIFT, t, OV_OBJ_NEW_SMALL_INT(40), "1099511627776"},
        {"True ** 2**40", OV_BINARY_OP_POWER, t, b40, "1"},
        {"2**40 * False", OV_BINARY_OP_MULTIPLY, b40, f, "0"},
        {"2**40 & True", OV_BINARY_OP_AND, b40, t, "0"},
        {"2**40 | True", OV_BINARY_OP_OR, b40, t, "1099511627777"},
        {"2**40 += True", OV_BINARY_OP_INPLACE_ADD, b40, t, "1099511627777"},
        {"2**40 < True", OV_BINARY_OP_LESS, b40, t, "False"},
        {"2**40 > False", OV_BINARY_OP_MORE, b40, f, "True"},
        {"2**40 // False", OV_BINARY_OP_FLOOR_DIVIDE, b40, f, "!ZeroDivisionError: division by zero"},
        {"5 % False", OV_BINARY_OP_MODULO, OV_OBJ_NEW_SMALL_INT(5), f, "!ZeroDivisionError: division by zero"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(outcome([&] { return op2(c.op, c.a, c.b); }), c.result) << c.what;
    }
    // The table above compares only the text "0"; this checks that the zero coming from a big
    // operand is the small integer.
    EXPECT_TRUE(ov_obj_is_small_int(op2(OV_BINARY_OP_MULTIPLY, b40, f)));
}

TEST_F(IntTest, UnsupportedOperandsEndInTheRuntimesTypeError) {
    ov_obj_t b40 = make_int("1099511627776");
    // The message names the types in the order the operands were written, so the None rows in both
    // orders also check that a failed attempt from the other side does not swap them. A bool keeps
    // its own type name here although arithmetic treats it as an integer.
    struct {
        const char *what;
        ov_binary_op_t op;
        ov_obj_t a, b;
        const char *result;
    } cases[] = {
        // Matrix multiplication is refused in both directions, without the
        // two operands handing it to each other for ever.
        {"2**40 @ 5", OV_BINARY_OP_MAT_MULTIPLY, b40, OV_OBJ_NEW_SMALL_INT(5),
         "!TypeError: unsupported types for __matmul__: 'int', 'int'"},
        {"5 @ 2**40", OV_BINARY_OP_MAT_MULTIPLY, OV_OBJ_NEW_SMALL_INT(5), b40,
         "!TypeError: unsupported types for __matmul__: 'int', 'int'"},
        {"2**40 @ True", OV_BINARY_OP_MAT_MULTIPLY, b40, ov_const_true,
         "!TypeError: unsupported types for __matmul__: 'int', 'bool'"},
        {"2**40 + None", OV_BINARY_OP_ADD, b40, ov_const_none,
         "!TypeError: unsupported types for __add__: 'int', 'NoneType'"},
        {"None + 2**40", OV_BINARY_OP_ADD, ov_const_none, b40,
         "!TypeError: unsupported types for __add__: 'NoneType', 'int'"},
        {"2**40 < None", OV_BINARY_OP_LESS, b40, ov_const_none,
         "!TypeError: unsupported types for __lt__: 'int', 'NoneType'"},
        {"5 * None", OV_BINARY_OP_MULTIPLY, OV_OBJ_NEW_SMALL_INT(5), ov_const_none,
         "!TypeError: unsupported types for __mul__: 'int', 'NoneType'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(outcome([&] { return op2(c.op, c.a, c.b); }), c.result) << c.what;
    }
    // Equality with a foreign type is simply false, where the ordering row above raises a
    // TypeError. A string of the same digits is not equal to the number either.
    EXPECT_FALSE(ov_obj_equal(b40, ov_const_none));
    EXPECT_FALSE(ov_obj_equal(b40, str_obj("1099511627776")));
}

TEST_F(IntTest, SequenceRepetitionIsHandedToTheSequence) {
    // int * sequence is asked of the sequence as sequence * int. Where the
    // sequence type repeats, the result is the repetition; otherwise the
    // runtime's error names the operands in the swapped order, which shows
    // the hand-over happened.
    ov_obj_t items[2] = {OV_OBJ_NEW_SMALL_INT(1), OV_OBJ_NEW_SMALL_INT(2)};
    ov_obj_t tuple = ov_obj_new_tuple(2, items);
    // The count is tried in both representations, since a small integer and an int object can
    // reach the sequence by different routes.
    for (ov_obj_t n : {OV_OBJ_NEW_SMALL_INT(3), big(3)}) {
        std::string got = outcome([&] { return op2(OV_BINARY_OP_MULTIPLY, n, tuple); });
        // A leading "!" marks an exception in the text from outcome; the repr of a tuple starts
        // with a parenthesis, so the two cannot be confused.
        if (got[0] == '!') {
            EXPECT_EQ(got, "!TypeError: unsupported types for __mul__: 'tuple', 'int'");
        } else {
            EXPECT_EQ(got, "(1, 2, 1, 2, 1, 2)");
        }
    }
    std::string got = outcome([&] { return op2(OV_BINARY_OP_MULTIPLY, big(2), str_obj("ab")); });
    if (got[0] == '!') {
        EXPECT_EQ(got, "!TypeError: unsupported types for __mul__: 'str', 'int'");
    } else {
        EXPECT_EQ(got, "abab");
    }
}

// ---- int() ----

TEST_F(IntTest, IntFromTextInEveryBase) {
    const char *e10 = "!ValueError: invalid syntax for integer with base 10";
    // A prefix counts only when the base is 0 or matches it: "0b101" is 5 in base 0 or 2, but in
    // base 16 the b is a digit and 0x0b101 is 45313. After a prefix in base 0, errors name the
    // prefix's base, so "0x" complains about base 16, whereas "0123" in base 0 is refused as base
    // 0. Zeros alone, such as "00", are still accepted there.
    struct {
        const char *text;
        int base; // -1: the one-argument form
        const char *result;
    } cases[] = {
        {"0", -1, "0"},
        {"  42  ", -1, "42"},
        {"\t\r\n\v\f 5\n", -1, "5"},
        {"+7", -1, "7"},
        {"-7", -1, "-7"},
        {"- 7", -1, e10},
        {"+-7", -1, e10},
        {"1_000", -1, "1000"},
        {"1_000_000_000_000", -1, "1000000000000"},
        {"1_000_000_000_000_000_000_000", -1, "1000000000000000000000"},
        // Underscores only between digits (or right after a prefix).
        {"_", -1, e10},
        {"1_", -1, e10},
        {"1__0", -1, e10},
        {"_1", -1, e10},
        {"-_1", -1, e10},
        {"1_ ", -1, e10},
        {"", -1, e10},
        {"   ", -1, e10},
        {"-", -1, e10},
        {"12a", -1, e10},
        {"5\x01", -1, e10},
        {"1073741823", -1, "1073741823"},
        {"1073741824", -1, "1073741824"},
        {"-1073741824", -1, "-1073741824"},
        {"-1073741825", -1, "-1073741825"},
        {"99999999999999999999999", -1, "99999999999999999999999"},
        {"0x10", 0, "16"},
        {"0x10", 16, "16"},
        {"0x10", 10, e10},
        {"0X1F", 0, "31"},
        {"0o17", 0, "15"},
        {"0O17", 8, "15"},
        {"0b101", 0, "5"},
        {"0b101", 16, "45313"},
        {"0b101", 2, "5"},
        {"0x_1f", 0, "31"},
        {"0x__1f", 0, "!ValueError: invalid syntax for integer with base 16"},
        {"0x1f_", 0, "!ValueError: invalid syntax for integer with base 16"},
        {"0x", 0, "!ValueError: invalid syntax for integer with base 16"},
        {"0b2", 0, "!ValueError: invalid syntax for integer with base 2"},
        {"  -0x_dead_beef_dead_beef  ", 0, "-16045690984833335023"},
        {"0123", 0, "!ValueError: invalid syntax for integer with base 0"},
        {"00", 0, "0"},
        {"0_0", 0, "0"},
        {"0", 0, "0"},
        {"-0", 0, "0"},
        {"10", 0, "10"},
        {"0123", 10, "123"},
        {"z", 36, "35"},
        {"Z", 36, "35"},
        {"zz", 35, "!ValueError: invalid syntax for integer with base 35"},
        {"11", 2, "3"},
        {"12", 2, "!ValueError: invalid syntax for integer with base 2"},
        {"ffffffffffffffffffff", 16, "1208925819614629174706175"},
        {"10", 37, "!ValueError: base must be 2-36"},
        {"10", 1, "!ValueError: base must be 2-36"},
        {"10", -1000, "!ValueError: base must be 2-36"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" base " + std::to_string(c.base));
        // The base object is built for every row but passed on only when two arguments are
        // announced, so -1 never reaches the parser as a base. The row for a negative base uses
        // -1000 for that reason.
        ov_obj_t args[2] = {str_obj(c.text), OV_OBJ_NEW_SMALL_INT(c.base)};
        ov_obj_t r = OV_OBJ_NULL;
        // r keeps the object for the normal-form check and stays null in the rows that raise.
        EXPECT_EQ(outcome([&] { return r = ov_obj_int_make_new(&ov_type_int, c.base == -1 ? 1 : 2, 0, args); }),
                  c.result);
        if (r != OV_OBJ_NULL) {
            // Text that was read with big arithmetic on the way must still give a small integer
            // when the value fits one, as with "-1073741824".
            EXPECT_TRUE(normal_form(r));
        }
        // The same text as bytes parses alike.
        ov_obj_t b[2] = {bytes_obj(c.text), args[1]};
        // Shares args[1] with the string call, so the only difference between the two runs is the
        // type of the text.
        EXPECT_EQ(outcome([&] { return ov_obj_int_make_new(&ov_type_int, c.base == -1 ? 1 : 2, 0, b); }),
                  c.result);
    }
}

TEST_F(IntTest, IntOfOtherArguments) {
    ov_obj_t b40 = make_int("1099511627776");
    // The list holds slots, and a keyword fills two of them with its name and value. With three
    // slots and n_kw = 1, the number of positional arguments is 3 - 2 = 1.
    auto int_of = [](std::initializer_list<ov_obj_t> args, size_t n_kw = 0) {
        return outcome([&] { return ov_obj_int_make_new(&ov_type_int, args.size() - 2 * n_kw, n_kw, args.begin()); });
    };
    // No argument at all means 0.
    EXPECT_EQ(int_of({}), "0");
    EXPECT_EQ(int_of({ov_const_true}), "1");
    EXPECT_EQ(int_of({ov_const_false}), "0");
    EXPECT_EQ(int_of({b40}), "1099511627776");
    // An int argument is returned as the same object, which is checked by identity; the line
    // before only shows an equal value.
    EXPECT_EQ(ov_obj_int_make_new(&ov_type_int, 1, 0, &b40), b40);
    // A float object keeps 22 bits of mantissa: 3 * 2**40 survives exactly.
    EXPECT_EQ(int_of({ov_obj_new_float(3298534883328.0f)}), "3298534883328");
    EXPECT_EQ(int_of({ov_obj_new_float(-1.9f)}), "-1");
    EXPECT_EQ(int_of({ov_obj_new_float(NAN)}), "!ValueError: can't convert NaN to int");
    EXPECT_EQ(int_of({ov_obj_new_float(-INFINITY)}), "!OverflowError: can't convert inf to int");
    EXPECT_EQ(int_of({bytes_obj("12")}), "12");
    // The digits "12" in base 16 are 1 * 16 + 2 = 18.
    EXPECT_EQ(int_of({bytes_obj("12"), OV_OBJ_NEW_SMALL_INT(16)}), "18");
    // Interned text goes to the parser like other text; the word "int" has no decimal digits, so
    // the error is about syntax and not about the type.
    EXPECT_EQ(int_of({qstr_obj("int")}), "!ValueError: invalid syntax for integer with base 10");
    EXPECT_EQ(int_of({ov_const_none}), "!TypeError: can't convert NoneType to int");
    EXPECT_EQ(int_of({ov_obj_new_complex(1, 0)}), "!TypeError: can't convert complex to int");
    // A base is accepted only together with text. Even base 10 with an int operand is refused, and
    // the message is about the first argument.
    EXPECT_EQ(int_of({OV_OBJ_NEW_SMALL_INT(5), OV_OBJ_NEW_SMALL_INT(10)}),
              "!TypeError: can't convert 'int' object to str implicitly");
    // The base has to fit a machine word before its range can be judged, so 2**40 gives an
    // overflow error and not the "base must be 2-36" text.
    EXPECT_EQ(int_of({str_obj("10"), b40}), "!OverflowError: overflow converting long int to machine word");
    EXPECT_EQ(int_of({str_obj("10"), str_obj("2")}), "!TypeError: can't convert str to int");
    EXPECT_EQ(int_of({str_obj("1"), OV_OBJ_NEW_SMALL_INT(10), OV_OBJ_NEW_SMALL_INT(0)}).rfind("!TypeError", 0), 0u);
    EXPECT_EQ(int_of({str_obj("1"), qstr_obj("base"), OV_OBJ_NEW_SMALL_INT(10)}, 1),
              "!TypeError: function doesn't take keyword arguments");
    // Through the type object, as a call int(...) makes it.
    ov_obj_t args[2] = {str_obj("-0b1_0"), OV_OBJ_NEW_SMALL_INT(0)};
    // The sign comes first, then the prefix 0b, then the digits 1_0, which make 2 in binary. Base
    // 0 is what allows the prefix to pick the base.
    EXPECT_EQ(text(ov_call_function_n_kw(OV_OBJ_FROM_PTR(&ov_type_int), 2, 0, args)), "-2");
    // The array is passed again but the count is 0, so its contents are not arguments of this
    // call.
    EXPECT_EQ(text(ov_call_function_n_kw(OV_OBJ_FROM_PTR(&ov_type_int), 0, 0, args)), "0");
}

// ---- methods ----

TEST_F(IntTest, ToBytes) {
    // With n bytes the unsigned range ends at 256**n - 1 and the signed one runs from -2**(8n - 1)
    // to 2**(8n - 1) - 1, so 128 fails in one signed byte while -128 fits. Negative values are
    // stored as two's complement: -129 in two bytes is 65536 - 129 = 65407 = 0xff7f. Many rows sit
    // directly on these limits, where a check that is off by one would show.
    struct {
        const char *v;
        // May be 0, which only the value zero fits, giving empty bytes. The row with -1 expects a
        // ValueError whose message is empty.
        int length;
        const char *order;
        // Without it a negative value is refused whatever the length, as the rows for -1 and
        // -(2**40) show.
        bool as_signed;
        const char *result; // hexadecimal bytes, or the exception
    } cases[] = {
        {"255", 1, "big", false, "ff"},
        {"256", 1, "big", false, "!OverflowError: value must fit in 1 byte(s)"},
        {"-1", 2, "little", true, "ffff"},
        {"-1", 2, "little", false, "!OverflowError: value must fit in 2 byte(s)"},
        {"0", 0, "big", false, ""},
        {"0", 3, "little", true, "000000"},
        {"1099511627776", 8, "little", false, "0000000000010000"},
        {"1099511627776", 8, "big", false, "0000010000000000"},
        {"1099511627776", 6, "big", false, "010000000000"},
        {"1099511627776", 5, "big", false, "!OverflowError: value must fit in 5 byte(s)"},
        {"1099511627776", 0, "big", false, "!OverflowError: value must fit in 0 byte(s)"},
        {"-1099511627776", 6, "big", true, "ff0000000000"},
        {"-1099511627776", 5, "big", true, "!OverflowError: value must fit in 5 byte(s)"},
        {"-1099511627776", 8, "big", false, "!OverflowError: value must fit in 8 byte(s)"},
        {"127", 1, "big", true, "7f"},
        {"128", 1, "big", true, "!OverflowError: value must fit in 1 byte(s)"},
        {"-128", 1, "big", true, "80"},
        {"-129", 1, "big", true, "!OverflowError: value must fit in 1 byte(s)"},
        {"-129", 2, "big", true, "ff7f"},
        {"65535", 2, "little", false, "ffff"},
        {"65536", 2, "little", false, "!OverflowError: value must fit in 2 byte(s)"},
        {"16777215", 3, "big", false, "ffffff"},
        {"-8388608", 3, "big", true, "800000"},
        {"1073741823", 4, "little", false, "ffffff3f"},
        {"1073741823", 8, "little", false, "ffffff3f00000000"},
        {"-5", 8, "little", true, "fbffffffffffffff"},
        {"-5", 8, "big", true, "fffffffffffffffb"},
        {"2147483648", 4, "big", false, "80000000"},
        {"2147483648", 4, "big", true, "!OverflowError: value must fit in 4 byte(s)"},
        {"-2147483648", 4, "big", true, "80000000"},
        {"-2147483649", 4, "big", true, "!OverflowError: value must fit in 4 byte(s)"},
        {"18446744073709551615", 8, "big", false, "ffffffffffffffff"},
        {"18446744073709551615", 9, "little", false, "ffffffffffffffff00"},
        {"340282366920938463463374607431768211456", 17, "big", false, "0100000000000000000000000000000000"},
        // Any byte order other than "little" is big-endian.
        {"1", 3, "middle", false, "000001"},
        {"5", -1, "big", false, "!ValueError: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.v) + " " + std::to_string(c.length) + " " + c.order);
        ov_obj_t v = make_int(c.v);
        ov_obj_t order = str_obj(c.order);
        std::string got;
        // Uses catch_raise and not outcome because the result is compared as hexadecimal. hex_of
        // runs inside the lambda, since there are bytes to read only when the call returned.
        ov_obj_t exc = catch_raise([&] {
            ov_obj_t r = call_method(v, "to_bytes", {OV_OBJ_NEW_SMALL_INT(c.length), order},
                                     {{"signed", ov_obj_new_bool(c.as_signed)}});
            got = hex_of(r);
        });
        if (exc != OV_OBJ_NULL) {
            got = "!" + exception_text(exc);
        }
        EXPECT_EQ(got, c.result);
        // The value as a big object gives the same bytes.
        ov_obj_t forced = ov_obj_is_small_int(v) ? big(OV_OBJ_SMALL_INT_VALUE(v)) : v;
        // A separate string, so that a failure of the object path cannot be hidden by the text
        // left over from the first call.
        std::string got_big;
        exc = catch_raise([&] {
            got_big = hex_of(call_method(forced, "to_bytes", {OV_OBJ_NEW_SMALL_INT(c.length), order},
                                         {{"signed", ov_obj_new_bool(c.as_signed)}}));
        });
        if (exc != OV_OBJ_NULL) {
            got_big = "!" + exception_text(exc);
        }
        EXPECT_EQ(got_big, c.result) << "as a big object";
    }
    // Defaults and keywords.
    EXPECT_EQ(hex_of(call_method(OV_OBJ_NEW_SMALL_INT(5), "to_bytes", {})), "05");
    // 258 is 0x0102, and with the low byte first that reads 02 01. Both parameters are given by
    // name and no positional argument is present.
    EXPECT_EQ(hex_of(call_method(OV_OBJ_NEW_SMALL_INT(258), "to_bytes", {},
                                 {{"length", OV_OBJ_NEW_SMALL_INT(2)}, {"byteorder", qstr_obj("little")}})),
              "0201");
    // The method takes at most two positional arguments: signed can be given only by keyword, so a
    // third position is an error even with a proper bool in it.
    EXPECT_EQ(outcome([&] {
                  return call_method(OV_OBJ_NEW_SMALL_INT(5), "to_bytes",
                                     {OV_OBJ_NEW_SMALL_INT(1), qstr_obj("big"), ov_const_true});
              }),
              "!TypeError: extra positional arguments given");
}

TEST_F(IntTest, FromBytes) {
    struct {
        // A std::string and not a C string, because several rows contain zero bytes; those are
        // built with an explicit length or count.
        std::string bytes;
        const char *order;
        const char *result;
        // Whether the result is a small integer. It depends on the value and not on the number of
        // bytes: twenty zero bytes in front of a big-endian 1 still give a small 1, while four
        // bytes with 0x40 on top give 2**30, the first value that needs an object.
        bool small;
    } cases[] = {
        {std::string("\x01\x00", 2), "little", "1", true},
        {std::string("\x01\x00", 2), "big", "256", true},
        {"", "big", "0", true},
        {"", "little", "0", true},
        {"\x3f\xff\xff\xff", "big", "1073741823", true},
        {std::string("\x40\x00\x00\x00", 4), "big", "1073741824", false},
        {"\xff\xff\xff\x3f", "little", "1073741823", true},
        {"\xff\xff\xff\xff", "big", "4294967295", false},
        {std::string(20, '\0') + "\x01", "big", "1", true},
        {"\x01" + std::string(20, '\0'), "little", "1", true},
        {"\x01\x02\x03\x04\x05\x06\x07\x08\x09", "big", "18591708106338011145", false},
        {"\x01\x02\x03\x04\x05\x06\x07\x08\x09", "little", "166599134359138271745", false},
        {std::string("\x01", 1) + std::string(16, '\0'), "big", "340282366920938463463374607431768211456", false},
        {"\x01", "middle", "!ValueError: Invalid byteorder", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.order);
        ov_obj_t r = OV_OBJ_NULL;
        // An order other than "big" or "little" raises here, whereas to_bytes takes "middle" as
        // big-endian; the last row fixes that difference.
        EXPECT_EQ(outcome([&] { return r = call_from_bytes({bytes_obj(c.bytes), str_obj(c.order)}); }), c.result);
        if (r != OV_OBJ_NULL) {
            EXPECT_EQ(ov_obj_is_small_int(r), c.small);
        }
    }
    EXPECT_EQ(text(call_from_bytes({bytes_obj("\x01\x02")})), "258"); // big-endian by default
    // The data itself may come by keyword. The bytes 01 02 with the low byte first are 0x0201 =
    // 513, against 258 in the default order one line up.
    EXPECT_EQ(text(call_from_bytes({}, {{"bytes", bytes_obj("\x01\x02")}, {"byteorder", qstr_obj("little")}})),
              "513");
    EXPECT_EQ(outcome([&] { return call_from_bytes({bytes_obj("\x01"), qstr_obj("big")}, {{"signed", ov_const_true}}); }),
              "!NotImplementedError: signed=True");
    // Naming the signed keyword is accepted as long as its value is false; only a true value is
    // unsupported.
    EXPECT_EQ(text(call_from_bytes({bytes_obj("\x01"), qstr_obj("big")}, {{"signed", ov_const_false}})), "1");
    EXPECT_EQ(outcome([&] { return call_from_bytes({OV_OBJ_NEW_SMALL_INT(5)}); }),
              "!TypeError: object with buffer protocol required");
    // With no arguments the error names the missing parameter, which is a different path from an
    // argument of the wrong type.
    EXPECT_EQ(outcome([&] { return call_from_bytes({}); }), "!TypeError: 'bytes' argument required");
    // The big half on its own.
    const uint8_t b[3] = {0, 0, 7};
    EXPECT_EQ(ov_obj_int_from_bytes_impl(true, 3, b), OV_OBJ_NEW_SMALL_INT(7));
    // The same three bytes with the last one most significant: 7 * 65536 = 458752. The first
    // argument selects big-endian order when true.
    EXPECT_EQ(text(ov_obj_int_from_bytes_impl(false, 3, b)), "458752");
}

// Counts the bits of the magnitude and ignores the sign: -256 has magnitude 2**8 and needs 9 bits,
// one more than 255. The two ends of the small range differ for the same reason, 31 bits for
// -(2**30) and 30 for 2**30 - 1.
TEST_F(IntTest, BitLength) {
    struct {
        ov_obj_t v;
        int bits;
    } cases[] = {
        {OV_OBJ_NEW_SMALL_INT(0), 0},
        {OV_OBJ_NEW_SMALL_INT(1), 1},
        {OV_OBJ_NEW_SMALL_INT(-1), 1},
        {OV_OBJ_NEW_SMALL_INT(255), 8},
        {OV_OBJ_NEW_SMALL_INT(-256), 9},
        {OV_OBJ_NEW_SMALL_INT(OV_SMALL_INT_MIN), 31},
        {OV_OBJ_NEW_SMALL_INT(OV_SMALL_INT_MAX), 30},
        {make_int("1073741824"), 31},
        {make_int("1099511627776"), 41},
        {make_int("-1099511627776"), 41},
        {make_int("18446744073709551615"), 64},
        {big(5), 3},
        {big(0), 0},
    };
    for (const auto &c : cases) {
        // Expected and actual are compared as object words, which is enough because the bit counts
        // are small integers.
        EXPECT_EQ(call_method(c.v, "bit_length", {}), OV_OBJ_NEW_SMALL_INT(c.bits)) << text(c.v);
    }
    EXPECT_EQ(ov_obj_int_bit_length_impl(make_int("1267650600228229401496703205376")), OV_OBJ_NEW_SMALL_INT(101));
}

// ---- digit text ----

struct format_case {
    ov_obj_t v;
    int base;
    // Null for none, otherwise text that goes between the sign and the digits, as in "-0x1f".
    const char *prefix;
    // base_char is the letter for digit ten: 'A' makes 255 print as FF, with the prefix left as it
    // was given. comma is the separator, or 0 for none; it groups decimal digits by three, and the
    // octal and hexadecimal rows by four.
    char base_char, comma;
    const char *text;
};

// Formats into a buffer of `size` bytes followed by guard bytes; the guard
// must survive and a replacement buffer appear exactly when size is too small.
std::string format_checked(const format_case &c, size_t size) {
    // The area offered to the formatter is the first size bytes; the 32 '#' characters behind it
    // are the guard.
    std::string storage(size + 32, '#');
    char *buf = storage.data();
    size_t buf_size = size;
    size_t len = 0;
    // buf and buf_size go in and out: when the buffer is too small the formatter points them at
    // one of its own. The text need not start at the front of the buffer, so the returned pointer
    // has to be used and not buf.
    char *t = ov_obj_int_formatted(&buf, &buf_size, &len, c.v, c.base, c.prefix, c.base_char, c.comma);
    EXPECT_EQ(strlen(t), len);
    EXPECT_GE(t, buf);
    // Strictly less, because the terminating zero at t + len must also lie inside the buffer.
    EXPECT_LT(t + len, buf + buf_size);
    EXPECT_EQ(storage.substr(size), std::string(32, '#')) << "written past the buffer";
    // Copied before the release below, since t points into the buffer that may be freed.
    std::string result(t, len);
    // A changed pointer means the formatter allocated a replacement, which the caller then owns.
    // The original storage belongs to the std::string and must not go to m_free.
    if (buf != storage.data()) {
        m_free(buf);
    }
    return result;
}

TEST_F(IntTest, FormattedDigitsInBasesWithPrefixesAndSeparators) {
    format_case cases[] = {
        {OV_OBJ_NEW_SMALL_INT(0), 10, nullptr, 'a', 0, "0"},
        {OV_OBJ_NEW_SMALL_INT(0), 16, "0x", 'a', '_', "0x0"},
        {OV_OBJ_NEW_SMALL_INT(-31), 16, "0x", 'a', 0, "-0x1f"},
        {OV_OBJ_NEW_SMALL_INT(255), 16, "0x", 'A', 0, "0xFF"},
        {OV_OBJ_NEW_SMALL_INT(123), 10, nullptr, 'a', ',', "123"},
        {OV_OBJ_NEW_SMALL_INT(1234), 10, nullptr, 'a', ',', "1,234"},
        {OV_OBJ_NEW_SMALL_INT(-1234567), 10, nullptr, 'a', ',', "-1,234,567"},
        {OV_OBJ_NEW_SMALL_INT(65535), 16, nullptr, 'a', '_', "ffff"},
        {OV_OBJ_NEW_SMALL_INT(65536), 16, nullptr, 'a', '_', "1_0000"},
        {OV_OBJ_NEW_SMALL_INT(OV_SMALL_INT_MIN), 2, "0b", 'a', 0, "-0b1000000000000000000000000000000"},
        {OV_OBJ_NEW_SMALL_INT(OV_SMALL_INT_MIN), 8, "0o", 'a', 0, "-0o10000000000"},
        {OV_OBJ_NEW_SMALL_INT(OV_SMALL_INT_MIN), 8, "0o", 'a', '_', "-0o100_0000_0000"},
        {OV_OBJ_NEW_SMALL_INT(OV_SMALL_INT_MIN), 10, nullptr, 'a', ',', "-1,073,741,824"},
        {OV_OBJ_NEW_SMALL_INT(OV_SMALL_INT_MAX), 8, "0o", 'a', 0, "0o7777777777"},
        {ov_const_true, 10, nullptr, 'a', 0, "1"},
        {make_int("1099511627776"), 16, nullptr, 'a', '_', "100_0000_0000"},
        {make_int("1099511627776"), 10, nullptr, 'a', ',', "1,099,511,627,776"},
        {make_int("-1099511627776"), 16, "0x", 'a', 0, "-0x10000000000"},
        {make_int("18446744073709551615"), 8, "0o", 'a', 0, "0o1777777777777777777777"},
        {make_int("18446744073709551615"), 8, nullptr, 'a', '_', "17_7777_7777_7777_7777_7777"},
        {make_int("-18446744073709551615"), 2, "0b", 'a', 0,
         "-0b1111111111111111111111111111111111111111111111111111111111111111"},
        {big(-5), 2, nullptr, 'a', 0, "-101"},
        {big(0), 16, "0x", 'a', 0, "0x0"},
        {big(123456), 10, nullptr, 'a', ',', "123,456"},
        {big(-65535), 8, "0o", 'a', '_', "-0o17_7777"},
        {big(-32767), 3, nullptr, 'a', 0, "-1122221121"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Small integers and bools count as a full 32-bit word. For an object the bound is its
        // digit count times 16, so 2**40 with its 41 bits takes three digits and counts as 48
        // bits.
        size_t bits = ov_obj_is_small_int(c.v) || ov_obj_is_bool(c.v)
                          ? 32
                          : ((ov_obj_int_t *)OV_OBJ_TO_PTR(c.v))->mpz.len * 16;
        size_t need = ov_int_format_size(bits, c.base, c.prefix, c.comma);
        // A buffer of exactly the computed size has to be enough, with the guard in format_checked
        // catching a size that is too low.
        EXPECT_EQ(format_checked(c, need), c.text) << "in a buffer of the size needed";
        // One byte cannot hold even "0" with its terminator, so every row takes the replacement
        // path here.
        EXPECT_EQ(format_checked(c, 1), c.text) << "in a buffer that is replaced";
    }
    // These sizes split into one digit per whole bit-width of the base, separators, prefix and
    // three more bytes. For base 16 that is 32 / 4 = 8 digits, 2 separators, 2 for "0x" and 3,
    // together 15; for base 2 it is 64 + 2 + 3 = 69. Base 10 counts 3 bits to a digit, which
    // overestimates the digits needed.
    EXPECT_EQ(ov_int_format_size(32, 10, nullptr, 0), 13u);
    EXPECT_EQ(ov_int_format_size(32, 16, "0x", '_'), 15u);
    EXPECT_EQ(ov_int_format_size(64, 2, "0b", 0), 69u);
    EXPECT_EQ(ov_int_format_size(48, 10, nullptr, ','), 16u + 5u + 3u);
}

TEST_F(IntTest, FormattedSizeSufficesAtEveryEdge) {
    // Magnitudes 2^k - 1 and 2^k at the top of each digit count, both signs,
    // in every base, with the longest prefix and a separator.
    for (int base = 2; base <= 16; base++) {
        // k runs past 30, so the values start as small integers and end as objects of several
        // digits, crossing the points where the digit count grows.
        for (int k = 1; k <= 80; k++) {
            ov_obj_t p = op2(OV_BINARY_OP_LSHIFT, OV_OBJ_NEW_SMALL_INT(1), OV_OBJ_NEW_SMALL_INT(k));
            ov_obj_t m = op2(OV_BINARY_OP_SUBTRACT, p, OV_OBJ_NEW_SMALL_INT(1));
            for (ov_obj_t v : {p, m, ov_unary_op(OV_UNARY_OP_NEGATIVE, p), ov_unary_op(OV_UNARY_OP_NEGATIVE, m)}) {
                for (char comma : {'\0', '_'}) {
                    // The expected text stays empty because it is not compared here; the checks
                    // that count are the bounds and guard checks inside format_checked.
                    format_case c = {v, base, "0x", 'a', comma, ""};
                    size_t bits = ov_obj_is_small_int(v) ? 32 : ((ov_obj_int_t *)OV_OBJ_TO_PTR(v))->mpz.len * 16;
                    std::string got = format_checked(c, ov_int_format_size(bits, base, "0x", comma));
                    // An assertion, so that a failure ends the test instead of repeating through
                    // the 9,600 combinations of base, k, value and separator.
                    ASSERT_FALSE(got.empty());
                }
            }
        }
    }
}

TEST_F(IntTest, PrintingSmallBigAndLongNumbers) {
    EXPECT_EQ(print_to_string(make_int("-1267650600228229401496703205376"), PRINT_REPR),
              "-1267650600228229401496703205376");
    // JSON output uses the same plain digits, even for a number far beyond what a machine word
    // holds.
    EXPECT_EQ(print_to_string(make_int("1267650600228229401496703205376"), PRINT_JSON),
              "1267650600228229401496703205376");
    EXPECT_EQ(print_to_string(OV_OBJ_NEW_SMALL_INT(OV_SMALL_INT_MIN)), "-1073741824");
    EXPECT_EQ(print_to_string(big(0)), "0");
    // 5,000 random digits both ways.
    std::mt19937 rng(7);
    // The first digit is drawn from 1 to 9. A leading zero would be lost on the way through the
    // integer and the text could not come back equal.
    std::string digits(1, (char)('1' + rng() % 9));
    for (int i = 1; i < 5000; i++) {
        digits += (char)('0' + rng() % 10);
    }
    // The input serves as the expected output, so no second implementation is needed for a number
    // of this length. The fixed seed gives the same digits on every run.
    EXPECT_EQ(text(make_int(digits)), digits);
    EXPECT_EQ(text(make_int("-" + digits)), "-" + digits);
}

// ---- heap use ----

size_t heap_used() {
    gc_info_t info;
    gc_info(&info);
    return info.used;
}

TEST_F(IntTest, OnlyTheResultStaysOnTheHeap) {
    // The growth of the heap is exactly what each operation keeps.
    ov_obj_t a = make_int(std::string(300, '7'));
    ov_obj_t b = make_int(std::string(150, '3'));
    ov_obj_t s = str_obj(std::string(200, '9'));
    // Clears what building the operands left behind. Otherwise a collection inside a measured
    // operation could free that garbage and make the growth look smaller than what was kept.
    gc_collect();
    struct {
        const char *what;
        std::function<ov_obj_t()> f;
    } cases[] = {
        {"floor division", [&] { return op2(OV_BINARY_OP_FLOOR_DIVIDE, a, b); }},
        {"modulo", [&] { return op2(OV_BINARY_OP_MODULO, a, b); }},
        {"product", [&] { return op2(OV_BINARY_OP_MULTIPLY, a, b); }},
        {"power", [&] { return op2(OV_BINARY_OP_POWER, b, OV_OBJ_NEW_SMALL_INT(5)); }},
        {"mixed sum", [&] { return op2(OV_BINARY_OP_ADD, OV_OBJ_NEW_SMALL_INT(-3), a); }},
        {"parse", [&] { return ov_obj_int_make_new(&ov_type_int, 1, 0, &s); }},
    };
    // Results stay referenced, so that a collection during an operation (as
    // in the build that collects before every allocation) frees nothing but
    // what the operation itself dropped.
    ov_obj_t keep[6] = {};
    // One slot for each of the six cases, filled in order; a new case needs a larger keep array as
    // well.
    size_t k = 0;
    for (const auto &c : cases) {
        size_t before = heap_used();
        ov_obj_t r = keep[k++] = c.f();
        // An assertion because the next line treats r as a pointer to an int object, which a small
        // integer is not.
        ASSERT_TRUE(is_big_object(r)) << c.what;
        // A big integer occupies two heap blocks, the object and its digit array. gc_nbytes is
        // asked for the actual blocks, so the expected growth follows their real size and not an
        // estimate from the number of digits.
        size_t kept = gc_nbytes(r) + gc_nbytes(((ov_obj_int_t *)OV_OBJ_TO_PTR(r))->mpz.dig);
        EXPECT_EQ(heap_used() - before, kept) << c.what;
    }
    size_t before = heap_used();
    EXPECT_EQ(text(a), std::string(300, '7'));
    EXPECT_EQ(heap_used(), before) << "printing keeps nothing";
    // A small operand of a mixed operation needs no memory of its own, and a
    // result that fits a small integer keeps none.
    before = heap_used();
    // b has 150 digits and a has 300, so the quotient is 0 and both the temporary digits and the
    // result object must be gone again.
    EXPECT_TRUE(ov_obj_is_small_int(op2(OV_BINARY_OP_FLOOR_DIVIDE, b, a)));
    EXPECT_EQ(op2(OV_BINARY_OP_LESS, OV_OBJ_NEW_SMALL_INT(1), a), ov_const_true);
    EXPECT_EQ(heap_used(), before);
}

// ---- Ctrl-C ----

// Long operations on huge values stop for a pending Ctrl-C: the number
// layer's poll hook raises it from inside a product, a division, a
// conversion to text and one from text. The hook is wrapped to count its
// calls and to deliver the interrupt at a chosen one, as the console's
// receive interrupt would.
void (*interp_poll)();
// Calls of the hook since the last reset. The test sets it to zero before each run and reads it
// afterwards.
int polls_seen;
// Which call delivers the interrupt, counted from 1. Zero means none, because polls_seen has
// already been incremented when the two are compared.
int interrupt_at;
void counting_poll() {
    // The interrupt is made pending before the interpreter's own hook runs, so that hook sees it
    // and raises in this same call. In the opposite order it would surface one poll later and the
    // exact count checked by the test would be off by one.
    if (++polls_seen == interrupt_at) {
        ov_sched_keyboard_interrupt();
    }
    interp_poll();
}

TEST_F(IntTest, CtrlCStopsLongBigIntegerOperations) {
    // 7**20000 has 16,902 decimal digits and 3**9000 has 4,295, enough work for each operation to
    // poll many times. The operands are computed before the counting hook is installed, so their
    // own polls are not counted.
    ov_obj_t a = op2(OV_BINARY_OP_POWER, OV_OBJ_NEW_SMALL_INT(7), OV_OBJ_NEW_SMALL_INT(20000));
    ov_obj_t b = op2(OV_BINARY_OP_POWER, OV_OBJ_NEW_SMALL_INT(3), OV_OBJ_NEW_SMALL_INT(9000));
    ov_obj_t product = op2(OV_BINARY_OP_MULTIPLY, a, a);
    // The decimal text is taken now, before any interruption, and serves twice: as input for the
    // conversion from text and as the reference for a at the end.
    std::string decimal = text(a);
    ov_obj_t digits = str_obj(decimal);
    struct {
        const char *what;
        std::function<ov_obj_t()> f;
    } cases[] = {
        {"product", [&] { return op2(OV_BINARY_OP_MULTIPLY, a, b); }},
        {"square", [&] { return op2(OV_BINARY_OP_MULTIPLY, a, a); }},
        {"floor division", [&] { return op2(OV_BINARY_OP_FLOOR_DIVIDE, product, b); }},
        {"modulo", [&] { return op2(OV_BINARY_OP_MODULO, product, a); }},
        {"power", [&] { return op2(OV_BINARY_OP_POWER, b, OV_OBJ_NEW_SMALL_INT(3)); }},
        {"to text", [&] { return ov_call_function_1(OV_OBJ_FROM_PTR(&ov_type_str), a); }},
        {"from text", [&] { return ov_obj_int_make_new(&ov_type_int, 1, 0, &digits); }},
    };
    interp_poll = mpz_poll;
    // counting_poll calls this pointer without looking at it, so a missing hook has to stop the
    // test here.
    ASSERT_NE(interp_poll, nullptr);
    mpz_poll = counting_poll;
    for (const auto &c : cases) {
        // Uninterrupted: how often the operation polls.
        polls_seen = 0;
        interrupt_at = 0;
        ov_obj_t r = OV_OBJ_NULL;
        ov_obj_t exc = catch_raise([&] { r = c.f(); });
        ASSERT_EQ(exc, OV_OBJ_NULL) << c.what << ": " << exception_text(exc);
        int polls = polls_seen;
        // A lower bound on how often each operation polls. It also makes the quarter used below at
        // least the fifth poll, so the interrupt lands inside the operation and not at its start.
        EXPECT_GE(polls, 20) << c.what;
        // Ctrl-C a quarter of the way: KeyboardInterrupt at that very poll.
        polls_seen = 0;
        interrupt_at = polls / 4;
        // Repeats the identical operation on the same operands, so the poll count of the first run
        // tells where in the work the interrupt falls.
        exc = catch_raise([&] { r = c.f(); });
        EXPECT_EQ(exception_text(exc), "KeyboardInterrupt: ") << c.what;
        // No further poll may follow the one that raised. A higher count would mean that the
        // operation carried on after the interrupt.
        EXPECT_EQ(polls_seen, interrupt_at) << c.what;
        // Raising must also use up the pending interrupt; if it stayed set, the next case's
        // uninterrupted run would raise.
        EXPECT_FALSE(ov_hal_is_interrupted()) << c.what;
    }
    // Puts back the interpreter's hook before the final checks, which then run without counting.
    mpz_poll = interp_poll;
    // The heap is sound after the interrupted operations, and the values
    // compute as before.
    gc_collect();
    EXPECT_EQ(text(a), decimal);
    ov_obj_t again = op2(OV_BINARY_OP_MULTIPLY, a, a);
    // Compares with the product made before the interruptions, which shows that neither a nor the
    // saved product was altered by a stopped operation.
    EXPECT_EQ(op2(OV_BINARY_OP_EQUAL, again, product), ov_const_true);
    // Since product is a * a, dividing it by a has to give a again, which exercises the division
    // after it was interrupted.
    EXPECT_EQ(op2(OV_BINARY_OP_EQUAL, op2(OV_BINARY_OP_FLOOR_DIVIDE, product, a), a), ov_const_true);
}

} // namespace
