// Named tuples: classes made at run time whose instances are tuples with a
// name for each item.
#pragma once

#include <stddef.h>

#include "py/obj.h"
#include "py/objfun.h"
#include "py/qstr.h"

// Slots of a named-tuple class: make_new, print, unary_op, binary_op, attr,
// subscr, iter, parent, locals_dict.
#define OV_NAMEDTUPLE_N_SLOTS (9)

// A type record with its slots in place (laid out exactly as ov_obj_type_t
// followed by OV_NAMEDTUPLE_N_SLOTS slots), then the field names.
typedef struct {
    ov_obj_base_t base;
    uint16_t flags;
    uint16_t name;
    uint8_t slot_index_make_new;
    uint8_t slot_index_print;
    uint8_t slot_index_call;
    uint8_t slot_index_unary_op;
    uint8_t slot_index_binary_op;
    uint8_t slot_index_attr;
    uint8_t slot_index_subscr;
    uint8_t slot_index_iter;
    uint8_t slot_index_buffer;
    uint8_t slot_index_protocol;
    uint8_t slot_index_parent;
    uint8_t slot_index_locals_dict;
    ov_slot_t slots[OV_NAMEDTUPLE_N_SLOTS];
    size_t n_fields;
    qstr fields[];
} ov_obj_namedtuple_type_t;

static_assert(offsetof(ov_obj_namedtuple_type_t, flags) == offsetof(ov_obj_type_t, flags) &&
                  offsetof(ov_obj_namedtuple_type_t, slot_index_make_new) ==
                      offsetof(ov_obj_type_t, slot_index_make_new) &&
                  offsetof(ov_obj_namedtuple_type_t, slot_index_locals_dict) ==
                      offsetof(ov_obj_type_t, slot_index_locals_dict) &&
                  offsetof(ov_obj_namedtuple_type_t, slots) == offsetof(ov_obj_type_t, slots),
              "a named-tuple class is a type record");

// A new class called name with the given field names.
ov_obj_namedtuple_type_t *ov_obj_new_namedtuple_type(qstr name, size_t n_fields, const qstr *fields);
// The slot functions of every named-tuple class, for classes that modules
// define in read-only memory with the record laid out as above.
ov_obj_t ov_obj_namedtuple_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args);
void ov_obj_namedtuple_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind);
void ov_obj_namedtuple_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest);
// collections.namedtuple(name, fields): fields is a sequence of names or
// one string of names separated by white space.
extern const ov_obj_fun_builtin_fixed_t ov_collections_namedtuple_obj;
