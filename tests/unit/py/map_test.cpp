// Hash maps and sets: the growth sequence, deletion markers, ordered and
// fixed tables, interned and other keys, and constant-time placement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "py/map.h"
#include "py/objstr.h"
#include "support/interp_fixture.h"

namespace {

using Map = Interp;

ov_obj_t I(ov_int_t v) { return OV_OBJ_NEW_SMALL_INT(v); }

void put(ov_map_t *m, ov_obj_t k, ov_obj_t v) { ov_map_lookup(m, k, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = v; }

ov_obj_t get(ov_map_t *m, ov_obj_t k) {
    ov_map_elem_t *e = ov_map_lookup(m, k, OV_MAP_LOOKUP);
    return e ? e->value : OV_OBJ_NULL;
}

TEST_F(Map, GrowsOnlyWhenFullThroughTheCapacityTable) {
    ov_map_t m;
    ov_map_init(&m, 0);
    std::vector<size_t> allocs;
    for (int i = 0; i < 40; i++) {
        put(&m, I(i), I(i * 10));
        if (allocs.empty() || allocs.back() != m.alloc) {
            allocs.push_back(m.alloc);
        }
    }
    EXPECT_EQ(allocs, (std::vector<size_t>{2, 4, 6, 8, 10, 12, 17, 23, 29, 37, 47}));
    EXPECT_EQ(m.used, 40u);
    for (int i = 0; i < 40; i++) {
        EXPECT_EQ(get(&m, I(i)), I(i * 10));
    }
    EXPECT_EQ(get(&m, I(40)), OV_OBJ_NULL);
    EXPECT_FALSE(m.all_keys_are_qstrs);
}

TEST_F(Map, InsertDeleteReinsertUsesDeletionMarkers) {
    ov_map_t m;
    ov_map_init(&m, 10);
    // 10 and 20 both start at slot 0 in a table of 10.
    put(&m, I(0), I(100));
    put(&m, I(10), I(110));
    put(&m, I(20), I(120));
    // Removing 10, whose next slot holds a key, leaves a deleted marker.
    ov_map_elem_t *removed = ov_map_lookup(&m, I(10), OV_MAP_LOOKUP_REMOVE_IF_FOUND);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->value, I(110));
    EXPECT_EQ(m.table[1].key, OV_OBJ_SENTINEL);
    EXPECT_EQ(get(&m, I(20)), I(120)); // probing continues past the marker
    // Removing 20, whose next slot is empty, leaves an empty slot.
    ov_map_lookup(&m, I(20), OV_MAP_LOOKUP_REMOVE_IF_FOUND);
    EXPECT_EQ(m.table[2].key, OV_OBJ_NULL);
    // A new key probing through the marker takes its place.
    put(&m, I(30), I(130));
    EXPECT_EQ(m.table[1].key, I(30));
    EXPECT_EQ(m.used, 2u);
    EXPECT_EQ(ov_map_lookup(&m, I(99), OV_MAP_LOOKUP_REMOVE_IF_FOUND), nullptr);
}

TEST_F(Map, AFullTableReusesItsDeletedSlotBeforeGrowing) {
    ov_map_t m;
    ov_map_init(&m, 4);
    for (int i = 0; i < 4; i++) {
        put(&m, I(i), I(i));
    }
    ov_map_lookup(&m, I(1), OV_MAP_LOOKUP_REMOVE_IF_FOUND);
    put(&m, I(7), I(7)); // wraps the whole table, reuses the marker
    EXPECT_EQ(m.alloc, 4u);
    EXPECT_EQ(m.table[1].key, I(7));
    put(&m, I(8), I(8)); // now truly full: grows
    EXPECT_EQ(m.alloc, 6u);
    for (int k : {0, 2, 3, 7, 8}) {
        EXPECT_EQ(get(&m, I(k)), I(k));
    }
}

TEST_F(Map, InternedKeysCompareByWordAndFindStrObjects) {
    ov_map_t m;
    ov_map_init(&m, 0);
    put(&m, OV_OBJ_NEW_QSTR(OV_QSTR_append), I(1));
    put(&m, OV_OBJ_NEW_QSTR(OV_QSTR_extend), I(2));
    EXPECT_TRUE(m.all_keys_are_qstrs);
    // A str object with the same text finds the entry.
    ov_obj_t key = ov_obj_new_str_copy(&ov_type_str, (const uint8_t *)"extend", 6);
    EXPECT_EQ(get(&m, key), I(2));
    // An integer key cannot be in an all-interned map: found as absent
    // without hashing it (a hashless key would raise otherwise).
    ov_obj_t unhashable_probe = OV_OBJ_FROM_PTR(&ov_type_int);
    EXPECT_EQ(get(&m, unhashable_probe), OV_OBJ_NULL);
    EXPECT_EQ(get(&m, I(3)), OV_OBJ_NULL);
    put(&m, I(3), I(3));
    EXPECT_FALSE(m.all_keys_are_qstrs);
    EXPECT_EQ(get(&m, key), I(2));
}

TEST_F(Map, InternedKeysOfBigTablesStartWithinTheFirst256Slots) {
    ov_map_t m;
    ov_map_init(&m, 521);
    for (int i = 0; i < 300; i++) {
        std::string s = "key" + std::to_string(i);
        put(&m, OV_OBJ_NEW_QSTR(qstr_from_strn(s.data(), s.size())), I(i));
    }
    EXPECT_EQ(m.alloc, 521u);
    // The 8-bit qstr hash places every key's probe start below 256, so the
    // entries pack from the start of the table.
    size_t highest = 0;
    for (size_t i = 0; i < m.alloc; i++) {
        if (ov_map_slot_is_filled(&m, i)) {
            highest = i;
        }
    }
    EXPECT_LT(highest, 256u + 300u);
    for (int i = 0; i < 300; i++) {
        std::string s = "key" + std::to_string(i);
        EXPECT_EQ(get(&m, OV_OBJ_NEW_QSTR(qstr_find_strn(s.data(), s.size()))), I(i));
    }
}

TEST_F(Map, ALargeIntegerKeyedMapPlacesEveryKeyAtItsHashSlot) {
    ov_map_t m;
    ov_map_init(&m, 0);
    for (int i = 0; i < 1000; i++) {
        put(&m, I(i), I(-i));
    }
    // Each key sits where its hash starts probing: a lookup is one step,
    // whatever the size of the map.
    for (int i = 0; i < 1000; i++) {
        ASSERT_EQ(m.table[(size_t)i % m.alloc].key, I(i));
    }
    EXPECT_EQ(m.alloc, 1223u);
}

TEST_F(Map, OrderedMapsKeepInsertionOrderAndGrowByFour) {
    ov_map_t m;
    ov_map_init(&m, 0);
    m.is_ordered = 1;
    for (int i = 0; i < 4; i++) {
        put(&m, I(10 + i), I(i));
    }
    EXPECT_EQ(m.alloc, 4u);
    put(&m, I(20), I(4));
    EXPECT_EQ(m.alloc, 8u);
    ov_map_lookup(&m, I(11), OV_MAP_LOOKUP_REMOVE_IF_FOUND);
    std::vector<ov_int_t> keys;
    for (size_t i = 0; i < m.used; i++) {
        keys.push_back(OV_OBJ_SMALL_INT_VALUE(m.table[i].key));
    }
    EXPECT_EQ(keys, (std::vector<ov_int_t>{10, 12, 13, 20}));
}

TEST_F(Map, FixedTablesAreSearchedInOrder) {
    static const ov_map_elem_t table[] = {
        {OV_ROM_QSTR(OV_QSTR_append), OV_ROM_INT(1)},
        {OV_ROM_QSTR(OV_QSTR_extend), OV_ROM_INT(2)},
    };
    OV_DEFINE_CONST_MAP(map, table);
    EXPECT_EQ(*(const size_t *)&map, (size_t)((2 << 3) | 7)); // qstr keys, fixed, ordered, used 2
    ov_map_t *m = (ov_map_t *)&map;
    EXPECT_EQ(get(m, OV_OBJ_NEW_QSTR(OV_QSTR_extend)), I(2));
    EXPECT_EQ(get(m, OV_OBJ_NEW_QSTR(OV_QSTR_insert)), OV_OBJ_NULL);
    EXPECT_EQ(*(const size_t *)&ov_const_empty_dict_obj.map, 6u);
}

TEST_F(Map, SetsAddRemoveAndToggle) {
    ov_set_t s;
    ov_set_init(&s, 0);
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(ov_set_lookup(&s, I(i), OV_MAP_LOOKUP_ADD_IF_NOT_FOUND), I(i));
    }
    EXPECT_EQ(s.used, 20u);
    EXPECT_EQ(ov_set_lookup(&s, I(5), OV_MAP_LOOKUP_REMOVE_IF_FOUND), I(5));
    EXPECT_EQ(ov_set_lookup(&s, I(5), OV_MAP_LOOKUP), OV_OBJ_NULL);
    // Kind 3 removes a present key and adds an absent one.
    ov_set_lookup(&s, I(6), OV_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND);
    ov_set_lookup(&s, I(5), OV_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND);
    EXPECT_EQ(ov_set_lookup(&s, I(6), OV_MAP_LOOKUP), OV_OBJ_NULL);
    EXPECT_EQ(ov_set_lookup(&s, I(5), OV_MAP_LOOKUP), I(5));
    size_t n = s.used;
    for (size_t i = 0; i < n; i++) {
        EXPECT_NE(ov_set_remove_first(&s), OV_OBJ_NULL);
    }
    EXPECT_EQ(ov_set_remove_first(&s), OV_OBJ_NULL);
    EXPECT_EQ(s.used, 0u);
}

} // namespace
