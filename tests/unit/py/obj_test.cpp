// The one-word encoding: every kind of word through every classifier, float
// packing round trips, types of words, printing, truth and equality.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "py/obj.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "support/interp_fixture.h"

namespace {

// Copies the bytes instead of casting the pointer, which would break the aliasing rules. The tests
// compare bits because == cannot tell -0.0 from 0.0 and fails on NaN.
uint32_t bits_of(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

// One word and the answer expected from each of the five classifiers; exactly one flag is true in
// every row.
struct WordCase {
    const char *what;
    ov_obj_t word;
    bool small_int, qstr, immediate, obj, is_float;
};

TEST(ObjWord, EveryKindOfWordFallsIntoExactlyOneClass) {
    // The 16-byte alignment leaves the low four bits of the address zero, so none of the tag bits
    // of the other kinds are set.
    static int some_object_storage[4] alignas(16);
    const WordCase cases[] = {
        {"0", OV_OBJ_NEW_SMALL_INT(0), true, false, false, false, false},
        {"-1", OV_OBJ_NEW_SMALL_INT(-1), true, false, false, false, false},
        {"max small", OV_OBJ_NEW_SMALL_INT(OV_SMALL_INT_MAX), true, false, false, false, false},
        {"min small", OV_OBJ_NEW_SMALL_INT(OV_SMALL_INT_MIN), true, false, false, false, false},
        {"empty str", OV_OBJ_NEW_QSTR(OV_QSTR_), false, true, false, false, false},
        {"last qstr", OV_OBJ_NEW_QSTR((1u << 19) - 1), false, true, false, false, false},
        {"None", ov_const_none, false, false, true, false, false},
        {"False", ov_const_false, false, false, true, false, false},
        {"True", ov_const_true, false, false, true, false, false},
        {"pointer", (ov_obj_t)some_object_storage, false, false, false, true, false},
        {"0.0", ov_obj_new_float(0.0f), false, false, false, false, true},
        {"-0.0", ov_obj_new_float(-0.0f), false, false, false, false, true},
        {"1.0", ov_obj_new_float(1.0f), false, false, false, false, true},
        {"+inf", ov_obj_new_float(INFINITY), false, false, false, false, true},
        {"-inf", ov_obj_new_float(-INFINITY), false, false, false, false, true},
        {"nan", ov_obj_new_float(NAN), false, false, false, false, true},
        {"max float", ov_obj_new_float(std::numeric_limits<float>::max()), false, false, false, false, true},
        {"subnormal", ov_obj_new_float(std::numeric_limits<float>::denorm_min() * 7), false, false, false, false,
         true},
    };
    for (const auto &c : cases) {
        // Names the row in a failure message, as the checks below are the same for all rows.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ov_obj_is_small_int(c.word), c.small_int);
        EXPECT_EQ(ov_obj_is_qstr(c.word), c.qstr);
        EXPECT_EQ(ov_obj_is_immediate_obj(c.word), c.immediate);
        EXPECT_EQ(ov_obj_is_obj(c.word), c.obj);
        EXPECT_EQ(ov_obj_is_float(c.word), c.is_float);
    }
    // The tags show in these words: a small integer has its lowest bit set, an interned string
    // ends in the four bits 0110 (0x16), and the three constants end in 1110 (0x0e, 0x1e, 0x3e).
    EXPECT_EQ((uintptr_t)ov_const_none, 0x0eu);
    EXPECT_EQ((uintptr_t)ov_const_false, 0x1eu);
    EXPECT_EQ((uintptr_t)ov_const_true, 0x3eu);
    EXPECT_EQ((uintptr_t)OV_OBJ_NEW_QSTR(OV_QSTR_), 0x16u);
    EXPECT_EQ((uintptr_t)OV_OBJ_NEW_SMALL_INT(0), 1u);
}

TEST(ObjWord, SmallIntegersRoundTripAtTheEdges) {
    // The tag takes one bit of the word, so the range is narrower than ov_int_t. That is also why
    // one step beyond either edge can still be computed below and must be reported as not fitting.
    for (ov_int_t v : {ov_int_t(0), ov_int_t(1), ov_int_t(-1), OV_SMALL_INT_MAX, OV_SMALL_INT_MIN,
                       OV_SMALL_INT_MAX - 1, OV_SMALL_INT_MIN + 1}) {
        EXPECT_TRUE(ov_small_int_fits(v)) << v;
        EXPECT_EQ(OV_OBJ_SMALL_INT_VALUE(OV_OBJ_NEW_SMALL_INT(v)), v);
    }
    EXPECT_FALSE(ov_small_int_fits(OV_SMALL_INT_MAX + 1));
    EXPECT_FALSE(ov_small_int_fits(OV_SMALL_INT_MIN - 1));
}

TEST(ObjWord, FloatPackingKeepsAllButTheTwoLowestMantissaBits) {
    // Packing clears the two lowest bits, sets the float tag 2 and adds 0x80800000 modulo 2^32.
    // For 1.0 the bits 0x3f800000 become 0x3f800002 and then 0xc0000002; for infinity 0x7f800002
    // wraps round to 0x2.
    EXPECT_EQ((uintptr_t)ov_obj_new_float(0.0f), 0x80800002u);
    EXPECT_EQ((uintptr_t)ov_obj_new_float(1.0f), 0xc0000002u);
    EXPECT_EQ((uintptr_t)ov_obj_new_float(INFINITY), 0x2u);
    // Every NaN packs to one word, which unpacks to the quiet NaN.
    for (uint32_t nan_bits : {0x7fc00000u, 0xffc00000u, 0x7f800001u, 0xffffffffu}) {
        // NaNs need one fixed word. Clearing the low bits of 0x7f800001 alone would leave
        // 0x7f800000, which is infinity, and the sign of 0xffc00000 would give a second NaN word.
        float f;
        memcpy(&f, &nan_bits, 4);
        EXPECT_EQ((uintptr_t)ov_obj_new_float(f), 0x00400002u);
    }
    EXPECT_EQ(bits_of(ov_obj_float_get(ov_obj_new_float(NAN))), 0x7fc00000u);
    // Values whose low two bits are 0 and whose bits 3..2 repeat in 1..0
    // come back exactly; -0.0, infinities and subnormals included.
    for (float f : {0.0f, -0.0f, 1.0f, -2.5f, INFINITY, -INFINITY, 1e30f, -1e-30f,
                    std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min() * 4}) {
        uint32_t b = bits_of(f);
        // Unpacking fills the two lost bits with a copy of bits 3..2, so the result is compared
        // with that rule and not with f. Four times denorm_min has the bits 4 and comes back as 5;
        // 1.0 has zeros there and is unchanged.
        uint32_t expected = (b & ~3u) | ((b >> 2) & 3u);
        EXPECT_EQ(bits_of(ov_obj_float_get(ov_obj_new_float(f))), expected) << f;
    }
    // Words differing only in the two lowest mantissa bits are the same word.
    float a, b2;
    uint32_t ab = 0x3f800001, bb = 0x3f800003;
    memcpy(&a, &ab, 4);
    memcpy(&b2, &bb, 4);
    EXPECT_EQ(ov_obj_new_float(a), ov_obj_new_float(b2));
    // Bits 3..2 are zero here, so the refilled low bits are zero too and the result is exactly
    // 1.0.
    EXPECT_EQ(bits_of(ov_obj_float_get(ov_obj_new_float(a))), 0x3f800000u);
}

TEST(ObjWord, EveryPackedFloatWordStaysAFloat) {
    // Walk the exponent range with several mantissas and both signs: no
    // packed float may look like an interned string or an immediate.
    for (uint32_t sign = 0; sign < 2; sign++) {
        // Exponent 0 covers zeros and subnormals, 255 infinities and NaNs.
        for (uint32_t exp = 0; exp < 256; exp++) {
            // Mantissa 4 is the hard case: with the tag it ends in 0110, just like an interned
            // string, so only the upper bits tell them apart. With exponent 255 it is a NaN that
            // would pack to 0x6 if NaNs were not first reduced to one word.
            for (uint32_t mant : {0u, 1u, 4u, 0x400000u, 0x7ffffcu, 0x7fffffu}) {
                uint32_t bits = sign << 31 | exp << 23 | mant;
                float f;
                memcpy(&f, &bits, 4);
                ov_obj_t w = ov_obj_new_float(f);
                ASSERT_TRUE(ov_obj_is_float(w)) << std::hex << bits;
                ASSERT_FALSE(ov_obj_is_qstr(w) || ov_obj_is_immediate_obj(w) || ov_obj_is_small_int(w));
            }
        }
    }
}

using ObjOps = Interp;

// Small integers, interned strings, floats and the constants have no record to read a type from,
// so their type follows from the word alone. True and False are two words of one type.
TEST_F(ObjOps, TypesOfWords) {
    EXPECT_EQ(ov_obj_get_type(OV_OBJ_NEW_SMALL_INT(3)), &ov_type_int);
    EXPECT_EQ(ov_obj_get_type(OV_OBJ_NEW_QSTR(OV_QSTR_append)), &ov_type_str);
    EXPECT_EQ(ov_obj_get_type(ov_const_none), &ov_type_NoneType);
    EXPECT_EQ(ov_obj_get_type(ov_const_true), &ov_type_bool);
    EXPECT_EQ(ov_obj_get_type(ov_const_false), &ov_type_bool);
    EXPECT_EQ(ov_obj_get_type(ov_obj_new_float(2.0f)), &ov_type_float);
    EXPECT_EQ(ov_obj_get_type(ov_const_ellipsis), &ov_type_singleton);
    EXPECT_EQ(ov_obj_get_type(OV_OBJ_FROM_PTR(&ov_type_int)), &ov_type_type);
    EXPECT_STREQ(ov_obj_get_type_str(ov_const_none), "NoneType");
}

TEST_F(ObjOps, PrintingInEachKind) {
    EXPECT_EQ(print_to_string(ov_const_none), "None");
    EXPECT_EQ(print_to_string(ov_const_true), "True");
    EXPECT_EQ(print_to_string(ov_const_none, PRINT_JSON), "null");
    EXPECT_EQ(print_to_string(ov_const_true, PRINT_JSON), "true");
    EXPECT_EQ(print_to_string(OV_OBJ_NEW_SMALL_INT(-42)), "-42");
    EXPECT_EQ(print_to_string(ov_const_ellipsis), "Ellipsis");
    EXPECT_EQ(print_to_string(OV_OBJ_NEW_QSTR(OV_QSTR_append), PRINT_STR), "append");
    EXPECT_EQ(print_to_string(OV_OBJ_NEW_QSTR(OV_QSTR_append), PRINT_REPR), "'append'");
    // The null word is no object, yet printing it must give a text and not read through the
    // pointer.
    EXPECT_EQ(print_to_string(OV_OBJ_NULL), "(nil)");
    ov_obj_t items[2] = {OV_OBJ_NEW_SMALL_INT(1), ov_const_none};
    // Only the first item is used here; a tuple of one prints with a trailing comma, which sets it
    // apart from a bracketed value.
    EXPECT_EQ(print_to_string(ov_obj_new_tuple(1, items)), "(1,)");
    EXPECT_EQ(print_to_string(ov_obj_new_tuple(2, items)), "(1, None)");
    // A bytes object cannot be printed as JSON.
    ov_obj_t b = ov_obj_new_bytes((const uint8_t *)"a", 1);
    // The refusal comes as an exception from inside the printer, so the call is wrapped in
    // catch_raise and its text is dropped.
    ov_obj_t exc = catch_raise([&] { print_to_string(b, PRINT_JSON); });
    ASSERT_NE(exc, OV_OBJ_NULL);
    EXPECT_EQ(exception_text(exc), "TypeError: can't convert bytes to json");
}

TEST_F(ObjOps, PrintingStopsWhileAKeyboardInterruptIsPending) {
    ov_sched_keyboard_interrupt();
    EXPECT_EQ(print_to_string(OV_OBJ_NEW_SMALL_INT(5)), "");
    // Clears the pending interrupt without raising it. Otherwise the next print would come out
    // empty as well, and the interrupt would outlive this test.
    ov_handle_pending_internal(OV_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    EXPECT_EQ(print_to_string(OV_OBJ_NEW_SMALL_INT(5)), "5");
}

TEST_F(ObjOps, TruthValues) {
    EXPECT_FALSE(ov_obj_is_true(ov_const_none));
    EXPECT_FALSE(ov_obj_is_true(ov_const_false));
    // Truth cannot be read from the word being zero: the integer 0 is the word 1, and 0.0 is
    // 0x80800002.
    EXPECT_FALSE(ov_obj_is_true(OV_OBJ_NEW_SMALL_INT(0)));
    EXPECT_FALSE(ov_obj_is_true(OV_OBJ_NEW_QSTR(OV_QSTR_)));
    EXPECT_FALSE(ov_obj_is_true(ov_const_empty_tuple));
    EXPECT_FALSE(ov_obj_is_true(ov_obj_new_float(0.0f)));
    EXPECT_TRUE(ov_obj_is_true(ov_const_true));
    EXPECT_TRUE(ov_obj_is_true(OV_OBJ_NEW_SMALL_INT(-1)));
    EXPECT_TRUE(ov_obj_is_true(OV_OBJ_NEW_QSTR(OV_QSTR_append)));
    EXPECT_TRUE(ov_obj_is_true(ov_const_ellipsis)); // no unary op, no length: true
}

TEST_F(ObjOps, EqualityFollowsTheTypeFlags) {
    // Both operands below are the same word, so equal words alone do not prove equality.
    ov_obj_t nan = ov_obj_new_float(NAN);
    // NaN is not equal to itself: float compares unreflexively.
    EXPECT_FALSE(ov_obj_equal(nan, nan));
    EXPECT_TRUE(ov_obj_equal(OV_OBJ_NEW_SMALL_INT(7), OV_OBJ_NEW_SMALL_INT(7)));
    EXPECT_FALSE(ov_obj_equal(OV_OBJ_NEW_SMALL_INT(7), OV_OBJ_NEW_SMALL_INT(8)));
    // A heap str equals the interned word with the same text.
    ov_obj_t heap_str = ov_obj_new_str_copy(&ov_type_str, (const uint8_t *)"append", 6);
    // Makes sure the copy was not turned into the interned word; otherwise the next two checks
    // would compare a word with itself. Both operand orders are tried because either side may be
    // the heap object.
    EXPECT_TRUE(ov_obj_is_obj(heap_str));
    EXPECT_TRUE(ov_obj_equal(heap_str, OV_OBJ_NEW_QSTR(OV_QSTR_append)));
    EXPECT_TRUE(ov_obj_equal(OV_OBJ_NEW_QSTR(OV_QSTR_append), heap_str));
    // 'a' == b'a' is false.
    ov_obj_t b = ov_obj_new_bytes((const uint8_t *)"append", 6);
    EXPECT_FALSE(ov_obj_equal(OV_OBJ_NEW_QSTR(OV_QSTR_append), b));
    // True == 1 through the bool type's comparison.
    EXPECT_TRUE(ov_obj_equal(OV_OBJ_NEW_SMALL_INT(1), ov_const_true));
    EXPECT_TRUE(ov_obj_equal(ov_const_false, OV_OBJ_NEW_SMALL_INT(0)));
    // This form returns a Python bool object, not a C++ bool, hence the comparison with
    // ov_const_true.
    EXPECT_EQ(ov_obj_equal_not_equal(OV_BINARY_OP_NOT_EQUAL, OV_OBJ_NEW_SMALL_INT(1), OV_OBJ_NEW_SMALL_INT(2)),
              ov_const_true);
    // The second items are different words with equal text, so the tuples are equal only if their
    // items are compared by value.
    ov_obj_t t1[2] = {OV_OBJ_NEW_SMALL_INT(1), heap_str};
    ov_obj_t t2[2] = {OV_OBJ_NEW_SMALL_INT(1), OV_OBJ_NEW_QSTR(OV_QSTR_append)};
    EXPECT_TRUE(ov_obj_equal(ov_obj_new_tuple(2, t1), ov_obj_new_tuple(2, t2)));
}

TEST_F(ObjOps, LengthSubscriptionAndIndexErrors) {
    ov_obj_t items[3] = {OV_OBJ_NEW_SMALL_INT(10), OV_OBJ_NEW_SMALL_INT(20), OV_OBJ_NEW_SMALL_INT(30)};
    ov_obj_t t = ov_obj_new_tuple(3, items);
    EXPECT_EQ(ov_obj_len(t), OV_OBJ_NEW_SMALL_INT(3));
    // The last argument selects the operation: OV_OBJ_SENTINEL loads, OV_OBJ_NULL deletes, and
    // another object is stored. Index -1 counts from the end: 3 - 1 = 2, so items[2].
    EXPECT_EQ(ov_obj_subscr(t, OV_OBJ_NEW_SMALL_INT(-1), OV_OBJ_SENTINEL), items[2]);
    // True is accepted as the index 1.
    EXPECT_EQ(ov_obj_subscr(t, ov_const_true, OV_OBJ_SENTINEL), items[1]);
    // The lambdas must convert to plain function pointers and so cannot capture t; it is passed in
    // as the argument instead. The last two cases ignore it and work on None.
    struct Case {
        ov_obj_t (*fn)(ov_obj_t);
        const char *text;
    } cases[] = {
        {[](ov_obj_t o) { return ov_obj_subscr(o, OV_OBJ_NEW_SMALL_INT(3), OV_OBJ_SENTINEL); },
         "IndexError: index out of range"},
        {[](ov_obj_t o) { return ov_obj_subscr(o, OV_OBJ_NEW_QSTR(OV_QSTR_append), OV_OBJ_SENTINEL); },
         "TypeError: tuple indices must be integers, not str"},
        {[](ov_obj_t o) { return ov_obj_subscr(o, OV_OBJ_NEW_SMALL_INT(0), ov_const_none); },
         "TypeError: 'tuple' object doesn't support item assignment"},
        {[](ov_obj_t o) { return ov_obj_subscr(o, OV_OBJ_NEW_SMALL_INT(0), OV_OBJ_NULL); },
         "TypeError: 'tuple' object doesn't support item deletion"},
        {[](ov_obj_t) { return ov_obj_subscr(ov_const_none, OV_OBJ_NEW_SMALL_INT(0), OV_OBJ_SENTINEL); },
         "TypeError: 'NoneType' object isn't subscriptable"},
        {[](ov_obj_t) { return ov_obj_len(ov_const_none); }, "TypeError: object of type 'NoneType' has no len()"},
    };
    for (const auto &c : cases) {
        ov_obj_t exc = catch_raise([&] { c.fn(t); });
        // Stops before exception_text, which needs a real exception; c.text tells which case
        // raised nothing.
        ASSERT_NE(exc, OV_OBJ_NULL) << c.text;
        EXPECT_EQ(exception_text(exc), c.text);
    }
}

TEST_F(ObjOps, NumericConversions) {
    ov_int_t i = 0;
    EXPECT_TRUE(ov_obj_get_int_maybe(ov_const_true, &i));
    EXPECT_EQ(i, 1);
    // The maybe forms report an unsuitable type by returning false, while ov_obj_get_float and
    // ov_obj_get_int below raise TypeError.
    EXPECT_FALSE(ov_obj_get_int_maybe(ov_const_none, &i));
    ov_float_t f = 0;
    EXPECT_TRUE(ov_obj_get_float_maybe(OV_OBJ_NEW_SMALL_INT(3), &f));
    EXPECT_EQ(f, 3.0f);
    EXPECT_TRUE(ov_obj_get_float_maybe(ov_obj_new_float(2.5f), &f));
    EXPECT_EQ(f, 2.5f);
    ov_obj_t exc = catch_raise([] { ov_obj_get_float(ov_const_none); });
    EXPECT_EQ(exception_text(exc), "TypeError: can't convert NoneType to float");
    exc = catch_raise([] { ov_obj_get_int(OV_OBJ_NEW_QSTR(OV_QSTR_append)); });
    EXPECT_EQ(exception_text(exc), "TypeError: can't convert str to int");
}

TEST_F(ObjOps, HashesAreSmallIntegers) {
    EXPECT_EQ(ov_obj_hash(OV_OBJ_NEW_SMALL_INT(12)), OV_OBJ_NEW_SMALL_INT(12));
    // An interned string and a heap string with the same text compare equal, so both must give one
    // hash, 167 here. Otherwise a map could miss a key that was stored in the other form.
    EXPECT_EQ(ov_obj_hash(OV_OBJ_NEW_QSTR(OV_QSTR___call__)), OV_OBJ_NEW_SMALL_INT(167));
    // None has no unary op: it hashes to its own word.
    EXPECT_EQ(ov_obj_hash(ov_const_none), OV_OBJ_NEW_SMALL_INT(14));
    ov_obj_t heap_str = ov_obj_new_str_copy(&ov_type_str, (const uint8_t *)"__call__", 8);
    EXPECT_EQ(ov_obj_hash(heap_str), OV_OBJ_NEW_SMALL_INT(167));
}

TEST(TypeRecord, SlotsAreCompactAndFoundThroughTheirIndexBytes) {
    // A type stores only the slots it has: the tuple type has make_new,
    // print, unary_op, binary_op, subscr, iter and locals_dict in that order.
    EXPECT_EQ(ov_type_tuple.slot_index_make_new, 1);
    // The index counts from 1, and 0 marks a slot the type lacks, as for unary_op of NoneType
    // below.
    EXPECT_EQ(ov_type_tuple.slot_index_print, 2);
    EXPECT_EQ(ov_type_tuple.slot_index_unary_op, 3);
    EXPECT_EQ(ov_type_tuple.slot_index_iter, 6);
    // With seven slots present, the last one has index 7.
    EXPECT_EQ(ov_type_tuple.slot_index_locals_dict, 7);
    EXPECT_FALSE(OV_OBJ_TYPE_HAS_SLOT(&ov_type_tuple, call));
    // Goes through the index to the stored pointer, so a wrong index or a wrong slot order would
    // give another function.
    EXPECT_EQ(OV_OBJ_TYPE_GET_SLOT(&ov_type_tuple, iter), ov_obj_tuple_getiter);
    EXPECT_EQ(ov_type_NoneType.slot_index_print, 1);
    EXPECT_EQ(ov_type_NoneType.slot_index_unary_op, 0);
    // The mask limits the check to the low 12 bits; flags above them may differ without failing
    // it.
    EXPECT_EQ(ov_type_float.flags & 0x0fff, 0x080c);
    EXPECT_EQ(ov_type_bool.flags, 0x0808);
}

} // namespace
