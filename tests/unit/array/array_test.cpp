// bytearray, array.array and memoryview through the runtime: construction,
// growth, indexing and slices, views and casts, the fixed length of shared
// storage, comparisons, containment, operators, iteration, printing, the
// method tables, the module and the buffer protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "array_test_util.h"
#include "py/gc.h"
#include "py/objrange.h"
#include "py/objtype.h"

namespace {

ov_obj_t none() { return ov_const_none; }
ov_obj_t range(ov_int_t n) { return call(T(&ov_type_range), {I(n)}); }
// Passes the items as a list, so they go through the conversion and range check made for each
// element. A bytes initializer takes another path and is reinterpreted as raw storage.
ov_obj_t arr(const char *code, std::initializer_list<ov_obj_t> items) { return array({S(code), list_of(items)}); }
// Takes a std::string so that a caller can give a length and keep zero bytes, as in
// std::string("\x01\x00", 2); a bare literal would end at its first zero. The bytearray is new on
// each call, so a test can change it freely.
ov_obj_t ba(const std::string &bytes) { return bytearray({B(bytes)}); }

// The items an iteration yields, as a list.
ov_obj_t items_of(ov_obj_t o) {
    ov_obj_t list = ov_obj_new_list(0, nullptr);
    ov_obj_iter_buf_t iter_buf;
    // The iterator may be built inside iter_buf, which lives in this frame, so it has to be used
    // up before the function returns.
    ov_obj_t iter = ov_getiter(o, &iter_buf);
    ov_obj_t item;
    while ((item = ov_iternext(iter)) != OV_OBJ_STOP_ITERATION) {
        ov_obj_list_append(list, item);
    }
    return list;
}

// One row of a table. The run member is a plain function pointer, so its lambda can capture
// nothing and has to build its own operands; that keeps rows independent of each other.
struct Case {
    const char *what;
    ov_obj_t (*run)();
    const char *expected; // repr of the result, or "!" and the exception
};

// Runs the whole table: EXPECT_EQ records a mismatch and goes on, and the text in `what` tells
// which row it was. Errors are compared in the same way as results, as text with a leading "!".
void check_cases(const Case *cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        EXPECT_EQ(outcome(cases[i].run), cases[i].expected) << cases[i].what;
    }
}
// A macro because sizeof has to see the array itself. Inside a function the argument would have
// become a pointer and the count would be wrong.
#define CHECK_CASES(cases) check_cases(cases, sizeof(cases) / sizeof(cases[0]))

// The first argument of bytearray() selects the path. An int is a count of zero bytes, a str needs
// an encoding, a buffer is copied as raw bytes and other objects are iterated. So array('h', [1,
// 2]) gives the four bytes 01 00 02 00, while range(3) gives one byte for each item. An encoding
// after anything but a str counts as a wrong number of arguments.
TEST_F(ArrayTest, Constructors) {
    // For array() the initializer matters in another way: bytes and bytearray are reinterpreted as
    // elements, so 01 00 becomes the single 'h' value 1, but a memoryview is iterated and the same
    // two bytes become [1, 0]. Raw input must be a multiple of the item size. Only the first
    // letter of a longer typecode counts, as 'hh' shows.
    const Case cases[] = {
        {"bytearray()", [] { return bytearray({}); }, "bytearray(b'')"},
        {"bytearray(3)", [] { return bytearray({I(3)}); }, "bytearray(b'\\x00\\x00\\x00')"},
        {"bytearray(0)", [] { return bytearray({I(0)}); }, "bytearray(b'')"},
        {"bytearray(-1)", [] { return bytearray({I(-1)}); }, "!ValueError: "},
        {"bytearray('ab')", [] { return bytearray({S("ab")}); }, "!TypeError: string argument without an encoding"},
        {"bytearray('ab', 'utf-8')", [] { return bytearray({S("ab"), S("utf-8")}); }, "bytearray(b'ab')"},
        {"bytearray('é', 'utf-8', 'strict')", [] { return bytearray({S("\xc3\xa9"), S("utf-8"), S("strict")}); },
         "bytearray(b'\\xc3\\xa9')"},
        {"bytearray(3, 'x')", [] { return bytearray({I(3), S("x")}); }, "!TypeError: wrong number of arguments"},
        {"bytearray(b'ab', 'x')", [] { return bytearray({B("ab"), S("x")}); },
         "!TypeError: wrong number of arguments"},
        {"bytearray(4 arguments)", [] { return bytearray({S("a"), S("b"), S("c"), S("d")}); },
         "!TypeError: function expected at most 3 arguments, got 4"},
        {"bytearray([1, 2, 255])", [] { return bytearray({list_of({I(1), I(2), I(255)})}); },
         "bytearray(b'\\x01\\x02\\xff')"},
        {"bytearray([256])", [] { return bytearray({list_of({I(256)})}); },
         "!OverflowError: value must fit in 1 byte(s)"},
        {"bytearray([-1])", [] { return bytearray({list_of({I(-1)})}); },
         "!OverflowError: value must fit in 1 byte(s)"},
        {"bytearray(b'xy')", [] { return bytearray({B("xy")}); }, "bytearray(b'xy')"},
        {"bytearray(memoryview(b'xy'))", [] { return bytearray({memoryview(B("xy"))}); }, "bytearray(b'xy')"},
        {"bytearray(array('h', [1, 2]))", [] { return bytearray({arr("h", {I(1), I(2)})}); },
         "bytearray(b'\\x01\\x00\\x02\\x00')"},
        {"bytearray(range(3))", [] { return bytearray({range(3)}); }, "bytearray(b'\\x00\\x01\\x02')"},
        {"bytearray(iter([65, 66]))", [] { return bytearray({ov_getiter(list_of({I(65), I(66)}), nullptr)}); },
         "bytearray(b'AB')"},
        {"bytearray(1.5)", [] { return bytearray({ov_obj_new_float(1.5f)}); },
         "!TypeError: 'float' object isn't iterable"},
        {"array('h', b'\\x01\\x00\\x02')", [] { return array({S("h"), B(std::string("\x01\x00\x02", 3))}); },
         "!ValueError: bytes length not a multiple of item size"},
        {"array('h', b'\\x01\\x00')", [] { return array({S("h"), B(std::string("\x01\x00", 2))}); },
         "array('h', [1])"},
        {"array('h', bytearray(b'\\x01\\x00\\xff\\xff'))",
         [] { return array({S("h"), ba(std::string("\x01\x00\xff\xff", 4))}); }, "array('h', [1, -1])"},
        {"array('h', memoryview(b'\\x01\\x00'))",
         [] { return array({S("h"), memoryview(B(std::string("\x01\x00", 2)))}); }, "array('h', [1, 0])"},
        {"array('B', [1, 2])", [] { return arr("B", {I(1), I(2)}); }, "array('B', [1, 2])"},
        {"array('b')", [] { return array({S("b")}); }, "array('b')"},
        {"array('hh', [1])", [] { return arr("hh", {I(1)}); }, "array('h', [1])"},
        {"array('I', [2**32 - 1])", [] { return arr("I", {ov_obj_new_int_from_uint(0xffffffff)}); },
         "array('I', [4294967295])"},
        {"array('q', [-2**63, 2**40])",
         [] { return arr("q", {ov_obj_new_int_from_ll(INT64_MIN), ov_obj_new_int_from_ll(1ll << 40)}); },
         "array('q', [-9223372036854775808, 1099511627776])"},
        {"array('L', range(3))", [] { return array({S("L"), range(3)}); }, "array('L', [0, 1, 2])"},
        {"array('b', [128])", [] { return arr("b", {I(128)}); }, "!OverflowError: value must fit in 1 byte(s)"},
        {"array('H', [-1])", [] { return arr("H", {I(-1)}); }, "!OverflowError: value must fit in 2 byte(s)"},
        {"array('x')", [] { return array({S("x")}); }, "!ValueError: bad typecode"},
        {"array('e')", [] { return array({S("e")}); }, "!ValueError: bad typecode"},
        {"array('z')", [] { return array({S("z")}); }, "!ValueError: bad typecode"},
        {"array('')", [] { return array({S("")}); }, "!ValueError: bad typecode"},
        {"array('\\x01')", [] { return array({S("\x01")}); }, "!ValueError: bad typecode"},
        {"array()", [] { return array({}); }, "!TypeError: function missing 1 required positional arguments"},
        {"array('b', [1], 2)", [] { return array({S("b"), list_of({I(1)}), I(2)}); },
         "!TypeError: function expected at most 2 arguments, got 3"},
        {"memoryview(1)", [] { return memoryview(I(1)); }, "!TypeError: object with buffer protocol required"},
        {"memoryview()", [] { return call(T(&ov_type_memoryview), {}); },
         "!TypeError: function takes 1 positional arguments but 0 were given"},
    };
    CHECK_CASES(cases);
}

// An iterable whose length says `claimed` while it yields 1 to `yielded`.
typedef struct {
    // The object header has to come first, because the functions below cast between the object
    // pointer and liar_t.
    ov_obj_base_t base;
    ov_int_t claimed;
    ov_int_t yielded;
} liar_t;

ov_obj_t liar_unary_op(ov_unary_op_t op, ov_obj_t o) {
    // Only the length is answered. OV_OBJ_NULL tells the runtime that the other unary operators
    // are not supported here.
    return op == OV_UNARY_OP_LEN ? I(((liar_t *)OV_OBJ_TO_PTR(o))->claimed) : OV_OBJ_NULL;
}
ov_obj_t liar_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf) {
    // The stop of a range is exclusive, hence the + 1: with yielded at 5 the range runs from 1 up
    // to 6 and gives 1, 2, 3, 4, 5.
    return ov_obj_new_range_iterator(1, ((liar_t *)OV_OBJ_TO_PTR(o))->yielded + 1, 1, iter_buf);
}
// The type has a length and an iterator but no buffer, so a constructor cannot copy it raw and has
// to go through the items.
OV_DEFINE_CONST_OBJ_TYPE(liar_type, OV_QSTR_object, OV_TYPE_FLAG_NONE, unary_op, liar_unary_op, iter, liar_getiter);

ov_obj_t liar(ov_int_t claimed, ov_int_t yielded) {
    liar_t *l = ov_obj_malloc(liar_t, &liar_type);
    l->claimed = claimed;
    l->yielded = yielded;
    return OV_OBJ_FROM_PTR(l);
}

// A known length sizes the storage once; what the iteration yields decides
// the contents, so a wrong length can neither overrun nor pad the storage.
TEST_F(ArrayTest, LengthOfTheInitializerIsOnlyASizeHint) {
    // Storage sized for one element receives five, so the constructor has to grow it after the
    // first item instead of trusting the length.
    ov_obj_t more = bytearray({liar(1, 5)});
    EXPECT_EQ(bytes_of(more), "\x01\x02\x03\x04\x05");
    ov_obj_t fewer = bytearray({liar(5, 2)});
    EXPECT_EQ(bytes_of(fewer), "\x01\x02");
    // Five slots were reserved and two used. The other three stay behind as spare slots and are
    // not part of the contents.
    EXPECT_EQ(rec(fewer)->free, 3u);
    ov_obj_t exact = array({S("h"), liar(3, 3)});
    EXPECT_EQ(repr(exact), "array('h', [1, 2, 3])");
    // With a correct length nothing is left over. Had the items been appended to empty storage,
    // the growth by eight would have left five spare slots.
    EXPECT_EQ(rec(exact)->free, 0u);
}

// The record's `free` counts the unused slots behind its `len` elements. An append that finds none
// adds eight and takes one, so the first append leaves 7, the eighth leaves 0 and the ninth starts
// again at 7.
TEST_F(ArrayTest, AppendGrowsByEightSlots) {
    ov_obj_t b = bytearray({});
    const size_t free_after[9] = {7, 6, 5, 4, 3, 2, 1, 0, 7};
    for (int k = 0; k < 9; k++) {
        meth(b, "append", {I(k + 1)});
        EXPECT_EQ(rec(b)->len, (size_t)k + 1);
        EXPECT_EQ(rec(b)->free, free_after[k]) << k;
    }
    // Nine used and seven spare slots of one byte make 16. The heap may hand out a larger block,
    // so this is a lower bound.
    EXPECT_GE(gc_nbytes(rec(b)->items), 16u);
    EXPECT_EQ(bytes_of(b), "\x01\x02\x03\x04\x05\x06\x07\x08\x09");
    // The slots are elements, not bytes.
    ov_obj_t d = array({S("d")});
    meth(d, "append", {I(1)});
    EXPECT_EQ(rec(d)->free, 7u);
    // Eight slots of eight bytes each. Growth counted in bytes would have reserved room for a
    // single double.
    EXPECT_GE(gc_nbytes(rec(d)->items), 64u);
    // A value that does not fit leaves the array as it was.
    ov_obj_t h = arr("h", {I(1)});
    // 1 << 16 has zeros in its low two bytes, so a store that merely cut the value down would
    // append 0 without any error.
    EXPECT_EQ(raised([&] { meth(h, "append", {I(1 << 16)}); }), "OverflowError: value must fit in 2 byte(s)");
    EXPECT_EQ(repr(h), "array('h', [1])");
    meth(h, "append", {I(-7)});
    EXPECT_EQ(repr(h), "array('h', [1, -7])");
}

// A source with a buffer is copied in one step, and missing room is added exactly. A source
// without one is appended item by item and so brings the growth by eight slots. The checks of
// `free` tell which of the two paths was taken.
TEST_F(ArrayTest, ExtendCopiesBuffersRawAndIteratesTheRest) {
    ov_obj_t b = ba("ab");
    meth(b, "extend", {B("cde")});
    EXPECT_EQ(rec(b)->free, 0u); // grown to exactly the new length
    meth(b, "extend", {list_of({I('f')})});
    // The array was full, so one append added eight slots and used one.
    EXPECT_EQ(rec(b)->free, 7u); // appended
    // Remembered in order to show that the next extend fills spare slots in place: two of the
    // seven are taken, five remain and the address is the same.
    void *storage = rec(b)->items;
    meth(b, "extend", {B("gh")});
    EXPECT_EQ(rec(b)->free, 5u); // the spare slots took it
    EXPECT_EQ(rec(b)->items, storage);
    meth(b, "extend", {memoryview(B("ij"))});
    // The element 0x4241 is copied as its two stored bytes, 0x41 and 0x42, which read "AB". Taken
    // as an item it would not fit in a byte.
    meth(b, "extend", {arr("h", {I(0x4241)})});
    EXPECT_EQ(bytes_of(b), "abcdefghijAB");
    // The source is the storage that is being enlarged. An address taken before the growth could
    // point to the old block, so it has to be fetched afterwards; 12 bytes become 24.
    meth(b, "extend", {b}); // its own bytes, read after the storage grew
    EXPECT_EQ(bytes_of(b), "abcdefghijABabcdefghijAB");
    EXPECT_EQ(raised([&] { meth(b, "extend", {I(5)}); }), "TypeError: 'int' object isn't iterable");
    // A str is text, not bytes: its characters are not byte values.
    EXPECT_EQ(raised([&] { meth(b, "extend", {S("xy")}); }), "TypeError: can't convert str to int");
    ov_obj_t h = arr("h", {I(1)});
    // Three bytes hold one complete two-byte element, the value 2, and the odd last byte is
    // dropped. The constructor is stricter and raises ValueError for such a length.
    meth(h, "extend", {B(std::string("\x02\x00\x03", 3))}); // whole elements only
    meth(h, "extend", {list_of({I(4), I(-5)})});
    // Doubles the four elements 1, 2, 4, -5. The count has to be the one from before the growth,
    // or the copy would run into its own output.
    meth(h, "extend", {h});
    EXPECT_EQ(repr(h), "array('h', [1, 2, 4, -5, 1, 2, 4, -5])");
}

// Negative indexes count from the end, so on three elements -1 is the last and -4 is out of range;
// True counts as 1. On a view, indexes are relative to its own start: in memoryview(b'abcd')[1:]
// index 0 is 'b', and index 3 is out of range although the storage holds four bytes.
TEST_F(ArrayTest, Indexing) {
    // Rows that expect a failure call ov_obj_subscr() directly. Its third argument is the value to
    // store, and OV_OBJ_NULL there asks for a deletion, which a bytearray refuses for an index and
    // for a slice alike.
    const Case cases[] = {
        {"ba[0]", [] { return get(ba("abc"), I(0)); }, "97"},
        {"ba[-1]", [] { return get(ba("abc"), I(-1)); }, "99"},
        {"ba[True]", [] { return get(ba("abc"), ov_const_true); }, "98"},
        {"ba[3]", [] { return get(ba("abc"), I(3)); }, "!IndexError: index out of range"},
        {"ba[-4]", [] { return get(ba("abc"), I(-4)); }, "!IndexError: index out of range"},
        {"ba['x']", [] { return get(ba("abc"), S("x")); },
         "!TypeError: bytearray indices must be integers, not str"},
        {"ba[0] = 255",
         [] {
             // The target is kept in a variable and returned, so that the row compares the
             // contents after the store and not the result of the store itself.
             ov_obj_t b = ba("abc");
             set(b, I(0), I(255));
             return b;
         },
         "bytearray(b'\\xffbc')"},
        {"ba[0] = 256", [] { return ov_obj_subscr(ba("abc"), I(0), I(256)); },
         "!OverflowError: value must fit in 1 byte(s)"},
        {"del ba[0]", [] { return ov_obj_subscr(ba("abc"), I(0), OV_OBJ_NULL); },
         "!TypeError: 'bytearray' object doesn't support item deletion"},
        {"del ba[0:1]", [] { return ov_obj_subscr(ba("abc"), slice(I(0), I(1)), OV_OBJ_NULL); },
         "!TypeError: 'bytearray' object doesn't support item deletion"},
        {"a[1] = -5",
         [] {
             // The code 'h' is signed: -5 is stored in two bytes and read back with its sign,
             // while 40000 in a later row exceeds the maximum of 32767.
             ov_obj_t a = arr("h", {I(1), I(2)});
             set(a, I(1), I(-5));
             return a;
         },
         "array('h', [1, -5])"},
        {"a[0] = 40000", [] { return ov_obj_subscr(arr("h", {I(1)}), I(0), I(40000)); },
         "!OverflowError: value must fit in 2 byte(s)"},
        {"a[0] = 'x'", [] { return ov_obj_subscr(arr("Q", {I(1)}), I(0), S("x")); },
         "!TypeError: can't convert str to int"},
        {"memoryview(b'abcd')[1:][0]", [] { return get(get(memoryview(B("abcd")), slice(I(1), none())), I(0)); },
         "98"},
        {"memoryview(b'abcd')[1:][-1]", [] { return get(get(memoryview(B("abcd")), slice(I(1), none())), I(-1)); },
         "100"},
        {"memoryview(b'abcd')[1:][3]", [] { return get(get(memoryview(B("abcd")), slice(I(1), none())), I(3)); },
         "!IndexError: index out of range"},
        {"memoryview(b'ab')[0] = 1", [] { return ov_obj_subscr(memoryview(B("ab")), I(0), I(1)); },
         "!TypeError: 'memoryview' object doesn't support item assignment"},
        {"memoryview(b'ab')[0:1] = b'x'", [] { return ov_obj_subscr(memoryview(B("ab")), slice(I(0), I(1)), B("x")); },
         "!TypeError: 'memoryview' object doesn't support item assignment"},
        {"del memoryview(bytearray(2))[0]", [] { return ov_obj_subscr(memoryview(ba("ab")), I(0), OV_OBJ_NULL); },
         "!TypeError: 'memoryview' object doesn't support item deletion"},
    };
    CHECK_CASES(cases);
}

// Bounds are clamped instead of raising: [:99] on two bytes gives both, and a start behind the
// stop gives an empty result. A step other than 1 is refused for arrays and views, be it 2 or -1.
TEST_F(ArrayTest, SliceLoads) {
    // Starts and stops count elements, so [1:] on an 'h' array drops two bytes. An empty slice
    // keeps the typecode and prints without a list, as array('h').
    const Case cases[] = {
        {"ba[::2]", [] { return get(ba("abc"), slice(none(), none(), I(2))); },
         "!NotImplementedError: only slices with step=1 (aka None) are supported"},
        {"memoryview[::-1]", [] { return get(memoryview(B("abc")), slice(none(), none(), I(-1))); },
         "!NotImplementedError: only slices with step=1 (aka None) are supported"},
        {"ba[1:3]", [] { return get(ba("abcde"), slice(I(1), I(3))); }, "bytearray(b'bc')"},
        {"ba[::1]", [] { return get(ba("abcde"), slice(none(), none(), I(1))); }, "bytearray(b'abcde')"},
        {"ba[3:1]", [] { return get(ba("abcde"), slice(I(3), I(1))); }, "bytearray(b'')"},
        {"ba[-2:]", [] { return get(ba("abcde"), slice(I(-2), none())); }, "bytearray(b'de')"},
        {"ba[:99]", [] { return get(ba("ab"), slice(none(), I(99))); }, "bytearray(b'ab')"},
        {"a[1:]", [] { return get(arr("h", {I(1), I(2), I(3)}), slice(I(1), none())); }, "array('h', [2, 3])"},
        {"a[5:]", [] { return get(arr("h", {I(1)}), slice(I(5), none())); }, "array('h')"},
    };
    CHECK_CASES(cases);

    // A slice of a bytearray is a copy; a slice of a view is a view.
    ov_obj_t b = ba("abcde");
    ov_obj_t copy = get(b, slice(I(0), I(2)));
    set(copy, I(0), I('z'));
    EXPECT_EQ(bytes_of(b), "abcde");
    // Covers bytes 1 to 3 of b, that is "bcd".
    ov_obj_t view = get(memoryview(b), slice(I(1), I(4)));
    EXPECT_TRUE(ov_obj_is_type(view, &ov_type_memoryview));
    ov_obj_t inner = get(view, slice(I(1), none()));
    // In a view `free` does not count spare slots: it holds the offset of the first visible
    // element, and `items` stays at the start of the viewed storage. A slice of a slice adds the
    // offsets, here 1 + 1.
    EXPECT_EQ(rec(inner)->free, 2u);
    EXPECT_EQ(rec(inner)->items, rec(b)->items);
    set(inner, I(0), I('Z'));
    // Element 0 of the inner view is byte 2 of b, so 'c' became 'Z'.
    EXPECT_EQ(bytes_of(b), "abZde");
    // The outer view sees the write too, since 90 is 'Z'; its iteration starts at offset 1 and
    // ends before 'e'.
    EXPECT_EQ(repr(items_of(view)), "[98, 90, 100]");
}

TEST_F(ArrayTest, SliceAssignment) {
    // One slice store into a fresh b"abcde".
    struct Store {
        const char *what;
        ov_obj_t start;
        ov_obj_t stop;
        // Receives the target, so that a row can assign the target, or a view of it, to a part of
        // itself. A fixed source object could not express that.
        ov_obj_t (*value)(ov_obj_t target);
        const char *expected; // bytes of the target afterwards, or "!" and the exception
    };
    // With the target as its own source, the source has to be read as it was before the tail
    // moved: [2:4] = self gives "ab" + "abcde" + "e". The row with memoryview(self)[3:] works only
    // because two bytes replace two, since making the view has fixed the target's length. What has
    // to match is the item size: one 'h' element is refused although its two bytes could be
    // stored.
    const Store cases[] = {
        {"[1:2] = b'xyz'", I(1), I(2), [](ov_obj_t) { return B("xyz"); }, "axyzcde"},
        {"[1:4] = b''", I(1), I(4), [](ov_obj_t) { return B(""); }, "ae"},
        {"[0:0] = b'12'", I(0), I(0), [](ov_obj_t) { return B("12"); }, "12abcde"},
        {"[5:5] = b'!'", I(5), I(5), [](ov_obj_t) { return B("!"); }, "abcde!"},
        {"[-1:] = b'E'", I(-1), none(), [](ov_obj_t) { return B("E"); }, "abcdE"},
        {"[1:3] = bytearray(b'XY')", I(1), I(3), [](ov_obj_t) { return ba("XY"); }, "aXYde"},
        {"[0:5] = memoryview(b'q')", I(0), I(5), [](ov_obj_t) { return memoryview(B("q")); }, "q"},
        {"[0:1] = array('b', [1, 2])", I(0), I(1), [](ov_obj_t) { return arr("b", {I(1), I(2)}); },
         "\x01\x02"
         "bcde"},
        {"[0:1] = self", I(0), I(1), [](ov_obj_t t) { return t; }, "abcdebcde"},
        {"[2:4] = self", I(2), I(4), [](ov_obj_t t) { return t; }, "ababcdee"},
        {"[0:2] = memoryview(self)[3:]", I(0), I(2), [](ov_obj_t t) { return get(memoryview(t), slice(I(3), none())); },
         "decde"},
        {"[0:1] = array('h', [1])", I(0), I(1), [](ov_obj_t) { return arr("h", {I(1)}); },
         "!ValueError: lhs and rhs should be compatible"},
        {"[0:1] = [1]", I(0), I(1), [](ov_obj_t) { return list_of({I(1)}); },
         "!NotImplementedError: array/bytes required on right side"},
        {"[0:1] = 'x'", I(0), I(1), [](ov_obj_t) { return S("x"); },
         "!NotImplementedError: array/bytes required on right side"},
    };
    for (const Store &c : cases) {
        // Made anew for each row, because a store changes the target and a view made by a row
        // would also fix its length.
        ov_obj_t target = ba("abcde");
        // The source is built inside the lambda, after the target exists, so an exception from
        // building it is caught as well. An empty text means that nothing was raised.
        std::string text = raised([&] { set(target, slice(c.start, c.stop), c.value(target)); });
        std::string got = text.empty() ? bytes_of(target) : "!" + text;
        EXPECT_EQ(got, c.expected) << c.what;
    }
    EXPECT_EQ(raised([&] { set(ba("abc"), slice(none(), none(), I(2)), B("xy")); }),
              "NotImplementedError: only slices with step=1 (aka None) are supported");

    // Elements of the same size, whatever their code; bytes only for bytes.
    ov_obj_t h = arr("h", {I(1), I(2), I(3)});
    set(h, slice(I(1), I(2)), arr("H", {I(7), I(8)}));
    // One element was replaced by two, so the array grew by one, and the values kept the target's
    // code 'h'.
    EXPECT_EQ(repr(h), "array('h', [1, 7, 8, 3])");
    // Two zero bytes would fill one 'h' element exactly and are still refused. Slice stores are
    // stricter in this than extend(), which accepts bytes for such an array.
    EXPECT_EQ(raised([&] { set(h, slice(I(0), I(1)), B(std::string("\0\0", 2))); }),
              "NotImplementedError: array/bytes required on right side");

    // Growth takes exactly what is missing; shrinking leaves spare slots
    // that a later growth uses without moving the storage.
    ov_obj_t b = ba("abcde");
    set(b, slice(I(0), I(1)), B("xyz"));
    // Five bytes less the one replaced plus three new ones make seven.
    EXPECT_EQ(rec(b)->len, 7u);
    EXPECT_EQ(rec(b)->free, 0u);
    set(b, slice(I(0), I(4)), B(""));
    EXPECT_EQ(rec(b)->len, 3u);
    // The four removed bytes become spare slots, and the block is not given back or shortened.
    EXPECT_EQ(rec(b)->free, 4u);
    void *storage = rec(b)->items;
    set(b, slice(I(0), I(0)), B("12"));
    // Two of the four spare slots were used, so the storage did not need to move.
    EXPECT_EQ(rec(b)->free, 2u);
    EXPECT_EQ(rec(b)->items, storage);
    EXPECT_EQ(bytes_of(b), "12cde");
}

// A view cannot resize what it views. A slice store through it therefore needs a source with the
// same item size and the same number of elements as the target slice.
TEST_F(ArrayTest, ViewsWriteThroughAndKeepTheirLength) {
    ov_obj_t b = bytearray({I(4)});
    ov_obj_t m = memoryview(b);
    set(m, slice(I(1), I(3)), B("ab"));
    EXPECT_EQ(bytes_of(b), std::string("\0ab\0", 4));
    // Three bytes for two places. On a bytearray without a view this store would have grown it.
    EXPECT_EQ(raised([&] { set(m, slice(I(1), I(3)), B("abc")); }), "ValueError: lhs and rhs should be compatible");
    // One 'h' element has as many bytes as the two-byte target, but its item size differs, and
    // that decides.
    EXPECT_EQ(raised([&] { set(m, slice(I(0), I(2)), arr("h", {I(1)})); }),
              "ValueError: lhs and rhs should be compatible");
    EXPECT_EQ(raised([&] { set(m, slice(I(0), I(1)), list_of({I(1)})); }),
              "NotImplementedError: array/bytes required on right side");
    // Overlapping source and target within one storage.
    set(m, slice(I(0), I(3)), get(m, slice(I(1), none())));
    // The source starts one byte behind the target and overlaps it. From 00 'a' 'b' 00 the first
    // three bytes become 'a' 'b' 00 and the last stays, so the copy has to behave as if the source
    // were read first.
    EXPECT_EQ(bytes_of(b), std::string("ab\0\0", 4));
    set(m, I(3), I(7));
    EXPECT_EQ(get(b, I(3)), I(7));

    // A view of a view shares the storage and the offset.
    ov_obj_t again = memoryview(get(m, slice(I(2), none())));
    EXPECT_EQ(rec(again)->items, rec(b)->items);
    // The new view takes over the offset 2 of the slice it was made from. Starting again at 0
    // would expose bytes that the slice had left out.
    EXPECT_EQ(rec(again)->free, 2u);
    set(again, I(0), I(5));
    EXPECT_EQ(get(b, I(2)), I(5));
    // Four bytes less the offset of two: the length counts visible elements only.
    EXPECT_EQ(ov_obj_len(again), I(2));

    // Views of memory that may not be written refuse stores.
    ov_obj_t ro = memoryview(memoryview(B("ab")));
    EXPECT_EQ(raised([&] { set(ro, I(0), I(1)); }), "TypeError: 'memoryview' object doesn't support item assignment");
    EXPECT_EQ(get(ro, I(1)), I('b'));

    // Offsets are 24 bits wide.
    ov_obj_t wide = ov_obj_new_memoryview('B', 0x1000002, nullptr);
    // The largest offset that fits in 24 bits. One more has to raise, since keeping only the low
    // 24 bits would turn it into 0 and silently show the start of the storage.
    EXPECT_EQ(rec(get(wide, slice(I(0xffffff), none())))->free, 0xffffffu);
    EXPECT_EQ(raised([&] { get(wide, slice(I(0x1000000), none())); }),
              "OverflowError: memoryview offset too large");
}

// A cast keeps the bytes and changes how they are divided, so both the length in bytes and the
// starting byte have to be multiples of the new item size.
TEST_F(ArrayTest, MemoryviewCast) {
    ov_obj_t b = bytearray({I(8)});
    // Six bytes make three elements of two bytes. The four-byte 'i' in the next check does not
    // divide six.
    EXPECT_EQ(ov_obj_len(meth(memoryview(bytearray({I(6)})), "cast", {S("h")})), I(3));
    EXPECT_EQ(raised([&] { meth(memoryview(bytearray({I(6)})), "cast", {S("i")}); }),
              "TypeError: memoryview: length is not a multiple of itemsize");
    EXPECT_EQ(raised([&] { meth(memoryview(b), "cast", {S("x")}); }), "ValueError: bad typecode");
    // The offset is rescaled and the view stays writable.
    ov_obj_t words = meth(get(memoryview(b), slice(I(2), I(6))), "cast", {S("h")});
    // The slice starts at byte 2, which is element 1 once elements are two bytes wide.
    EXPECT_EQ(rec(words)->free, 1u);
    EXPECT_EQ(ov_obj_len(words), I(2));
    set(words, I(1), I(0x0201));
    // Element 1 of the cast view lies at byte 2 + 1 * 2 = 4, and 0x0201 is stored with its low
    // byte first.
    EXPECT_EQ(bytes_of(b), std::string("\0\0\0\0\x01\x02\0\0", 8));
    // Casting back turns the offset of 1 into 2 again and the two elements into four, so the view
    // shows bytes 2 to 5, the same range as before the first cast.
    ov_obj_t back = meth(words, "cast", {S("B")});
    EXPECT_EQ(repr(items_of(back)), "[0, 0, 1, 2]");
    // A view that starts inside an element of the new size.
    EXPECT_EQ(raised([&] { meth(get(memoryview(b), slice(I(1), I(7))), "cast", {S("h")}); }),
              "TypeError: memoryview: offset is not a multiple of itemsize");
    // Read-only stays read-only.
    ov_obj_t ro = meth(memoryview(B("abcd")), "cast", {S("h")});
    EXPECT_EQ(raised([&] { set(ro, I(0), I(1)); }), "TypeError: 'memoryview' object doesn't support item assignment");
    // Reading still works: 'a' is 0x61 and comes first in memory, which makes it the low byte.
    EXPECT_EQ(get(ro, I(0)), I(0x6261));
}

// A memoryview holds only the address of the storage it views; moving that
// storage would leave the view on the old block and lose its writes. So a
// bytearray or array keeps its length once a view of it has been made.
TEST_F(ArrayTest, SharedStorageKeepsItsLength) {
    ov_obj_t b = ba("ab");
    // Making this view is what fixes the length of b. The same operations succeed on a bytearray
    // that has no view.
    ov_obj_t m = memoryview(b);
    const std::string refused = "RuntimeError: can't resize bytearray: its memory is shared";
    EXPECT_EQ(raised([&] { meth(b, "append", {I(1)}); }), refused);
    EXPECT_EQ(raised([&] { meth(b, "extend", {B("x")}); }), refused);
    EXPECT_EQ(raised([&] { meth(b, "extend", {list_of({I(1)})}); }), refused);
    EXPECT_EQ(raised([&] { binop(OV_BINARY_OP_INPLACE_ADD, b, B("x")); }), refused);
    EXPECT_EQ(raised([&] { binop(OV_BINARY_OP_INPLACE_MULTIPLY, b, I(2)); }), refused);
    // Shrinking is refused like growth, here to nothing and two checks below by one byte, even
    // though it would need no new storage.
    EXPECT_EQ(raised([&] { binop(OV_BINARY_OP_INPLACE_MULTIPLY, b, I(0)); }), refused);
    EXPECT_EQ(raised([&] { set(b, slice(I(0), I(1)), B("xyz")); }), refused);
    EXPECT_EQ(raised([&] { set(b, slice(I(0), I(1)), B("")); }), refused);
    // Checked once after the whole series, so it shows that none of the refused operations changed
    // a byte before raising.
    EXPECT_EQ(bytes_of(b), "ab");
    EXPECT_EQ(rec(m)->items, rec(b)->items);

    // What keeps the length still works, and both sides see every write.
    set(b, slice(I(0), I(2)), B("xy"));
    // An extend that adds nothing is allowed, from a buffer as well as from an empty list. The
    // refusal depends on an actual change of length and not on which method is called; multiplying
    // by 1 passes for the same reason.
    meth(b, "extend", {B("")});
    meth(b, "extend", {list_of({})});
    binop(OV_BINARY_OP_INPLACE_MULTIPLY, b, I(1));
    set(m, I(0), I('A'));
    set(b, I(1), I('B'));
    EXPECT_EQ(bytes_of(b), "AB");
    EXPECT_EQ(bytes_of(m), "AB");

    // New objects made from it have storage of their own.
    ov_obj_t copy = get(b, slice(none(), none()));
    meth(copy, "append", {I('C')});
    ov_obj_t sum = binop(OV_BINARY_OP_ADD, b, B("C"));
    meth(sum, "append", {I('D')});
    ov_obj_t rebuilt = bytearray({b});
    meth(rebuilt, "append", {I('E')});
    // The slice became "ABC", the sum "ABCD" and the rebuilt bytearray "ABE". The fixed length
    // belongs to b and is not inherited by its copies.
    EXPECT_EQ(bytes_of(copy) + bytes_of(sum) + bytes_of(rebuilt), "ABCABCDABE");

    // Arrays too, also when the view is made through a slice or cast of it.
    ov_obj_t a = arr("h", {I(1)});
    // The view is dropped at once, and the append below is refused all the same: it matters that a
    // view was made, not that one is still in use.
    meth(memoryview(a), "cast", {S("B")});
    EXPECT_EQ(raised([&] { meth(a, "append", {I(2)}); }), "RuntimeError: can't resize array: its memory is shared");
    // A view of a bytes object changes nothing for anyone.
    ov_obj_t other = ba("cd");
    memoryview(B("cd"));
    meth(other, "append", {I('e')});
    EXPECT_EQ(bytes_of(other), "cde");
}

// Borrowed memory is written in place and never handed to the heap.
TEST_F(ArrayTest, BytearrayByRef) {
    // The object is told of three bytes only. The fourth is a guard, and its value 4 further down
    // shows that no operation wrote past the length.
    static uint8_t storage[4] = {1, 2, 3, 4};
    ov_obj_t b = ov_obj_new_bytearray_by_ref(3, storage);
    EXPECT_EQ(rec(b)->items, (void *)storage);
    // Without spare slots no append can slip into the memory behind the borrowed bytes.
    EXPECT_EQ(rec(b)->free, 0u);
    set(b, I(0), I(9));
    EXPECT_EQ(storage[0], 9);
    EXPECT_EQ(repr(b), "bytearray(b'\\t\\x02\\x03')");
    // Refused although no view has been made yet: an object over borrowed memory is fixed from its
    // creation. The wording is the one used for viewed storage.
    EXPECT_EQ(raised([&] { meth(b, "append", {I(5)}); }), "RuntimeError: can't resize bytearray: its memory is shared");
    EXPECT_EQ(raised([&] { meth(b, "extend", {B("xy")}); }),
              "RuntimeError: can't resize bytearray: its memory is shared");
    EXPECT_EQ(storage[3], 4);
    set(memoryview(b), I(1), I(7));
    EXPECT_EQ(storage[1], 7);
    set(b, slice(I(0), I(3)), B("xyz"));
    // Three bytes replace three, so the store goes straight into the caller's memory, which is
    // read here without going through the object.
    EXPECT_EQ(std::string((char *)storage, 4), "xyz\x04");
}

TEST_F(ArrayTest, ConstructorsForC) {
    uint8_t src[3] = {1, 2, 3};
    ov_obj_t copy = ov_obj_new_bytearray(3, src);
    // Changed after construction to show that the bytes were copied; the by-reference constructor
    // would let the 9 through.
    src[0] = 9;
    EXPECT_EQ(bytes_of(copy), "\x01\x02\x03");
    // A null source is accepted together with a length of zero, and the result is an ordinary
    // empty bytearray.
    EXPECT_EQ(repr(ov_obj_new_bytearray(0, nullptr)), "bytearray(b'')");
    ov_obj_t zeros = ov_obj_new_bytearray_of_zeros(4);
    EXPECT_EQ(bytes_of(zeros), std::string(4, '\0'));
    // The zeros live in storage of the object's own, so it can grow, unlike one made over borrowed
    // memory.
    meth(zeros, "append", {I(1)});
    EXPECT_EQ(ov_obj_len(zeros), I(5));

    uint16_t words[3] = {1, 0xffff, 3};
    // The length counts elements, so three is right for six bytes. A plain typecode gives a
    // read-only view although the C array itself is writable.
    ov_obj_t ro = ov_obj_new_memoryview('H', 3, words);
    EXPECT_EQ(get(ro, I(1)), I(65535));
    EXPECT_EQ(rec(ro)->free, 0u);
    EXPECT_EQ(raised([&] { set(ro, I(2), I(0)); }), "TypeError: 'memoryview' object doesn't support item assignment");
    // Write access is requested by a flag combined with the typecode. The cast turns the int that
    // | yields back into a char.
    ov_obj_t rw = ov_obj_new_memoryview((char)('h' | OV_OBJ_ARRAY_TYPECODE_FLAG_RW), 3, words);
    set(rw, I(-1), I(-2));
    EXPECT_EQ(words[2], 0xfffe);
    // The same two bytes, 0xfffe, read as -2 through the code 'h'; the first view, with 'H', would
    // show 65534.
    EXPECT_EQ(get(rw, I(2)), I(-2));
    ov_buffer_info_t info;
    EXPECT_TRUE(ov_get_buffer(rw, &info, OV_BUFFER_WRITE));
    // The flag given at construction is not reported, so a reader of the buffer can compare the
    // typecode directly.
    EXPECT_EQ(info.typecode, 'h');
}

// A bytearray compares by content with bytes, bytearrays and views, as unsigned bytes. With a str
// or an int the answer is False, for < as well as for ==, and no error is raised. If one side is a
// prefix of the other, the longer one is greater.
TEST_F(ArrayTest, Comparisons) {
    // Arrays of the same integer code can be tested for equality. Ordering works for unsigned
    // codes, and signed 'b' against 'b' is refused. Between 'b' and 'B' the bytes are compared as
    // unsigned, so -1 is 0xff and not less than 1. For 'H', 256 is stored as 00 01 and 1 as 01 00;
    // comparing those bytes from the front would put 256 first.
    const Case cases[] = {
        {"ba(b'\\x80') == b'\\x80'", [] { return binop(OV_BINARY_OP_EQUAL, ba("\x80"), B("\x80")); }, "True"},
        {"b'\\x80' == ba(b'\\x80')", [] { return binop(OV_BINARY_OP_EQUAL, B("\x80"), ba("\x80")); }, "True"},
        {"ba(b'ab') != b'ab'", [] { return binop(OV_BINARY_OP_NOT_EQUAL, ba("ab"), B("ab")); }, "False"},
        {"ba(b'ab') == ba(b'abc')", [] { return binop(OV_BINARY_OP_EQUAL, ba("ab"), ba("abc")); }, "False"},
        {"ba(b'ab') < b'abc'", [] { return binop(OV_BINARY_OP_LESS, ba("ab"), B("abc")); }, "True"},
        {"ba(b'\\x80') > b'\\x7f'", [] { return binop(OV_BINARY_OP_MORE, ba("\x80"), B("\x7f")); }, "True"},
        {"ba(b'b') >= memoryview(b'b')", [] { return binop(OV_BINARY_OP_MORE_EQUAL, ba("b"), memoryview(B("b"))); },
         "True"},
        {"ba(b'a') == 'a'", [] { return binop(OV_BINARY_OP_EQUAL, ba("a"), S("a")); }, "False"},
        {"'a' == ba(b'a')", [] { return binop(OV_BINARY_OP_EQUAL, S("a"), ba("a")); }, "False"},
        {"ba(b'a') == 97", [] { return binop(OV_BINARY_OP_EQUAL, ba("a"), I(97)); }, "False"},
        {"ba(b'a') < 5", [] { return binop(OV_BINARY_OP_LESS, ba("a"), I(5)); }, "False"},
        {"memoryview(b'ab') == b'ab'", [] { return binop(OV_BINARY_OP_EQUAL, memoryview(B("ab")), B("ab")); },
         "True"},
        {"array('b', [1]) == array('b', [1])",
         [] { return binop(OV_BINARY_OP_EQUAL, arr("b", {I(1)}), arr("b", {I(1)})); }, "True"},
        {"array('h', [1, -1]) == array('h', [1, -1])",
         [] { return binop(OV_BINARY_OP_EQUAL, arr("h", {I(1), I(-1)}), arr("h", {I(1), I(-1)})); }, "True"},
        {"array('f', [1.0]) == array('f', [1.0])",
         [] {
             // Float arrays are refused even with equal contents, and the next row shows that this
             // does not depend on there being any elements.
             return binop(OV_BINARY_OP_EQUAL, arr("f", {ov_obj_new_float(1.0f)}), arr("f", {ov_obj_new_float(1.0f)}));
         },
         "!NotImplementedError: "},
        {"array('d', []) == array('d', [])", [] { return binop(OV_BINARY_OP_EQUAL, arr("d", {}), arr("d", {})); },
         "!NotImplementedError: "},
        {"array('b', [1]) < array('b', [2])",
         [] { return binop(OV_BINARY_OP_LESS, arr("b", {I(1)}), arr("b", {I(2)})); }, "!NotImplementedError: "},
        {"array('b', [1]) == array('h', [1])",
         [] { return binop(OV_BINARY_OP_EQUAL, arr("b", {I(1)}), arr("h", {I(1)})); }, "!NotImplementedError: "},
        // array compares only with its own type for equality (no flag for
        // other types), and bytes compares by value with nobody else.
        {"array('h', [1]) == b'\\x01\\x00'",
         [] { return binop(OV_BINARY_OP_EQUAL, arr("h", {I(1)}), B(std::string("\x01\x00", 2))); }, "False"},
        {"bytearray(b'\\x01\\x00') == array('h', [1])",
         [] { return binop(OV_BINARY_OP_EQUAL, ba(std::string("\x01\x00", 2)), arr("h", {I(1)})); },
         "!NotImplementedError: "},
        {"array('B', [1]) < array('B', [2])",
         [] { return binop(OV_BINARY_OP_LESS, arr("B", {I(1)}), arr("B", {I(2)})); }, "True"},
        {"array('b', [-1]) < array('B', [1])",
         [] { return binop(OV_BINARY_OP_LESS, arr("b", {I(-1)}), arr("B", {I(1)})); }, "False"},
        // Unsigned elements of several bytes order by value, not by their
        // little-endian bytes.
        {"array('H', [256]) < array('H', [1])",
         [] { return binop(OV_BINARY_OP_LESS, arr("H", {I(256)}), arr("H", {I(1)})); }, "False"},
        {"array('H', [1]) < array('H', [256])",
         [] { return binop(OV_BINARY_OP_LESS, arr("H", {I(1)}), arr("H", {I(256)})); }, "True"},
        {"array('H', [1, 2]) <= array('H', [1, 2])",
         [] { return binop(OV_BINARY_OP_LESS_EQUAL, arr("H", {I(1), I(2)}), arr("H", {I(1), I(2)})); }, "True"},
        {"array('H', [1]) < array('H', [1, 0])",
         [] { return binop(OV_BINARY_OP_LESS, arr("H", {I(1)}), arr("H", {I(1), I(0)})); }, "True"},
        {"array('H', [1, 0]) >= array('H', [1])",
         [] { return binop(OV_BINARY_OP_MORE_EQUAL, arr("H", {I(1), I(0)}), arr("H", {I(1)})); }, "True"},
        {"array('I', [2**24]) > array('I', [255])",
         [] { return binop(OV_BINARY_OP_MORE, arr("I", {I(1 << 24)}), arr("I", {I(255)})); }, "True"},
        {"array('Q', [2**32]) > array('Q', [2**32 - 1])",
         [] {
             // The low four bytes of 2**32 are all zero and those of 2**32 - 1 are all 0xff, so a
             // comparison that looked only at the lower half would give the opposite answer.
             return binop(OV_BINARY_OP_MORE, arr("Q", {ov_obj_new_int_from_ll(1ll << 32)}),
                          arr("Q", {ov_obj_new_int_from_uint(0xffffffff)}));
         },
         "True"},
    };
    CHECK_CASES(cases);
}

// On a bytearray `in` looks for a run of bytes: b'bd' is not found in b'abc' although both letters
// occur, and an empty run is found. The left side may be any of bytes, bytearray or memoryview.
TEST_F(ArrayTest, Containment) {
    // Operands without bytes differ: an int raises NotImplementedError, while a str or None is
    // simply not contained. A view is not searched at all, so b'b' in memoryview(b'abc') is False
    // even though the byte is there.
    const Case cases[] = {
        {"b'b' in ba", [] { return binop(OV_BINARY_OP_IN, B("b"), ba("abc")); }, "True"},
        {"b'bd' in ba", [] { return binop(OV_BINARY_OP_IN, B("bd"), ba("abc")); }, "False"},
        {"b'abcd' in ba", [] { return binop(OV_BINARY_OP_IN, B("abcd"), ba("abc")); }, "False"},
        {"b'' in ba", [] { return binop(OV_BINARY_OP_IN, B(""), ba("abc")); }, "True"},
        {"ba(b'bc') in ba", [] { return binop(OV_BINARY_OP_IN, ba("bc"), ba("abc")); }, "True"},
        {"memoryview(b'c') in ba", [] { return binop(OV_BINARY_OP_IN, memoryview(B("c")), ba("abc")); }, "True"},
        {"98 in ba", [] { return binop(OV_BINARY_OP_IN, I(98), ba("abc")); }, "!NotImplementedError: "},
        {"'b' in ba", [] { return binop(OV_BINARY_OP_IN, S("b"), ba("abc")); }, "False"},
        {"None in ba", [] { return binop(OV_BINARY_OP_IN, none(), ba("abc")); }, "False"},
        {"b'b' in memoryview(b'abc')", [] { return binop(OV_BINARY_OP_IN, B("b"), memoryview(B("abc"))); },
         "False"},
        {"1 in array('b', [1])", [] { return binop(OV_BINARY_OP_IN, I(1), arr("b", {I(1)})); },
         "!NotImplementedError: "},
        {"b'\\x01' in array('b', [1])", [] { return binop(OV_BINARY_OP_IN, B("\x01"), arr("b", {I(1)})); }, "False"},
    };
    CHECK_CASES(cases);
}

// The left operand decides the type of a sum: a bytearray plus bytes is a bytearray, and bytes
// plus a bytearray is bytes. On an 'h' array the right side is taken as raw storage in whole
// elements, so 02 00 03 adds just the value 2.
TEST_F(ArrayTest, Operators) {
    // A negative repeat count gives an empty result and True counts as 1. Views support neither +
    // nor *. Lengths are in elements, so two 'i' values behind a view count as 2 and not 8.
    const Case cases[] = {
        {"ba + b'cd'", [] { return binop(OV_BINARY_OP_ADD, ba("ab"), B("cd")); }, "bytearray(b'abcd')"},
        {"ba + memoryview(b'c')", [] { return binop(OV_BINARY_OP_ADD, ba("ab"), memoryview(B("c"))); },
         "bytearray(b'abc')"},
        {"ba() + ba()", [] { return binop(OV_BINARY_OP_ADD, bytearray({}), bytearray({})); }, "bytearray(b'')"},
        {"ba + 'c'", [] { return binop(OV_BINARY_OP_ADD, ba("ab"), S("c")); },
         "!TypeError: unsupported types for __add__: 'bytearray', 'str'"},
        {"b'ab' + ba", [] { return binop(OV_BINARY_OP_ADD, B("ab"), ba("cd")); }, "b'abcd'"},
        {"array('h', [1]) + b'\\x02\\x00\\x03'",
         [] { return binop(OV_BINARY_OP_ADD, arr("h", {I(1)}), B(std::string("\x02\x00\x03", 3))); },
         "array('h', [1, 2])"},
        {"array('h', [1]) + array('h', [2])", [] { return binop(OV_BINARY_OP_ADD, arr("h", {I(1)}), arr("h", {I(2)})); },
         "array('h', [1, 2])"},
        {"memoryview + b'b'", [] { return binop(OV_BINARY_OP_ADD, memoryview(B("a")), B("b")); },
         "!TypeError: unsupported types for __add__: 'memoryview', 'bytes'"},
        {"ba * 3", [] { return binop(OV_BINARY_OP_MULTIPLY, ba("ab"), I(3)); }, "bytearray(b'ababab')"},
        {"2 * ba", [] { return binop(OV_BINARY_OP_MULTIPLY, I(2), ba("ab")); }, "bytearray(b'abab')"},
        {"ba * -1", [] { return binop(OV_BINARY_OP_MULTIPLY, ba("ab"), I(-1)); }, "bytearray(b'')"},
        {"ba * True", [] { return binop(OV_BINARY_OP_MULTIPLY, ba("ab"), ov_const_true); }, "bytearray(b'ab')"},
        {"array('h', [-1]) * 2", [] { return binop(OV_BINARY_OP_MULTIPLY, arr("h", {I(-1)}), I(2)); },
         "array('h', [-1, -1])"},
        {"ba * 1.5", [] { return binop(OV_BINARY_OP_MULTIPLY, ba("a"), ov_obj_new_float(1.5f)); },
         "!TypeError: unsupported types for __mul__: 'bytearray', 'float'"},
        {"memoryview * 2", [] { return binop(OV_BINARY_OP_MULTIPLY, memoryview(B("a")), I(2)); },
         "!TypeError: unsupported types for __mul__: 'memoryview', 'int'"},
        {"len(array('q', [1, 2]))", [] { return ov_obj_len(arr("q", {I(1), I(2)})); }, "2"},
        {"len(memoryview(array('i', [1, 2])))", [] { return ov_obj_len(memoryview(arr("i", {I(1), I(2)}))); },
         "2"},
        {"bool(bytearray())", [] { return ov_obj_new_bool(ov_obj_is_true(bytearray({}))); }, "False"},
        {"bool(memoryview(b'a'))", [] { return ov_obj_new_bool(ov_obj_is_true(memoryview(B("a")))); }, "True"},
        {"bool(memoryview(b'ab')[2:])",
         [] { return ov_obj_new_bool(ov_obj_is_true(get(memoryview(B("ab")), slice(I(2), none())))); }, "False"},
        {"hash(bytearray())", [] { return ov_unary_op(OV_UNARY_OP_HASH, bytearray({})); },
         "!TypeError: unsupported type for __hash__: 'bytearray'"},
    };
    CHECK_CASES(cases);

    // In place: the same object, grown or repeated.
    ov_obj_t b = ba("ab");
    // The returned object is compared with b itself, not by content: an in-place operator must not
    // answer with a new bytearray.
    EXPECT_EQ(binop(OV_BINARY_OP_INPLACE_ADD, b, B("c")), b);
    // In-place addition works like extend() and so takes a list as well as a buffer.
    EXPECT_EQ(binop(OV_BINARY_OP_INPLACE_ADD, b, list_of({I('d')})), b);
    EXPECT_EQ(binop(OV_BINARY_OP_INPLACE_MULTIPLY, b, I(2)), b);
    EXPECT_EQ(bytes_of(b), "abcdabcd");
    // The list item had left seven spare slots, of which the repeat needed four. None is left, so
    // the repeat sets the storage to exactly the eight bytes in use.
    EXPECT_EQ(rec(b)->free, 0u);
    binop(OV_BINARY_OP_INPLACE_MULTIPLY, b, I(0));
    EXPECT_EQ(ov_obj_len(b), I(0));
    // After a repeat by 0 the array has to be an ordinary empty one that can grow again, with
    // nothing of the old contents returning.
    meth(b, "append", {I('z')});
    EXPECT_EQ(bytes_of(b), "z");
    ov_obj_t a = arr("h", {I(1)});
    binop(OV_BINARY_OP_INPLACE_ADD, a, arr("h", {I(2)}));
    binop(OV_BINARY_OP_INPLACE_MULTIPLY, a, I(2));
    EXPECT_EQ(repr(a), "array('h', [1, 2, 1, 2])");
    ov_obj_t m = memoryview(ba("a"));
    // Only the first ten characters, "TypeError:", are compared, so the rest of the message may
    // change without breaking the test.
    EXPECT_EQ(raised([&] { binop(OV_BINARY_OP_INPLACE_ADD, m, B("b")); }).substr(0, 10), "TypeError:");
    EXPECT_EQ(raised([&] { binop(OV_BINARY_OP_INPLACE_MULTIPLY, m, I(2)); }).substr(0, 10), "TypeError:");
}

// Iteration has to respect the offset and the length of a view and the element type of an array.
// An iterator that started at the beginning of the storage would pass the plain cases and fail the
// sliced ones.
TEST_F(ArrayTest, IterationYieldsTheVisibleElements) {
    EXPECT_EQ(repr(items_of(ba("ab"))), "[97, 98]");
    EXPECT_EQ(repr(items_of(get(memoryview(B("abcd")), slice(I(1), I(3))))), "[98, 99]");
    EXPECT_EQ(repr(items_of(arr("h", {I(1), I(-2)}))), "[1, -2]");
    // The offset is in elements, so one step skips the four bytes of the first 'i' value.
    EXPECT_EQ(repr(items_of(get(memoryview(arr("i", {I(1), I(2), I(3)})), slice(I(1), none())))), "[2, 3]");
    // 258 is 0x0102 and its low byte comes first in memory.
    EXPECT_EQ(repr(items_of(meth(memoryview(arr("h", {I(258)})), "cast", {S("B")}))), "[2, 1]");
    EXPECT_EQ(repr(items_of(bytearray({}))), "[]");
    // A heap iterator, and one over an array that grows meanwhile.
    ov_obj_t b = ba("ab");
    ov_obj_t it = ov_getiter(b, nullptr);
    EXPECT_EQ(ov_iternext(it), I('a'));
    // Adds 15 bytes behind the iterator's back, which may move the storage. The iterator must
    // therefore look up address and length in the array at each step.
    meth(b, "extend", {B("cdefghijklmnopq")});
    ov_obj_t rest = items_of(it);
    // 2 + 15 bytes less the 'a' already taken. A length remembered at the start would have left
    // only one.
    EXPECT_EQ(ov_obj_len(rest), I(16));
}

TEST_F(ArrayTest, Printing) {
    EXPECT_EQ(repr(arr("h", {I(1), I(-2)})), "array('h', [1, -2])");
    // The largest value of the unsigned 64-bit code; treated as signed it would print as -1.
    EXPECT_EQ(repr(arr("Q", {ov_obj_new_int_from_ull(UINT64_MAX)})), "array('Q', [18446744073709551615])");
    EXPECT_EQ(repr(array({S("B")})), "array('B')");
    // The explicit length of 5 keeps the final zero byte. The quote, the newline and the byte
    // above 0x7f each need their own treatment in the output.
    ov_obj_t b = ba(std::string("a'\n\x80\0", 5));
    // Because the content holds a single quote, the literal is wrapped in double quotes and the
    // quote needs no backslash.
    EXPECT_EQ(repr(b), "bytearray(b\"a'\\n\\x80\\x00\")");
    EXPECT_EQ(print_to_string(b, PRINT_STR), repr(b));
    EXPECT_EQ(repr(memoryview(b)), "<memoryview>");
}

TEST_F(ArrayTest, EachTypeSeesItsRunOfTheMethodTable) {
    // The two strings are lists of method names separated by single spaces, which the loop below
    // takes apart.
    struct Seen {
        ov_obj_t (*make)();
        const char *has;
        const char *lacks;
    };
    // The types offer overlapping sets. A bytearray has append and extend as well as the text
    // methods, an array has the first two without the text methods, and encode is found on str but
    // not on bytes or bytearray. The `lacks` lists matter as much as the others: they catch a type
    // that sees too much of the table.
    const Seen seen[] = {
        {[] { return ba("x"); }, "append extend hex fromhex decode find rfind index rindex join split splitlines "
                                 "rsplit startswith endswith strip lstrip rstrip format replace count partition "
                                 "rpartition center lower upper isspace isalpha isdigit isupper islower",
         "encode cast"},
        {[] { return array({S("b")}); }, "append extend", "hex decode find encode cast"},
        {[] { return memoryview(B("x")); }, "cast hex", "append extend decode find"},
        {[] { return B("x"); }, "hex fromhex decode find islower", "append extend encode"},
        {[] { return S("x"); }, "find islower encode", "append extend hex fromhex decode"},
    };
    for (const Seen &s : seen) {
        ov_obj_t o = s.make();
        // The first pass takes the names that must be found and the second those that must not.
        for (int want = 1; want >= 0; want--) {
            std::string names = want ? s.has : s.lacks;
            size_t pos = 0;
            while (pos < names.size()) {
                size_t end = names.find(' ', pos);
                // The last name has no space behind it. Its end is then the end of the string,
                // which puts pos one past the size and ends the loop.
                if (end == std::string::npos) {
                    end = names.size();
                }
                std::string name = names.substr(pos, end - pos);
                EXPECT_EQ(has_method(o, name.c_str()), want == 1) << ov_obj_get_type_str(o) << "." << name;
                pos = end + 1;
            }
        }
    }
}

// The text methods act on a bytearray's bytes, and results of the receiver's
// type are bytearrays of their own.
TEST_F(ArrayTest, TextMethodsOnBytearrays) {
    // The result of join() follows the separator and not the items: b'-' gives bytes even with a
    // bytearray among the items, and a bytearray separator gives a bytearray. The split parts and
    // the replaced text are likewise of the receiver's type.
    const Case cases[] = {
        {"decode", [] { return meth(ba("ab"), "decode"); }, "'ab'"},
        {"hex(':')", [] { return meth(ba("ab"), "hex", {S(":")}); }, "'61:62'"},
        {"memoryview.hex", [] { return meth(memoryview(B("\x01\xff")), "hex"); }, "'01ff'"},
        {"upper", [] { return meth(ba("ab"), "upper"); }, "bytearray(b'AB')"},
        {"find", [] { return meth(ba("abc"), "find", {B("c")}); }, "2"},
        {"split", [] { return meth(ba("a,b"), "split", {B(",")}); }, "[bytearray(b'a'), bytearray(b'b')]"},
        {"replace", [] { return meth(ba("aXa"), "replace", {B("a"), ba("yy")}); }, "bytearray(b'yyXyy')"},
        {"startswith", [] { return meth(ba("abc"), "startswith", {B("ab")}); }, "True"},
        {"fromhex",
         [] {
             // The class method as the type's attribute lookup binds it.
             ov_obj_t member = ov_obj_type_lookup_native(&ov_type_bytearray, qstr_from_str("fromhex"));
             // Laid out as ov_call_method_n_kw() expects: the function, the object it is bound to,
             // then the arguments.
             ov_obj_t dest[3];
             // No instance is passed, only the type, so the lookup fills the first two entries
             // with the function and the class. That class is what makes the result a bytearray.
             ov_convert_member_lookup(OV_OBJ_NULL, &ov_type_bytearray, member, dest);
             dest[2] = S("01 ff");
             // One positional argument and no keywords; the bound class in dest[1] is not counted.
             return ov_call_method_n_kw(1, 0, dest);
         },
         "bytearray(b'\\x01\\xff')"},
        {"b'-'.join", [] { return meth(B("-"), "join", {list_of({ba("a"), B("b")})}); }, "b'a-b'"},
        {"join", [] { return meth(ba("-"), "join", {list_of({B("a"), B("b")})}); }, "bytearray(b'a-b')"},
        {"append to array", [] { return meth(array({S("b")}), "append", {I(1)}); }, "None"},
    };
    CHECK_CASES(cases);
    // Nothing stripped: still a new object, so the result never aliases the
    // receiver.
    ov_obj_t b = ba("abc");
    ov_obj_t stripped = meth(b, "strip");
    // Compares the objects and not their contents. Returning the receiver would be harmless for
    // immutable bytes, but here a later change to one would show in the other.
    EXPECT_NE(stripped, b);
    EXPECT_EQ(bytes_of(stripped), "abc");
}

TEST_F(ArrayTest, ArrayModule) {
    ov_obj_t module = OV_OBJ_FROM_PTR(&ov_module_array);
    EXPECT_EQ(ov_load_attr(module, qstr_from_str("array")), T(&ov_type_array));
    EXPECT_EQ(repr(ov_load_attr(module, qstr_from_str("__name__"))), "'array'");
    // The builtin bytearray is not an attribute of the module, and asking for it raises instead of
    // giving a null result.
    EXPECT_EQ(raised([&] { ov_load_attr(module, qstr_from_str("bytearray")); }).substr(0, 15), "AttributeError:");
}

// What a C caller gets from ov_get_buffer(): the address of the first visible element, a length in
// bytes and a bare typecode. Write access is granted or denied for each object.
TEST_F(ArrayTest, BufferProtocol) {
    ov_buffer_info_t info;
    ov_obj_t b = ba("abc");
    // ASSERT and not EXPECT, because info holds nothing useful if the request fails and the checks
    // after it would read it anyway.
    ASSERT_TRUE(ov_get_buffer(b, &info, OV_BUFFER_RW));
    EXPECT_EQ(info.buf, rec(b)->items);
    EXPECT_EQ(info.len, 3u);
    EXPECT_EQ(info.typecode, OV_BYTEARRAY_TYPECODE);

    ov_obj_t a = arr("h", {I(1), I(2)});
    ASSERT_TRUE(ov_get_buffer(a, &info, OV_BUFFER_READ));
    // Two elements of two bytes. The length is in bytes here, while len() of the same array is 2.
    EXPECT_EQ(info.len, 4u);
    EXPECT_EQ(info.typecode, 'h');

    ov_obj_t data = B("abc");
    ov_obj_t view = get(memoryview(data), slice(I(1), none()));
    ASSERT_TRUE(ov_get_buffer(view, &info, OV_BUFFER_READ));
    // The view's offset is already added to the address, so a caller needs to know nothing about
    // views. The length shrinks with it, from 3 to 2.
    EXPECT_EQ(info.buf, (const void *)(((ov_obj_str_t *)OV_OBJ_TO_PTR(data))->data + 1));
    EXPECT_EQ(info.len, 2u);
    EXPECT_EQ(info.typecode, 'B');
    // Without the raise flag a refused request is reported through the return value. The same
    // request with the flag raises TypeError.
    EXPECT_FALSE(ov_get_buffer(view, &info, OV_BUFFER_WRITE));
    EXPECT_EQ(raised([&] { ov_get_buffer(view, &info, OV_BUFFER_WRITE | OV_BUFFER_RAISE_IF_UNSUPPORTED); }),
              "TypeError: object with buffer protocol required");

    // A writable view keeps the flag out of the typecode it reports.
    ov_obj_t words = get(meth(memoryview(arr("i", {I(1), I(2), I(3)})), "cast", {S("H")}), slice(I(2), none()));
    ASSERT_TRUE(ov_get_buffer(words, &info, OV_BUFFER_RW));
    EXPECT_EQ(info.typecode, 'H');
    // Three 'i' values are 12 bytes or six 'H' elements. Leaving out the first two leaves four
    // elements, which are 8 bytes.
    EXPECT_EQ(info.len, 8u);
    // Two elements of two bytes skip exactly the first 'i' value, so the address points to the
    // second, which is 2.
    EXPECT_EQ(*(const int32_t *)info.buf, 2);
    // The shared flag of a viewed array stays out of its typecode too.
    ASSERT_TRUE(ov_get_buffer(a, &info, OV_BUFFER_READ));
    // The view is made only for its effect on the array, which from now on carries the mark that
    // fixes its length. The buffer request and the printed form below must still show a plain 'h'.
    memoryview(a);
    ASSERT_TRUE(ov_get_buffer(a, &info, OV_BUFFER_READ));
    EXPECT_EQ(info.typecode, 'h');
    EXPECT_EQ(repr(a), "array('h', [1, 2])");
}

} // namespace
