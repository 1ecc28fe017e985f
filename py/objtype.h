// The type of types, the base object type, and subclass relations.
#pragma once

#include "py/map.h"
#include "py/obj.h"

// An instance of a user class: its attributes, and the native part when the
// class derives from a native type.
typedef struct {
    ov_obj_base_t base;
    ov_map_t members;
    ov_obj_t subobj[];
} ov_obj_instance_t;

// Whether `object` is `classinfo` or derives from it (types only, no tuples).
bool ov_obj_is_subclass_fast(ov_obj_t object, ov_obj_t classinfo);
// The native part of an instance of a user class derived from a native type.
ov_obj_t ov_obj_instance_native_base(ov_obj_t self_in);
