// The small iterator types: enumerate, zip, map, filter and reversed. Each
// is its own iterator.
#pragma once

#include "py/obj.h"

// State records for iterators built on other objects. The leading base lets a generic object
// pointer be cast to the matching record. Zip and map end in a flexible array, so an allocation
// must add n_iters slots to the record's own size.
typedef struct {
    ov_obj_base_t base;
    ov_obj_t iter;
    ov_int_t cur;
} ov_obj_enumerate_t;

typedef struct {
    ov_obj_base_t base;
    size_t n_iters;
    ov_obj_t iters[];
} ov_obj_zip_t;

typedef struct {
    ov_obj_base_t base;
    size_t n_iters;
    ov_obj_t fun;
    ov_obj_t iters[];
} ov_obj_map_t;

typedef struct {
    ov_obj_base_t base;
    ov_obj_t fun;
    ov_obj_t iter;
} ov_obj_filter_t;

typedef struct {
    ov_obj_base_t base;
    ov_obj_t seq;
    size_t cur_index;
} ov_obj_reversed_t;

extern const ov_obj_type_t ov_type_enumerate;
extern const ov_obj_type_t ov_type_zip;
extern const ov_obj_type_t ov_type_map;
extern const ov_obj_type_t ov_type_filter;
extern const ov_obj_type_t ov_type_reversed;
