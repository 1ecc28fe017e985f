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
    // Null in an entry not yet used, because the cache starts zeroed, so such an entry matches no
    // real map.
    const ov_map_t *map;
    ov_obj_t key;
    ov_map_elem_t *elem;
};
constexpr size_t rom_lookup_cache_size = 32;
rom_lookup_cache_entry rom_lookup_cache[rom_lookup_cache_size];

// Must stay in ascending order, because the search returns the first size that is large enough.
// The largest, 54907, still fits uint16_t.
constexpr uint16_t hash_allocation_sizes[] = {
    0, 2, 4, 6, 8, 10, 12, 17, 23, 29, 37, 47, 59, 73, 97, 127, 167,
    223, 293, 389, 521, 691, 919, 1223, 1627, 2161, 3229, 4831, 7243, 10861, 16273, 24407, 36607, 54907,
};
static_assert(sizeof(hash_allocation_sizes) / sizeof(hash_allocation_sizes[0]) == 34, "34 capacities");

// Ordered maps grow by a constant number of slots, not through the capacity table, since their
// entries sit side by side with no gaps.
constexpr size_t ordered_growth = 4;

// The memory has to be zeroed: a key of 0 is what marks a slot as empty. No allocation is made for
// n of 0, and the map then starts with a null table.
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

// ---- the index beside a large hash map ----
//
// Interned strings and string objects place themselves by an 8-bit hash, so
// a table of a few hundred such keys holds them in one long run of probes.
// A map whose lookups run long gets an index of its slots by a hash of more
// bits, for as long as its keys are all plain (below): lookups find their
// slot through it, and additions take the slot the probing would give them,
// so the table and its order stay exactly as without the index. Indexes are
// found by the address of their table in a small cache, are made anew after
// a collection (which empties the cache) and are allocated only from free
// blocks (they never grow the heap nor cause a collection).

// Keys whose equality with each other runs no code and follows their value:
// small integers, interned strings and exact str objects.
inline bool is_plain_key(ov_obj_t k) {
    return ov_obj_is_small_int(k) || ov_obj_is_qstr(k) || (ov_obj_is_obj(k) && ov_obj_is_type(k, &ov_type_str));
}

inline bool plain_keys_equal(ov_obj_t a, ov_obj_t b) {
    if (a == b) {
        return true;
    }
    if (ov_obj_is_small_int(a) || ov_obj_is_small_int(b)) {
        return false;
    }
    return ov_obj_str_equal(a, b);
}

inline uint32_t mix_hash(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

// From the 8-bit hash (all the bytes), the length and up to four bytes at
// each end: constant time, and equal for equal text however it is stored.
uint32_t plain_key_hash(ov_obj_t k) {
    if (ov_obj_is_small_int(k)) {
        return mix_hash((uint32_t)k);
    }
    size_t len;
    const uint8_t *data;
    uint32_t h;
    if (ov_obj_is_qstr(k)) {
        data = qstr_data(OV_OBJ_QSTR_VALUE(k), &len);
        h = qstr_hash(OV_OBJ_QSTR_VALUE(k));
    } else {
        const ov_obj_str_t *s = (const ov_obj_str_t *)OV_OBJ_TO_PTR(k);
        data = s->data;
        len = s->len;
        h = s->hash ? (uint32_t)s->hash : (uint32_t)ov_obj_str_get_hash(k);
    }
    uint32_t head = 0;
    uint32_t tail = 0;
    if (len >= 4) {
        memcpy(&head, data, 4);
        memcpy(&tail, data + len - 4, 4);
    } else {
        for (size_t i = 0; i < len; i++) {
            head = (head << 8) | data[i];
        }
        tail = head;
    }
    return mix_hash(h ^ ((uint32_t)len << 8) ^ (head * 0x9e3779b1U) ^ ((tail << 5 | tail >> 27) * 0x85ebca6bU));
}

struct map_index_t {
    const ov_map_elem_t *table; // the table indexed; none for a free entry
    size_t alloc;
    // slot + 1 of each key, 0 empty, index_deleted for a removed one; none
    // when the table holds keys that are not plain (no index until then).
    uint16_t *slots;
    size_t mask;
    size_t filled; // entries in use or deleted
};
constexpr uint16_t index_deleted = 0xffff;
// Hash tables from this size get an index when a lookup probes this far.
constexpr size_t index_min_alloc = 32;
constexpr size_t index_long_probe = 16;
constexpr size_t index_count = 4;
constinit map_index_t map_indexes[index_count] = {};
constinit size_t map_index_next;
// Whether any entry is in use since the last collection: most programs
// never make an index and skip the cache altogether.
constinit bool map_index_any;

map_index_t *index_find(const ov_map_t *map) {
    if (!map_index_any) {
        return nullptr;
    }
    for (map_index_t &ix : map_indexes) {
        if (ix.table == map->table && ix.table) {
            return ix.alloc == map->alloc ? &ix : nullptr;
        }
    }
    return nullptr;
}

void index_forget(const ov_map_elem_t *table) {
    if (!map_index_any) {
        return;
    }
    for (map_index_t &ix : map_indexes) {
        if (ix.table == table) {
            ix.table = nullptr;
            ix.slots = nullptr;
        }
    }
}

void index_add(map_index_t *ix, uint32_t h, size_t slot) {
    size_t i = h & ix->mask;
    while (ix->slots[i] != 0 && ix->slots[i] != index_deleted) {
        i = (i + 1) & ix->mask;
    }
    if (ix->slots[i] == 0) {
        ix->filled++;
    }
    ix->slots[i] = (uint16_t)(slot + 1);
}

// The index of the map's table, made now when the map qualifies; none when
// it has no index (an entry without slots says so until the next collection).
map_index_t *index_make(ov_map_t *map) {
    map_index_t *ix = &map_indexes[map_index_next];
    map_index_next = (map_index_next + 1) % index_count;
    index_forget(map->table);
    map_index_any = true;
    ix->table = map->table;
    ix->alloc = map->alloc;
    ix->slots = nullptr;
    if (map->alloc >= index_deleted) {
        return ix;
    }
    for (size_t i = 0; i < map->alloc; i++) {
        ov_obj_t k = map->table[i].key;
        if (k != OV_OBJ_NULL && k != OV_OBJ_SENTINEL && !is_plain_key(k)) {
            return ix;
        }
    }
    size_t cap = 64;
    while (cap < map->alloc + map->alloc / 2 + 1) {
        cap *= 2;
    }
    uint16_t *slots =
        (uint16_t *)gc_alloc(cap * sizeof(uint16_t), GC_ALLOC_FLAG_DO_NOT_COLLECT | GC_ALLOC_FLAG_NO_GROW);
    if (!slots) {
        return ix;
    }
    ix->slots = slots;
    ix->mask = cap - 1;
    ix->filled = 0;
    for (size_t i = 0; i < map->alloc; i++) {
        ov_obj_t k = map->table[i].key;
        if (k != OV_OBJ_NULL && k != OV_OBJ_SENTINEL) {
            index_add(ix, plain_key_hash(k), i);
        }
    }
    return ix;
}

// The slot that the probing from `hash` gives a key that is not in the
// table: the first deleted slot met, or the first empty one; none when the
// table is full.
ov_map_elem_t *free_slot_for(ov_map_t *map, size_t hash) {
    size_t alloc = map->alloc;
    size_t pos = hash % alloc;
    ov_map_elem_t *table = map->table;
    for (size_t n = 0; n < alloc; n++) {
        ov_obj_t k = table[pos].key;
        if (k == OV_OBJ_NULL || k == OV_OBJ_SENTINEL) {
            return &table[pos];
        }
        pos = pos + 1 == alloc ? 0 : pos + 1;
    }
    return nullptr;
}

// ov_map_lookup through the index, for a plain key.
ov_map_elem_t *index_lookup(ov_map_t *map, map_index_t *ix, ov_obj_t index, size_t hash,
                            ov_map_lookup_kind_t lookup_kind) {
    uint32_t h = plain_key_hash(index);
    ov_map_elem_t *table = map->table;
    for (size_t i = h & ix->mask;; i = (i + 1) & ix->mask) {
        uint16_t e = ix->slots[i];
        if (e == 0) {
            break;
        }
        if (e == index_deleted) {
            continue;
        }
        ov_map_elem_t *slot = &table[e - 1];
        if (slot->key == OV_OBJ_NULL || slot->key == OV_OBJ_SENTINEL || !plain_keys_equal(slot->key, index)) {
            continue; // another key, or one removed behind the index's back
        }
        if (lookup_kind == OV_MAP_LOOKUP_REMOVE_IF_FOUND) {
            map->used--;
            size_t pos = (size_t)(slot - table);
            slot->key = table[(pos + 1) % map->alloc].key == OV_OBJ_NULL ? OV_OBJ_NULL : OV_OBJ_SENTINEL;
            ix->slots[i] = index_deleted;
        }
        return slot;
    }
    if (lookup_kind != OV_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
        return nullptr;
    }
    ov_map_elem_t *slot = free_slot_for(map, hash);
    if (!slot) {
        ov_map_rehash(map);
        return ov_map_lookup(map, index, lookup_kind);
    }
    // A key that lands in the empty slot its hash points to drops the index,
    // as the probing does for it (the table and the heap then go the same
    // way whichever path took the key).
    bool at_empty_home = slot->key == OV_OBJ_NULL && (size_t)(slot - table) == hash % map->alloc;
    map->used++;
    slot->key = index;
    slot->value = OV_OBJ_NULL;
    if (!ov_obj_is_qstr(index)) {
        map->all_keys_are_qstrs = 0;
    }
    if (at_empty_home || 2 * (ix->filled + 1) > ix->mask + 1) {
        index_forget(table); // made anew when needed (too many deleted entries, or as above)
    } else {
        index_add(ix, h, (size_t)(slot - table));
    }
    return slot;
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

// Rehashing passes the current capacity plus one and so moves one step up: from 12 it asks for 13
// and gets 17. Past the last entry, 54907 asks for 54908 and gets 54908 + 27454 = 82362, made odd
// as 82363.
size_t get_hash_alloc_greater_or_equal_to(size_t x) {
    for (uint16_t size : hash_allocation_sizes) {
        if (size >= x) {
            return size;
        }
    }
    // Beyond the table: grow by half and keep the size odd.
    return (x + x / 2) | 1;
}

// The capacity n is taken as given, not rounded to the size table. With 0 the first insertion
// builds the table. The interned-keys flag holds trivially for an empty map and is cleared when
// another kind of key goes in.
void ov_map_init(ov_map_t *map, size_t n) {
    map->alloc = n;
    map->table = new_table(n);
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->is_ordered = 0;
}

// Wraps n key/value pairs laid out as alternating words. The table is borrowed, not copied, so it
// must outlive the map. The keys must really be interned, because the flag set here lets lookups
// compare words alone.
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

void ov_map_index_forget_all() {
    for (map_index_t &ix : map_indexes) {
        ix.table = nullptr;
        ix.slots = nullptr;
    }
    map_index_any = false;
}

void ov_map_deinit(ov_map_t *map) {
    if (!map->is_fixed) {
        index_forget(map->table);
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
        index_forget(map->table);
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
    index_forget(old_table);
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

    // A str object (whose 8-bit hash crowds its neighbours) in a large table
    // that has an index of its slots goes to the index at once: it gives
    // the slot the probing below would (the key's, or for a new key the
    // first deleted or empty slot from its hash).
    if (ov_obj_is_obj(index) && map_index_any && ov_obj_is_type(index, &ov_type_str) && !compare_only_ptrs &&
        map->alloc >= index_min_alloc) {
        map_index_t *ix = index_find(map);
        if (ix && ix->slots) {
            size_t hash = ov_obj_str_get_hash(index);
            ov_map_elem_t *home = &map->table[hash % map->alloc];
            if (home->key == index && lookup_kind != OV_MAP_LOOKUP_REMOVE_IF_FOUND) {
                return home;
            }
            return index_lookup(map, ix, index, hash, lookup_kind);
        }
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
    // Large tables of plain keys may have an index (see index_lookup),
    // looked for when the first slot probed holds another key.
    bool indexable = !compare_only_ptrs && map->alloc >= index_min_alloc && is_plain_key(index);
    for (;;) {
        size_t pos = hash % map->alloc;
        size_t start_pos = pos;
        ov_map_elem_t *avail_slot = nullptr;
        size_t probes = 0;
        for (;;) {
            ov_map_elem_t *slot = &map->table[pos];
            if (indexable && slot->key != index && slot->key != OV_OBJ_NULL) {
                if (++probes == 1) {
                    if (map_index_t *ix = index_find(map)) {
                        if (ix->slots) {
                            return index_lookup(map, ix, index, hash, lookup_kind);
                        }
                        indexable = false; // the table holds other keys
                    }
                } else if (probes == index_long_probe) {
                    map_index_t *ix = index_make(map);
                    if (ix->slots) {
                        return index_lookup(map, ix, index, hash, lookup_kind);
                    }
                    indexable = false;
                }
            }
            if (slot->key == OV_OBJ_NULL) {
                if (lookup_kind != OV_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                    return nullptr;
                }
                // A key added here is not in an index the table may have.
                index_forget(map->table);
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
            index_forget(map->table);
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

// As with maps, the live elements fit into the larger table without a nested rehash, and deleted
// markers are left behind.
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

// Takes the first live element in table order, not insertion order, or returns OV_OBJ_NULL for an
// empty set. Removing the last element drops the table and with it the deleted markers that
// repeated calls leave behind.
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
        // The lowest two address bits say little for aligned maps, so they are shifted out.
        // Different pairs may share an entry; comparing both map and key turns a clash into a
        // fresh lookup, never a wrong answer.
        cached = &rom_lookup_cache[(key ^ ((uintptr_t)map >> 2)) % rom_lookup_cache_size];
        if (cached->map == map && cached->key == OV_OBJ_NEW_QSTR(key)) {
            return cached->elem;
        }
    }
    // Casting const away is harmless here, because a plain lookup writes nothing to the map.
    ov_map_elem_t *elem = ov_map_lookup((ov_map_t *)map, OV_OBJ_NEW_QSTR(key), OV_MAP_LOOKUP);
    // Misses are not remembered, so an absent name is searched for again on the next call.
    if (cached && elem) {
        cached->map = map;
        cached->key = OV_OBJ_NEW_QSTR(key);
        cached->elem = elem;
    }
    return elem;
}
