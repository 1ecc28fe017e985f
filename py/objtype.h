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
// issubclass with classinfo a type or a tuple of types; isinstance and
// issubclass as the builtins see them.
bool ov_obj_is_subclass(ov_obj_t object, ov_obj_t classinfo);
ov_obj_t ov_obj_isinstance(ov_obj_t object, ov_obj_t classinfo);
ov_obj_t ov_obj_issubclass(ov_obj_t object, ov_obj_t classinfo);
// Classes: type(name, bases, dict), instances and their native part.
ov_obj_t ov_obj_new_type(ov_obj_t name, ov_obj_t bases_tuple, ov_obj_t locals_dict);
ov_obj_t ov_obj_new_instance(const ov_obj_type_t *cls, const ov_obj_type_t **native_base);
ov_obj_t ov_obj_instance_make_new(const ov_obj_type_t *self, size_t n_args, size_t n_kw, const ov_obj_t *args);
void ov_obj_instance_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest);
// obj itself when of native_type, its native part when its class derives
// from native_type, else null.
ov_obj_t ov_obj_cast_to_native_base(ov_obj_t self_in, const ov_obj_type_t *native_type);
void ov_obj_assert_native_inited(ov_obj_t native_obj);
extern const ov_obj_type_t ov_type_super;

// The native part of an instance of a user class derived from a native type.
ov_obj_t ov_obj_instance_native_base(ov_obj_t self_in);

// staticmethod and classmethod wrap a function.
typedef struct {
    ov_obj_base_t base;
    ov_obj_t fun;
} ov_obj_static_class_method_t;
extern const ov_obj_type_t ov_type_staticmethod;
extern const ov_obj_type_t ov_type_classmethod;

// property: getter, setter and deleter, each may be None.
typedef struct {
    ov_obj_base_t base;
    ov_obj_t proxy[3];
} ov_obj_property_t;
extern const ov_obj_type_t ov_type_property;

// A native method looked up on its native type: calls check `self`'s type.
typedef struct {
    ov_obj_base_t base;
    const ov_obj_type_t *type;
    ov_obj_t fun;
} ov_obj_checked_fun_t;
extern const ov_obj_type_t ov_type_checked_fun;
ov_obj_t ov_obj_new_checked_fun(const ov_obj_type_t *type, ov_obj_t fun);

// A bound method: a function with its self.
typedef struct {
    ov_obj_base_t base;
    ov_obj_t meth;
    ov_obj_t self;
} ov_obj_bound_meth_t;
extern const ov_obj_type_t ov_type_bound_meth;
ov_obj_t ov_obj_new_bound_meth(ov_obj_t meth, ov_obj_t self);

// Namespace lookup through a native type and its bases, for the runtime.
ov_obj_t ov_obj_type_lookup_native(const ov_obj_type_t *type, qstr attr);
