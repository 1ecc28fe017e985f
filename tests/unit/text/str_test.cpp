// str and bytes: the method table against Python's results, the cases where
// this system differs or raises its own messages, indexing by code point,
// operators, construction, sharing and printing.
#include <string>
#include <vector>

#include "py/objslice.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "text_test_util.h"

namespace {

#include "text_cases.inc"

// Labels a failing row with the receiver's printed form, the method name and the number of
// arguments. EXPECT_EQ evaluates its streamed message only on failure, so passing rows never build
// this text.
std::string describe(const MethodCase &c) {
    return print_to_string(make(c.recv)) + "." + c.name + " (" + std::to_string(c.args.size()) + " args)";
}

// Runs each row of method_cases and compares one string: the printed result, or for a raised
// exception "!" followed by its type and message. Arguments and receiver are built inside the
// lambda, so a raise while making them is reported the same way.
TEST_F(TextTest, MethodsAgreeWithPython) {
    for (const MethodCase &c : method_cases) {
        std::string got = outcome([&] {
            CallArgs args(c.args, c.kw);
            return args.call(make(c.recv), c.name.c_str());
        });
        EXPECT_EQ(got, c.expected) << describe(c);
    }
}

struct Expect {
    std::string (*run)();
    const char *expected;
};

// Calls a method on a str receiver and returns the outcome as text, so results and exceptions can
// be compared with one EXPECT_EQ.
std::string m(const std::string &recv, const char *name, std::initializer_list<ov_obj_t> args) {
    return outcome([&] { return call_method(str_obj(recv), name, args); });
}
// The same for a bytes receiver; messages and printed forms differ between the two types, so the
// tests pick one explicitly.
std::string mb(const std::string &recv, const char *name, std::initializer_list<ov_obj_t> args) {
    return outcome([&] { return call_method(bytes_obj(recv), name, args); });
}
// Takes a C string, so the text ends at the first zero byte. A value holding a zero byte has to go
// through bytes_obj with a std::string, as Operators does.
ov_obj_t S(const char *s) { return str_obj(s); }
ov_obj_t B(const char *s) { return bytes_obj(s); }
ov_obj_t I(ov_int_t i) { return OV_OBJ_NEW_SMALL_INT(i); }

TEST_F(TextTest, MethodErrorsAndTheirMessages) {
    EXPECT_EQ(m("x", "split", {S("")}), "!ValueError: empty separator");
    EXPECT_EQ(m("x", "rsplit", {S(""), I(1)}), "!ValueError: empty separator");
    EXPECT_EQ(m("x", "partition", {S("")}), "!ValueError: empty separator");
    EXPECT_EQ(m("abc", "index", {S("z")}), "!ValueError: substring not found");
    EXPECT_EQ(m("abc", "rindex", {S("z")}), "!ValueError: substring not found");
    // Only a non-negative limit is refused here: the next test passes -1 with None and gets the
    // full split.
    EXPECT_EQ(m("a b", "rsplit", {ov_const_none, I(1)}), "!NotImplementedError: rsplit(None,n)");
    EXPECT_EQ(m("abc", "find", {I(1)}), "!TypeError: can't convert 'int' object to str implicitly");
    EXPECT_EQ(m("abc", "find", {B("a")}), "!TypeError: can't convert 'bytes' object to str implicitly");
    EXPECT_EQ(mb("abc", "find", {S("a")}), "!TypeError: can't convert 'str' object to bytes implicitly");
    // One str and one bytes item: whichever type the receiver has, exactly one item disagrees with
    // it, so the same list serves both join checks.
    ov_obj_t mixed = ov_obj_new_list(0, nullptr);
    ov_obj_list_append(mixed, S("x"));
    ov_obj_list_append(mixed, B("y"));
    EXPECT_EQ(m("ab", "join", {mixed}),
              "!TypeError: join expects a list of str/bytes objects consistent with self object");
    EXPECT_EQ(mb("-", "join", {mixed}),
              "!TypeError: join expects a list of str/bytes objects consistent with self object");
    // The count in the message includes the receiver: three arguments are passed and four are
    // reported.
    EXPECT_EQ(m("abc", "encode", {S("utf-8"), S("strict"), S("x")}),
              "!TypeError: function expected at most 3 arguments, got 4");
}

TEST_F(TextTest, WhereThisSystemDiffersFromPython) {
    // center puts (width - length) // 2 on the left, the rest on the right.
    EXPECT_EQ(m("ab", "center", {I(5)}), "' ab  '");
    // Character classes and case changes cover ASCII only.
    EXPECT_EQ(m("\xc3\xa9", "isalpha", {}), "False");
    // The literal is split because a hex escape takes every hex digit that follows, so "\xa9a"
    // would be read as one escape. The two bytes of "é" pass through unchanged while "a" becomes
    // "A".
    EXPECT_EQ(m("\xc3\xa9" "a", "upper", {}), "'\xc3\xa9" "A'");
    // rsplit(None, n) is not offered.
    EXPECT_EQ(m(" a b ", "rsplit", {ov_const_none, I(-1)}), "['a', 'b']");
}

TEST_F(TextTest, NonAsciiTextStaysValidUtf8) {
    // An empty pattern goes between code points, not between bytes.
    EXPECT_EQ(m("\xc3\xa9", "replace", {S(""), S("-")}), "'-\xc3\xa9-'");
    // The limit counts insertions: one goes before "a" and one before "é", then the rest is copied
    // as it stands, so "b" gets none.
    EXPECT_EQ(m("a\xc3\xa9" "b", "replace", {S(""), S("|"), I(2)}), "'|a|\xc3\xa9" "b'");
    // strip removes whole characters: stripping "é" (C3 A9) from "ãé" (C3 A3 C3 A9)
    // must not take the C3 of "ã".
    EXPECT_EQ(m("\xc3\xa3\xc3\xa9", "strip", {S("\xc3\xa9")}), "'\xc3\xa3'");
    // Stripping goes on from the left until a whole character does not match. "ã" starts with the
    // same byte C3 as "é" but stops the scan.
    EXPECT_EQ(m("\xc3\xa9\xc3\xa3\xc3\xa9", "lstrip", {S("\xc3\xa9")}), "'\xc3\xa3\xc3\xa9'");
    // From the right the scan must find where a character starts before comparing it; the last "é"
    // goes and "ã" before it stays complete.
    EXPECT_EQ(m("\xc3\xa9\xc3\xa3\xc3\xa9", "rstrip", {S("\xc3\xa9")}), "'\xc3\xa9\xc3\xa3'");
    EXPECT_EQ(m("\xe2\x82\xac" "x\xe2\x82\xac", "strip", {S("\xe2\x82\xac")}), "'x'");
    // bytes strip byte by byte.
    EXPECT_EQ(mb("\xc3\xa3\xc3\xa9", "strip", {B("\xc3\xa9")}), "b'\\xa3'");
    // Code-point indices and counts.
    EXPECT_EQ(m("a\xc3\xb1" "b", "find", {S("b")}), "2");
    // The last "ñ" starts at byte 4 but is code point 3, so the byte position found has to be
    // converted before it is returned.
    EXPECT_EQ(m("a\xc3\xb1" "b\xc3\xb1", "rfind", {S("\xc3\xb1")}), "3");
    // The start is a code point too: 2 means byte 3, where "b" is. Taken as a byte offset it would
    // fall inside "ñ".
    EXPECT_EQ(m("a\xc3\xb1" "b", "find", {S("b"), I(2)}), "2");
    // An empty pattern matches at each code point boundary, including both ends: three characters
    // give 4, where counting bytes would give 5.
    EXPECT_EQ(m("a\xc3\xb1" "b", "count", {S("")}), "4");
    // Code point 1 is "a" at byte 2; byte 1 is the second half of "ñ" and would not match.
    EXPECT_EQ(m("\xc3\xb1" "ab", "startswith", {S("a"), I(1)}), "True");
    // Width is measured in characters: 3 - 1 leaves two spaces, one on each side. Measured in
    // bytes, only one space would be added.
    EXPECT_EQ(m("\xc3\xa9", "center", {I(3)}), "' \xc3\xa9 '");
    EXPECT_EQ(m("x\xc3\xa9y", "split", {S("\xc3\xa9")}), "['x', 'y']");
}

// The sentinel in the value position asks for a load. Passing a real object there asks for a
// store, which the last check of IndexingBySlicesAndCodePoints does.
ov_obj_t sub(ov_obj_t o, ov_obj_t index) { return ov_obj_subscr(o, index, OV_OBJ_SENTINEL); }
ov_obj_t slice(ov_obj_t a, ov_obj_t b, ov_obj_t step = ov_const_none) { return ov_obj_new_slice(a, b, step); }

TEST_F(TextTest, IndexingBySlicesAndCodePoints) {
    // Three code points in four bytes, so a byte-based index or length would give different
    // answers below.
    ov_obj_t s = S("a\xc3\xb1" "b");
    ov_obj_t none = ov_const_none;
    EXPECT_EQ(outcome([&] { return sub(s, I(1)); }), "'\xc3\xb1'");
    EXPECT_TRUE(ov_obj_is_qstr(sub(s, I(1)))); // single characters are interned
    EXPECT_EQ(outcome([&] { return ov_obj_len(s); }), "3");
    EXPECT_EQ(outcome([&] { return sub(s, I(-1)); }), "'b'");
    // -3 is the lowest valid index for three characters: it becomes 0. -4 would become -1 and
    // raises.
    EXPECT_EQ(outcome([&] { return sub(s, I(-3)); }), "'a'");
    EXPECT_EQ(outcome([&] { return sub(s, I(5)); }), "!IndexError: string index out of range");
    // The index equal to the length is already out of range, although the same number is accepted
    // as a slice end.
    EXPECT_EQ(outcome([&] { return sub(s, I(3)); }), "!IndexError: string index out of range");
    EXPECT_EQ(outcome([&] { return sub(s, I(-4)); }), "!IndexError: string index out of range");
    EXPECT_EQ(outcome([&] { return sub(s, S("x")); }), "!TypeError: string indices must be integers, not str");
    // Slice bounds are clamped instead of raising: the stop 5 becomes 3, so the slice runs to the
    // end of the text.
    EXPECT_EQ(outcome([&] { return sub(s, slice(I(1), I(5))); }), "'\xc3\xb1" "b'");
    EXPECT_EQ(outcome([&] { return sub(s, slice(I(-2), none)); }), "'\xc3\xb1" "b'");
    // A negative start first counts from the end, -9 + 3 = -6, and is then clamped to 0.
    EXPECT_EQ(outcome([&] { return sub(s, slice(I(-9), I(1))); }), "'a'");
    // A start after the stop gives the empty str, not an error.
    EXPECT_EQ(outcome([&] { return sub(S("abc"), slice(I(2), I(1))); }), "''");
    EXPECT_EQ(outcome([&] { return sub(S("abc"), slice(none, none, I(2))); }),
              "!NotImplementedError: only slices with step=1 (aka None) are supported");
    // An explicit step of 1 is accepted just like None; only other steps reach the error above.
    EXPECT_EQ(outcome([&] { return sub(S("abc"), slice(none, none, I(1))); }), "'abc'");
    // Indexing bytes gives an integer from 0 to 255, while a slice of bytes gives bytes again. The
    // 0xff byte shows that the value is not sign-extended.
    ov_obj_t b = B("a\xff");
    EXPECT_EQ(outcome([&] { return sub(b, I(1)); }), "255");
    EXPECT_EQ(outcome([&] { return sub(b, I(-2)); }), "97");
    EXPECT_EQ(outcome([&] { return sub(b, I(2)); }), "!IndexError: bytes index out of range");
    EXPECT_EQ(outcome([&] { return sub(b, slice(I(1), none)); }), "b'\\xff'");
    EXPECT_EQ(outcome([&] { return ov_obj_len(b); }), "2");
    EXPECT_EQ(outcome([&] { return ov_obj_subscr(S("abc"), I(0), S("x")); }),
              "!TypeError: 'str' object doesn't support item assignment");
}

// Collects the printed form of each item. The end is signalled by a sentinel value, not by an
// exception, and buf stays in scope for the whole loop because the iterator may be placed in it.
std::vector<std::string> iterate(ov_obj_t o) {
    std::vector<std::string> items;
    ov_obj_iter_buf_t buf;
    ov_obj_t it = ov_getiter(o, &buf);
    for (ov_obj_t x; (x = ov_iternext(it)) != OV_OBJ_STOP_ITERATION;) {
        items.push_back(print_to_string(x));
    }
    return items;
}

TEST_F(TextTest, Iteration) {
    // Characters of one, two and three bytes, so the iterator must advance by the encoded length
    // of each.
    EXPECT_EQ(iterate(S("a\xc3\xb1\xe2\x82\xac")), (std::vector<std::string>{"'a'", "'\xc3\xb1'", "'\xe2\x82\xac'"}));
    EXPECT_EQ(iterate(B("a\x80")), (std::vector<std::string>{"97", "128"}));
    EXPECT_TRUE(iterate(S("")).empty());
}

std::string op(ov_binary_op_t o, ov_obj_t a, ov_obj_t b) {
    return outcome([&] { return ov_binary_op(o, a, b); });
}

TEST_F(TextTest, Operators) {
    EXPECT_EQ(op(OV_BINARY_OP_ADD, S("ab"), S("cd")), "'abcd'");
    EXPECT_EQ(op(OV_BINARY_OP_ADD, B("ab"), B("cd")), "b'abcd'");
    EXPECT_EQ(op(OV_BINARY_OP_INPLACE_ADD, S("ab"), S("cd")), "'abcd'");
    EXPECT_EQ(op(OV_BINARY_OP_ADD, S("ab"), I(1)), "!TypeError: unsupported types for __add__: 'str', 'int'");
    EXPECT_EQ(op(OV_BINARY_OP_ADD, B("ab"), S("cd")), "!TypeError: unsupported types for __add__: 'bytes', 'str'");
    // An empty operand gives the other one itself.
    ov_obj_t heap = ov_obj_new_str_copy(&ov_type_str, (const uint8_t *)"zz", 2);
    // Compares the object values themselves, not their text: an equal copy would fail here.
    EXPECT_EQ(ov_binary_op(OV_BINARY_OP_ADD, S(""), heap), heap);
    EXPECT_EQ(ov_binary_op(OV_BINARY_OP_ADD, heap, S("")), heap);
    EXPECT_EQ(op(OV_BINARY_OP_MULTIPLY, S("ab"), I(3)), "'ababab'");
    // The repeat count may stand on either side of the operator.
    EXPECT_EQ(op(OV_BINARY_OP_MULTIPLY, I(2), S("ab")), "'abab'");
    EXPECT_EQ(op(OV_BINARY_OP_MULTIPLY, B("x"), I(2)), "b'xx'");
    EXPECT_EQ(op(OV_BINARY_OP_MULTIPLY, S("ab"), I(0)), "''");
    // A negative count behaves like zero and gives an empty result.
    EXPECT_EQ(op(OV_BINARY_OP_MULTIPLY, S("ab"), I(-2)), "''");
    EXPECT_EQ(op(OV_BINARY_OP_LESS, S("abc"), S("abd")), "True");
    // When one text is a prefix of the other the shorter one is smaller, so "ab" >= "abc" is
    // False.
    EXPECT_EQ(op(OV_BINARY_OP_MORE_EQUAL, S("ab"), S("abc")), "False");
    EXPECT_EQ(op(OV_BINARY_OP_LESS, B("\x80"), B("\x81")), "True");
    EXPECT_EQ(op(OV_BINARY_OP_LESS, S("a"), B("b")), "!TypeError: unsupported types for __lt__: 'str', 'bytes'");
    // Ordering a str against bytes raises, but testing them for equality just answers False.
    EXPECT_EQ(op(OV_BINARY_OP_EQUAL, S("a"), B("a")), "False");
    EXPECT_EQ(op(OV_BINARY_OP_EQUAL, B("ab"), B("ab")), "True");
    EXPECT_EQ(op(OV_BINARY_OP_IN, S("b"), S("abc")), "True");
    EXPECT_EQ(op(OV_BINARY_OP_IN, S(""), S("abc")), "True");
    EXPECT_EQ(op(OV_BINARY_OP_IN, S("x"), S("abc")), "False");
    EXPECT_EQ(op(OV_BINARY_OP_IN, B("bc"), B("abc")), "True");
    EXPECT_EQ(op(OV_BINARY_OP_IN, I(98), B("abc")), "True"); // through iteration
    // Unlike bytes, str does not fall back to iteration for an integer; the operand has to be a
    // str.
    EXPECT_EQ(op(OV_BINARY_OP_IN, I(1), S("abc")), "!TypeError: can't convert 'int' object to str implicitly");
    // A heap string and the interned string of the same text must hash alike, or a table keyed by
    // one could not be searched with the other.
    EXPECT_EQ(outcome([&] { return ov_obj_hash(heap); }),
              outcome([&] { return ov_obj_hash(OV_OBJ_NEW_QSTR(qstr_from_str("zz"))); }));
    EXPECT_FALSE(ov_obj_is_true(S("")));
    // Truth depends on the length, not the content: one zero byte is still true.
    EXPECT_TRUE(ov_obj_is_true(bytes_obj(std::string(1, '\0'))));
}

// Calls the type object like a function, with positional arguments only. The list's array lives
// until the call returns.
ov_obj_t call_type(const ov_obj_type_t *t, std::initializer_list<ov_obj_t> args) {
    return ov_call_function_n_kw(OV_OBJ_FROM_PTR(t), args.size(), 0, args.begin());
}

TEST_F(TextTest, Construction) {
    EXPECT_EQ(call_type(&ov_type_str, {}), OV_OBJ_NEW_QSTR(OV_QSTR_));
    EXPECT_EQ(outcome([] { return call_type(&ov_type_str, {I(-5)}); }), "'-5'");
    // Without an encoding, str(bytes) yields the printed form b'a' as text. That text contains
    // single quotes, so its own repr uses double quotes.
    EXPECT_EQ(outcome([] { return call_type(&ov_type_str, {B("a")}); }), "\"b'a'\"");
    ov_obj_t s = S("abc");
    EXPECT_EQ(call_type(&ov_type_str, {s}), s);
    // This error carries no message, so the expected string ends right after the colon and space.
    EXPECT_EQ(outcome([] { return call_type(&ov_type_str, {B("\xff"), S("utf-8")}); }), "!UnicodeError: ");
    EXPECT_EQ(outcome([] { return call_type(&ov_type_str, {I(1), I(2), I(3), I(4)}); }),
              "!TypeError: function expected at most 3 arguments, got 4");
    EXPECT_EQ(outcome([] {
                  // A keyword argument is passed as two adjacent slots, name then value, and
                  // counted once: zero positional, one keyword.
                  ov_obj_t args[2] = {OV_OBJ_NEW_QSTR(OV_QSTR_sep), I(1)};
                  return ov_call_function_n_kw(OV_OBJ_FROM_PTR(&ov_type_str), 0, 1, args);
              }),
              "!NotImplementedError: keyword argument(s) not implemented - use normal args instead");
    // str(bytes, encoding) is the interned string when there is one, else it
    // shares the bytes and their hash.
    EXPECT_EQ(call_type(&ov_type_str, {B("split"), S("utf-8")}), OV_OBJ_NEW_QSTR(OV_QSTR_split));
    // The text must not be an interned word, or the call would return that word and nothing would
    // be shared.
    ov_obj_t b = B("not interned \xc3\xa9");
    ov_obj_t d = call_type(&ov_type_str, {b, S("utf-8")});
    // ASSERT, not EXPECT: the casts below read d as a heap ov_obj_str_t, so the test has to stop
    // here if it is something else.
    ASSERT_TRUE(ov_obj_is_type(d, &ov_type_str));
    EXPECT_EQ(((ov_obj_str_t *)d)->data, ((ov_obj_str_t *)b)->data);
    EXPECT_EQ(ov_obj_str_get_hash(d), ov_obj_str_get_hash(b));
    EXPECT_EQ(outcome([&] { return call_method(b, "decode", {}); }), "'not interned \xc3\xa9'");
    ov_obj_t e = call_method(d, "encode", {});
    // Decoding and then encoding again still points at the original bytes; neither direction
    // copies the data.
    EXPECT_EQ(((ov_obj_str_t *)e)->data, ((ov_obj_str_t *)b)->data);

    EXPECT_EQ(call_type(&ov_type_bytes, {}), ov_const_empty_bytes);
    // An integer is a length, not a value: 3 gives three zero bytes. A negative length raises
    // ValueError with an empty message.
    EXPECT_EQ(outcome([] { return call_type(&ov_type_bytes, {I(3)}); }), "b'\\x00\\x00\\x00'");
    EXPECT_EQ(outcome([] { return call_type(&ov_type_bytes, {I(-1)}); }), "!ValueError: ");
    ov_obj_t list = ov_obj_new_list(0, nullptr);
    ov_obj_list_append(list, I(1));
    ov_obj_list_append(list, I(255));
    EXPECT_EQ(outcome([&] { return call_type(&ov_type_bytes, {list}); }), "b'\\x01\\xff'");
    // The same list is extended, so the order matters: with 1 and 255 it converts, and the added
    // 256 is the first value that does not fit a byte.
    ov_obj_list_append(list, I(256));
    EXPECT_EQ(outcome([&] { return call_type(&ov_type_bytes, {list}); }), "!ValueError: bytes value out of range");
    EXPECT_EQ(outcome([] { return call_type(&ov_type_bytes, {S("x")}); }),
              "!TypeError: string argument without an encoding");
    EXPECT_EQ(outcome([] { return call_type(&ov_type_bytes, {S("x\xc3\xa9"), S("utf-8")}); }), "b'x\\xc3\\xa9'");
    EXPECT_EQ(outcome([] { return call_type(&ov_type_bytes, {I(1), I(2)}); }),
              "!TypeError: wrong number of arguments");
    ov_obj_t bb = B("zz");
    EXPECT_EQ(call_type(&ov_type_bytes, {bb}), bb);
    EXPECT_EQ(outcome([] { return call_type(&ov_type_bytes, {S("abc")}); }),
              "!TypeError: string argument without an encoding");
    // An argument that is neither an integer, a str nor bytes is treated as an iterable, hence the
    // wording of this error.
    EXPECT_EQ(outcome([] { return call_type(&ov_type_bytes, {ov_const_none}); }),
              "!TypeError: 'NoneType' object isn't iterable");
}

TEST_F(TextTest, HexAndFromhex) {
    // hex of empty bytes is the empty str, not the empty bytes.
    ov_obj_t h = call_method(ov_const_empty_bytes, "hex", {});
    EXPECT_TRUE(ov_obj_is_str(h));
    EXPECT_EQ(h, OV_OBJ_NEW_QSTR(OV_QSTR_));
    // The separator is one whole character, here the two bytes of "é", and the "xyz" after it is
    // ignored.
    EXPECT_EQ(mb("\x01\xff", "hex", {S("\xc3\xa9xyz")}), "'01\xc3\xa9" "ff'"); // the first character of sep
    // bytes.fromhex: the class method bound to the type.
    auto fromhex = [](ov_obj_t text) {
        ov_obj_t member = ov_obj_type_lookup_native(&ov_type_bytes, OV_QSTR_fromhex);
        // Slot 0 holds the function, slot 1 the bound receiver and slot 2 the single argument, the
        // layout ov_call_method_n_kw expects. The receiver is not included in its count of 1.
        ov_obj_t dest[3];
        ov_convert_member_lookup(OV_OBJ_NULL, &ov_type_bytes, member, dest);
        EXPECT_EQ(dest[1], OV_OBJ_FROM_PTR(&ov_type_bytes));
        dest[2] = text;
        return ov_call_method_n_kw(1, 0, dest);
    };
    EXPECT_EQ(outcome([&] { return fromhex(S("01 ff")); }), "b'\\x01\\xff'");
    // Leading spaces are skipped and both letter cases are accepted: "0a" gives 0x0a, printed as
    // \n, and "B0" gives 0xb0.
    EXPECT_EQ(outcome([&] { return fromhex(S("  0aB0")); }), "b'\\n\\xb0'");
    EXPECT_EQ(outcome([&] { return fromhex(S("")); }), "b''");
    // Spaces may stand between pairs but not inside one, where the second digit is expected.
    EXPECT_EQ(outcome([&] { return fromhex(S("0 1")); }), "!ValueError: non-hex digit");
    EXPECT_EQ(outcome([&] { return fromhex(S("0g")); }), "!ValueError: non-hex digit");
    // An odd number of digits leaves the "2" without a partner and gives the same error as a bad
    // digit.
    EXPECT_EQ(outcome([&] { return fromhex(S("012")); }), "!ValueError: non-hex digit");
    // Called through an instance, the method still makes a new object from the argument; the
    // receiver's "x" plays no part.
    EXPECT_EQ(outcome([&] { return call_method(B("x"), "fromhex", {S("41")}); }), "b'A'");
}

// These checks compare object identity, so returning an equal copy counts as a failure.
TEST_F(TextTest, ResultsReuseObjects) {
    EXPECT_EQ(call_method(S("  "), "strip", {}), OV_OBJ_NEW_QSTR(OV_QSTR_));
    ov_obj_t heap = ov_obj_new_str_copy(&ov_type_str, (const uint8_t *)"not interned", 12);
    EXPECT_EQ(call_method(heap, "strip", {}), heap);
    EXPECT_EQ(call_method(heap, "replace", {S("q"), S("r")}), heap);
    // "n" does occur in the text, but a limit of 0 allows no replacement, so the receiver itself
    // comes back.
    EXPECT_EQ(call_method(heap, "replace", {S("n"), S("r"), I(0)}), heap);
    // The requested width 3 is less than the 12 characters, so there is nothing to pad.
    EXPECT_EQ(call_method(heap, "center", {I(3)}), heap);
    // A result that is already interned is the interned word.
    EXPECT_EQ(call_method(S("  split "), "strip", {}), OV_OBJ_NEW_QSTR(OV_QSTR_split));
    EXPECT_EQ(call_method(B("  "), "strip", {}), ov_const_empty_bytes);
    ov_obj_t recv = S("not found");
    ov_obj_t parts = call_method(recv, "partition", {S("=")});
    ov_obj_t *items;
    size_t n;
    ov_obj_tuple_get(parts, &n, &items);
    // Without a match, partition puts the receiver itself first and interned empty strings after
    // it.
    EXPECT_EQ(items[0], recv);
    EXPECT_EQ(items[1], OV_OBJ_NEW_QSTR(OV_QSTR_));
}

TEST_F(TextTest, ReprAndJson) {
    struct Case {
        std::string text;
        const char *repr;
    } cases[] = {
        {"it's", "\"it's\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"a'b\"c", "'a\\'b\"c'"},
        {"back\\slash", "'back\\\\slash'"},
        {"\n\r\t\x01\x7f", "'\\n\\r\\t\\x01\\x7f'"},
        {"\xc3\xa9", "'\xc3\xa9'"},
        {"\xc2\xa0\xc2\xad", "'\\xa0\\xad'"},
        {"\xc2\x85", "'\\x85'"},
        {"\xe2\x80\xa8\xe2\x80\x8b", "'\\u2028\\u200b'"},
        {"\xef\xbf\xbf", "'\\uffff'"},
        {"\xf0\x9f\xbf\xbf", "'\\U0001ffff'"},
        {"\xe2\x82\xac\xf0\x9f\x98\x80", "'\xe2\x82\xac\xf0\x9f\x98\x80'"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(print_to_string(str_obj(c.text)), c.repr) << c.text;
    }
    // In bytes each byte from 0x80 up is escaped by itself, so "é" becomes \xc3\xa9 rather than
    // staying readable as it does in a str.
    EXPECT_EQ(print_to_string(B("\xc3\xa9'\"\\\n")), "b'\\xc3\\xa9\\'\"\\\\\\n'");
    EXPECT_EQ(print_to_string(B("it's")), "b\"it's\"");
    // Printing bytes in the str style keeps the b'' form; only the raw style writes the bare
    // content.
    EXPECT_EQ(print_to_string(B("ab"), PRINT_STR), "b'ab'");
    EXPECT_EQ(print_to_string(B("ab"), PRINT_RAW), "ab");
    EXPECT_EQ(print_to_string(S("a\xc3\xa9"), PRINT_STR), "a\xc3\xa9");
    EXPECT_EQ(print_to_string(S("a\"\\\n\x01\xc3\xa9"), PRINT_JSON), "\"a\\\"\\\\\\n\\u0001\xc3\xa9\"");
}

TEST_F(TextTest, InvalidUtf8IsRefused) {
    // A lead byte with no continuation byte after it; the next check has the reverse, a
    // continuation byte with no lead.
    EXPECT_EQ(outcome([] { return ov_obj_new_str("\xc3", 1); }), "!UnicodeError: ");
    EXPECT_EQ(outcome([] { return call_method(B("\x80"), "decode", {}); }), "!UnicodeError: ");
    vstr_t v;
    vstr_init(&v, 4);
    // 0xff cannot occur anywhere in UTF-8, so turning this buffer into a str must raise.
    vstr_add_strn(&v, "a\xff", 2);
    EXPECT_EQ(outcome([&] { return ov_obj_new_str_from_vstr(&v); }), "!UnicodeError: ");
}

} // namespace
