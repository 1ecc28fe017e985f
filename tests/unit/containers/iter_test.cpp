// enumerate, zip, map, filter and reversed, and the collections module's
// table.
#include <gtest/gtest.h>

#include "containers_support.h"
#include "py/objdeque.h"
#include "py/objfun.h"
#include "py/objiter.h"
#include "py/objmodule.h"
#include "py/objnamedtuple.h"
#include "py/objrange.h"

// Declared outside the unnamed namespace on purpose: inside it, these names would have internal
// linkage and would not refer to the module's own objects.
extern const ov_obj_dict_t ov_module_collections_globals;
extern const ov_obj_module_t ov_module_collections;

namespace {

using Iter = Interp;

// Drains the iterable into a list and prints that. An iterator passed here is used up, so it can
// be checked once.
std::string values(ov_obj_t iterable) { return repr(call(T(&ov_type_list), {iterable})); }
ov_obj_t range(ov_int_t n) { return call(T(&ov_type_range), {I(n)}); }

// Adds its arguments, which must all be small integers since nothing is checked. With it, map
// shows how many values it passes in each call.
ov_obj_t sum_all(size_t n, const ov_obj_t *args) {
    ov_int_t total = 0;
    for (size_t i = 0; i < n; i++) {
        total += OV_OBJ_SMALL_INT_VALUE(args[i]);
    }
    return I(total);
}
OV_DEFINE_CONST_FUN_OBJ_VAR(sum_all_obj, 0, sum_all);

// The low bit is set for odd numbers, so this gives True for 1, 3 and 5.
ov_obj_t is_odd(ov_obj_t x) { return ov_obj_new_bool(OV_OBJ_SMALL_INT_VALUE(x) & 1); }
OV_DEFINE_CONST_FUN_OBJ_1(is_odd_obj, is_odd);

TEST_F(Iter, Enumerate) {
    ov_obj_t l = list_of({Q("a"), Q("b")});
    EXPECT_EQ(values(call(T(&ov_type_enumerate), {l})), "[(0, 'a'), (1, 'b')]");
    EXPECT_EQ(values(call(T(&ov_type_enumerate), {l, I(5)})), "[(5, 'a'), (6, 'b')]");
    // Both parameters can be given by name, and counting from -1 passes through 0.
    EXPECT_EQ(values(call(T(&ov_type_enumerate), {}, {OV_OBJ_NEW_QSTR(OV_QSTR_iterable), l,
                                                       OV_OBJ_NEW_QSTR(OV_QSTR_start), I(-1)})),
              "[(-1, 'a'), (0, 'b')]");
    // A missing iterable is reported by name, and a start value that is not an integer is refused
    // when the object is made.
    EXPECT_EQ(raised([] { call(T(&ov_type_enumerate), {}); }), "TypeError: 'iterable' argument required");
    EXPECT_EQ(raised([&] { call(T(&ov_type_enumerate), {l, Q("x")}); }), "TypeError: can't convert str to int");
    ov_obj_t e = call(T(&ov_type_enumerate), {l});
    EXPECT_EQ(ov_getiter(e, nullptr), e); // its own iterator
}

TEST_F(Iter, ZipAndMapStopAtTheShortest) {
    // range(3) still has its 2 left when the two-item list ends, and no partial tuple is produced
    // for it.
    EXPECT_EQ(values(call(T(&ov_type_zip), {range(3), list_of({Q("a"), Q("b")})})), "[(0, 'a'), (1, 'b')]");
    // With no iterables the result is empty; it does not yield empty tuples for ever.
    EXPECT_EQ(values(call(T(&ov_type_zip), {})), "[]");
    EXPECT_EQ(values(call(T(&ov_type_zip), {range(2), range(2), range(5)})), "[(0, 0, 0), (1, 1, 1)]");
    ov_obj_t f = OV_OBJ_FROM_PTR(&sum_all_obj);
    EXPECT_EQ(values(call(T(&ov_type_map), {f, range(3)})), "[0, 1, 2]");
    // 0 + 10 and 1 + 20; the last item of range(3) has no partner.
    EXPECT_EQ(values(call(T(&ov_type_map), {f, range(3), list_of({I(10), I(20)})})), "[10, 21]");
    // More iterables than fit on the machine stack.
    EXPECT_EQ(values(call(T(&ov_type_map), {f, range(2), range(2), range(2), range(2), range(3), range(9)})),
              "[0, 6]");
    // A function alone is not enough, since map needs something to iterate over.
    EXPECT_EQ(raised([&] { call(T(&ov_type_map), {f}); }), "TypeError: function missing 1 required positional arguments");
    EXPECT_EQ(raised([&] { call(T(&ov_type_zip), {I(1)}); }), "TypeError: 'int' object isn't iterable");
}

TEST_F(Iter, Filter) {
    EXPECT_EQ(values(call(T(&ov_type_filter), {OV_OBJ_FROM_PTR(&is_odd_obj), range(7)})), "[1, 3, 5]");
    ov_obj_t mixed = list_of({I(0), I(2), ov_const_none, Q(""), Q("a"), list_of({}), ov_const_true});
    // None in place of a function keeps the items that are true themselves: 0, None, the empty
    // string and the empty list are dropped.
    EXPECT_EQ(values(call(T(&ov_type_filter), {ov_const_none, mixed})), "[2, 'a', True]");
}

// A native value that answers __reversed__ itself.
ov_obj_t own_reversed(ov_obj_t) { return Q("own"); }
OV_DEFINE_CONST_FUN_OBJ_1(own_reversed_obj, own_reversed);
const ov_map_elem_t with_reversed_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___reversed__), OV_ROM_PTR(&own_reversed_obj)},
};
OV_DEFINE_CONST_DICT(with_reversed_locals, with_reversed_locals_table);
// The type has a table of attributes and nothing else, neither length nor indexing, so reversed
// can succeed on it just through __reversed__.
OV_DEFINE_CONST_OBJ_TYPE(with_reversed_type, OV_QSTR_object, OV_TYPE_FLAG_NONE, locals_dict, &with_reversed_locals);

TEST_F(Iter, Reversed) {
    ov_obj_t l = list_of({I(1), I(2), I(3)});
    // The iterator starts from the last index at this moment, 2, so the 4 appended next lies
    // outside its walk.
    ov_obj_t r = call(T(&ov_type_reversed), {l});
    ov_obj_list_append(l, I(4)); // the length was taken when it was made
    EXPECT_EQ(values(r), "[3, 2, 1]");
    EXPECT_EQ(values(call(T(&ov_type_reversed), {tuple_of({Q("a"), Q("b")})})), "['b', 'a']");
    EXPECT_EQ(values(call(T(&ov_type_reversed), {range(4)})), "[3, 2, 1, 0]");
    EXPECT_EQ(values(call(T(&ov_type_reversed), {ov_const_empty_tuple})), "[]");
    // The type has no constructor, so the bare object is allocated directly.
    ov_obj_base_t *own = (ov_obj_base_t *)ov_obj_malloc_helper(sizeof(ov_obj_base_t), &with_reversed_type);
    // Whatever __reversed__ returns is handed back as it is, here a string and not an iterator.
    EXPECT_EQ(call(T(&ov_type_reversed), {OV_OBJ_FROM_PTR(own)}), Q("own"));
    // An integer has no __reversed__, so its length is asked for next, and that is the error seen.
    EXPECT_EQ(raised([] { call(T(&ov_type_reversed), {I(5)}); }), "TypeError: object of type 'int' has no len()");
}

TEST_F(Iter, CollectionsModule) {
    ov_obj_t module = OV_OBJ_FROM_PTR(&ov_module_collections);
    EXPECT_TRUE(ov_obj_is_type(module, &ov_type_module));
    EXPECT_EQ(ov_module_collections.globals, &ov_module_collections_globals);
    EXPECT_EQ(ov_load_attr(module, OV_QSTR_OrderedDict), T(&ov_type_ordereddict));
    // The table holds exactly these entries, in this order.
    ov_map_t *globals = (ov_map_t *)&ov_module_collections_globals.map;
    struct Entry {
        qstr name;
        ov_obj_t value;
    };
    const Entry entries[] = {
        {OV_QSTR___name__, OV_OBJ_NEW_QSTR(OV_QSTR_collections)},
        {OV_QSTR_deque, T(&ov_type_deque)},
        {OV_QSTR_namedtuple, OV_OBJ_FROM_PTR(&ov_collections_namedtuple_obj)},
        {OV_QSTR_OrderedDict, T(&ov_type_ordereddict)},
    };
    EXPECT_EQ(globals->used, 4u);
    // Entries are compared by position and not looked up by key, so a changed order fails as well
    // as a wrong value.
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(globals->table[i].key, OV_OBJ_NEW_QSTR(entries[i].name));
        EXPECT_EQ(globals->table[i].value, entries[i].value);
    }
}

} // namespace
