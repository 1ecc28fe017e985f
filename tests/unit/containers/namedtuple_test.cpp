// Named tuples: making the class from a string or a sequence of names,
// construction from positional and keyword arguments with their errors,
// fields by name, printing, and behaving as the tuple they are.
#include <gtest/gtest.h>

#include "containers_support.h"
#include "py/objnamedtuple.h"
#include "py/objtype.h"

namespace {

using NamedTuple = Interp;

// Makes named-tuple classes through the runtime's own factory object and checks the objects those
// classes build. The helper hands a class name and a field description to the factory and returns
// the class, which a test then calls with positional values and a flat list of alternating keyword
// names and values. Results are compared as printed text or directly as object handles. A call
// expected to fail runs inside a lambda, and raised turns its exception into text.
ov_obj_t namedtuple(ov_obj_t name, ov_obj_t fields) {
    return call(OV_OBJ_FROM_PTR(&ov_collections_namedtuple_obj), {name, fields});
}

TEST_F(NamedTuple, ConstructionAndPrinting) {
    ov_obj_t P = namedtuple(Q("P"), Q("x y"));
    EXPECT_EQ(repr(P), "<class 'P'>");
    EXPECT_EQ(repr(call(P, {I(1)}, {Q("y"), I(2)})), "P(x=1, y=2)");
    // Keywords come in reverse order, yet each value lands in the field it names: y=2 is given
    // first and still prints second.
    EXPECT_EQ(repr(call(P, {}, {Q("y"), I(2), Q("x"), Q("a")})), "P(x='a', y=2)");
    // A tuple passed as an argument is one field value and is not unpacked.
    EXPECT_EQ(repr(call(P, {I(1), tuple_of({I(2)})})), "P(x=1, y=(2,))");
    struct ErrorCase {
        std::initializer_list<ov_obj_t> args, kw;
        const char *text;
    };
    // The first two cases fail on the count alone. The last two pass two values for two fields, so
    // the count looks right and the name must be checked: z is no field, and x was already filled
    // by position.
    const ErrorCase errors[] = {
        {{I(1)}, {}, "TypeError: function takes 2 positional arguments but 1 were given"},
        {{I(1), I(2), I(3)}, {}, "TypeError: function takes 2 positional arguments but 3 were given"},
        {{I(1)}, {Q("z"), I(2)}, "TypeError: unexpected keyword argument 'z'"},
        {{I(1)}, {Q("x"), I(2)}, "TypeError: function got multiple values for argument 'x'"},
    };
    for (const auto &e : errors) {
        SCOPED_TRACE(e.text);
        EXPECT_EQ(raised([&] { call(P, e.args, e.kw); }), e.text);
    }
}

TEST_F(NamedTuple, FieldNamesFromStringsListsAndTuples) {
    // Any run of spaces, tabs or newlines separates names, and blanks at either end produce no
    // empty field.
    ov_obj_t A = namedtuple(Q("A"), Q("  a\tbb\n c "));
    EXPECT_EQ(repr(call(A, {I(1), I(2), I(3)})), "A(a=1, bb=2, c=3)");
    ov_obj_t B = namedtuple(Q("B"), list_of({Q("u"), Q("v")}));
    EXPECT_EQ(repr(call(B, {I(1), I(2)})), "B(u=1, v=2)");
    // No fields at all is allowed, and the class then takes no arguments.
    ov_obj_t C = namedtuple(Q("C"), ov_const_empty_tuple);
    EXPECT_EQ(repr(call(C, {})), "C()");
    EXPECT_EQ(raised([] { namedtuple(Q("D"), I(5)); }), "TypeError: object 'int' isn't a tuple or list");
    EXPECT_EQ(raised([] { namedtuple(Q("D"), list_of({I(5)})); }),
              "TypeError: can't convert 'int' object to str implicitly");
}

TEST_F(NamedTuple, FieldsAreReadOnlyAttributes) {
    ov_obj_t P = namedtuple(Q("P"), Q("x y"));
    ov_obj_t p = call(P, {I(1), I(2)});
    EXPECT_EQ(ov_load_attr(p, qstr_from_str("x")), I(1));
    EXPECT_EQ(ov_load_attr(p, qstr_from_str("y")), I(2));
    EXPECT_EQ(raised([&] { ov_store_attr(p, qstr_from_str("x"), I(3)); }), "AttributeError: can't set attribute");
    EXPECT_EQ(raised([&] { ov_load_attr(p, qstr_from_str("z")); }), "AttributeError: 'P' object has no attribute 'z'");
}

TEST_F(NamedTuple, BehavesAsATuple) {
    ov_obj_t P = namedtuple(Q("P"), Q("x y"));
    ov_obj_t p = call(P, {I(1), I(2)});
    ov_obj_t t = tuple_of({I(1), I(2)});
    // The instance's type is the generated class, so the link to tuple has to come from its base.
    EXPECT_TRUE(ov_obj_is_subclass_fast(OV_OBJ_FROM_PTR(ov_obj_get_type(p)), T(&ov_type_tuple)));
    EXPECT_TRUE(ov_obj_equal(p, t));
    EXPECT_TRUE(ov_obj_equal(t, p));
    EXPECT_EQ(ov_obj_hash(p), ov_obj_hash(t));
    // The first items are equal, so 2 < 3 decides.
    EXPECT_EQ(binop(OV_BINARY_OP_LESS, t, call(P, {I(1), I(3)})), ov_const_true);
    EXPECT_EQ(ov_obj_len(p), I(2));
    EXPECT_EQ(ov_obj_subscr(p, I(-1), OV_OBJ_SENTINEL), I(2));
    // The sum prints without the class name or field names.
    EXPECT_EQ(repr(binop(OV_BINARY_OP_ADD, t, p)), "(1, 2, 1, 2)");
    EXPECT_EQ(meth(p, OV_QSTR_index, {I(2)}), I(1));
    EXPECT_EQ(meth(p, OV_QSTR_count, {I(1)}), I(1));
    EXPECT_EQ(repr(call(T(&ov_type_list), {p})), "[1, 2]");
    size_t len;
    ov_obj_t *items;
    ov_obj_get_array(p, &len, &items); // the tuple's array, as for any tuple
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(items[0], I(1));
    EXPECT_EQ(raised([&] { ov_obj_subscr(p, I(0), I(5)); }), "TypeError: 'P' object doesn't support item assignment");
}

} // namespace
