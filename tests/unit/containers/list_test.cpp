// Lists: capacity policy, methods and their errors, slices, operators,
// sorting, and lists changed by the Python code they call back (key
// functions, comparisons) while they are being sorted, compared or searched.
#include <gtest/gtest.h>

#include "containers_support.h"
#include "py/objfun.h"
#include "py/objrange.h"
#include "py/objslice.h"
#include "py/ovprint.h"

namespace {

// Views a list object as its C struct, so that tests can read len, alloc and the slots beyond len.
// The type is not checked, so o must really be a list.
ov_obj_list_t *L(ov_obj_t o) { return (ov_obj_list_t *)OV_OBJ_TO_PTR(o); }

using List = Interp;

// One list is carried through all the steps, and each expected capacity follows from the one
// before it.
TEST_F(List, CapacityStartsAtFourDoublesOnAppendAndHalvesOnPops) {
    ov_obj_t l = ov_obj_new_list(0, nullptr);
    EXPECT_EQ(L(l)->alloc, 4u);
    for (int i = 0; i < 5; i++) {
        ov_obj_list_append(l, I(i));
    }
    // Four items fill the first capacity; the fifth append doubles it to 8.
    EXPECT_EQ(L(l)->alloc, 8u);
    EXPECT_EQ(L(l)->items[5], OV_OBJ_NULL); // the new tail is zeroed
    // Extending with a list grows to exactly len + other + 4.
    ov_obj_t ten = call(T(&ov_type_list), {call(T(&ov_type_range), {I(10)})});
    ov_obj_list_extend(l, ten);
    EXPECT_EQ(L(l)->len, 15u);
    // 5 items, 10 more and 4 spare make 19.
    EXPECT_EQ(L(l)->alloc, 19u);
    // Pops halve the capacity once twice the length falls below it.
    while (L(l)->len > 10) {
        meth(l, OV_QSTR_pop);
    }
    // At length 10 twice the length is 20, which is not below 19, so nothing has shrunk yet.
    EXPECT_EQ(L(l)->alloc, 19u);
    meth(l, OV_QSTR_pop);
    // At length 9 twice the length is 18, below 19, and 19 / 2 rounds down to 9.
    EXPECT_EQ(L(l)->alloc, 9u);
    meth(l, OV_QSTR_pop);
    EXPECT_EQ(L(l)->alloc, 9u);
    // The slot freed by the last pop is nulled, so it does not keep the popped value.
    EXPECT_EQ(L(l)->items[8], OV_OBJ_NULL);
    // Clearing also returns the capacity to the starting four.
    meth(l, OV_QSTR_clear);
    EXPECT_EQ(L(l)->len, 0u);
    EXPECT_EQ(L(l)->alloc, 4u);
    // A list made with more than four items gets exactly that capacity, with no spare room.
    EXPECT_EQ(L(ov_obj_new_list(9, nullptr))->alloc, 9u);
}

// A plain TEST is enough, since it reads a constant type record and needs no running interpreter.
TEST(ListType, SlotsSitWhereTheTypeRecordSays) {
    // make_new 1, print 2, unary_op 3, binary_op 4, subscr 5, iter 6,
    // locals_dict 7, and nothing else.
    const ov_obj_type_t &t = ov_type_list;
    // The numbers are one-based positions in the order of the array below, and 0 marks a slot that
    // lists do not have: call, attr, buffer, protocol and parent.
    const uint8_t expected[12] = {1, 2, 0, 3, 4, 0, 5, 6, 0, 0, 0, 7};
    const uint8_t actual[12] = {t.slot_index_make_new, t.slot_index_print,    t.slot_index_call,
                                t.slot_index_unary_op, t.slot_index_binary_op, t.slot_index_attr,
                                t.slot_index_subscr,   t.slot_index_iter,      t.slot_index_buffer,
                                t.slot_index_protocol, t.slot_index_parent,    t.slot_index_locals_dict};
    for (size_t i = 0; i < 12; i++) {
        // The index is printed on failure because the numbers alone do not say which slot is
        // wrong.
        EXPECT_EQ(actual[i], expected[i]) << "slot " << i;
    }
    EXPECT_EQ(t.flags, OV_TYPE_FLAG_JSON_PRINTABLE);
}

TEST_F(List, ConstructionPrintingAndJson) {
    EXPECT_EQ(repr(call(T(&ov_type_list), {})), "[]");
    EXPECT_EQ(repr(call(T(&ov_type_list), {tuple_of({I(1), Q("a")})})), "[1, 'a']");
    ov_obj_t nested = list_of({I(1), list_of({ov_const_none, ov_const_true}), tuple_of({I(2)})});
    EXPECT_EQ(repr(nested), "[1, [None, True], (2,)]");
    // JSON has no tuples, so (2,) comes out as an array and the constants take their JSON names.
    EXPECT_EQ(json_of(nested), "[1, [null, true], [2]]");
    EXPECT_EQ(json_of(nested, ",", ":"), "[1,[null,true],[2]]");
    EXPECT_EQ(raised([] { call(T(&ov_type_list), {I(1), I(2)}); }),
              "TypeError: function expected at most 1 arguments, got 2");
    EXPECT_EQ(raised([] { call(T(&ov_type_list), {I(5)}); }), "TypeError: 'int' object isn't iterable");
}

// The steps share l, and each expected value depends on the edits before it.
TEST_F(List, Methods) {
    ov_obj_t l = list_of({I(3), I(1), I(3)});
    meth(l, OV_QSTR_append, {I(7)});
    meth(l, OV_QSTR_insert, {I(1), I(9)});    // [3, 9, 1, 3, 7]
    meth(l, OV_QSTR_insert, {I(-1), I(8)});   // before the last
    meth(l, OV_QSTR_insert, {I(-100), I(0)}); // clamped to the front
    meth(l, OV_QSTR_insert, {I(100), I(6)});  // beyond the end appends
    EXPECT_EQ(repr(l), "[0, 3, 9, 1, 3, 8, 7, 6]");
    EXPECT_EQ(meth(l, OV_QSTR_count, {I(3)}), I(2));
    EXPECT_EQ(meth(l, OV_QSTR_index, {I(3)}), I(1));
    // 3 stands at positions 1 and 4. Starting at 2 skips the first, and -4 below means 8 - 4 = 4,
    // which is exactly the second.
    EXPECT_EQ(meth(l, OV_QSTR_index, {I(3), I(2)}), I(4));
    EXPECT_EQ(meth(l, OV_QSTR_index, {I(3), I(-4)}), I(4));
    // The stop position is exclusive, so a search of positions 2 and 3 misses the 3 at position 4.
    EXPECT_EQ(raised([&] { meth(l, OV_QSTR_index, {I(3), I(2), I(4)}); }),
              "ValueError: object not in sequence");
    // Just the first match goes; the other 3 stays.
    meth(l, OV_QSTR_remove, {I(3)});
    EXPECT_EQ(repr(l), "[0, 9, 1, 3, 8, 7, 6]");
    EXPECT_EQ(raised([&] { meth(l, OV_QSTR_remove, {I(42)}); }), "ValueError: object not in sequence");
    EXPECT_EQ(meth(l, OV_QSTR_pop), I(6));
    EXPECT_EQ(meth(l, OV_QSTR_pop, {I(0)}), I(0));
    // After the two pops above the list is [9, 1, 3, 8, 7], so -2 picks the 8.
    EXPECT_EQ(meth(l, OV_QSTR_pop, {I(-2)}), I(8));
    // Four items are left, so 4 is the first index out of range.
    EXPECT_EQ(raised([&] { meth(l, OV_QSTR_pop, {I(4)}); }), "IndexError: index out of range");
    meth(l, OV_QSTR_reverse);
    EXPECT_EQ(repr(l), "[7, 3, 1, 9]");
    ov_obj_t c = meth(l, OV_QSTR_copy);
    EXPECT_NE(c, l);
    // The copy was taken before this, so the 5 must appear in l and not in c.
    meth(l, OV_QSTR_extend, {tuple_of({I(5)})});
    EXPECT_EQ(repr(c), "[7, 3, 1, 9]");
    EXPECT_EQ(repr(l), "[7, 3, 1, 9, 5]");
    EXPECT_EQ(raised([] { meth(ov_obj_new_list(0, nullptr), OV_QSTR_pop); }), "IndexError: pop from empty list");
}

TEST_F(List, IndexingAndSlicing) {
    ov_obj_t l = list_of({I(0), I(1), I(2), I(3), I(4)});
    EXPECT_EQ(ov_obj_subscr(l, I(-1), OV_OBJ_SENTINEL), I(4));
    EXPECT_EQ(raised([&] { ov_obj_subscr(l, I(5), OV_OBJ_SENTINEL); }), "IndexError: index out of range");
    EXPECT_EQ(raised([&] { ov_obj_subscr(l, Q("a"), OV_OBJ_SENTINEL); }),
              "TypeError: list indices must be integers, not str");
    struct SliceCase {
        ov_obj_t start, stop, step;
        const char *expected;
    };
    ov_obj_t N = ov_const_none;
    // None leaves a bound open. With a negative step the open bounds run from the last item to the
    // first, so [4:0:-2] takes 4 and 2 and stops before 0. Bounds beyond the ends are clamped, and
    // a start after the stop gives an empty list.
    const SliceCase cases[] = {
        {I(1), I(3), N, "[1, 2]"},      {N, N, I(2), "[0, 2, 4]"},     {N, N, I(-1), "[4, 3, 2, 1, 0]"},
        {I(-2), N, N, "[3, 4]"},        {I(3), I(1), N, "[]"},         {I(4), I(0), I(-2), "[4, 2]"},
        {I(-100), I(100), N, "[0, 1, 2, 3, 4]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        ov_obj_t slice = ov_obj_new_slice(c.start, c.stop, c.step);
        EXPECT_EQ(repr(ov_obj_subscr(l, slice, OV_OBJ_SENTINEL)), c.expected);
    }
    ov_obj_subscr(l, I(0), I(10));
    // Null as the value deletes the item. The assignment before it changed the first item in
    // place.
    ov_obj_subscr(l, I(-1), OV_OBJ_NULL);
    EXPECT_EQ(repr(l), "[10, 1, 2, 3]");
}

TEST_F(List, SliceAssignmentGrowsExactlyAndShrinksWithAZeroedTail) {
    ov_obj_t l = list_of({I(1), I(2), I(3)});
    // One item is replaced by three, so the length goes from 3 to 5 and the trailing 3 moves up by
    // two.
    ov_obj_subscr(l, ov_obj_new_slice(I(1), I(2), ov_const_none), list_of({I(7), I(8), I(9)}));
    EXPECT_EQ(repr(l), "[1, 7, 8, 9, 3]");
    EXPECT_EQ(L(l)->alloc, 5u); // len + growth, not doubled
    // Four items are replaced by one and the length drops to 2. The array keeps its size, so the
    // slots from 2 to 4 can still be read and must have been nulled.
    ov_obj_subscr(l, ov_obj_new_slice(I(0), I(4), ov_const_none), tuple_of({I(0)}));
    EXPECT_EQ(repr(l), "[0, 3]");
    EXPECT_EQ(L(l)->items[2], OV_OBJ_NULL);
    EXPECT_EQ(L(l)->items[4], OV_OBJ_NULL);
    ov_obj_subscr(l, ov_obj_new_slice(I(5), I(9), ov_const_none), list_of({I(4)})); // past the end appends
    ov_obj_subscr(l, ov_obj_new_slice(I(0), I(1), ov_const_none), OV_OBJ_NULL);     // del l[0:1]
    EXPECT_EQ(repr(l), "[3, 4]");
    // A step other than 1 is supported for reading, but not for deleting or assigning.
    EXPECT_EQ(raised([&] { ov_obj_subscr(l, ov_obj_new_slice(ov_const_none, ov_const_none, I(2)), OV_OBJ_NULL); }),
              "NotImplementedError: ");
    EXPECT_EQ(raised([&] { ov_obj_subscr(l, ov_obj_new_slice(I(0), I(1), I(2)), list_of({})); }),
              "NotImplementedError: ");
    // Slice assignment takes a tuple or a list, not just any iterable as += does.
    EXPECT_EQ(raised([&] { ov_obj_subscr(l, ov_obj_new_slice(I(0), I(1), ov_const_none), I(5)); }),
              "TypeError: object 'int' isn't a tuple or list");
}

TEST_F(List, AssigningAListToItsOwnSliceAndExtendingByItself) {
    // Growing moves the array the value is read from: the items must still be the old ones.
    ov_obj_t l = list_of({I(1), I(2), I(3)});
    // The item at position 1 is replaced by all three old items, giving 1, then 1, 2, 3, then the
    // old last 3.
    ov_obj_subscr(l, ov_obj_new_slice(I(1), I(2), ov_const_none), l);
    EXPECT_EQ(repr(l), "[1, 1, 2, 3, 3]");
    ov_obj_t m = list_of({I(1), I(2), I(3), I(4)});
    // An empty slice at the front replaces nothing, so the whole old list is put before itself.
    ov_obj_subscr(m, ov_obj_new_slice(I(0), I(0), ov_const_none), m);
    EXPECT_EQ(repr(m), "[1, 2, 3, 4, 1, 2, 3, 4]");
    ov_obj_t n = list_of({I(1), I(2)});
    // The new items are as many as the replaced ones, so nothing has to move.
    ov_obj_subscr(n, ov_obj_new_slice(ov_const_none, ov_const_none, ov_const_none), n);
    EXPECT_EQ(repr(n), "[1, 2]");
    ov_obj_t e = list_of({I(1), I(2), I(3), I(4)});
    // Four items are added, the length at the time of the call. Reading the length again while
    // copying would let the source grow along with the target.
    meth(e, OV_QSTR_extend, {e});
    EXPECT_EQ(repr(e), "[1, 2, 3, 4, 1, 2, 3, 4]");
    ov_obj_t f = list_of({I(5), I(6), I(7), I(8)});
    // The result has to be the same object, because += binds the name to whatever is returned.
    EXPECT_EQ(binop(OV_BINARY_OP_INPLACE_ADD, f, f), f);
    EXPECT_EQ(repr(f), "[5, 6, 7, 8, 5, 6, 7, 8]");
}

TEST_F(List, Operators) {
    ov_obj_t a = list_of({I(1), I(2)});
    ov_obj_t b = list_of({I(3)});
    EXPECT_EQ(repr(binop(OV_BINARY_OP_ADD, a, b)), "[1, 2, 3]");
    // Plain + wants a list on both sides, unlike += further down.
    EXPECT_EQ(raised([&] { binop(OV_BINARY_OP_ADD, a, tuple_of({I(3)})); }),
              "TypeError: unsupported types for __add__: 'list', 'tuple'");
    EXPECT_EQ(repr(binop(OV_BINARY_OP_MULTIPLY, a, I(3))), "[1, 2, 1, 2, 1, 2]");
    // The count may stand on either side, and a negative one gives an empty list.
    EXPECT_EQ(repr(binop(OV_BINARY_OP_MULTIPLY, I(2), a)), "[1, 2, 1, 2]");
    EXPECT_EQ(repr(binop(OV_BINARY_OP_MULTIPLY, a, I(-1))), "[]");
    // A second handle to the same list: it must be what comes back, and the doubled items must be
    // visible through it.
    ov_obj_t alias = a;
    EXPECT_EQ(binop(OV_BINARY_OP_INPLACE_MULTIPLY, a, I(2)), alias); // in place, as with +=
    EXPECT_EQ(repr(alias), "[1, 2, 1, 2]");
    EXPECT_EQ(binop(OV_BINARY_OP_INPLACE_ADD, b, tuple_of({I(4)})), b); // += takes any iterable
    EXPECT_EQ(repr(b), "[3, 4]");

    struct CmpCase {
        ov_binary_op_t op;
        ov_obj_t lhs, rhs;
        bool expected;
    };
    ov_obj_t x = list_of({I(1), I(2)});
    ov_obj_t y = list_of({I(1), I(3)});
    ov_obj_t prefix = list_of({I(1)});
    // The first differing item decides, so [1, 2] is less than [1, 3]. If one list runs out first
    // it is the smaller, so [1] is less than [1, 2]. Equality with a tuple is false and not an
    // error. For IN the item is on the left and the list on the right.
    const CmpCase cases[] = {
        {OV_BINARY_OP_LESS, x, y, true},          {OV_BINARY_OP_MORE, x, y, false},
        {OV_BINARY_OP_LESS, prefix, x, true},     {OV_BINARY_OP_MORE_EQUAL, x, prefix, true},
        {OV_BINARY_OP_LESS_EQUAL, x, x, true},    {OV_BINARY_OP_EQUAL, x, list_of({I(1), I(2)}), true},
        {OV_BINARY_OP_NOT_EQUAL, x, y, true},     {OV_BINARY_OP_EQUAL, x, tuple_of({I(1), I(2)}), false},
        {OV_BINARY_OP_IN, I(2), x, true},         {OV_BINARY_OP_IN, I(5), x, false},
    };
    for (const auto &c : cases) {
        // The operator number identifies the failing row, since the rows have no names.
        SCOPED_TRACE((int)c.op);
        EXPECT_EQ(binop(c.op, c.lhs, c.rhs), ov_obj_new_bool(c.expected));
    }
    // Ordering against a tuple raises, although comparing the two for equality gives plain False.
    EXPECT_EQ(raised([&] { binop(OV_BINARY_OP_LESS, x, tuple_of({})); }),
              "TypeError: unsupported types for __lt__: 'list', 'tuple'");
    EXPECT_FALSE(truth(list_of({})));
    EXPECT_TRUE(truth(x));
    EXPECT_EQ(ov_obj_len(x), I(2));
    EXPECT_EQ(raised([&] { ov_obj_hash(x); }), "TypeError: unsupported type for __hash__: 'list'");
}

// ---- sorting ----

ov_obj_t negate(ov_obj_t x) { return I(-OV_OBJ_SMALL_INT_VALUE(x)); }
// As a sort key this turns the order round: 3, 1, 2 get the keys -3, -1, -2, so 3 comes first
// while the stored items stay unchanged.
OV_DEFINE_CONST_FUN_OBJ_1(negate_obj, negate);

TEST_F(List, SortIsInPlaceWithKeywordOnlyKeyAndReverse) {
    // The two 2s show that duplicates are kept, and the -3 that the order is numeric.
    ov_obj_t l = list_of({I(5), I(2), I(9), I(2), I(-3), I(7), I(0), I(4), I(1), I(8), I(6), I(3)});
    meth(l, OV_QSTR_sort);
    EXPECT_EQ(repr(l), "[-3, 0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9]");
    meth(l, OV_QSTR_sort, {}, {OV_OBJ_NEW_QSTR(OV_QSTR_reverse), ov_const_true});
    EXPECT_EQ(repr(l), "[9, 8, 7, 6, 5, 4, 3, 2, 2, 1, 0, -3]");
    ov_obj_t m = list_of({I(3), I(1), I(2)});
    meth(m, OV_QSTR_sort, {}, {OV_OBJ_NEW_QSTR(OV_QSTR_key), OV_OBJ_FROM_PTR(&negate_obj)});
    EXPECT_EQ(repr(m), "[3, 2, 1]");
    // A key of None means the same as no key at all.
    meth(m, OV_QSTR_sort, {}, {OV_OBJ_NEW_QSTR(OV_QSTR_key), ov_const_none});
    EXPECT_EQ(repr(m), "[1, 2, 3]");
    // The key has to be given by name; a positional one is refused before any sorting.
    EXPECT_EQ(raised([&] { meth(list_of({I(2), I(1)}), OV_QSTR_sort, {OV_OBJ_FROM_PTR(&negate_obj)}); }),
              "TypeError: extra positional arguments given");
    // The error comes from comparing the items with each other, so it carries the types of the two
    // items.
    EXPECT_EQ(raised([&] { meth(list_of({I(2), Q("a")}), OV_QSTR_sort); }),
              "TypeError: unsupported types for __lt__: 'int', 'str'");
}

TEST_F(List, SortHandlesRunsAndSortedInputWithLogarithmicDepth) {
    // Already sorted and all-equal inputs are the worst cases of the
    // partition; the C-stack check would raise if the recursion were linear.
    ov_obj_t sorted = ov_obj_new_list(0, nullptr);
    ov_obj_t same = ov_obj_new_list(0, nullptr);
    for (int i = 0; i < 300; i++) {
        ov_obj_list_append(sorted, I(i));
        ov_obj_list_append(same, I(7));
    }
    // Ascending input sorted in reverse has to be turned round completely, so position i must end
    // up with 299 - i.
    meth(sorted, OV_QSTR_sort, {}, {OV_OBJ_NEW_QSTR(OV_QSTR_reverse), ov_const_true});
    meth(same, OV_QSTR_sort);
    for (int i = 0; i < 300; i++) {
        ASSERT_EQ(L(sorted)->items[i], I(299 - i));
        ASSERT_EQ(L(same)->items[i], I(7));
    }
}

// A native value whose comparisons change a victim list first, as a Python
// __lt__ or __eq__ could.
struct Probe {
    // The base comes first because the runtime finds the type of an object through a pointer to
    // its start.
    ov_obj_base_t base;
    ov_int_t value;
};

// What act does to the victim. The value none turns a probe into a plain comparable item.
enum class Action { none, append_many, clear, pop };
// The callbacks get no parameter to name the list they should change, so it is passed in these
// globals, which the fixture resets.
ov_obj_t victim = OV_OBJ_NULL; // also held by the test's locals
Action action = Action::none;
// Off by default, so that the repr calls which check a list after the test do not change it again.
bool print_acts = false;
// Counts runs of act, and in failing_key the calls of that function. Tests use it to tell how many
// items were really reached.
int calls = 0;

// The side effect of a probe. It is counted first, so even a call that leaves the list alone shows
// up in calls.
void act() {
    calls++;
    switch (action) {
        case Action::append_many:
            for (int i = 0; i < 8; i++) {
                // Values from 100 up cannot be mistaken for the small ones that the tests put in.
                ov_obj_list_append(victim, I(100 + i));
            }
            break;
        case Action::clear:
            ov_obj_list_clear(victim);
            break;
        case Action::pop:
            // With an empty list there is no last index to pop, so the action then does nothing
            // and the comparison goes on.
            if (L(victim)->len) {
                ov_obj_list_pop(victim, L(victim)->len - 1);
            }
            break;
        case Action::none:
            break;
    }
}

// Acts before writing, and only if the test has switched that on. The value comes from the object
// itself, so a change to the list does not affect what is printed.
void probe_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    if (print_acts) {
        act();
    }
    ov_printf(print, "P%d", (int)((Probe *)OV_OBJ_TO_PTR(o))->value);
}

// The type record needs this function and the function checks against the type, so one of them has
// to be declared ahead.
ov_obj_t probe_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs);
OV_DEFINE_CONST_OBJ_TYPE(probe_type, OV_QSTR_object, OV_TYPE_FLAG_NONE, print, probe_print, binary_op,
                         probe_binary_op);

// Answers less-than and equality between two probes and returns null, meaning unsupported, for the
// rest. A right operand of another type is turned away before act runs, so the search tests must
// look for a probe and not a plain number.
ov_obj_t probe_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    if (!ov_obj_is_type(rhs, &probe_type)) {
        return OV_OBJ_NULL;
    }
    act();
    // Both values are read from the probes and not from the list, so the answer is right even if
    // act has just emptied the list.
    ov_int_t a = ((Probe *)OV_OBJ_TO_PTR(lhs))->value;
    ov_int_t b = ((Probe *)OV_OBJ_TO_PTR(rhs))->value;
    switch (op) {
        case OV_BINARY_OP_LESS:
            return ov_obj_new_bool(a < b);
        case OV_BINARY_OP_EQUAL:
            return ov_obj_new_bool(a == b);
        default:
            return OV_OBJ_NULL;
    }
}

ov_obj_t probe(ov_int_t v) {
    Probe *p = (Probe *)ov_obj_malloc_helper(sizeof(Probe), &probe_type);
    p->value = v;
    return OV_OBJ_FROM_PTR(p);
}

// Changes the list from the key function instead of a comparison. The item is returned as its own
// key, so the order expected is the usual one.
ov_obj_t append_to_victim_key(ov_obj_t x) {
    ov_obj_list_append(victim, x);
    return x;
}
OV_DEFINE_CONST_FUN_OBJ_1(append_to_victim_key_obj, append_to_victim_key);

ov_obj_t failing_key(ov_obj_t x) {
    // The failure comes at the fifth call, after four keys have been handed out, so the error
    // arrives in the middle of the work. This relies on calls starting at 0.
    if (++calls == 5) {
        ov_raise_msg_str(&ov_type_ValueError, "key failed");
    }
    return x;
}
OV_DEFINE_CONST_FUN_OBJ_1(failing_key_obj, failing_key);

// The globals outlive a test, so they are reset before each one; otherwise the action of one test
// would run in the next.
struct ListCallbacks : Interp {
    void SetUp() override {
        Interp::SetUp();
        action = Action::none;
        print_acts = false;
        calls = 0;
    }
    void TearDown() override {
        // The handle is dropped before the interpreter shuts down, so that it does not outlast the
        // list it refers to.
        victim = OV_OBJ_NULL;
        Interp::TearDown();
    }
};

TEST_F(ListCallbacks, SortDetectsAComparisonThatGrowsTheList) {
    ov_obj_t l = list_of({probe(4), probe(1), probe(3), probe(0), probe(2), probe(6), probe(5)});
    victim = l;
    action = Action::append_many;
    // Every comparison appends eight items, and the sort has to report this instead of accepting
    // the longer list.
    EXPECT_EQ(raised([&] { meth(l, OV_QSTR_sort); }), "ValueError: list modified during sort");
    // Without this check the test could not show that the probe's own comparison had run.
    EXPECT_GT(calls, 0);
    // The appended items are dropped and the original ones come back sorted.
    EXPECT_EQ(repr(l), "[P0, P1, P2, P3, P4, P5, P6]");
    // The length is back at seven, so none of the items from 100 up remain, even beyond what repr
    // shows.
    EXPECT_EQ(L(l)->len, 7u);
}

TEST_F(ListCallbacks, SortDetectsAComparisonThatClearsTheList) {
    ov_obj_t l = list_of({probe(2), probe(1), probe(3)});
    victim = l;
    action = Action::clear;
    EXPECT_EQ(raised([&] { meth(l, OV_QSTR_sort, {}, {OV_OBJ_NEW_QSTR(OV_QSTR_reverse), ov_const_true}); }),
              "ValueError: list modified during sort");
    // The list was emptied during the sort, yet all three items return, in the reverse order that
    // was asked for.
    EXPECT_EQ(repr(l), "[P3, P2, P1]");
}

TEST_F(ListCallbacks, SortDetectsAKeyFunctionThatAppends) {
    ov_obj_t l = list_of({I(3), I(1), I(2)});
    victim = l;
    EXPECT_EQ(raised([&] {
                  meth(l, OV_QSTR_sort, {}, {OV_OBJ_NEW_QSTR(OV_QSTR_key), OV_OBJ_FROM_PTR(&append_to_victim_key_obj)});
              }),
              "ValueError: list modified during sort");
    // The error is raised although the sort itself was completed, and the values appended by the
    // key function are gone.
    EXPECT_EQ(repr(l), "[1, 2, 3]");
}

TEST_F(ListCallbacks, SortThatRaisesLeavesAllItemsInTheList) {
    ov_obj_t l = list_of({I(5), I(4), I(3), I(2), I(1)});
    EXPECT_EQ(raised([&] {
                  meth(l, OV_QSTR_sort, {}, {OV_OBJ_NEW_QSTR(OV_QSTR_key), OV_OBJ_FROM_PTR(&failing_key_obj)});
              }),
              "ValueError: key failed");
    // The key function raised during the sort, and no item may be lost or left outside the list.
    EXPECT_EQ(L(l)->len, 5u);
    // Whatever order the sort had reached, the same five items are there.
    meth(l, OV_QSTR_sort);
    EXPECT_EQ(repr(l), "[1, 2, 3, 4, 5]");
}

TEST_F(ListCallbacks, ComparisonThatShrinksEitherList) {
    ov_obj_t a = list_of({probe(1), probe(2), probe(3), probe(4)});
    ov_obj_t b = list_of({probe(1), probe(2), probe(3), probe(4)});
    victim = a;
    action = Action::clear;
    // The first item comparison empties a: the lists are then unequal.
    EXPECT_EQ(binop(OV_BINARY_OP_EQUAL, a, b), ov_const_false);
    EXPECT_EQ(L(a)->len, 0u);
    ov_obj_t c = list_of({probe(1), probe(2), probe(3), probe(9)});
    ov_obj_t d = list_of({probe(1), probe(2), probe(3), probe(4)});
    victim = d;
    action = Action::pop;
    // The comparison of a and b above has already been counted, so counting starts afresh for c
    // and d.
    calls = 0;
    // Each item comparison pops d: after two of them d is [P1, P2], a prefix
    // of c, so c is not the smaller one.
    EXPECT_EQ(binop(OV_BINARY_OP_LESS, c, d), ov_const_false);
    EXPECT_EQ(L(d)->len, 2u);
    // P1 with P1 leaves d with three items, P2 with P2 leaves two, and position 2 is then past its
    // end. The differing 9 and 4 are not compared.
    EXPECT_EQ(calls, 2);
}

TEST_F(ListCallbacks, CountIndexAndRemoveWithComparisonsThatShrinkTheList) {
    ov_obj_t l = list_of({probe(1), probe(1), probe(1), probe(1), probe(1), probe(1)});
    victim = l;
    action = Action::pop;
    // Each comparison drops the last item: only three are ever reached.
    EXPECT_EQ(meth(l, OV_QSTR_count, {probe(1)}), I(3));
    ov_obj_t m = list_of({probe(1), probe(2), probe(3), probe(4)});
    victim = m;
    action = Action::clear;
    calls = 0;
    // The first comparison, P1 with P3, empties the list. P3 was there at the start but is not
    // reached, so the search ends without a match after one call.
    EXPECT_EQ(raised([&] { meth(m, OV_QSTR_index, {probe(3)}); }), "ValueError: object not in sequence");
    EXPECT_EQ(calls, 1);
    // The matching comparison removes the last item; the match itself goes too.
    ov_obj_t n = list_of({probe(7), probe(8), probe(9)});
    victim = n;
    action = Action::pop;
    // The match is at position 0. Its comparison drops P9, then the removal takes P7, which leaves
    // P8.
    meth(n, OV_QSTR_remove, {probe(7)});
    EXPECT_EQ(repr(n), "[P8]");
    // The matching comparison empties the list: nothing is left to remove.
    ov_obj_t o = list_of({probe(7)});
    victim = o;
    action = Action::clear;
    // The item did match, so the call must return without an error even though the list is already
    // empty.
    meth(o, OV_QSTR_remove, {probe(7)});
    EXPECT_EQ(repr(o), "[]");
}

TEST_F(ListCallbacks, PrintingItemsThatShrinkTheList) {
    ov_obj_t l = list_of({probe(1), probe(2), probe(3), probe(4)});
    victim = l;
    action = Action::pop;
    // Set after the list is built and before it is printed, so that printing itself changes the
    // list.
    print_acts = true;
    // P1 is printed, then P4 goes; P2 is printed, then P3 goes.
    EXPECT_EQ(repr(l), "[P1, P2]");
}

} // namespace
