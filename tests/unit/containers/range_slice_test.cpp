// Ranges (length, values, indexing, slicing, printing, attributes,
// equality) and slices (construction, printing, attributes, indices).
// Expected values are CPython's.
#include <gtest/gtest.h>

#include "containers_support.h"
#include "py/objint.h"
#include "py/objrange.h"
#include "py/objslice.h"

namespace {

using Range = Interp;
using Slice = Interp;

// Checks ranges and slices against expected text and small integers. One helper builds a range by
// calling the type; the other feeds an iterable through list and prints it, which exercises
// iteration separately from the length. Slicing a range is checked twice, by the bounds of the
// resulting range and by its values against the same slice of a list. The slice tests read back
// the parts given to the constructor, then resolve them against a sequence length of five.
ov_obj_t range(std::initializer_list<ov_obj_t> args) { return call(T(&ov_type_range), args); }
std::string values(ov_obj_t iterable) { return repr(call(T(&ov_type_list), {iterable})); }

TEST_F(Range, LengthAndValues) {
    struct Case {
        std::initializer_list<ov_obj_t> args;
        int len;
        const char *values;
    };
    // The length is the distance divided by the step, rounded up: 10 / 3 gives 4. It is 0 when the
    // step leads away from stop, as from 0 to -5 with the default step of 1, and 1 when the step
    // overshoots at once, as from 3 to 4 by 10.
    const Case cases[] = {
        {{I(0), I(10), I(3)}, 4, "[0, 3, 6, 9]"},
        {{I(10), I(0), I(-3)}, 4, "[10, 7, 4, 1]"},
        {{I(0), I(0)}, 0, "[]"},
        {{I(5)}, 5, "[0, 1, 2, 3, 4]"},
        {{I(0), I(-5)}, 0, "[]"},
        {{I(-5), I(5), I(2)}, 5, "[-5, -3, -1, 1, 3]"},
        {{I(5), I(-5), I(-2)}, 5, "[5, 3, 1, -1, -3]"},
        {{I(3), I(4), I(10)}, 1, "[3]"},
        {{I(-2), I(-5), I(-1)}, 3, "[-2, -3, -4]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.values);
        ov_obj_t r = range(c.args);
        EXPECT_EQ(ov_obj_len(r), I(c.len));
        EXPECT_EQ(truth(r), c.len > 0);
        EXPECT_EQ(values(r), c.values);
    }
    // Iteration stops cleanly at the end of the machine range.
    ov_obj_t top = range({ov_obj_new_int(0x7ffffff0), ov_obj_new_int(0x7fffffff), I(0x20000000)});
    // Start and stop are 15 apart, far less than the step, so there is one value. Adding the step
    // again gives 0x9ffffff0, beyond the largest signed 32-bit integer; a wrapped sum would look
    // smaller than stop and iteration would go on.
    EXPECT_EQ(ov_obj_len(top), I(1));
    ov_obj_t it = ov_getiter(top, nullptr);
    EXPECT_NE(ov_iternext(it), OV_OBJ_STOP_ITERATION);
    EXPECT_EQ(ov_iternext(it), OV_OBJ_STOP_ITERATION);
}

TEST_F(Range, IndexingSlicingAndPrinting) {
    ov_obj_t r = range({I(0), I(10), I(2)});
    // The values are 0, 2, 4, 6, 8; index -2 becomes 5 - 2 = 3, which is 6.
    EXPECT_EQ(ov_obj_subscr(r, I(-2), OV_OBJ_SENTINEL), I(6));
    EXPECT_EQ(ov_obj_subscr(r, I(0), OV_OBJ_SENTINEL), I(0));
    EXPECT_EQ(raised([&] { ov_obj_subscr(r, I(5), OV_OBJ_SENTINEL); }), "IndexError: index out of range");
    EXPECT_EQ(raised([&] { ov_obj_subscr(r, I(0), I(1)); }),
              "TypeError: 'range' object doesn't support item assignment");
    struct Case {
        ov_obj_t range, slice;
        const char *expected;
    };
    ov_obj_t N = ov_const_none;
    // New bounds are start + index * step, and stop is not trimmed to the old one. For range(0,
    // 10, 3), of length 4, the slice from 1 covers indices 1 to 4, giving 3 and 12. Reversing
    // range(10, 0, -3) runs from index 3 to -1, giving 10 - 9 = 1 and 10 + 3 = 13 with step 3.
    const Case cases[] = {
        {range({I(5)}), ov_obj_new_slice(I(1), I(4), N), "range(1, 4)"},
        {range({I(0), I(10), I(3)}), ov_obj_new_slice(I(1), N, N), "range(3, 12, 3)"},
        {range({I(10)}), ov_obj_new_slice(N, N, I(-2)), "range(9, -1, -2)"},
        {range({I(10), I(0), I(-3)}), ov_obj_new_slice(N, N, I(-1)), "range(1, 13, 3)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        ov_obj_t s = ov_obj_subscr(c.range, c.slice, OV_OBJ_SENTINEL);
        EXPECT_EQ(repr(s), c.expected);
        // The same values as slicing the list of the range's values.
        ov_obj_t as_list = call(T(&ov_type_list), {c.range});
        EXPECT_EQ(values(s), repr(ov_obj_subscr(as_list, c.slice, OV_OBJ_SENTINEL)));
    }
    // A step of 1 is left out of the printed form even though it is stored.
    EXPECT_EQ(repr(range({I(0), I(5)})), "range(0, 5)");
    EXPECT_EQ(repr(range({I(1), I(10), I(2)})), "range(1, 10, 2)");
}

TEST_F(Range, ConstructorErrorsAttributesAndEquality) {
    EXPECT_EQ(raised([] { range({I(0), I(5), I(0)}); }), "ValueError: range step cannot be zero");
    EXPECT_EQ(raised([] { range({}); }), "TypeError: function missing 1 required positional arguments");
    EXPECT_EQ(raised([] { range({I(1), I(2), I(3), I(4)}); }),
              "TypeError: function expected at most 3 arguments, got 4");
    EXPECT_EQ(raised([] { range({Q("a")}); }), "TypeError: can't convert str to int");
    ov_obj_t r = range({I(2), I(9), I(3)});
    EXPECT_EQ(ov_load_attr(r, OV_QSTR_start), I(2));
    EXPECT_EQ(ov_load_attr(r, OV_QSTR_stop), I(9));
    EXPECT_EQ(ov_load_attr(r, OV_QSTR_step), I(3));
    EXPECT_EQ(raised([&] { ov_store_attr(r, OV_QSTR_start, I(0)); }), "AttributeError: can't set attribute 'start'");
    // Equality compares the values produced, not the bounds: these two are both empty.
    EXPECT_TRUE(ov_obj_equal(range({I(0)}), range({I(5), I(2)})));
    EXPECT_TRUE(ov_obj_equal(range({I(0), I(3)}), range({I(0), I(3), I(1)})));
    // Both hold just 0, so the differing steps do not matter.
    EXPECT_TRUE(ov_obj_equal(range({I(0), I(1), I(5)}), range({I(0), I(1), I(7)})));
    EXPECT_FALSE(ov_obj_equal(range({I(0), I(3)}), range({I(0), I(4)})));
    EXPECT_EQ(binop(OV_BINARY_OP_IN, I(6), range({I(0), I(10), I(3)})), ov_const_true);
}

TEST_F(Slice, ConstructionPrintingAndAttributes) {
    ov_obj_t s = call(T(&ov_type_slice), {I(5)});
    EXPECT_EQ(repr(s), "slice(None, 5, None)");
    // The parts may be objects of any kind here; the string is kept and printed unchanged.
    EXPECT_EQ(repr(call(T(&ov_type_slice), {I(1), Q("x")})), "slice(1, 'x', None)");
    ov_obj_t t = call(T(&ov_type_slice), {I(1), I(2), I(3)});
    EXPECT_EQ(ov_load_attr(t, OV_QSTR_start), I(1));
    EXPECT_EQ(ov_load_attr(t, OV_QSTR_stop), I(2));
    EXPECT_EQ(ov_load_attr(t, OV_QSTR_step), I(3));
    EXPECT_EQ(raised([&] { ov_store_attr(t, OV_QSTR_step, I(0)); }), "AttributeError: can't set attribute 'step'");
    EXPECT_EQ(raised([] { call(T(&ov_type_slice), {}); }), "TypeError: function missing 1 required positional arguments");
    EXPECT_EQ(raised([&] { ov_obj_hash(t); }), "TypeError: unsupported type for __hash__: 'slice'");
}

TEST_F(Slice, Indices) {
    struct Case {
        ov_obj_t start, stop, step;
        const char *expected;
    };
    ov_obj_t N = ov_const_none;
    // Missing bounds depend on the step's sign: 0 and 5 going forward, 4 and -1 going backward.
    // Negative inputs first have 5 added, so -3 becomes 2, and the result is then clamped. A
    // resulting stop of -1 means one before the first item, not the last item.
    const Case cases[] = {
        {N, N, I(-1), "(4, -1, -1)"},       {N, N, N, "(0, 5, 1)"},          {I(-3), N, N, "(2, 5, 1)"},
        {I(1), I(100), I(2), "(1, 5, 2)"},   {I(-100), I(-200), I(-1), "(-1, -1, -1)"},
        {I(10), N, I(-2), "(4, -1, -2)"},   {N, I(3), I(-1), "(4, 3, -1)"}, {I(2), I(-1), N, "(2, 4, 1)"},
        {I(-1), I(-10), I(-3), "(4, -1, -3)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        ov_obj_t s = call(T(&ov_type_slice), {c.start, c.stop, c.step});
        EXPECT_EQ(repr(meth(s, OV_QSTR_indices, {I(5)})), c.expected);
    }
    // Unlike a range, a slice accepts a zero step when built; the error comes when the indices are
    // worked out.
    ov_obj_t zero = call(T(&ov_type_slice), {N, N, I(0)});
    EXPECT_EQ(raised([&] { meth(zero, OV_QSTR_indices, {I(5)}); }), "ValueError: slice step cannot be zero");
}

} // namespace
