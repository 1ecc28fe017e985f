// Hash maps: open addressing with linear probing that grows only when the
// table is full of live or deleted entries; insertion-ordered arrays; fixed
// read-only tables. The key-only set shares the probing.
#include "py/map.h"

#include <string.h>

#include "py/gc.h"
#include "py/objstr.h"
#include "py/runtime.h"

namespace {

// Tables up to this many slots are searched by scanning (see ov_map_lookup).
constexpr size_t small_scan_alloc = OV_MAP_SMALL_SCAN_ALLOC;

// Finds in read-only tables of the firmware image: 32 entries of 12 bytes.
struct rom_lookup_cache_entry {
    const ov_map_t *map;
    ov_obj_t key;
    ov_map_elem_t *elem;
};
constexpr size_t rom_lookup_cache_size = 32;
rom_lookup_cache_entry rom_lookup_cache[rom_lookup_cache_size];

constexpr uint16_t hash_allocation_sizes[] = {
    0, 2, 4, 6, 8, 10, 12, 17, 23, 29, 37, 47, 59, 73, 97, 127, 167,
    223, 293, 389, 521, 691, 919, 1223, 1627, 2161, 3229, 4831, 7243, 10861, 16273, 24407, 36607, 54907,
};
static_assert(sizeof(hash_allocation_sizes) / sizeof(hash_allocation_sizes[0]) == 34, "34 capacities");

constexpr size_t ordered_growth = 4;

ov_map_elem_t *new_table(size_t n) { return n ? (ov_map_elem_t *)m_malloc0(n * sizeof(ov_map_elem_t)) : nullptr; }

// Lookups compare keys with ov_obj_equal, which may run an __eq__ that
// changes the table and frees the slot being looked at. These say whether the
// keys are equal, or KEYS_CHANGED when the table moved or the slot no longer
// holds the key: the search then starts again from the table as it is now.
// A comparison that runs no Python code pays only the compares after it.
constexpr int KEYS_CHANGED = 2;

inline int keys_equal(ov_map_t *map, ov_map_elem_t *slot, ov_obj_t index) {
    if (ov_obj_is_str(slot->key) && ov_obj_is_str(index)) {
        return ov_obj_str_equal(slot->key, index); // runs no code
    }
    ov_map_elem_t *table = map->table;
    size_t alloc = map->alloc;
    ov_obj_t key = slot->key;
    bool equal = ov_obj_equal(key, index);
    // The slot is read only while the table is the one it belongs to.
    if (map->table != table || map->alloc != alloc || slot->key != key) {
        return KEYS_CHANGED;
    }
    return equal;
}

inline int set_keys_equal(ov_set_t *set, size_t pos, ov_obj_t key, ov_obj_t index) {
    if (ov_obj_is_str(key) && ov_obj_is_str(index)) {
        return ov_obj_str_equal(key, index); // runs no code
    }
    ov_obj_t *table = set->table;
    size_t alloc = set->alloc;
    bool equal = ov_obj_equal(key, index);
    if (set->table != table || set->alloc != alloc || set->table[pos] != key) {
        return KEYS_CHANGED;
    }
    return equal;
}

} // namespace

size_t get_hash_alloc_greater_or_equal_to(size_t x) {
    for (uint16_t size : hash_allocation_sizes) {
        if (size >= x) {
            return size;
        }
    }
    // Beyond the table: grow by half and keep the size odd.
    return (x + x / 2) | 1;
}

void ov_map_init(ov_map_t *map, size_t n) {
    map->alloc = n;
    map->table = new_table(n);
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->is_ordered = 0;
}

void ov_map_init_fixed_table(ov_map_t *map, size_t n, const ov_obj_t *table) {
    map->alloc = n;
    map->used = n;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 1;
    map->is_ordered = 1;
    map->table = (ov_map_elem_t *)table;
}

ov_map_t *ov_map_new(size_t n) {
    ov_map_t *map = (ov_map_t *)m_malloc(sizeof(ov_map_t));
    ov_map_init(map, n);
    return map;
}

void ov_map_deinit(ov_map_t *map) {
    if (!map->is_fixed) {
        m_free(map->table);
    }
    map->used = map->alloc = 0;
}

void ov_map_free(ov_map_t *map) {
    ov_map_deinit(map);
    m_free(map);
}

void ov_map_clear(ov_map_t *map) {
    if (!map->is_fixed) {
        m_free(map->table);
    }
    map->alloc = 0;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->table = nullptr;
}

void ov_map_rehash(ov_map_t *map) {
    size_t old_alloc = map->alloc;
    size_t new_alloc = get_hash_alloc_greater_or_equal_to(map->alloc + 1);
    ov_map_elem_t *old_table = map->table;
    ov_map_elem_t *table = new_table(new_alloc);
    map->alloc = new_alloc;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->table = table;
    for (size_t i = 0; i < old_alloc; i++) {
        if (old_table[i].key != OV_OBJ_NULL && old_table[i].key != OV_OBJ_SENTINEL) {
            ov_map_lookup(map, old_table[i].key, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = old_table[i].value;
        }
    }
    m_free(old_table);
}

ov_map_elem_t *ov_map_lookup(ov_map_t *map, ov_obj_t index, ov_map_lookup_kind_t lookup_kind) {
    if (map->is_fixed && lookup_kind != OV_MAP_LOOKUP) {
        ov_fatal("change of a fixed map");
    }

    // In a map of interned keys, words are compared only; a str object is
    // compared by text, and any other kind of key cannot be present.
    bool compare_only_ptrs = map->all_keys_are_qstrs;
    if (compare_only_ptrs) {
        if (ov_obj_is_qstr(index)) {
            // Word comparison is exact.
        } else if (ov_obj_is_type(index, &ov_type_str)) {
            compare_only_ptrs = false;
        } else if (lookup_kind != OV_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;
        }
    }

    if (map->is_ordered) {
    ordered_search:
        for (ov_map_elem_t *elem = &map->table[0], *top = &map->table[map->used]; elem < top; elem++) {
            bool found = elem->key == index;
            if (!found && !compare_only_ptrs) {
                // An __eq__ may change the table: start again when it did.
                ov_map_elem_t *table = map->table;
                size_t used = map->used;
                ov_obj_t key = elem->key;
                found = ov_obj_equal(key, index);
                if (map->table != table || map->used != used || elem->key != key) {
                    goto ordered_search;
                }
            }
            if (found) {
                if (lookup_kind == OV_MAP_LOOKUP_REMOVE_IF_FOUND) {
                    ov_obj_t value = elem->value;
                    map->used--;
                    memmove(elem, elem + 1, (size_t)(top - elem - 1) * sizeof(*elem));
                    elem = &map->table[map->used];
                    elem->key = OV_OBJ_NULL;
                    elem->value = value;
                }
                return elem;
            }
        }
        if (lookup_kind != OV_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;
        }
        if (map->used == map->alloc) {
            size_t old = map->alloc;
            map->alloc += ordered_growth;
            map->table = (ov_map_elem_t *)m_realloc(map->table, map->alloc * sizeof(ov_map_elem_t));
            memset(&map->table[old], 0, ordered_growth * sizeof(ov_map_elem_t));
        }
        ov_map_elem_t *elem = &map->table[map->used++];
        elem->key = index;
        elem->value = OV_OBJ_NULL;
        if (!ov_obj_is_qstr(index)) {
            map->all_keys_are_qstrs = 0;
        }
        return elem;
    }

    // Hash first: a key's __hash__ may change the map, which is therefore
    // read only after it. Interned strings need their hash only below.
    size_t hash = ov_obj_is_qstr(index) ? 0 : (size_t)OV_OBJ_SMALL_INT_VALUE(ov_obj_hash(index));

    if (map->alloc == 0) {
        if (lookup_kind != OV_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;
        }
        ov_map_rehash(map);
    }

    // A small table of interned keys is quicker to scan than to hash into:
    // keys are unique, so finding one anywhere is finding it where it sits.
    if (compare_only_ptrs && map->alloc <= small_scan_alloc && lookup_kind != OV_MAP_LOOKUP_REMOVE_IF_FOUND) {
        for (ov_map_elem_t *elem = map->table, *top = map->table + map->alloc; elem < top; elem++) {
            if (elem->key == index) {
                return elem;
            }
        }
        if (lookup_kind == OV_MAP_LOOKUP) {
            return nullptr;
        }
    }

    if (ov_obj_is_qstr(index)) {
        hash = qstr_hash(OV_OBJ_QSTR_VALUE(index));
    }
    for (;;) {
        size_t pos = hash % map->alloc;
        size_t start_pos = pos;
        ov_map_elem_t *avail_slot = nullptr;
        for (;;) {
            ov_map_elem_t *slot = &map->table[pos];
            if (slot->key == OV_OBJ_NULL) {
                if (lookup_kind != OV_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                    return nullptr;
                }
                map->used++;
                if (!avail_slot) {
                    avail_slot = slot;
                }
                avail_slot->key = index;
                avail_slot->value = OV_OBJ_NULL;
                if (!ov_obj_is_qstr(index)) {
                    map->all_keys_are_qstrs = 0;
                }
                return avail_slot;
            }
            if (slot->key == OV_OBJ_SENTINEL) {
                if (!avail_slot) {
                    avail_slot = slot;
                }
            } else if (int match = slot->key == index ? 1 : compare_only_ptrs ? 0 : keys_equal(map, slot, index)) {
                if (match == KEYS_CHANGED) {
                    goto search_again;
                }
                if (lookup_kind == OV_MAP_LOOKUP_REMOVE_IF_FOUND) {
                    map->used--;
                    // An empty next slot ends every probe sequence through this
                    // one, so the slot can become empty too.
                    if (map->table[(pos + 1) % map->alloc].key == OV_OBJ_NULL) {
                        slot->key = OV_OBJ_NULL;
                    } else {
                        slot->key = OV_OBJ_SENTINEL;
                    }
                }
                return slot;
            }
            pos = (pos + 1) % map->alloc;
            if (pos == start_pos) {
                break;
            }
        }
        // The table is full of live or deleted entries.
        if (lookup_kind != OV_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;
        }
        if (avail_slot) {
            map->used++;
            avail_slot->key = index;
            avail_slot->value = OV_OBJ_NULL;
            if (!ov_obj_is_qstr(index)) {
                map->all_keys_are_qstrs = 0;
            }
            return avail_slot;
        }
        ov_map_rehash(map);
        continue;
    search_again:
        // An __eq__ changed the table: search it as it is now.
        if (map->alloc == 0) {
            if (lookup_kind != OV_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                return nullptr;
            }
            ov_map_rehash(map);
        }
    }
}

// ---- sets ----

void ov_set_init(ov_set_t *set, size_t n) {
    set->alloc = n;
    set->used = 0;
    set->table = n ? (ov_obj_t *)m_malloc0(n * sizeof(ov_obj_t)) : nullptr;
}

void ov_set_rehash(ov_set_t *set) {
    size_t old_alloc = set->alloc;
    ov_obj_t *old_table = set->table;
    set->alloc = get_hash_alloc_greater_or_equal_to(set->alloc + 1);
    set->used = 0;
    set->table = (ov_obj_t *)m_malloc0(set->alloc * sizeof(ov_obj_t));
    for (size_t i = 0; i < old_alloc; i++) {
        if (old_table[i] != OV_OBJ_NULL && old_table[i] != OV_OBJ_SENTINEL) {
            ov_set_lookup(set, old_table[i], OV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
        }
    }
    m_free(old_table);
}

ov_obj_t ov_set_lookup(ov_set_t *set, ov_obj_t index, ov_map_lookup_kind_t lookup_kind) {
    bool adding = (lookup_kind & OV_MAP_LOOKUP_ADD_IF_NOT_FOUND) != 0;
    bool removing = (lookup_kind & OV_MAP_LOOKUP_REMOVE_IF_FOUND) != 0;
    // Hash first: a key's __hash__ may change the set.
    size_t hash = (size_t)OV_OBJ_SMALL_INT_VALUE(ov_obj_hash(index));
    if (set->alloc == 0) {
        if (!adding) {
            return OV_OBJ_NULL;
        }
        ov_set_rehash(set);
    }
    for (;;) {
        size_t pos = hash % set->alloc;
        size_t start_pos = pos;
        ov_obj_t *avail_slot = nullptr;
        for (;;) {
            ov_obj_t elem = set->table[pos];
            if (elem == OV_OBJ_NULL) {
                if (!adding) {
                    return OV_OBJ_NULL;
                }
                if (!avail_slot) {
                    avail_slot = &set->table[pos];
                }
                set->used++;
                *avail_slot = index;
                return index;
            }
            if (elem == OV_OBJ_SENTINEL) {
                if (!avail_slot) {
                    avail_slot = &set->table[pos];
                }
            } else if (int match = set_keys_equal(set, pos, elem, index)) {
                if (match == KEYS_CHANGED) {
                    goto search_again;
                }
                if (removing) {
                    set->used--;
                    if (set->table[(pos + 1) % set->alloc] == OV_OBJ_NULL) {
                        set->table[pos] = OV_OBJ_NULL;
                    } else {
                        set->table[pos] = OV_OBJ_SENTINEL;
                    }
                }
                return elem;
            }
            pos = (pos + 1) % set->alloc;
            if (pos == start_pos) {
                break;
            }
        }
        if (!adding) {
            return OV_OBJ_NULL;
        }
        if (avail_slot) {
            set->used++;
            *avail_slot = index;
            return index;
        }
        ov_set_rehash(set);
        continue;
    search_again:
        // As for maps: an __eq__ changed the table.
        if (set->alloc == 0) {
            if (!adding) {
                return OV_OBJ_NULL;
            }
            ov_set_rehash(set);
        }
    }
}

ov_obj_t ov_set_remove_first(ov_set_t *set) {
    for (size_t pos = 0; pos < set->alloc; pos++) {
        if (ov_set_slot_is_filled(set, pos)) {
            ov_obj_t elem = set->table[pos];
            set->used--;
            if (set->used == 0) {
                ov_set_clear(set);
            } else {
                set->table[pos] = OV_OBJ_SENTINEL;
            }
            return elem;
        }
    }
    return OV_OBJ_NULL;
}

void ov_set_clear(ov_set_t *set) {
    m_free(set->table);
    set->alloc = 0;
    set->used = 0;
    set->table = nullptr;
}

ov_map_elem_t *ov_map_lookup_rom(const ov_map_t *map, qstr key) {
    // Neither the table nor the firmware's names ever change, so a find
    // stays true for the life of the firmware.
    rom_lookup_cache_entry *cached = nullptr;
    if (key < OV_QSTRnumber_of) {
        cached = &rom_lookup_cache[(key ^ ((uintptr_t)map >> 2)) % rom_lookup_cache_size];
        if (cached->map == map && cached->key == OV_OBJ_NEW_QSTR(key)) {
            return cached->elem;
        }
    }
    ov_map_elem_t *elem = ov_map_lookup((ov_map_t *)map, OV_OBJ_NEW_QSTR(key), OV_MAP_LOOKUP);
    if (cached && elem) {
        cached->map = map;
        cached->key = OV_OBJ_NEW_QSTR(key);
        cached->elem = elem;
    }
    return elem;
}
