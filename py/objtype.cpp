// The type of types, `object`, and walking base types through the parent slot.
#include "py/objtype.h"

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objtuple.h"
#include "py/ovprint.h"
#include "py/runtime.h"

// Climbs single parents in the loop and recurses only for a tuple of bases. Identity is tested
// first, so a class counts as its own subclass. The base `object` gets no special treatment here:
// another type with no parent slot gives false for it, and is_subclass_of_classinfo adds that rule
// for its callers.
bool ov_obj_is_subclass_fast(ov_obj_t object, ov_obj_t classinfo) {
    for (;;) {
        if (object == classinfo) {
            return true;
        }
        if (!ov_obj_is_type(object, &ov_type_type)) {
            return false;
        }
        const ov_obj_type_t *self = (const ov_obj_type_t *)OV_OBJ_TO_PTR(object);
        if (!OV_OBJ_TYPE_HAS_SLOT(self, parent)) {
            return false;
        }
        // The slot holds either one type or a tuple of types. Both records start with
        // ov_obj_base_t, so the type pointer can be read before it is known which of them this is.
        const void *parent = OV_OBJ_TYPE_GET_SLOT(self, parent);
        const ov_obj_base_t *p = (const ov_obj_base_t *)parent;
        if (p->type == &ov_type_tuple) {
            // Several bases: search each of them.
            const ov_obj_tuple_t *t = (const ov_obj_tuple_t *)parent;
            ov_cstack_check(); // base graphs can be deep
            for (size_t i = 0; i < t->len; i++) {
                if (ov_obj_is_subclass_fast(t->items[i], classinfo)) {
                    return true;
                }
            }
            return false;
        }
        if (p->type != &ov_type_type) {
            ov_fatal("parent of a type is not a type");
        }
        object = OV_OBJ_FROM_PTR(parent);
    }
}

namespace {

// isinstance and issubclass take a class or a flat tuple of classes; the
// message names the builtin that was called.
bool is_subclass_of_classinfo(ov_obj_t object, ov_obj_t classinfo, qstr caller) {
    size_t len;
    const ov_obj_t *items;
    if (ov_obj_is_type(classinfo, &ov_type_type)) {
        len = 1;
        // Treats a single class as an array of one, so both forms share the loops below; the
        // pointer is to the parameter and holds only within this call.
        items = &classinfo;
    } else if (ov_obj_is_type(classinfo, &ov_type_tuple)) {
        const ov_obj_tuple_t *t = (const ov_obj_tuple_t *)OV_OBJ_TO_PTR(classinfo);
        len = t->len;
        items = t->items;
    } else {
        len = 0;
        items = nullptr;
    }
    // Checks the whole tuple before comparing, so isinstance(1, (int, 5)) raises instead of
    // returning true at int. A nested tuple is refused too, as it is not itself a type.
    for (size_t i = 0; i < len; i++) {
        if (!ov_obj_is_type(items[i], &ov_type_type)) {
            items = nullptr;
            break;
        }
    }
    // Null items stands for a bad argument, not for an empty tuple: () sets items to the tuple's
    // own array with len 0, so it passes here and the result is false.
    if (items == nullptr) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q() arg 2 must be a class or a tuple of classes"), caller);
    }
    for (size_t i = 0; i < len; i++) {
        // Everything derives from object.
        if (items[i] == OV_OBJ_FROM_PTR(&ov_type_object) || ov_obj_is_subclass_fast(object, items[i])) {
            return true;
        }
    }
    return false;
}

} // namespace

// Gives a C++ bool and leaves it to the caller to pass a class as object, which ov_obj_issubclass
// checks. A bad classinfo still raises, with issubclass named in the message.
bool ov_obj_is_subclass(ov_obj_t object, ov_obj_t classinfo) {
    return is_subclass_of_classinfo(object, classinfo, OV_QSTR_issubclass);
}

ov_obj_t ov_obj_isinstance(ov_obj_t object, ov_obj_t classinfo) {
    return ov_obj_new_bool(
        is_subclass_of_classinfo(OV_OBJ_FROM_PTR(ov_obj_get_type(object)), classinfo, OV_QSTR_isinstance));
}

ov_obj_t ov_obj_issubclass(ov_obj_t object, ov_obj_t classinfo) {
    if (!ov_obj_is_type(object, &ov_type_type)) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("issubclass() arg 1 must be a class"));
    }
    return ov_obj_new_bool(is_subclass_of_classinfo(object, classinfo, OV_QSTR_issubclass));
}

// Reads the first sub-object without a check, so self_in must be an instance of a user class with
// a native base; tuple_native_maybe makes sure of that before calling.
ov_obj_t ov_obj_instance_native_base(ov_obj_t self_in) {
    return ((ov_obj_instance_t *)OV_OBJ_TO_PTR(self_in))->subobj[0];
}

// ---- staticmethod, classmethod, property ----

namespace {

// Serves staticmethod and classmethod alike; the type stored in the record is what tells them
// apart later.
ov_obj_t static_class_method_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(1, 1, false));
    ov_obj_static_class_method_t *o = ov_obj_malloc(ov_obj_static_class_method_t, type);
    o->fun = args[0];
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t property_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    enum { ARG_fget, ARG_fset, ARG_fdel, ARG_doc };
    // The order must match the enum, whose values index vals after parsing. An omitted function
    // becomes None, and doc is accepted but not stored.
    static const ov_arg_t allowed[] = {
        {OV_QSTR_fget, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_fset, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_fdel, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_doc, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t vals[4];
    ov_arg_parse_all_kw_array(n_args, n_kw, args, 4, allowed, vals);
    ov_obj_property_t *o = ov_obj_malloc(ov_obj_property_t, type);
    o->proxy[0] = vals[ARG_fget].u_obj;
    o->proxy[1] = vals[ARG_fset].u_obj;
    o->proxy[2] = vals[ARG_fdel].u_obj;
    return OV_OBJ_FROM_PTR(o);
}

// getter, setter and deleter: a copy of the property with one function
// replaced, as the decorators need.
ov_obj_t property_with(ov_obj_t self_in, size_t index, ov_obj_t fun) {
    // A new record is made, so the property that the decorator was called on stays as it was, for
    // instance one that a base class still uses. index follows the order set in property_make_new:
    // 0 for get, 1 for set, 2 for delete.
    ov_obj_property_t *o = ov_obj_malloc(ov_obj_property_t, &ov_type_property);
    const ov_obj_property_t *self = (const ov_obj_property_t *)OV_OBJ_TO_PTR(self_in);
    o->proxy[0] = self->proxy[0];
    o->proxy[1] = self->proxy[1];
    o->proxy[2] = self->proxy[2];
    o->proxy[index] = fun;
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t property_getter(ov_obj_t self_in, ov_obj_t fun) { return property_with(self_in, 0, fun); }
OV_DEFINE_CONST_FUN_OBJ_2(property_getter_obj, property_getter);
ov_obj_t property_setter(ov_obj_t self_in, ov_obj_t fun) { return property_with(self_in, 1, fun); }
OV_DEFINE_CONST_FUN_OBJ_2(property_setter_obj, property_setter);
ov_obj_t property_deleter(ov_obj_t self_in, ov_obj_t fun) { return property_with(self_in, 2, fun); }
OV_DEFINE_CONST_FUN_OBJ_2(property_deleter_obj, property_deleter);

const ov_map_elem_t property_locals_dict_table[] = {
    {OV_ROM_QSTR(OV_QSTR_getter), OV_ROM_PTR(&property_getter_obj)},
    {OV_ROM_QSTR(OV_QSTR_setter), OV_ROM_PTR(&property_setter_obj)},
    {OV_ROM_QSTR(OV_QSTR_deleter), OV_ROM_PTR(&property_deleter_obj)},
};
OV_DEFINE_CONST_DICT(property_locals_dict, property_locals_dict_table);

// Compares the exact type, so an instance of a derived class is refused as well. With no arguments
// there is nothing to test and the call goes on to fun.
ov_obj_t checked_fun_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_obj_checked_fun_t *self = (ov_obj_checked_fun_t *)OV_OBJ_TO_PTR(self_in);
    if (n_args > 0) {
        const ov_obj_type_t *arg0_type = ov_obj_get_type(args[0]);
        if (arg0_type != self->type) {
            ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, not %q"), (qstr)OV_QSTR_self,
                                    (qstr)self->type->name, (qstr)arg0_type->name);
        }
    }
    return ov_call_function_n_kw(self->fun, n_args, n_kw, args);
}

// args does not include self; the stored object is handed over separately, so the caller need not
// leave room for it.
ov_obj_t bound_meth_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_obj_bound_meth_t *self = (ov_obj_bound_meth_t *)OV_OBJ_TO_PTR(self_in);
    return ov_call_method_self_n_kw(self->meth, self->self, n_args, n_kw, args);
}

void bound_meth_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_obj_bound_meth_t *self = (ov_obj_bound_meth_t *)OV_OBJ_TO_PTR(o);
    ov_printf(print, "<bound_method %p ", OV_OBJ_TO_PTR(o));
    ov_obj_print_helper(print, self->self, PRINT_REPR);
    ov_print_str(print, ".");
    ov_obj_print_helper(print, self->meth, PRINT_REPR);
    ov_print_str(print, ">");
}

// ov_obj_new_bound_meth allocates a record each time, so equality goes by content: the same
// function and the same object, both by identity. Methods bound to two equal but separate lists
// therefore differ.
ov_obj_t bound_meth_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    if (op != OV_BINARY_OP_EQUAL || !ov_obj_is_type(rhs, &ov_type_bound_meth)) {
        return OV_OBJ_NULL;
    }
    ov_obj_bound_meth_t *a = (ov_obj_bound_meth_t *)OV_OBJ_TO_PTR(lhs);
    ov_obj_bound_meth_t *b = (ov_obj_bound_meth_t *)OV_OBJ_TO_PTR(rhs);
    return ov_obj_new_bool(a->meth == b->meth && a->self == b->self);
}

// Mixes the same two pointers that equality compares, so equal bound methods have equal hashes, as
// dictionary keys need.
ov_obj_t bound_meth_unary_op(ov_unary_op_t op, ov_obj_t o) {
    ov_obj_bound_meth_t *self = (ov_obj_bound_meth_t *)OV_OBJ_TO_PTR(o);
    if (op == OV_UNARY_OP_HASH) {
        return OV_OBJ_NEW_SMALL_INT((ov_uint_t)self->meth ^ (ov_uint_t)self->self);
    }
    return OV_OBJ_NULL;
}

// A non-null dest[0] on entry means a store or delete, and returning with dest untouched leaves it
// unhandled. Otherwise dest receives the value that was looked up.
void bound_meth_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    if (dest[0] != OV_OBJ_NULL) {
        return; // read-only
    }
    // Attributes of a bound method are those of its function.
    ov_obj_bound_meth_t *self = (ov_obj_bound_meth_t *)OV_OBJ_TO_PTR(self_in);
    // Has to be answered here, since the function knows nothing of the object it is bound to.
    if (attr == OV_QSTR___self__) {
        dest[0] = self->self;
        return;
    }
    ov_load_method_maybe(self->meth, attr, dest);
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_staticmethod, OV_QSTR_staticmethod, OV_TYPE_FLAG_NONE, make_new,
                         static_class_method_make_new);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_classmethod, OV_QSTR_classmethod, OV_TYPE_FLAG_NONE, make_new,
                         static_class_method_make_new);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_property, OV_QSTR_property, OV_TYPE_FLAG_NONE, make_new, property_make_new,
                         locals_dict, &property_locals_dict);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_checked_fun, OV_QSTR_function, OV_TYPE_FLAG_BIND_SELF, call, checked_fun_call);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_bound_meth, OV_QSTR_bound_method, OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE, print,
                         bound_meth_print, call, bound_meth_call, unary_op, bound_meth_unary_op, binary_op,
                         bound_meth_binary_op, attr, bound_meth_attr);

// Keeps only the type's address, which checked_fun_call later compares, so the type must outlive
// the record.
ov_obj_t ov_obj_new_checked_fun(const ov_obj_type_t *type, ov_obj_t fun) {
    ov_obj_checked_fun_t *o = ov_obj_malloc(ov_obj_checked_fun_t, &ov_type_checked_fun);
    o->type = type;
    o->fun = fun;
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t ov_obj_new_bound_meth(ov_obj_t meth, ov_obj_t self) {
    ov_obj_bound_meth_t *o = ov_obj_malloc(ov_obj_bound_meth_t, &ov_type_bound_meth);
    o->meth = meth;
    o->self = self;
    return OV_OBJ_FROM_PTR(o);
}

// Searches depth first: a type's own table, then its parents, with several bases taken left to
// right. For bases (Left, Right) where Left derives from Base, the order is Left, Base, Right, and
// the first hit wins. Returns null when nothing is found or type is null.
ov_obj_t ov_obj_type_lookup_native(const ov_obj_type_t *type, qstr attr) {
    while (type) {
        if (OV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            // Two conditions pick the lookup used below: the map must be fixed and the dictionary
            // must lie outside the collected heap. A fixed map on the heap takes the ordinary
            // lookup.
            const ov_obj_dict_t *locals = OV_OBJ_TYPE_GET_SLOT(type, locals_dict);
            if (locals->base.type != &ov_type_dict) {
                ov_fatal("locals_dict of a type is not a dictionary");
            }
            // Tables of types in the firmware image take the remembering lookup.
            ov_map_elem_t *elem = locals->map.is_fixed && !gc_ptr_on_heap(locals)
                                      ? ov_map_lookup_rom(&locals->map, attr)
                                      : ov_map_lookup((ov_map_t *)&locals->map, OV_OBJ_NEW_QSTR(attr), OV_MAP_LOOKUP);
            if (elem) {
                return elem->value;
            }
        }
        // A type without a parent ends its branch; the table of `object` is searched only if the
        // walk starts at it or reaches it as a parent.
        if (!OV_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return OV_OBJ_NULL;
        }
        const ov_obj_base_t *parent = (const ov_obj_base_t *)OV_OBJ_TYPE_GET_SLOT(type, parent);
        if (parent->type == &ov_type_tuple) {
            const ov_obj_tuple_t *bases = (const ov_obj_tuple_t *)parent;
            ov_cstack_check(); // base graphs can be deep
            for (size_t i = 0; i < bases->len; i++) {
                ov_obj_t found =
                    ov_obj_type_lookup_native((const ov_obj_type_t *)OV_OBJ_TO_PTR(bases->items[i]), attr);
                if (found != OV_OBJ_NULL) {
                    return found;
                }
            }
            return OV_OBJ_NULL;
        }
        // A single parent is followed by looping, so a long chain of them uses no extra stack.
        type = (const ov_obj_type_t *)parent;
    }
    return OV_OBJ_NULL;
}
