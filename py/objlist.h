// Lists: growable arrays of values.
#pragma once

#include "py/map.h"
#include "py/obj.h"

typedef struct {
    ov_obj_base_t base;
    size_t alloc;
    size_t len;
    ov_obj_t *items; // slots past len are kept zero, so the collector sees no stale values
} ov_obj_list_t;

extern const ov_obj_type_t ov_type_list;

// Copies n words from items; items may be null, leaving n zeroed slots.
ov_obj_t ov_obj_new_list(size_t n, const ov_obj_t *items);
void ov_obj_list_init(ov_obj_list_t *list, size_t n);
ov_obj_t ov_obj_list_append(ov_obj_t list, ov_obj_t item);
void ov_obj_list_get(ov_obj_t self_in, size_t *len, ov_obj_t **items);
// Shortens the list to len items (never lengthens it).
void ov_obj_list_set_len(ov_obj_t self_in, size_t len);
void ov_obj_list_store(ov_obj_t self_in, ov_obj_t index, ov_obj_t value);
// Removes and returns the item at a normalised index (index < len).
ov_obj_t ov_obj_list_pop(ov_obj_t self_in, size_t index);
// Removes the first item equal to value; ValueError when there is none.
ov_obj_t ov_obj_list_remove(ov_obj_t self_in, ov_obj_t value);
ov_obj_t ov_obj_list_insert(ov_obj_t self_in, ov_obj_t index, ov_obj_t value);
ov_obj_t ov_obj_list_extend(ov_obj_t self_in, ov_obj_t arg);
void ov_obj_list_clear(ov_obj_t self_in);
// list.sort(*, key=None, reverse=False): args[0] is the list.
ov_obj_t ov_obj_list_sort(size_t n_args, const ov_obj_t *args, ov_map_t *kwargs);
// The item array of a list; false for anything that is not a list.
bool ov_obj_list_get_maybe(ov_obj_t o, size_t *len, ov_obj_t **items);
