// Tuples: construction, the shared empty tuple, printing, the hash,
// indexing and step-1 slices, operators and comparisons, count and index.
#include <gtest/gtest.h>

#include "containers_support.h"
#include "py/objrange.h"
#include "py/objslice.h"

namespace {

using Tuple = Interp;

// Checks tuples as values that operations never change. Results that should be empty are compared
// by identity with the one shared empty tuple, and other tuple results mostly as printed text.
// Failures are captured as text by raised, including those where a tuple meets a list. The hash
// expectations are worked out from the address of the shared empty tuple object, so they hold for
// whatever address it has in a given run.
TEST_F(Tuple, ConstructionSharesTheEmptyTupleAndReturnsTuplesThemselves) {
    EXPECT_EQ(call(T(&ov_type_tuple), {}), ov_const_empty_tuple);
    // With a count of zero the item pointer may be null.
    EXPECT_EQ(ov_obj_new_tuple(0, nullptr), ov_const_empty_tuple);
    EXPECT_EQ(call(T(&ov_type_tuple), {list_of({})}), ov_const_empty_tuple);
    ov_obj_t t = tuple_of({I(1), I(2)});
    // A tuple passed to the constructor comes back as the same object; since it cannot change,
    // sharing it is unobservable apart from identity.
    EXPECT_EQ(call(T(&ov_type_tuple), {t}), t);
    // More items than the first scratch array holds.
    EXPECT_EQ(repr(call(T(&ov_type_tuple), {call(T(&ov_type_range), {I(11)})})),
              "(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10)");
    EXPECT_EQ(repr(call(T(&ov_type_tuple), {list_of({Q("a"), ov_const_none})})), "('a', None)");
    EXPECT_EQ(raised([] { call(T(&ov_type_tuple), {I(1)}); }), "TypeError: 'int' object isn't iterable");
}

TEST_F(Tuple, Printing) {
    EXPECT_EQ(repr(ov_const_empty_tuple), "()");
    // The trailing comma tells a one-item tuple from a number in parentheses.
    EXPECT_EQ(repr(tuple_of({I(5)})), "(5,)");
    EXPECT_EQ(repr(tuple_of({I(5), tuple_of({Q("x")})})), "(5, ('x',))");
    EXPECT_EQ(json_of(tuple_of({I(5), ov_const_false})), "[5, false]");
    // The second argument replaces the separator between items, which is a comma and a space by
    // default.
    EXPECT_EQ(json_of(tuple_of({I(5), I(6)}), ";"), "[5;6]");
}

TEST_F(Tuple, HashIsTheEmptyTuplesIdentityPlusTheItemHashes) {
    ov_uint_t seed = (ov_uint_t)&ov_const_empty_tuple_obj;
    EXPECT_EQ(ov_obj_hash(ov_const_empty_tuple), OV_OBJ_NEW_SMALL_INT(seed));
    // The item hashes are summed onto the seed: 3 + 4 = 7.
    EXPECT_EQ(ov_obj_hash(tuple_of({I(3), I(4)})), OV_OBJ_NEW_SMALL_INT(seed + 7));
    // Equal contents hash alike, whatever the order.
    EXPECT_EQ(ov_obj_hash(tuple_of({I(1), Q("ab")})), ov_obj_hash(tuple_of({Q("ab"), I(1)})));
    // Hashing goes into the items, so a single unhashable one makes the whole tuple unhashable.
    EXPECT_EQ(raised([] { ov_obj_hash(tuple_of({I(1), list_of({})})); }),
              "TypeError: unsupported type for __hash__: 'list'");
}

TEST_F(Tuple, IndexingAndSlices) {
    ov_obj_t t = tuple_of({I(0), I(1), I(2), I(3)});
    EXPECT_EQ(ov_obj_subscr(t, I(-1), OV_OBJ_SENTINEL), I(3));
    EXPECT_EQ(raised([&] { ov_obj_subscr(t, I(4), OV_OBJ_SENTINEL); }), "IndexError: index out of range");
    EXPECT_EQ(repr(ov_obj_subscr(t, ov_obj_new_slice(I(1), I(3), ov_const_none), OV_OBJ_SENTINEL)), "(1, 2)");
    // A start beyond the stop is not an error; it gives the shared empty tuple.
    EXPECT_EQ(ov_obj_subscr(t, ov_obj_new_slice(I(3), I(1), ov_const_none), OV_OBJ_SENTINEL), ov_const_empty_tuple);
    EXPECT_EQ(raised([&] { ov_obj_subscr(t, ov_obj_new_slice(ov_const_none, ov_const_none, I(2)), OV_OBJ_SENTINEL); }),
              "NotImplementedError: only slices with step=1 (aka None) are supported");
    EXPECT_EQ(raised([&] { ov_obj_subscr(t, I(0), I(9)); }), "TypeError: 'tuple' object doesn't support item assignment");
    // The third argument selects the action: the sentinel loads, a null deletes and any other
    // value stores. Deleting and storing are refused with different messages.
    EXPECT_EQ(raised([&] { ov_obj_subscr(t, I(0), OV_OBJ_NULL); }),
              "TypeError: 'tuple' object doesn't support item deletion");
}

TEST_F(Tuple, OperatorsAndComparisons) {
    ov_obj_t a = tuple_of({I(1), I(2)});
    EXPECT_EQ(repr(binop(OV_BINARY_OP_ADD, a, tuple_of({I(3)}))), "(1, 2, 3)");
    EXPECT_EQ(binop(OV_BINARY_OP_ADD, ov_const_empty_tuple, ov_const_empty_tuple), ov_const_empty_tuple);
    EXPECT_EQ(raised([&] { binop(OV_BINARY_OP_ADD, a, list_of({})); }),
              "TypeError: unsupported types for __add__: 'tuple', 'list'");
    EXPECT_EQ(repr(binop(OV_BINARY_OP_MULTIPLY, a, I(2))), "(1, 2, 1, 2)");
    // The count may also stand on the left.
    EXPECT_EQ(repr(binop(OV_BINARY_OP_MULTIPLY, I(2), a)), "(1, 2, 1, 2)");
    EXPECT_EQ(binop(OV_BINARY_OP_MULTIPLY, a, I(0)), ov_const_empty_tuple);
    // A negative count acts like zero, also in the in-place form.
    EXPECT_EQ(binop(OV_BINARY_OP_INPLACE_MULTIPLY, a, I(-3)), ov_const_empty_tuple);
    ov_obj_t b = a;
    // Both names refer to one tuple, so an in-place add that extended it would show through a as
    // well.
    EXPECT_NE(binop(OV_BINARY_OP_INPLACE_ADD, b, tuple_of({I(9)})), a); // a new tuple
    EXPECT_EQ(repr(a), "(1, 2)");

    struct CmpCase {
        ov_binary_op_t op;
        ov_obj_t lhs, rhs;
        bool expected;
    };
    ov_obj_t x = tuple_of({I(1), I(2)});
    ov_obj_t y = tuple_of({I(1), I(2), I(0)});
    // Items are compared from the left and the first difference decides, so (1, 3) < (1, 2) is
    // false. When one tuple is the beginning of the other, the shorter is less, as x is less than
    // y.
    const CmpCase cases[] = {
        {OV_BINARY_OP_LESS, x, y, true},       {OV_BINARY_OP_MORE, y, x, true},
        {OV_BINARY_OP_LESS_EQUAL, x, x, true}, {OV_BINARY_OP_MORE_EQUAL, x, y, false},
        {OV_BINARY_OP_EQUAL, x, tuple_of({I(1), I(2)}), true},
        {OV_BINARY_OP_EQUAL, x, list_of({I(1), I(2)}), false},
        {OV_BINARY_OP_LESS, tuple_of({I(1), I(3)}), x, false},
        {OV_BINARY_OP_IN, I(2), x, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((int)c.op);
        EXPECT_EQ(binop(c.op, c.lhs, c.rhs), ov_obj_new_bool(c.expected));
    }
    // Ordering against a list raises, while equality with a list in the table above is simply
    // false.
    EXPECT_EQ(raised([&] { binop(OV_BINARY_OP_LESS, x, list_of({})); }),
              "TypeError: unsupported types for __lt__: 'tuple', 'list'");
    EXPECT_FALSE(truth(ov_const_empty_tuple));
    EXPECT_EQ(ov_obj_len(y), I(3));
}

TEST_F(Tuple, CountAndIndex) {
    ov_obj_t t = tuple_of({I(1), I(2), I(1), I(3)});
    EXPECT_EQ(meth(t, OV_QSTR_count, {I(1)}), I(2));
    EXPECT_EQ(meth(t, OV_QSTR_count, {I(7)}), I(0));
    EXPECT_EQ(meth(t, OV_QSTR_index, {I(1)}), I(0));
    // The second argument is where the search starts, but the result still counts from the front
    // of the tuple: the 1 at position 0 is skipped and the one at 2 is found.
    EXPECT_EQ(meth(t, OV_QSTR_index, {I(1), I(1)}), I(2));
    // The third argument is an exclusive end, so only position 1, holding 2, is searched.
    EXPECT_EQ(raised([&] { meth(t, OV_QSTR_index, {I(1), I(1), I(2)}); }), "ValueError: object not in sequence");
}

} // namespace
