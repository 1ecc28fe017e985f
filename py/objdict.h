// Dictionaries (dict and OrderedDict over a map), their views, and the
// dictionary operations used across the firmware.
#pragma once

#include "py/map.h"
#include "py/obj.h"

extern const ov_obj_type_t ov_type_ordereddict;
extern const ov_obj_type_t ov_type_dict_view;

typedef enum {
    OV_DICT_VIEW_ITEMS = 0,
    OV_DICT_VIEW_KEYS = 1,
    OV_DICT_VIEW_VALUES = 2,
} ov_dict_view_kind_t;

// What items(), keys() and values() return.
typedef struct {
    ov_obj_base_t base;
    ov_obj_t dict;
    ov_dict_view_kind_t kind;
} ov_obj_dict_view_t;

// n is a capacity hint.
ov_obj_t ov_obj_new_dict(size_t n);
void ov_obj_dict_init(ov_obj_dict_t *dict, size_t n);
size_t ov_obj_dict_len(ov_obj_t self_in);
// KeyError when the key is missing.
ov_obj_t ov_obj_dict_get(ov_obj_t self_in, ov_obj_t index);
// Both raise TypeError on a read-only dictionary; delete raises KeyError
// when the key is missing.
ov_obj_t ov_obj_dict_store(ov_obj_t self_in, ov_obj_t key, ov_obj_t value);
ov_obj_t ov_obj_dict_delete(ov_obj_t self_in, ov_obj_t key);
// A new dictionary of the same type with a copy of the whole table.
ov_obj_t ov_obj_dict_copy(ov_obj_t self_in);
bool ov_obj_is_dict_or_ordereddict(ov_obj_t o);
static inline ov_map_t *ov_obj_dict_get_map(ov_obj_t dict) { return &((ov_obj_dict_t *)OV_OBJ_TO_PTR(dict))->map; }
