// collections.deque: the bounded ring dropping from the other end or
// raising when full, pops from both ends, length, indexing and iteration.
#include <gtest/gtest.h>

#include "containers_support.h"
#include "py/objdeque.h"

namespace {

using Deque = Interp;

ov_obj_deque_t *D(ov_obj_t o) { return (ov_obj_deque_t *)OV_OBJ_TO_PTR(o); }
ov_obj_t deque(ov_obj_t iterable, ov_int_t maxlen) { return call(T(&ov_type_deque), {iterable, I(maxlen)}); }
std::string items(ov_obj_t d) { return repr(call(T(&ov_type_list), {d})); }

TEST_F(Deque, AppendDropsTheOldestWhenFull) {
    ov_obj_t d = deque(ov_const_empty_tuple, 2);
    EXPECT_EQ(D(d)->alloc, 3u);
    for (int i = 1; i <= 3; i++) {
        meth(d, OV_QSTR_append, {I(i)});
    }
    EXPECT_EQ(items(d), "[2, 3]");
    EXPECT_EQ(ov_obj_len(d), I(2));
    // The slot of the dropped item is cleared.
    for (size_t i = 0; i < D(d)->alloc; i++) {
        EXPECT_NE(D(d)->items[i], I(1));
    }
    // appendleft on a full deque drops the newest item.
    meth(d, OV_QSTR_appendleft, {I(0)});
    EXPECT_EQ(items(d), "[0, 2]");
    // More items than maxlen at construction: the last ones stay.
    EXPECT_EQ(items(deque(list_of({I(1), I(2), I(3), I(4)}), 3)), "[2, 3, 4]");
    ov_obj_t none = deque(ov_const_empty_tuple, 0);
    meth(none, OV_QSTR_append, {I(1)});
    meth(none, OV_QSTR_appendleft, {I(1)});
    EXPECT_EQ(items(none), "[]");
}

TEST_F(Deque, FlagOneRaisesWhenFull) {
    ov_obj_t d = call(T(&ov_type_deque), {ov_const_empty_tuple, I(2), I(1)});
    meth(d, OV_QSTR_append, {I(1)});
    meth(d, OV_QSTR_append, {I(2)});
    EXPECT_EQ(raised([&] { meth(d, OV_QSTR_append, {I(3)}); }), "IndexError: full");
    EXPECT_EQ(raised([&] { meth(d, OV_QSTR_appendleft, {I(0)}); }), "IndexError: full");
    EXPECT_EQ(items(d), "[1, 2]");
}

TEST_F(Deque, PopsFromBothEndsAcrossTheWrap) {
    ov_obj_t d = deque(ov_const_empty_tuple, 3);
    meth(d, OV_QSTR_extend, {list_of({I(1), I(2), I(3), I(4), I(5)})}); // wraps the ring
    EXPECT_EQ(items(d), "[3, 4, 5]");
    meth(d, OV_QSTR_appendleft, {I(2)}); // drops 5
    EXPECT_EQ(meth(d, OV_QSTR_pop), I(4));
    EXPECT_EQ(meth(d, OV_QSTR_popleft), I(2));
    EXPECT_EQ(meth(d, OV_QSTR_popleft), I(3));
    EXPECT_FALSE(truth(d));
    EXPECT_EQ(raised([&] { meth(d, OV_QSTR_pop); }), "IndexError: empty");
    EXPECT_EQ(raised([&] { meth(d, OV_QSTR_popleft); }), "IndexError: empty");
    for (size_t i = 0; i < D(d)->alloc; i++) {
        EXPECT_EQ(D(d)->items[i], OV_OBJ_NULL); // popped slots are cleared
    }
}

TEST_F(Deque, IndexingExtendingByItselfAndErrors) {
    ov_obj_t d = deque(ov_const_empty_tuple, 4);
    meth(d, OV_QSTR_extend, {list_of({I(0), I(1), I(2), I(3), I(4), I(5)})});
    EXPECT_EQ(D(d)->i_get, 2u); // the items wrap around the end of the ring
    EXPECT_EQ(ov_obj_subscr(d, I(0), OV_OBJ_SENTINEL), I(2));
    EXPECT_EQ(ov_obj_subscr(d, I(-1), OV_OBJ_SENTINEL), I(5));
    ov_obj_subscr(d, I(3), I(50));
    EXPECT_EQ(items(d), "[2, 3, 4, 50]");
    EXPECT_EQ(raised([&] { ov_obj_subscr(d, I(4), OV_OBJ_SENTINEL); }), "IndexError: index out of range");
    EXPECT_EQ(raised([&] { ov_obj_subscr(d, I(0), OV_OBJ_NULL); }),
              "TypeError: 'deque' object doesn't support item deletion");
    ov_obj_t e = deque(list_of({I(1), I(2)}), 5);
    meth(e, OV_QSTR_extend, {e});
    EXPECT_EQ(items(e), "[1, 2, 1, 2]");
    EXPECT_EQ(raised([] { deque(ov_const_empty_tuple, -1); }), "ValueError: ");
    EXPECT_EQ(raised([] { call(T(&ov_type_deque), {ov_const_empty_tuple}); }),
              "TypeError: function missing 1 required positional arguments");
}

} // namespace
