// Sets and frozensets: key-only hash tables of values.
#pragma once

#include "py/map.h"
#include "py/obj.h"

typedef struct {
    ov_obj_base_t base;
    ov_set_t set;
} ov_obj_set_t;

extern const ov_obj_type_t ov_type_set;
extern const ov_obj_type_t ov_type_frozenset;

// A new set holding the n items.
ov_obj_t ov_obj_new_set(size_t n, const ov_obj_t *items);
void ov_obj_set_store(ov_obj_t self_in, ov_obj_t item);
bool ov_obj_is_set_or_frozenset(ov_obj_t o);
