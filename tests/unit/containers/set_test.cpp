// Sets and frozensets: construction, printing, methods, the operators with
// their in-place forms, subset tests against other iterables, and hashing.
#include <gtest/gtest.h>

#include "containers_support.h"
#include "py/objset.h"

namespace {

using Set = Interp;

// Checks sets and frozensets by building them from lists, applying methods and operators, and
// comparing what they hold. The contents helper turns a set into sorted text with an f in front
// for a frozenset, so one string shows both the items and the type. Several tests keep changing
// the same set, so an expectation depends on the calls before it and reordering them alters the
// results. The operator tests contrast the two types: an in-place operator returns the same set,
// changed, but a different frozenset.
ov_obj_t set_with(std::initializer_list<ov_obj_t> items, const ov_obj_type_t *type = &ov_type_set) {
    return call(T(type), {list_of(items)});
}

// The items sorted, so that results do not depend on the slot order; a
// frozenset is marked.
std::string contents(ov_obj_t s) {
    // Sorting works on a new list, so s keeps its state. The items must be comparable with one
    // another.
    ov_obj_t l = call(T(&ov_type_list), {s});
    meth(l, OV_QSTR_sort);
    return (ov_obj_is_type(s, &ov_type_frozenset) ? "f" : "") + repr(l);
}

TEST_F(Set, ConstructionAndPrinting) {
    EXPECT_EQ(repr(call(T(&ov_type_set), {})), "set()");
    EXPECT_EQ(repr(call(T(&ov_type_frozenset), {})), "frozenset()");
    ov_obj_t s = set_with({I(3), I(1), I(2), I(3), I(1)});
    EXPECT_EQ(ov_obj_len(s), I(3));
    EXPECT_EQ(repr(s), "{1, 2, 3}");
    EXPECT_EQ(repr(set_with({I(1)}, &ov_type_frozenset)), "frozenset({1})");
    // Building from a C array also drops duplicates.
    ov_obj_t twice[] = {Q("x"), Q("x")};
    EXPECT_EQ(repr(ov_obj_new_set(2, twice)), "{'x'}");
    // Items print in slot order: 4 lands in slot 0 of the four.
    EXPECT_EQ(repr(set_with({I(1), I(2), I(3), I(4)})), "{4, 1, 2, 3}");
    EXPECT_EQ(raised([] { call(T(&ov_type_set), {I(1)}); }), "TypeError: 'int' object isn't iterable");
    EXPECT_EQ(raised([] { set_with({list_of({})}); }), "TypeError: unsupported type for __hash__: 'list'");
}

TEST_F(Set, Methods) {
    ov_obj_t s = set_with({I(1), I(2)});
    meth(s, OV_QSTR_add, {I(3)});
    meth(s, OV_QSTR_add, {I(1)});
    // Discarding a missing item does nothing, whereas remove below raises KeyError with the item
    // as its text.
    meth(s, OV_QSTR_discard, {I(9)});
    meth(s, OV_QSTR_discard, {I(2)});
    EXPECT_EQ(contents(s), "[1, 3]");
    meth(s, OV_QSTR_remove, {I(3)});
    EXPECT_EQ(raised([&] { meth(s, OV_QSTR_remove, {I(3)}); }), "KeyError: 3");
    // Just one item is left, so which one pop returns does not depend on slot order.
    EXPECT_EQ(meth(s, OV_QSTR_pop), I(1));
    EXPECT_EQ(raised([&] { meth(s, OV_QSTR_pop); }), "KeyError: pop from empty set");
    // One call can take several iterables of different types.
    meth(s, OV_QSTR_update, {list_of({I(1), I(2)}), tuple_of({I(3)})});
    EXPECT_EQ(contents(s), "[1, 2, 3]");
    ov_obj_t c = meth(s, OV_QSTR_copy);
    meth(s, OV_QSTR_clear);
    EXPECT_EQ(contents(s), "[]");
    EXPECT_EQ(contents(c), "[1, 2, 3]");
    EXPECT_EQ(meth(c, OV_QSTR___contains__, {I(2)}), ov_const_true);

    ov_obj_t a = set_with({I(1), I(2), I(3), I(4)});
    EXPECT_EQ(contents(meth(a, OV_QSTR_difference, {list_of({I(1)}), tuple_of({I(4)})})), "[2, 3]");
    // The argument is the receiver itself, so every item is removed from the result while a stays
    // whole.
    EXPECT_EQ(contents(meth(a, OV_QSTR_difference, {a})), "[]");
    EXPECT_EQ(contents(meth(a, OV_QSTR_intersection, {list_of({I(4), I(2), I(9)})})), "[2, 4]");
    EXPECT_EQ(contents(meth(a, OV_QSTR_union, {list_of({I(5)})})), "[1, 2, 3, 4, 5]");
    // 4 is on both sides and drops out; 5 is only in the argument and comes in.
    EXPECT_EQ(contents(meth(a, OV_QSTR_symmetric_difference, {list_of({I(4), I(5)})})), "[1, 2, 3, 5]");
    EXPECT_EQ(meth(a, OV_QSTR_isdisjoint, {list_of({I(7), I(8)})}), ov_const_true);
    EXPECT_EQ(meth(a, OV_QSTR_isdisjoint, {list_of({I(7), I(4)})}), ov_const_false);
    EXPECT_EQ(meth(a, OV_QSTR_issubset, {call(T(&ov_type_list), {a})}), ov_const_true);
    // The repeated 1 counts once; a plain comparison of lengths would mislead with such lists.
    EXPECT_EQ(meth(a, OV_QSTR_issuperset, {list_of({I(1), I(1), I(4)})}), ov_const_true);
    EXPECT_EQ(meth(a, OV_QSTR_issuperset, {list_of({I(1), I(5)})}), ov_const_false);
    EXPECT_EQ(contents(a), "[1, 2, 3, 4]"); // none of those changed it

    // These change a itself, step by step: {2, 3, 4}, then {2, 3}, then 3 drops out and 6 comes
    // in.
    meth(a, OV_QSTR_difference_update, {list_of({I(1)})});
    meth(a, OV_QSTR_intersection_update, {list_of({I(2), I(3), I(9)})});
    meth(a, OV_QSTR_symmetric_difference_update, {list_of({I(3), I(6)})});
    EXPECT_EQ(contents(a), "[2, 6]");
    // Here the set being changed is also the one being read, so the result must not depend on a
    // half-updated table.
    meth(a, OV_QSTR_symmetric_difference_update, {a});
    EXPECT_EQ(contents(a), "[]");
}

TEST_F(Set, OperatorsKeepTheLeftOperandsType) {
    ov_obj_t s = set_with({I(1), I(2), I(3)});
    ov_obj_t t = set_with({I(2), I(3), I(4)});
    ov_obj_t f = set_with({I(1)}, &ov_type_frozenset);
    EXPECT_EQ(contents(binop(OV_BINARY_OP_OR, s, t)), "[1, 2, 3, 4]");
    EXPECT_EQ(contents(binop(OV_BINARY_OP_XOR, s, t)), "[1, 4]");
    EXPECT_EQ(contents(binop(OV_BINARY_OP_AND, s, t)), "[2, 3]");
    EXPECT_EQ(contents(binop(OV_BINARY_OP_SUBTRACT, s, t)), "[1]");
    EXPECT_EQ(contents(binop(OV_BINARY_OP_OR, f, set_with({I(2)}))), "f[1, 2]");
    EXPECT_EQ(contents(binop(OV_BINARY_OP_AND, f, s)), "f[1]");
    EXPECT_EQ(contents(binop(OV_BINARY_OP_OR, s, f)), "[1, 2, 3]");
    // The operators refuse a list, although the matching methods above accept one.
    EXPECT_EQ(raised([&] { binop(OV_BINARY_OP_OR, s, list_of({})); }),
              "TypeError: unsupported types for __or__: 'set', 'list'");

    struct CmpCase {
        ov_binary_op_t op;
        ov_obj_t lhs, rhs;
        bool expected;
    };
    ov_obj_t sub = set_with({I(2), I(3)});
    // The ordering operators test for subsets, so s < s is false and s <= s is true. Equality
    // ignores whether a side is frozen, but a list with the same items is unequal rather than an
    // error. For the IN cases the left side is the item and the right side the container.
    const CmpCase cases[] = {
        {OV_BINARY_OP_LESS, sub, s, true},        {OV_BINARY_OP_LESS, s, s, false},
        {OV_BINARY_OP_LESS_EQUAL, s, s, true},    {OV_BINARY_OP_MORE, s, sub, true},
        {OV_BINARY_OP_MORE_EQUAL, sub, s, false}, {OV_BINARY_OP_EQUAL, s, set_with({I(3), I(2), I(1)}), true},
        {OV_BINARY_OP_EQUAL, s, t, false},        {OV_BINARY_OP_EQUAL, s, list_of({I(1), I(2), I(3)}), false},
        {OV_BINARY_OP_EQUAL, f, set_with({I(1)}), true},
        {OV_BINARY_OP_EQUAL, set_with({I(1)}), f, true},
        {OV_BINARY_OP_IN, I(3), s, true},         {OV_BINARY_OP_IN, I(3), f, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((int)c.op);
        EXPECT_EQ(binop(c.op, c.lhs, c.rhs), ov_obj_new_bool(c.expected));
    }
}

TEST_F(Set, InPlaceOperatorsChangeASetButMakeNewFrozensets) {
    ov_obj_t s = set_with({I(1), I(2), I(3)});
    ov_obj_t other = set_with({I(3), I(4)});
    EXPECT_EQ(binop(OV_BINARY_OP_INPLACE_OR, s, other), s);
    EXPECT_EQ(contents(s), "[1, 2, 3, 4]");
    // From {1, 2, 3, 4}, this leaves {2, 3, 4}, the intersection leaves {2, 3}, and the symmetric
    // difference swaps 3 for 5.
    EXPECT_EQ(binop(OV_BINARY_OP_INPLACE_SUBTRACT, s, set_with({I(1)})), s);
    EXPECT_EQ(binop(OV_BINARY_OP_INPLACE_AND, s, set_with({I(2), I(3), I(9)})), s);
    EXPECT_EQ(binop(OV_BINARY_OP_INPLACE_XOR, s, set_with({I(3), I(5)})), s);
    EXPECT_EQ(contents(s), "[2, 5]");
    // With the set as its own right operand, intersection must keep everything and subtraction
    // must remove everything.
    EXPECT_EQ(binop(OV_BINARY_OP_INPLACE_AND, s, s), s);
    EXPECT_EQ(contents(s), "[2, 5]");
    EXPECT_EQ(binop(OV_BINARY_OP_INPLACE_SUBTRACT, s, s), s);
    EXPECT_EQ(contents(s), "[]");

    ov_obj_t f = set_with({I(1), I(2)}, &ov_type_frozenset);
    // The operators and the expected texts are parallel arrays, paired by index, and the loop
    // bound must match their length. The operands are {1, 2} and {2, 3} each time.
    const ov_binary_op_t ops[] = {OV_BINARY_OP_INPLACE_OR, OV_BINARY_OP_INPLACE_XOR, OV_BINARY_OP_INPLACE_AND,
                                  OV_BINARY_OP_INPLACE_SUBTRACT};
    const char *expected[] = {"f[1, 2, 3]", "f[1, 3]", "f[2]", "f[1]"};
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(expected[i]);
        ov_obj_t r = binop(ops[i], f, set_with({I(2), I(3)}));
        EXPECT_NE(r, f);
        EXPECT_EQ(contents(r), expected[i]);
        // f is reused in the next round, so a changed f would also spoil the later cases.
        EXPECT_EQ(contents(f), "f[1, 2]");
    }
}

TEST_F(Set, HashingAndMethodSets) {
    ov_obj_t empty = call(T(&ov_type_frozenset), {});
    // The hash starts from the address of the type record, and an empty frozenset adds nothing to
    // it.
    EXPECT_EQ(ov_obj_hash(empty), OV_OBJ_NEW_SMALL_INT((ov_uint_t)&ov_type_frozenset));
    // The item hashes 1 and 2 are added to the start value, so the order of items cannot matter.
    EXPECT_EQ(ov_obj_hash(set_with({I(1), I(2)}, &ov_type_frozenset)),
              OV_OBJ_NEW_SMALL_INT((ov_uint_t)&ov_type_frozenset + 3));
    EXPECT_EQ(raised([] { ov_obj_hash(call(T(&ov_type_set), {})); }),
              "TypeError: unsupported type for __hash__: 'set'");
    // A frozenset can be a key; equal frozensets find each other.
    ov_obj_t d = call(T(&ov_type_dict), {});
    // A value as the third argument stores it; the sentinel in the next call makes it a load. The
    // second key is a separate object built in another order, so finding 7 needs both equal hashes
    // and equality.
    ov_obj_subscr(d, set_with({I(1), I(2)}, &ov_type_frozenset), I(7));
    EXPECT_EQ(ov_obj_subscr(d, set_with({I(2), I(1)}, &ov_type_frozenset), OV_OBJ_SENTINEL), I(7));
    // A frozenset has no mutators.
    ov_obj_t dest[2];
    // This lookup reports a missing method by a null in dest[0] instead of raising.
    ov_load_method_maybe(empty, OV_QSTR_add, dest);
    EXPECT_EQ(dest[0], OV_OBJ_NULL);
    // The same object does find union, which shows that the null above is about add alone.
    ov_load_method_maybe(empty, OV_QSTR_union, dest);
    EXPECT_NE(dest[0], OV_OBJ_NULL);
}

} // namespace
