// Dictionaries and their operations used across the firmware.
#pragma once

#include "py/map.h"
#include "py/obj.h"

extern const ov_obj_type_t ov_type_ordereddict;

ov_obj_t ov_obj_new_dict(size_t n_args);
void ov_obj_dict_init(ov_obj_dict_t *dict, size_t n_args);
size_t ov_obj_dict_len(ov_obj_t self_in);
ov_obj_t ov_obj_dict_get(ov_obj_t self_in, ov_obj_t index);
ov_obj_t ov_obj_dict_store(ov_obj_t self_in, ov_obj_t key, ov_obj_t value);
ov_obj_t ov_obj_dict_delete(ov_obj_t self_in, ov_obj_t key);
ov_obj_t ov_obj_dict_copy(ov_obj_t self_in);
bool ov_obj_is_dict_or_ordereddict(ov_obj_t o);
static inline ov_map_t *ov_obj_dict_get_map(ov_obj_t dict) { return &((ov_obj_dict_t *)OV_OBJ_TO_PTR(dict))->map; }
