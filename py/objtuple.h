// Tuples: immutable arrays of values.
#pragma once

#include "py/obj.h"

typedef struct ov_obj_tuple_t {
    ov_obj_base_t base;
    size_t len;
    ov_obj_t items[];
} ov_obj_tuple_t;

typedef struct {
    ov_obj_base_t base;
    size_t len;
} ov_rom_empty_tuple_t;
extern const ov_rom_empty_tuple_t ov_const_empty_tuple_obj;
#define ov_const_empty_tuple (OV_OBJ_FROM_PTR(&ov_const_empty_tuple_obj))

ov_obj_t ov_obj_new_tuple(size_t n, const ov_obj_t *items);
void ov_obj_tuple_get(ov_obj_t self_in, size_t *len, ov_obj_t **items);
void ov_obj_tuple_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind);
ov_obj_t ov_obj_tuple_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf);
