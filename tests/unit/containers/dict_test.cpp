// Dictionaries: construction and update, printing in slot order, the
// methods and their errors, OrderedDict order and move_to_end, equality,
// the views, read-only tables and JSON printing. Orders here follow the
// hash slots (small integers hash to themselves), not insertion.
#include <gtest/gtest.h>

#include "containers_support.h"
#include "py/objrange.h"

namespace {

using Dict = Interp;

// Builds a dictionary of the given type from a flat list of key, value, key, value. The pairs are
// stored one by one in the order written, because that order decides which key keeps a slot when
// two collide and, for an OrderedDict, the order that is printed.
ov_obj_t dict_with(std::initializer_list<ov_obj_t> pairs, const ov_obj_type_t *type = &ov_type_dict) {
    ov_obj_t d = call(T(type), {});
    // The loop stops when p lands exactly on end(), so the list must hold an even number of
    // values; an odd count would step over the end.
    for (const ov_obj_t *p = pairs.begin(); p != pairs.end(); p += 2) {
        ov_obj_subscr(d, p[0], p[1]);
    }
    return d;
}

// Keyword arguments reach call and meth as a flat list of name, value, name, value. This wrapper
// marks which entries are the names.
ov_obj_t kw(const char *name) { return Q(name); }

TEST_F(Dict, PrintingFollowsTheHashSlots) {
    // 5 lands in slot 1 of two, then 1 probes on to slot 0.
    ov_obj_t d = dict_with({I(5), Q("a"), I(1), Q("b")});
    // Slot 0 is printed first, so 1 comes before 5 although it was stored later.
    EXPECT_EQ(repr(d), "{1: 'b', 5: 'a'}");
    EXPECT_EQ(repr(call(T(&ov_type_dict), {})), "{}");
    EXPECT_EQ(repr(dict_with({I(1), dict_with({I(2), ov_const_none})})), "{1: {2: None}}");
    EXPECT_EQ(repr(call(T(&ov_type_list), {d})), "[1, 5]"); // iteration gives the keys
}

TEST_F(Dict, ConstructionAndUpdate) {
    // A pair may be a tuple or a list; it is enough that it yields two items.
    ov_obj_t pairs = list_of({tuple_of({I(1), I(2)}), list_of({I(3), I(4)})});
    // Both keys are odd and compete for slot 1 of two. 1 was placed first and keeps it, so 3 falls
    // back to slot 0 and is printed first.
    EXPECT_EQ(repr(call(T(&ov_type_dict), {pairs})), "{3: 4, 1: 2}");
    EXPECT_EQ(repr(call(T(&ov_type_dict), {}, {kw("k"), I(7)})), "{'k': 7}");
    // The positional dictionary is copied in and the keywords are added on top, which gives the
    // two entries counted below.
    ov_obj_t d = call(T(&ov_type_dict), {dict_with({I(1), I(1)})}, {kw("k"), I(7)});
    EXPECT_EQ(ov_obj_dict_len(d), 2u);
    EXPECT_EQ(ov_obj_dict_get(d, Q("k")), I(7));
    // One good pair does not save the sequence: the second has a single item. The next case has
    // three items, and both lengths give the same message.
    EXPECT_EQ(raised([] { call(T(&ov_type_dict), {list_of({tuple_of({I(1), I(2)}), tuple_of({I(3)})})}); }),
              "ValueError: dict update sequence has wrong length");
    EXPECT_EQ(raised([] { call(T(&ov_type_dict), {list_of({tuple_of({I(1), I(2), I(3)})})}); }),
              "ValueError: dict update sequence has wrong length");
    // The numbers in the message are one higher than the arguments passed here, as if the
    // dictionary itself were counted too: two are given, three are reported.
    EXPECT_EQ(raised([] { call(T(&ov_type_dict), {I(1), I(2)}); }),
              "TypeError: function expected at most 2 arguments, got 3");

    ov_obj_t e = dict_with({I(1), I(10)});
    // Key 1 is overwritten with 11, key 2 is new and the keyword adds 'z', so one entry becomes
    // three.
    meth(e, OV_QSTR_update, {dict_with({I(1), I(11), I(2), I(20)})}, {kw("z"), I(0)});
    EXPECT_EQ(ov_obj_dict_len(e), 3u);
    EXPECT_EQ(ov_obj_dict_get(e, I(1)), I(11));
    meth(e, OV_QSTR_update, {e}); // with itself: nothing changes
    meth(e, OV_QSTR_update, {list_of({tuple_of({I(3), I(30)})})});
    EXPECT_EQ(ov_obj_dict_get(e, I(3)), I(30));
    EXPECT_EQ(ov_obj_dict_len(e), 4u);
}

// The steps share d and build on one another, so moving a line changes what the later ones expect.
TEST_F(Dict, MethodsAndTheirErrors) {
    ov_obj_t d = dict_with({I(1), I(10), I(2), I(20)});
    EXPECT_EQ(meth(d, OV_QSTR_get, {I(1)}), I(10));
    EXPECT_EQ(meth(d, OV_QSTR_get, {I(9)}), ov_const_none);
    EXPECT_EQ(meth(d, OV_QSTR_get, {I(9), I(0)}), I(0));
    // Key 2 exists, so its stored 20 comes back and the default 0 is ignored.
    EXPECT_EQ(meth(d, OV_QSTR_setdefault, {I(2), I(0)}), I(20));
    // With no default given, None is really stored under 3. That is why the length below is 4 and
    // why the first pop of 3 returns None instead of raising.
    EXPECT_EQ(meth(d, OV_QSTR_setdefault, {I(3)}), ov_const_none);
    EXPECT_EQ(meth(d, OV_QSTR_setdefault, {I(4), I(40)}), I(40));
    EXPECT_EQ(ov_obj_dict_len(d), 4u);
    EXPECT_EQ(meth(d, OV_QSTR_pop, {I(3)}), ov_const_none);
    // Key 3 went with the pop above, so this result is the default. Without a default the same
    // call raises KeyError.
    EXPECT_EQ(meth(d, OV_QSTR_pop, {I(3), I(-1)}), I(-1));
    EXPECT_EQ(raised([&] { meth(d, OV_QSTR_pop, {I(3)}); }), "KeyError: 3");
    // The last argument of ov_obj_subscr selects the operation: the sentinel loads, null deletes
    // and any other value stores. Loading and deleting a missing key fail alike.
    EXPECT_EQ(raised([&] { ov_obj_subscr(d, I(3), OV_OBJ_SENTINEL); }), "KeyError: 3");
    EXPECT_EQ(raised([&] { ov_obj_subscr(d, I(3), OV_OBJ_NULL); }), "KeyError: 3");
    // The special method names must reach the same operations as subscripting.
    EXPECT_EQ(meth(d, OV_QSTR___getitem__, {I(4)}), I(40));
    meth(d, OV_QSTR___setitem__, {I(5), I(50)});
    meth(d, OV_QSTR___delitem__, {I(4)});
    EXPECT_EQ(repr(d), "{1: 10, 2: 20, 5: 50}");

    // Deleting from the copy must leave the original with its three entries.
    ov_obj_t c = meth(d, OV_QSTR_copy);
    ov_obj_subscr(c, I(1), OV_OBJ_NULL);
    EXPECT_EQ(ov_obj_dict_len(d), 3u);
    EXPECT_EQ(ov_obj_dict_len(c), 2u);

    // popitem takes the first live slot and leaves a deleted one behind.
    ov_obj_t p = dict_with({I(1), I(10), I(2), I(20)});
    // 2 hashes to slot 0 of two and 1 to slot 1, so 2 comes out first although it was stored last.
    EXPECT_EQ(repr(meth(p, OV_QSTR_popitem)), "(2, 20)");
    EXPECT_EQ(repr(meth(p, OV_QSTR_popitem)), "(1, 10)");
    EXPECT_EQ(raised([&] { meth(p, OV_QSTR_popitem); }), "KeyError: pop from empty dict");
    // The table now holds nothing but popped slots. A new key must still find a place there and be
    // printed once.
    ov_obj_subscr(p, I(3), I(30));
    EXPECT_EQ(repr(p), "{3: 30}");

    meth(d, OV_QSTR_clear);
    EXPECT_EQ(repr(d), "{}");
    EXPECT_FALSE(truth(d));
    EXPECT_EQ(raised([&] { ov_obj_hash(d); }), "TypeError: unsupported type for __hash__: 'dict'");
}

TEST_F(Dict, FromkeysMakesADictOfTheCallersClass) {
    // The empty dictionary serves just to name the class; its contents play no part. With no value
    // given, each key gets None.
    ov_obj_t d = meth(dict_with({}), OV_QSTR_fromkeys, {call(T(&ov_type_range), {I(3)})});
    EXPECT_EQ(repr(d), "{0: None, 1: None, 2: None}");
    // The result is an OrderedDict again, so 9 stays ahead of 1 as in the list.
    ov_obj_t o = meth(dict_with({}, &ov_type_ordereddict), OV_QSTR_fromkeys, {list_of({I(9), I(1)}), I(0)});
    EXPECT_EQ(repr(o), "OrderedDict({9: 0, 1: 0})");
}

TEST_F(Dict, OrderedDictKeepsInsertionOrder) {
    ov_obj_t o = dict_with({I(5), Q("a"), I(1), Q("b"), I(3), Q("c")}, &ov_type_ordereddict);
    EXPECT_EQ(repr(o), "OrderedDict({5: 'a', 1: 'b', 3: 'c'})");
    meth(o, OV_QSTR_move_to_end, {I(5)});
    EXPECT_EQ(repr(o), "OrderedDict({1: 'b', 3: 'c', 5: 'a'})");
    // With last set to False the key goes to the front instead of the end. The next call passes
    // the same flag by position.
    meth(o, OV_QSTR_move_to_end, {I(3)}, {OV_OBJ_NEW_QSTR(OV_QSTR_last), ov_const_false});
    EXPECT_EQ(repr(o), "OrderedDict({3: 'c', 1: 'b', 5: 'a'})");
    meth(o, OV_QSTR_move_to_end, {I(1), ov_const_false});
    EXPECT_EQ(repr(o), "OrderedDict({1: 'b', 3: 'c', 5: 'a'})");
    EXPECT_EQ(raised([&] { meth(o, OV_QSTR_move_to_end, {I(7)}); }), "KeyError: 7");
    // The method can be looked up on a plain dict as well, so it has to check the class of self
    // and raise TypeError.
    EXPECT_EQ(raised([&] { meth(dict_with({I(1), I(1)}), OV_QSTR_move_to_end, {I(1)}); }),
              "TypeError: self must be of type OrderedDict, not dict");
    // Deleting 3 closes the gap in the order, and the new key 0 goes to the end although it is the
    // smallest.
    ov_obj_subscr(o, I(3), OV_OBJ_NULL);
    ov_obj_subscr(o, I(0), Q("z"));
    EXPECT_EQ(repr(o), "OrderedDict({1: 'b', 5: 'a', 0: 'z'})");
    EXPECT_EQ(repr(meth(o, OV_QSTR_popitem)), "(0, 'z')"); // the last entry
    // The copy keeps both the class and the order.
    EXPECT_EQ(repr(meth(o, OV_QSTR_copy)), "OrderedDict({1: 'b', 5: 'a'})");
    EXPECT_EQ(repr(call(T(&ov_type_ordereddict), {}, {kw("a"), I(1)})), "OrderedDict({'a': 1})");
}

TEST_F(Dict, Equality) {
    ov_obj_t plain = call(T(&ov_type_dict), {}, {kw("a"), I(1)});
    ov_obj_t ordered = call(T(&ov_type_ordereddict), {}, {kw("a"), I(1)});
    // With a plain dict on either side the order does not count, so the comparison gives the same
    // answer both ways round.
    EXPECT_TRUE(ov_obj_equal(ordered, plain));
    EXPECT_TRUE(ov_obj_equal(plain, ordered));
    ov_obj_t o12 = dict_with({I(1), I(0), I(2), I(0)}, &ov_type_ordereddict);
    ov_obj_t o21 = dict_with({I(2), I(0), I(1), I(0)}, &ov_type_ordereddict);
    ov_obj_t d21 = dict_with({I(2), I(0), I(1), I(0)});
    EXPECT_FALSE(ov_obj_equal(o12, o21)); // two OrderedDicts compare in order
    EXPECT_TRUE(ov_obj_equal(o12, d21));
    EXPECT_TRUE(ov_obj_equal(d21, dict_with({I(1), I(0), I(2), I(0)})));
    // The next three differ from d21 in one respect at a time: a value, the number of entries, and
    // the type of the other operand.
    EXPECT_FALSE(ov_obj_equal(d21, dict_with({I(1), I(0), I(2), I(5)})));
    EXPECT_FALSE(ov_obj_equal(d21, dict_with({I(1), I(0)})));
    EXPECT_FALSE(ov_obj_equal(d21, list_of({I(1), I(2)})));
    EXPECT_EQ(binop(OV_BINARY_OP_NOT_EQUAL, o12, o21), ov_const_true);
}

TEST_F(Dict, UnionContainsAndLength) {
    ov_obj_t a = dict_with({I(1), I(1), I(2), I(2)});
    ov_obj_t b = dict_with({I(2), I(20), I(3), I(30)});
    // For the shared key 2 the right operand wins, giving 20. The result is a new dictionary, and
    // a still prints its own 2.
    ov_obj_t u = binop(OV_BINARY_OP_OR, a, b);
    EXPECT_EQ(repr(u), "{1: 1, 2: 20, 3: 30}");
    EXPECT_EQ(repr(a), "{2: 2, 1: 1}");
    // The | operator wants a dictionary on the right, while |= below also accepts a sequence of
    // pairs and returns the same object.
    EXPECT_EQ(raised([&] { binop(OV_BINARY_OP_OR, a, list_of({})); }),
              "TypeError: unsupported types for __or__: 'dict', 'list'");
    EXPECT_EQ(binop(OV_BINARY_OP_INPLACE_OR, a, list_of({tuple_of({I(4), I(40)})})), a);
    EXPECT_EQ(ov_obj_len(a), I(3));
    EXPECT_EQ(binop(OV_BINARY_OP_IN, I(4), a), ov_const_true);
    // Membership looks at the keys; 40 is present just as a value.
    EXPECT_EQ(binop(OV_BINARY_OP_IN, I(40), a), ov_const_false);
}

TEST_F(Dict, Views) {
    ov_obj_t d = dict_with({I(5), Q("a"), I(1), Q("b")});
    ov_obj_t items = meth(d, OV_QSTR_items);
    ov_obj_t keys = meth(d, OV_QSTR_keys);
    ov_obj_t values = meth(d, OV_QSTR_values);
    EXPECT_EQ(repr(items), "dict_items([(1, 'b'), (5, 'a')])");
    EXPECT_EQ(repr(keys), "dict_keys([1, 5])");
    EXPECT_EQ(repr(values), "dict_values(['b', 'a'])");
    EXPECT_EQ(ov_obj_len(values), I(2));
    EXPECT_EQ(binop(OV_BINARY_OP_IN, I(5), keys), ov_const_true);
    EXPECT_EQ(binop(OV_BINARY_OP_IN, Q("a"), values), ov_const_true); // by iteration
    EXPECT_EQ(binop(OV_BINARY_OP_IN, tuple_of({I(1), Q("b")}), items), ov_const_true);
    // A view shows the dictionary as it is now.
    ov_obj_subscr(d, I(2), Q("c"));
    // The view was made before key 2 was added and still lists its value. Growing the table put 2
    // after 1 and 5.
    EXPECT_EQ(repr(call(T(&ov_type_list), {values})), "['b', 'a', 'c']");
    // A values view hashes by its own address, while a keys view refuses to be hashed.
    EXPECT_EQ(ov_obj_hash(values), OV_OBJ_NEW_SMALL_INT((ov_uint_t)values));
    EXPECT_EQ(raised([&] { ov_obj_hash(keys); }), "TypeError: unsupported type for __hash__: 'dict_view'");
}

// Key and value pairs built at compile time, which the macro below wraps as a dictionary object
// without any code running.
const ov_map_elem_t rom_table[] = {
    {OV_ROM_QSTR(OV_QSTR_start), OV_ROM_INT(1)},
    {OV_ROM_QSTR(OV_QSTR_stop), OV_ROM_INT(2)},
};
OV_DEFINE_CONST_DICT(rom_dict, rom_table);

TEST_F(Dict, ReadOnlyTablesRefuseEveryChange) {
    // rom_dict is const, but an object handle does not carry that, so every refusal below has to
    // come from a check at run time.
    ov_obj_t d = OV_OBJ_FROM_PTR(&rom_dict);
    EXPECT_EQ(ov_obj_dict_get(d, OV_OBJ_NEW_QSTR(OV_QSTR_stop)), I(2));
    EXPECT_EQ(repr(d), "{'start': 1, 'stop': 2}");
    ov_obj_t start = OV_OBJ_NEW_QSTR(OV_QSTR_start);
    EXPECT_EQ(raised([&] { ov_obj_subscr(d, start, I(5)); }), "TypeError: ");
    EXPECT_EQ(raised([&] { ov_obj_subscr(d, start, OV_OBJ_NULL); }), "TypeError: ");
    EXPECT_EQ(raised([&] { meth(d, OV_QSTR_pop, {start}); }), "TypeError: ");
    EXPECT_EQ(raised([&] { meth(d, OV_QSTR_popitem); }), "TypeError: ");
    // The key is present, so nothing would need to be written, yet the call is refused all the
    // same.
    EXPECT_EQ(raised([&] { meth(d, OV_QSTR_setdefault, {start}); }), "TypeError: ");
    EXPECT_EQ(raised([&] { meth(d, OV_QSTR_update, {}, {kw("x"), I(1)}); }), "TypeError: ");
    EXPECT_EQ(raised([&] { meth(d, OV_QSTR_clear); }), "TypeError: ");
    EXPECT_EQ(meth(d, OV_QSTR_get, {start}), I(1));
    // A copy is an ordinary dictionary.
    ov_obj_t c = meth(d, OV_QSTR_copy);
    ov_obj_subscr(c, start, I(5));
    EXPECT_EQ(repr(c), "{'start': 5, 'stop': 2}");
    // Changing the copy must not reach back into the constant table.
    EXPECT_EQ(ov_obj_dict_get(d, start), I(1));
}

TEST_F(Dict, JsonPrintingQuotesKeysThatAreNotStrings) {
    // JSON object keys have to be strings, so the integer key is printed inside quotes while
    // values keep their own form.
    EXPECT_EQ(json_of(dict_with({I(1), list_of({ov_const_none})})), "{\"1\": [null]}");
    // The two extra strings replace the item and key separators. 2 comes first because it sits in
    // slot 0.
    EXPECT_EQ(json_of(dict_with({I(1), ov_const_true, I(2), I(3)}), ",", ":"), "{\"2\":3,\"1\":true}");
    // A string key is not quoted a second time, and an OrderedDict prints as a plain JSON object
    // without its class name.
    EXPECT_EQ(json_of(dict_with({Q("a"), I(1)}, &ov_type_ordereddict)), "{\"a\": 1}");
}

TEST_F(Dict, ManyKeysSurviveGrowthAndDeletion) {
    ov_obj_t d = call(T(&ov_type_dict), {});
    for (int i = 0; i < 200; i++) {
        // Keys run from 0 to 1393 in steps of 7, so the table has to grow and move its entries
        // many times.
        ov_obj_subscr(d, I(i * 7), I(i));
    }
    // Deleting every other key leaves gaps between the survivors, which later lookups have to get
    // past.
    for (int i = 0; i < 200; i += 2) {
        ov_obj_subscr(d, I(i * 7), OV_OBJ_NULL);
    }
    EXPECT_EQ(ov_obj_dict_len(d), 100u);
    for (int i = 0; i < 200; i++) {
        ov_obj_t found = meth(d, OV_QSTR_get, {I(i * 7)});
        // Odd i must still give its own value and even i the None that get returns for a missing
        // key. The index is added to the failure message.
        ASSERT_EQ(found, i % 2 ? I(i) : ov_const_none) << i;
    }
}

} // namespace
