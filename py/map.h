// Hash maps from object words to object words (dicts, namespaces, keyword
// arguments, read-only tables) and the key-only hash set.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

typedef struct {
    ov_obj_t key;
    ov_obj_t value;
} ov_map_elem_t;

typedef struct {
    size_t all_keys_are_qstrs : 1;
    size_t is_fixed : 1;
    size_t is_ordered : 1;
    size_t used : (8 * sizeof(size_t) - 3);
    size_t alloc;
    ov_map_elem_t *table;
} ov_map_t;

typedef enum {
    OV_MAP_LOOKUP = 0,
    OV_MAP_LOOKUP_ADD_IF_NOT_FOUND = 1,
    OV_MAP_LOOKUP_REMOVE_IF_FOUND = 2,
    OV_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND = 3,
} ov_map_lookup_kind_t;

typedef struct {
    size_t alloc;
    size_t used;
    ov_obj_t *table;
} ov_set_t;

// A slot is live when its key is neither empty (0) nor deleted (4).
static inline bool ov_map_slot_is_filled(const ov_map_t *map, size_t pos) {
    return map->table[pos].key != OV_OBJ_NULL && map->table[pos].key != OV_OBJ_SENTINEL;
}
static inline bool ov_set_slot_is_filled(const ov_set_t *set, size_t pos) {
    return set->table[pos] != OV_OBJ_NULL && set->table[pos] != OV_OBJ_SENTINEL;
}

void ov_map_init(ov_map_t *map, size_t n);
void ov_map_init_fixed_table(ov_map_t *map, size_t n, const ov_obj_t *table);
ov_map_t *ov_map_new(size_t n);
void ov_map_deinit(ov_map_t *map);
void ov_map_free(ov_map_t *map);
void ov_map_clear(ov_map_t *map);
ov_map_elem_t *ov_map_lookup(ov_map_t *map, ov_obj_t index, ov_map_lookup_kind_t lookup_kind);
void ov_map_rehash(ov_map_t *map);
// Drops the indexes beside large maps (every collection does, as they live
// in blocks that nothing references).
void ov_map_index_forget_all();

// Tables of interned keys up to this size are scanned instead of hashed into.
constexpr size_t OV_MAP_SMALL_SCAN_ALLOC = 8;

// ov_map_lookup(map, key, OV_MAP_LOOKUP) for an interned key, with the scan of
// a small table of interned keys inline (instance members, small globals).
static inline ov_map_elem_t *ov_map_find_qstr(ov_map_t *map, qstr key) {
    ov_obj_t index = OV_OBJ_NEW_QSTR(key);
    if (map->all_keys_are_qstrs && !map->is_ordered && map->alloc <= OV_MAP_SMALL_SCAN_ALLOC) {
        for (ov_map_elem_t *elem = map->table, *top = map->table + map->alloc; elem < top; elem++) {
            if (elem->key == index) {
                return elem;
            }
        }
        return nullptr;
    }
    return ov_map_lookup(map, index, OV_MAP_LOOKUP);
}
// A lookup in a read-only table of the firmware image (a built-in module's
// namespace, the methods of a native type); never for tables on the heap
// or the stacks.
ov_map_elem_t *ov_map_lookup_rom(const ov_map_t *map, qstr key);
size_t get_hash_alloc_greater_or_equal_to(size_t x);

void ov_set_init(ov_set_t *set, size_t n);
ov_obj_t ov_set_lookup(ov_set_t *set, ov_obj_t index, ov_map_lookup_kind_t lookup_kind);
void ov_set_rehash(ov_set_t *set);
ov_obj_t ov_set_remove_first(ov_set_t *set);
void ov_set_clear(ov_set_t *set);

// The dictionary object that holds a map; read-only tables are stored so.
struct ov_obj_dict_t {
    ov_obj_base_t base;
    ov_map_t map;
};
typedef struct ov_obj_dict_t ov_obj_dict_t;

extern const ov_obj_type_t ov_type_dict;
extern const ov_obj_dict_t ov_const_empty_dict_obj;

// A read-only, ordered table of qstr keys: OV_DEFINE_CONST_DICT(name, table)
// over a `const ov_map_elem_t table[]`.
#define OV_DEFINE_CONST_MAP(map_name, table_name)                                                  \
    const ov_map_t map_name = {1, 1, 1, sizeof(table_name) / sizeof(ov_map_elem_t),               \
                               sizeof(table_name) / sizeof(ov_map_elem_t), (ov_map_elem_t *)table_name}
#define OV_DEFINE_CONST_DICT(dict_name, table_name)                                                  \
    const ov_obj_dict_t dict_name = {{&ov_type_dict},                                              \
                                     {1, 1, 1, sizeof(table_name) / sizeof(ov_map_elem_t),          \
                                      sizeof(table_name) / sizeof(ov_map_elem_t), (ov_map_elem_t *)table_name}}
#define OV_ROM_QSTR(q) OV_OBJ_NEW_QSTR(q)
#define OV_ROM_INT(i) OV_OBJ_NEW_SMALL_INT(i)
#define OV_ROM_PTR(p) ((ov_obj_t)(p))
