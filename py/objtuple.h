// Tuples: immutable arrays of values, the shared empty tuple, and the tuple
// slots that named tuples reuse.
#pragma once

#include "py/map.h"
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

// n == 0 gives the shared empty tuple; items may be null (zeroed items).
ov_obj_t ov_obj_new_tuple(size_t n, const ov_obj_t *items);
// Only for objects whose iteration is the tuple's (tuples, named tuples).
void ov_obj_tuple_get(ov_obj_t self_in, size_t *len, ov_obj_t **items);
// Whether o's type iterates like a tuple, so that it has the tuple layout.
bool ov_obj_is_tuple_compatible(ov_obj_t o);

// The tuple's slots and namespace, shared with named-tuple classes.
ov_obj_t ov_obj_tuple_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args);
void ov_obj_tuple_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind);
ov_obj_t ov_obj_tuple_unary_op(ov_unary_op_t op, ov_obj_t self_in);
ov_obj_t ov_obj_tuple_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs);
ov_obj_t ov_obj_tuple_subscr(ov_obj_t self_in, ov_obj_t index, ov_obj_t value);
ov_obj_t ov_obj_tuple_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf);
extern const ov_obj_dict_t ov_obj_tuple_locals_dict;

// A sink for the JSON print kind carries the separators to print between
// items and between a key and its value (", " and ": " by default). The print
// slots of lists, tuples and dicts read them when asked for PRINT_JSON, so a
// JSON print must always go to such a sink.
typedef struct {
    ov_print_t base;
    const char *item_separator;
    const char *key_separator;
} ov_print_ext_t;
#define OV_PRINT_GET_EXT(print) ((const ov_print_ext_t *)(print))
