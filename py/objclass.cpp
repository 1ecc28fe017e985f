// Classes made by class statements and type(name, bases, dict), their
// instances, the type of types, object, and super.
#include <stddef.h>
#include <string.h>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "py/stream.h"

// The placeholder in subobj[0] until the native part exists; calling it (as
// super().__init__ does) makes the native part.
extern const ov_obj_fun_builtin_var_t native_base_init_wrapper_obj;
#define NATIVE_PLACEHOLDER (OV_OBJ_FROM_PTR(&native_base_init_wrapper_obj))

namespace {

inline bool is_native_type(const ov_obj_type_t *type) { return !(type->flags & OV_TYPE_FLAG_USER_CLASS); }

inline ov_obj_type_t *as_type(ov_obj_t o) { return (ov_obj_type_t *)OV_OBJ_TO_PTR(o); }

inline ov_obj_instance_t *as_instance(ov_obj_t o) { return (ov_obj_instance_t *)OV_OBJ_TO_PTR(o); }

// Native bases reachable through the base graph: object counts 0, a native
// type 1, a user class the sum over its bases. The last one found goes to
// *last_native_base.
size_t instance_count_native_bases(const ov_obj_type_t *type, const ov_obj_type_t **last_native_base) {
    // Summing over all bases lets ov_obj_new_type refuse a class with two native bases. With A
    // derived from list, class C(A, dict) gives 1 for A plus 1 for dict, so 2, and is refused.
    size_t n = 0;
    for (;;) {
        if (type == &ov_type_object) {
            return n;
        }
        // The walk stops at the first native type on a path, so a native type that itself has a
        // native parent still counts as one. An instance holds one native part made by that type,
        // whatever its ancestors are.
        if (is_native_type(type)) {
            *last_native_base = type;
            return n + 1;
        }
        if (!OV_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return n;
        }
        // The parent slot holds either one type or a tuple of types. Both begin with an object
        // header, so reading the header's type pointer tells them apart before any cast.
        const ov_obj_base_t *parent = (const ov_obj_base_t *)OV_OBJ_TYPE_GET_SLOT(type, parent);
        if (parent->type == &ov_type_tuple) {
            const ov_obj_tuple_t *bases = (const ov_obj_tuple_t *)parent;
            ov_cstack_check(); // base graphs can be deep
            for (size_t i = 0; i < bases->len; i++) {
                n += instance_count_native_bases(as_type(bases->items[i]), last_native_base);
            }
            return n;
        }
        // With a single parent the loop steps up in place; only a tuple of bases costs C stack.
        type = (const ov_obj_type_t *)parent;
    }
}

// Gives null when the class has no native base. ov_obj_new_type refuses more than one, so the last
// one found is also the only one.
const ov_obj_type_t *native_base_of(const ov_obj_type_t *type) {
    const ov_obj_type_t *native_base = nullptr;
    instance_count_native_bases(type, &native_base);
    return native_base;
}

} // namespace

// Writes *native_base only when a native base exists, so a caller that reads it afterwards must
// set it to null first, as ov_obj_instance_make_new does.
ov_obj_t ov_obj_new_instance(const ov_obj_type_t *cls, const ov_obj_type_t **native_base) {
    size_t num_native_bases = instance_count_native_bases(cls, native_base);
    // ov_obj_new_type has already refused classes that would break this, so the count here is 0 or
    // 1.
    OV_ASSERT(num_native_bases < 2);
    // The record grows by one object word for a native base. A class without one gets no subobj
    // word at all, so the size depends on the class.
    ov_obj_instance_t *o = (ov_obj_instance_t *)ov_obj_malloc_helper(
        sizeof(ov_obj_instance_t) + num_native_bases * sizeof(ov_obj_t), cls);
    // Members start without a table: most instances get a few attributes
    // in __init__, and the first store allocates.
    ov_map_init(&o->members, 0);
    if (num_native_bases != 0) {
        // The slot is filled before any Python code can see the instance. An __init__ that touches
        // the native part too early then meets the placeholder and gets a clear error from
        // ov_obj_assert_native_inited.
        o->subobj[0] = NATIVE_PLACEHOLDER;
    }
    return OV_OBJ_FROM_PTR(o);
}

// Call this before handing subobj[0] to native code. The placeholder is a function object, and
// native code would read it as a record of its own type.
void ov_obj_assert_native_inited(ov_obj_t native_obj) {
    if (native_obj == NATIVE_PLACEHOLDER) {
        ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("Call super().__init__() before accessing native object."));
    }
}

// An object whose type is exactly native_type is returned as it is, and an instance of a user
// class derived from it yields its native part. Other objects give null, which the caller has to
// check; an instance whose native part isn't made yet raises instead.
ov_obj_t ov_obj_cast_to_native_base(ov_obj_t self_in, const ov_obj_type_t *native_type) {
    const ov_obj_type_t *self_type = ov_obj_get_type(self_in);
    if (self_type == native_type) {
        return self_in;
    }
    if (!(self_type->flags & OV_TYPE_FLAG_USER_CLASS) ||
        !ov_obj_is_subclass_fast(OV_OBJ_FROM_PTR(self_type), OV_OBJ_FROM_PTR(native_type))) {
        return OV_OBJ_NULL;
    }
    ov_obj_t native = as_instance(self_in)->subobj[0];
    ov_obj_assert_native_inited(native);
    return native;
}

// ---- class lookup ----

namespace {

// The request and result of one class walk. `dest` receives a callable and its self, a lone value
// with dest[1] null, or OV_OBJ_SENTINEL in dest[0] when a native base implements the operation.
// With `is_type` set, `obj` is really the class the lookup began at. A null `obj` means there is
// no instance to bind to or to read a native part from.
struct class_lookup_data {
    ov_obj_instance_t *obj;
    qstr attr;
    size_t slot_offset;
    ov_obj_t *dest;
    bool is_type;
};

// A type record stores, for each operation, a byte that is 0 when the slot is absent. Reading it
// by offset lets a single lookup routine test whichever slot the caller asks about.
inline uint8_t slot_index_at(const ov_obj_type_t *type, size_t offset) { return *((const uint8_t *)type + offset); }

// These are offsets of the index bytes, not of the slots. The object header comes first in the
// record, so none of them is 0, and 0 can stand for "no slot to test".
constexpr size_t SLOT_MAKE_NEW = offsetof(ov_obj_type_t, slot_index_make_new);
constexpr size_t SLOT_PRINT = offsetof(ov_obj_type_t, slot_index_print);
constexpr size_t SLOT_CALL = offsetof(ov_obj_type_t, slot_index_call);
constexpr size_t SLOT_UNARY_OP = offsetof(ov_obj_type_t, slot_index_unary_op);
constexpr size_t SLOT_BINARY_OP = offsetof(ov_obj_type_t, slot_index_binary_op);
constexpr size_t SLOT_SUBSCR = offsetof(ov_obj_type_t, slot_index_subscr);
constexpr size_t SLOT_ITER = offsetof(ov_obj_type_t, slot_index_iter);
constexpr size_t SLOT_BUFFER = offsetof(ov_obj_type_t, slot_index_buffer);

// Depth first, left to right; object itself is never searched here.
void ov_obj_class_lookup(class_lookup_data *lookup, const ov_obj_type_t *type) {
    // Both words must be null on entry: a non-null dest[0] is how the recursive walk reports a
    // find, and a lookup that finds nothing leaves them untouched.
    OV_ASSERT(lookup->dest[0] == OV_OBJ_NULL);
    OV_ASSERT(lookup->dest[1] == OV_OBJ_NULL);
    for (;;) {
        // User classes lie below the native base and are searched by name first, so a Python
        // method overrides the native slot. For class L(list) with its own __len__, L's entry is
        // found; without it, the walk reaches list, sees its unary_op slot and answers with the
        // sentinel.
        if (lookup->slot_offset != 0 && is_native_type(type)) {
            // The native base implements the operation itself.
            if (slot_index_at(type, lookup->slot_offset) != 0 ||
                (lookup->slot_offset == SLOT_ITER && (type->flags & OV_TYPE_FLAG_ITER_SLOT_MASK))) {
                // The sentinel tells the caller to repeat the whole operation on the native part
                // instead of calling a method.
                lookup->dest[0] = OV_OBJ_SENTINEL;
                return;
            }
        }
        if (OV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            const ov_obj_dict_t *locals = OV_OBJ_TYPE_GET_SLOT(type, locals_dict);
            if (locals->base.type != &ov_type_dict && locals->base.type != &ov_type_ordereddict) {
                ov_fatal("locals_dict of a class is not a dictionary");
            }
            // The ROM lookup is used only for a native type's read-only table that lies outside
            // the heap. Dictionaries of user classes, and tables on the heap, take the general
            // search.
            ov_map_elem_t *elem = is_native_type(type) && locals->map.is_fixed && !gc_ptr_on_heap(locals)
                                      ? ov_map_lookup_rom(&locals->map, lookup->attr)
                                      : ov_map_find_qstr((ov_map_t *)&locals->map, lookup->attr);
            if (elem != nullptr) {
                if (lookup->is_type) {
                    // Binding uses the class the lookup began at, not the base where the entry was
                    // found. With B derived from A and a class method f defined in A, B.f() has to
                    // receive B.
                    const ov_obj_type_t *org_type = (const ov_obj_type_t *)lookup->obj;
                    ov_convert_member_lookup(OV_OBJ_NULL, org_type, elem->value, lookup->dest);
                } else if (ov_obj_is_type(elem->value, &ov_type_property)) {
                    // A property is handed back unbound, because the callers have to choose
                    // between its getter, setter and deleter themselves.
                    lookup->dest[0] = elem->value;
                } else {
                    // A method of a native type binds to the native part,
                    // the only object its code knows how to read.
                    ov_obj_t self = OV_OBJ_FROM_PTR(lookup->obj);
                    // The null test matters for the __new__ lookup, which runs before an instance
                    // exists. object is left out because it has no native part behind it, so its
                    // methods take the instance itself.
                    if (lookup->obj != nullptr && is_native_type(type) && type != &ov_type_object) {
                        self = lookup->obj->subobj[0];
                        ov_obj_assert_native_inited(self);
                    }
                    ov_convert_member_lookup(self, type, elem->value, lookup->dest);
                }
                return;
            }
        }
        // A native type may serve attributes through its own attr handler rather than its table,
        // so the native part is asked as well. A part that isn't made yet is passed over quietly
        // and the walk goes on, so looking up __init__ on a new instance doesn't raise here.
        if (lookup->obj != nullptr && !lookup->is_type && is_native_type(type) && type != &ov_type_object) {
            ov_obj_t native = lookup->obj->subobj[0];
            if (native != NATIVE_PLACEHOLDER) {
                ov_load_method_maybe(native, lookup->attr, lookup->dest);
                if (lookup->dest[0] != OV_OBJ_NULL) {
                    return;
                }
            }
        }
        if (!OV_OBJ_TYPE_HAS_SLOT(type, parent)) {
            return;
        }
        const ov_obj_base_t *parent = (const ov_obj_base_t *)OV_OBJ_TYPE_GET_SLOT(type, parent);
        if (parent->type == &ov_type_tuple) {
            const ov_obj_tuple_t *bases = (const ov_obj_tuple_t *)parent;
            size_t n = bases->len;
            ov_cstack_check(); // base graphs can be deep
            // All bases but the last are searched by recursion; the last continues in the outer
            // loop, which saves a stack frame per level. A tuple parent made by ov_obj_new_type
            // has at least two entries, so items[n - 1] exists.
            for (size_t i = 0; i + 1 < n; i++) {
                const ov_obj_type_t *base = as_type(bases->items[i]);
                if (base == &ov_type_object) {
                    // object is passed over wherever it stands among the bases, so its defaults
                    // can't hide a method of a base further right.
                    continue;
                }
                ov_obj_class_lookup(lookup, base);
                if (lookup->dest[0] != OV_OBJ_NULL) {
                    return;
                }
            }
            type = as_type(bases->items[n - 1]);
        } else {
            if (parent->type != &ov_type_type) {
                ov_fatal("parent of a class is not a type");
            }
            type = (const ov_obj_type_t *)parent;
        }
        // This test runs only after a step to a parent. A walk started at object itself, as
        // type_attr does for object, still searches object's own table.
        if (type == &ov_type_object) {
            return;
        }
    }
}

// Looks `attr` up for an instance, with the slot offset of the operation.
void instance_lookup(ov_obj_t self_in, qstr attr, size_t slot_offset, ov_obj_t *dest) {
    // Clears dest first, as the walk requires, so the same buffer can be used for a second lookup.
    // The instance's own members aren't searched: an operator method stored on the instance has no
    // effect on the operator.
    dest[0] = OV_OBJ_NULL;
    dest[1] = OV_OBJ_NULL;
    class_lookup_data lookup = {as_instance(self_in), attr, slot_offset, dest, false};
    ov_obj_class_lookup(&lookup, ov_obj_get_type(self_in));
}

// The native part, for operations that the native base implements.
ov_obj_t native_part(ov_obj_t self_in) {
    ov_obj_t native = as_instance(self_in)->subobj[0];
    ov_obj_assert_native_inited(native);
    return native;
}

// ---- the instance slots ----

void instance_print(const ov_print_t *print, ov_obj_t self_in, ov_print_kind_t kind) {
    ov_obj_t member[2];
    instance_lookup(self_in, kind == PRINT_STR ? OV_QSTR___str__ : OV_QSTR___repr__, SLOT_PRINT, member);
    // Only a null result leads to __repr__. A sentinel from the first lookup means a native base
    // can print, and its print is used with the kind that was asked for.
    if (member[0] == OV_OBJ_NULL && kind == PRINT_STR) {
        instance_lookup(self_in, OV_QSTR___repr__, SLOT_PRINT, member);
    }
    if (member[0] == OV_OBJ_SENTINEL) {
        ov_obj_t native = native_part(self_in);
        if (ov_obj_is_native_exception_instance(native)) {
            // In the repr form the name of the user class goes in front, so an instance of class
            // E(ValueError) shows as E. The extra flag tells the native printer that it is
            // printing for a subclass.
            if (kind != PRINT_STR) {
                ov_print_str(print, qstr_str(ov_obj_get_type(self_in)->name));
            }
            ov_obj_print_helper(print, native, (ov_print_kind_t)(kind | PRINT_EXC_SUBCLASS));
        } else {
            ov_obj_print_helper(print, native, kind);
        }
        return;
    }
    if (member[0] != OV_OBJ_NULL) {
        // The method's result is printed in string form, so a returned string appears without
        // quotes even for a repr.
        ov_obj_t r = ov_call_method_n_kw(0, 0, member);
        ov_obj_print_helper(print, r, PRINT_STR);
        return;
    }
    ov_printf(print, "<%s object at %p>", ov_obj_get_type_str(self_in), OV_OBJ_TO_PTR(self_in));
}

ov_obj_t instance_unary_op(ov_unary_op_t op, ov_obj_t self_in) {
    // Operators without a Python method name have 0 here. Null reports to the runtime that the
    // type doesn't support the operator.
    qstr op_name = ov_unary_op_method_name[op];
    if (op_name == 0) {
        return OV_OBJ_NULL;
    }
    ov_obj_t member[2];
    instance_lookup(self_in, op_name, SLOT_UNARY_OP, member);
    if (member[0] == OV_OBJ_SENTINEL) {
        return ov_unary_op(op, native_part(self_in));
    }
    if (member[0] != OV_OBJ_NULL) {
        ov_obj_t val = ov_call_method_n_kw(0, 0, member);
        switch (op) {
            case OV_UNARY_OP_HASH:
                // The result of __hash__ may be an integer of any size; it is cut down to fit a
                // small int, the form in which hashes are passed on.
                return OV_OBJ_NEW_SMALL_INT(ov_obj_get_int_truncated(val));
            case OV_UNARY_OP_INT_MAYBE:
                // The conversion must yield an integer, since the callers go on to use the value
                // as one.
                if (!ov_obj_is_int(val)) {
                    ov_raise_type(&ov_type_TypeError);
                }
                return val;
            default:
                return val;
        }
    }
    if (op == OV_UNARY_OP_HASH) {
        // Identity hash, unless the class defines equality without a hash.
        instance_lookup(self_in, OV_QSTR___eq__, 0, member);
        if (member[0] == OV_OBJ_NULL) {
            // The address moves up one bit and bit 0 is set, so the result is a small int and not
            // a pointer: 0x20001000 becomes 0x40002001. It stays the same for as long as the
            // object lives.
            return (ov_obj_t)(((ov_uint_t)self_in << 1) | 1);
        }
    }
    return OV_OBJ_NULL;
}

ov_obj_t instance_binary_op(ov_binary_op_t op, ov_obj_t lhs_in, ov_obj_t rhs_in) {
    qstr op_name = ov_binary_op_method_name[op];
    if (op_name == 0) {
        return OV_OBJ_NULL;
    }
    // The call layout is method, self, then the argument, so the right operand goes to dest[2].
    ov_obj_t dest[3];
    instance_lookup(lhs_in, op_name, SLOT_BINARY_OP, dest);
    ov_obj_t res;
    if (dest[0] == OV_OBJ_SENTINEL) {
        // Only the left operand is replaced by its native part. The right one is passed as it
        // came, even when it is an instance too.
        res = ov_binary_op(op, native_part(lhs_in), rhs_in);
    } else if (dest[0] != OV_OBJ_NULL) {
        dest[2] = rhs_in;
        res = ov_call_method_n_kw(1, 0, dest);
    } else {
        return OV_OBJ_NULL;
    }
    // Null tells the runtime that this operand can't do the operation, which leaves it free to try
    // something else. Passing NotImplemented on would make it the value of the expression.
    if (res == ov_const_notimplemented) {
        return OV_OBJ_NULL;
    }
    // `in` yields a bool, whatever object __contains__ returned: a result of 5 becomes True and an
    // empty list False.
    if (op == OV_BINARY_OP_CONTAINS) {
        return ov_obj_new_bool(ov_obj_is_true(res));
    }
    return res;
}

ov_obj_t instance_subscr(ov_obj_t self_in, ov_obj_t index, ov_obj_t value) {
    ov_obj_t member[4];
    // One slot serves three operations, told apart by value: the sentinel loads, null deletes, and
    // anything else is stored.
    qstr name = value == OV_OBJ_SENTINEL ? OV_QSTR___getitem__
                : value == OV_OBJ_NULL   ? OV_QSTR___delitem__
                                         : OV_QSTR___setitem__;
    instance_lookup(self_in, name, SLOT_SUBSCR, member);
    if (member[0] == OV_OBJ_SENTINEL) {
        return ov_obj_subscr(native_part(self_in), index, value);
    }
    if (member[0] == OV_OBJ_NULL) {
        return OV_OBJ_NULL;
    }
    // The layout is method, self, index, value. A load or a delete passes one argument, a store
    // passes two and fills member[3].
    member[2] = index;
    if (value == OV_OBJ_SENTINEL) {
        return ov_call_method_n_kw(1, 0, member);
    }
    if (value == OV_OBJ_NULL) {
        ov_call_method_n_kw(1, 0, member);
    } else {
        member[3] = value;
        ov_call_method_n_kw(2, 0, member);
    }
    // Stores and deletes drop the method's result and return None, because null would mean that
    // the operation isn't supported.
    return ov_const_none;
}

ov_obj_t instance_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_obj_t member[2];
    instance_lookup(self_in, OV_QSTR___call__, SLOT_CALL, member);
    if (member[0] == OV_OBJ_NULL) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("'%q' object isn't callable"),
                                (qstr)ov_obj_get_type(self_in)->name);
    }
    if (member[0] == OV_OBJ_SENTINEL) {
        return ov_call_function_n_kw(native_part(self_in), n_args, n_kw, args);
    }
    // An empty self word means that the entry needs no binding, as with a static method, so the
    // arguments go through unchanged. Otherwise the self word goes in front of them.
    if (member[1] == OV_OBJ_NULL) {
        return ov_call_function_n_kw(member[0], n_args, n_kw, args);
    }
    return ov_call_method_self_n_kw(member[0], member[1], n_args, n_kw, args);
}

ov_obj_t instance_getiter(ov_obj_t self_in, ov_obj_iter_buf_t *iter_buf) {
    ov_obj_t member[2];
    instance_lookup(self_in, OV_QSTR___iter__, SLOT_ITER, member);
    if (member[0] == OV_OBJ_NULL) {
        return OV_OBJ_NULL; // the runtime tries __getitem__ next
    }
    if (member[0] == OV_OBJ_SENTINEL) {
        ov_obj_t native = native_part(self_in);
        // A native part that has only a next function is its own iterator, so it is returned
        // directly rather than asked for a new one.
        if (ov_obj_get_type(native)->flags & OV_TYPE_FLAG_ITER_SLOT_ITERNEXT) {
            return native;
        }
        return ov_getiter(native, iter_buf);
    }
    return ov_call_method_n_kw(0, 0, member);
}

int instance_get_buffer(ov_obj_t self_in, ov_buffer_info_t *bufinfo, ov_uint_t flags) {
    ov_obj_t member[2];
    // Only the slot matters in this lookup. Any result other than the sentinel means there is no
    // native buffer, and 1 reports failure.
    instance_lookup(self_in, OV_QSTR_, SLOT_BUFFER, member);
    if (member[0] == OV_OBJ_SENTINEL) {
        ov_obj_t native = native_part(self_in);
        const ov_obj_type_t *type = ov_obj_get_type(native);
        return OV_OBJ_TYPE_GET_SLOT(type, buffer)(native, bufinfo, flags);
    }
    return 1; // classes cannot define buffers in Python
}

// Whether a class-dictionary entry needs the special-accessor path.
bool check_for_special_accessors(ov_obj_t key, ov_obj_t value) {
    if (key == OV_OBJ_NEW_QSTR(OV_QSTR___setattr__) || key == OV_OBJ_NEW_QSTR(OV_QSTR___delattr__)) {
        return true;
    }
    if (ov_obj_is_type(value, &ov_type_property)) {
        return true;
    }
    // The names are kept as bytes to save space. Brace initialisation makes the compiler reject a
    // name whose number doesn't fit in 8 bits, so the table can't silently truncate one.
    static const uint8_t to_check[] = {OV_QSTR___get__, OV_QSTR___set__, OV_QSTR___delete__};
    for (uint8_t q : to_check) {
        ov_obj_t dest[2];
        ov_load_method_protected(value, q, dest, true);
        if (dest[0] != OV_OBJ_NULL) {
            return true;
        }
    }
    return false;
}

// The excluded names never go to __getattr__.
bool is_getattr_excluded(qstr attr) {
    switch (attr) {
        case OV_QSTR___getattr__:
        case OV_QSTR___get__:
        case OV_QSTR___set__:
        case OV_QSTR___delete__:
        case OV_QSTR___set_name__:
        case OV_QSTR___setattr__:
        case OV_QSTR___delattr__:
            return true;
        default:
            return false;
    }
}

// Attributes of an exception that belong to its native record.
bool is_exception_link(qstr attr) {
    return attr == OV_QSTR___cause__ || attr == OV_QSTR___context__ || attr == OV_QSTR___suppress_context__ ||
           attr == OV_QSTR___traceback__;
}

// The order is: the instance's members, __dict__, the class and its bases, then __getattr__. A
// member therefore hides a class attribute of the same name. When nothing is found dest[0] stays
// null, and the caller decides whether that is an error.
void instance_load_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    ov_obj_instance_t *self = as_instance(self_in);
    ov_map_elem_t *elem = ov_map_find_qstr(&self->members, attr);
    if (elem != nullptr) {
        dest[0] = elem->value;
        return;
    }
    if (attr == OV_QSTR___dict__) {
        // A read-only copy of the members.
        ov_obj_dict_t *d = (ov_obj_dict_t *)OV_OBJ_TO_PTR(ov_obj_new_dict(self->members.used));
        // The table has gaps, so the loop runs over the allocated slots and skips the empty ones;
        // `used` only gives the size for the copy.
        for (size_t i = 0; i < self->members.alloc; i++) {
            if (ov_map_slot_is_filled(&self->members, i)) {
                ov_map_lookup(&d->map, self->members.table[i].key, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value =
                    self->members.table[i].value;
            }
        }
        // The flag goes on after the copying, since a fixed map takes no new entries. It keeps a
        // program from writing to the copy in the belief that it changes the instance.
        d->map.is_fixed = 1;
        dest[0] = OV_OBJ_FROM_PTR(d);
        return;
    }
    const ov_obj_type_t *type = ov_obj_get_type(self_in);
    class_lookup_data lookup = {self, attr, 0, dest, false};
    ov_obj_class_lookup(&lookup, type);
    ov_obj_t member = dest[0];
    if (member != OV_OBJ_NULL) {
        // Without the flag the class and its bases hold no properties or descriptors, so the found
        // member is returned as it is and the __get__ probe is saved.
        if (type->flags & OV_TYPE_FLAG_SPECIAL_ACCESSORS) {
            if (ov_obj_is_type(member, &ov_type_property)) {
                ov_obj_t getter = ((ov_obj_property_t *)OV_OBJ_TO_PTR(member))->proxy[0];
                if (getter == ov_const_none) {
                    ov_raise_AttributeError(OV_COMPRESSED_ROM_TEXT("unreadable attribute"));
                }
                // The getter's result is a finished value. dest[1] is cleared so that the caller
                // doesn't take the pair for a method and add a self argument.
                dest[0] = ov_call_function_1(getter, self_in);
                dest[1] = OV_OBJ_NULL;
                return;
            }
            ov_obj_t attr_get_method[4];
            ov_load_method_maybe(member, OV_QSTR___get__, attr_get_method);
            if (attr_get_method[0] != OV_OBJ_NULL) {
                // __get__ receives the instance and its class, in that order, after the method and
                // self words.
                attr_get_method[2] = self_in;
                attr_get_method[3] = OV_OBJ_FROM_PTR(type);
                dest[0] = ov_call_method_n_kw(2, 0, attr_get_method);
                dest[1] = OV_OBJ_NULL;
            }
        }
        return;
    }
    if (!is_getattr_excluded(attr)) {
        ov_obj_t dest2[3];
        instance_lookup(self_in, OV_QSTR___getattr__, 0, dest2);
        if (dest2[0] != OV_OBJ_NULL) {
            // __getattr__ is asked last, with the attribute name as its only argument. An
            // exception it raises passes straight through to the caller.
            dest2[2] = OV_OBJ_NEW_QSTR(attr);
            dest[0] = ov_call_method_n_kw(1, 0, dest2);
            dest[1] = OV_OBJ_NULL;
        }
    }
}

// Store (dest[1] a value) or delete (dest[1] null); dest[0] becomes null
// when handled.
void instance_store_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    ov_obj_instance_t *self = as_instance(self_in);
    // The value is read first because dest[0] doubles as the result: it comes in non-null and is
    // set to null only on success.
    ov_obj_t value = dest[1];
    const ov_obj_type_t *type = ov_obj_get_type(self_in);
    if (is_exception_link(attr) && value != OV_OBJ_NULL && self->subobj[0] != NATIVE_PLACEHOLDER &&
        ov_obj_is_native_exception_instance(self->subobj[0])) {
        // The chain and the traceback live in the native record, where
        // raising and printing read them.
        ov_store_attr(self->subobj[0], attr, value);
        dest[0] = OV_OBJ_NULL;
        return;
    }
    // For a flagged class the order is property, descriptor, then __setattr__ or __delattr__, and
    // only then the members. The first that applies ends the operation.
    if (type->flags & OV_TYPE_FLAG_SPECIAL_ACCESSORS) {
        ov_obj_t member[2];
        instance_lookup(self_in, attr, 0, member);
        if (member[0] != OV_OBJ_NULL) {
            if (ov_obj_is_type(member[0], &ov_type_property)) {
                // The proxy holds getter, setter and deleter at 0, 1 and 2, with None for one that
                // wasn't given.
                const ov_obj_t *proxy = ((ov_obj_property_t *)OV_OBJ_TO_PTR(member[0]))->proxy;
                ov_obj_t fun = value == OV_OBJ_NULL ? proxy[2] : proxy[1];
                if (fun == ov_const_none) {
                    return; // unhandled: the caller raises
                }
                if (value == OV_OBJ_NULL) {
                    ov_call_function_1(fun, self_in);
                } else {
                    ov_call_function_2(fun, self_in, value);
                }
                dest[0] = OV_OBJ_NULL;
                return;
            }
            ov_obj_t meth[4];
            // A descriptor may have only one of the two methods. If the one needed is absent, the
            // store falls through to the hooks and the members below.
            ov_load_method_maybe(member[0], value == OV_OBJ_NULL ? OV_QSTR___delete__ : OV_QSTR___set__, meth);
            if (meth[0] != OV_OBJ_NULL) {
                meth[2] = self_in;
                meth[3] = value;
                // For a delete the argument count is 1, so the null in meth[3] is never passed to
                // Python code.
                ov_call_method_n_kw(value == OV_OBJ_NULL ? 1 : 2, 0, meth);
                dest[0] = OV_OBJ_NULL;
                return;
            }
        }
        ov_obj_t meth[4];
        // The class walk stops before object, so object's own __setattr__ isn't found here. Only a
        // hook written in a user class, or supplied by a native base, is called.
        instance_lookup(self_in, value == OV_OBJ_NULL ? OV_QSTR___delattr__ : OV_QSTR___setattr__, 0, meth);
        if (meth[0] != OV_OBJ_NULL) {
            meth[2] = OV_OBJ_NEW_QSTR(attr);
            meth[3] = value;
            ov_call_method_n_kw(value == OV_OBJ_NULL ? 1 : 2, 0, meth);
            dest[0] = OV_OBJ_NULL;
            return;
        }
    }
    if (value == OV_OBJ_NULL) {
        // Deleting a name that isn't a member leaves dest[0] non-null, which the caller sees as
        // not handled.
        if (ov_map_lookup(&self->members, OV_OBJ_NEW_QSTR(attr), OV_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr) {
            dest[0] = OV_OBJ_NULL;
        }
        return;
    }
    // Overwriting an existing member, the frequent case, needs only the quick search. The general
    // lookup, which may grow the table, runs just for a new name.
    ov_map_elem_t *elem = ov_map_find_qstr(&self->members, attr);
    if (elem == nullptr) {
        elem = ov_map_lookup(&self->members, OV_OBJ_NEW_QSTR(attr), OV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    elem->value = value;
    dest[0] = OV_OBJ_NULL;
}

} // namespace

void ov_obj_instance_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    // The runtime uses one entry for all three attribute operations: dest[0] null asks for a load,
    // and non-null asks for a store or, with dest[1] null, a delete.
    if (dest[0] == OV_OBJ_NULL) {
        instance_load_attr(self_in, attr, dest);
    } else {
        instance_store_attr(self_in, attr, dest);
    }
}

// Calling a user class runs three steps: __new__ or a plain allocation, then __init__, then the
// native part if it is still missing. The order lets __init__ choose the native constructor's
// arguments through super().__init__().
ov_obj_t ov_obj_instance_make_new(const ov_obj_type_t *self, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    OV_ASSERT(!is_native_type(self));
    const ov_obj_type_t *native_base = nullptr;
    ov_obj_t init_fn[2] = {OV_OBJ_NULL, OV_OBJ_NULL};
    // There is no instance yet, so obj is null and nothing is bound. A native base with a
    // constructor answers with the sentinel; it then counts as having no Python __new__.
    class_lookup_data lookup = {nullptr, OV_QSTR___new__, SLOT_MAKE_NEW, init_fn, false};
    ov_obj_class_lookup(&lookup, self);

    ov_obj_t new_ret;
    // Neither result names a Python __new__, so the instance is allocated here and native_base is
    // set along with it.
    if (init_fn[0] == OV_OBJ_SENTINEL || init_fn[0] == OV_OBJ_NULL) {
        new_ret = ov_obj_new_instance(self, &native_base);
    } else {
        // __new__(cls, *args, **kw): the class goes in front of the arguments.
        size_t n = n_args + 2 * n_kw;
        // A keyword takes two words, name and value. Two positionals and one keyword make n = 4,
        // so the new array has 5 words with the class in front.
        ov_obj_t *args2 = m_new(ov_obj_t, 1 + n);
        args2[0] = OV_OBJ_FROM_PTR(self);
        memcpy(args2 + 1, args, n * sizeof(ov_obj_t));
        new_ret = ov_call_function_n_kw(init_fn[0], n_args + 1, n_kw, args2);
        m_free(args2);
        // If __new__ returns something that isn't exactly of this class, that object is the
        // result, and neither __init__ nor the native constructor runs on it.
        if (ov_obj_get_type(new_ret) != self) {
            return new_ret;
        }
        // The allocation happened inside __new__, so the native base wasn't reported here and has
        // to be found again. Without it the step after __init__ would leave the placeholder in
        // place.
        native_base = native_base_of(self);
    }
    ov_obj_instance_t *o = as_instance(new_ret);

    // The lookup asserts that both words are null, and a found __new__ is still in them.
    init_fn[0] = init_fn[1] = OV_OBJ_NULL;
    lookup.obj = o;
    lookup.attr = OV_QSTR___init__;
    // With offset 0 a native base can't answer with the sentinel, so only a real __init__ entry is
    // found and called.
    lookup.slot_offset = 0;
    ov_obj_class_lookup(&lookup, self);
    if (init_fn[0] != OV_OBJ_NULL) {
        ov_obj_t init_ret = init_fn[1] == OV_OBJ_NULL
                                ? ov_call_function_n_kw(init_fn[0], n_args, n_kw, args)
                                : ov_call_method_self_n_kw(init_fn[0], init_fn[1], n_args, n_kw, args);
        if (init_ret != ov_const_none) {
            ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("__init__() should return None, not '%s'"),
                                    ov_obj_get_type_str(init_ret));
        }
    }
    // The native part is made after __init__ when it did not make it.
    if (native_base != nullptr && o->subobj[0] == NATIVE_PLACEHOLDER) {
        // The native constructor gets the same arguments as the class did. For class L(list) with
        // no __init__ of its own, L([1, 2]) makes the native list from [1, 2].
        o->subobj[0] = OV_OBJ_TYPE_GET_SLOT(native_base, make_new)(native_base, n_args, n_kw, args);
    }
    return new_ret;
}

namespace {

// super().__init__(...) of a class with a native base: makes the native part.
ov_obj_t native_base_init_wrapper(size_t n_args, const ov_obj_t *args, ov_map_t *kw_args) {
    // args[0] is the instance, placed there by super_attr. Its class must have a native base,
    // because the result goes into subobj[0].
    ov_obj_instance_t *self = as_instance(args[0]);
    const ov_obj_type_t *native_base = native_base_of(self->base.type);
    size_t n_kw = kw_args ? kw_args->used : 0;
    if (n_kw == 0) {
        // The common case passes the caller's arguments on directly, without self, and allocates
        // nothing extra.
        self->subobj[0] = OV_OBJ_TYPE_GET_SLOT(native_base, make_new)(native_base, n_args - 1, 0, args + 1);
        return ov_const_none;
    }
    // make_new takes the keywords as (name, value) pairs after the positionals.
    size_t n = n_args - 1 + 2 * n_kw;
    ov_obj_t *all = m_new(ov_obj_t, n);
    memcpy(all, args + 1, (n_args - 1) * sizeof(ov_obj_t));
    size_t k = n_args - 1;
    for (size_t i = 0; i < kw_args->alloc; i++) {
        // The keyword map may have empty slots, so k moves only for filled ones and ends up equal
        // to n.
        if (ov_map_slot_is_filled(kw_args, i)) {
            all[k++] = kw_args->table[i].key;
            all[k++] = kw_args->table[i].value;
        }
    }
    self->subobj[0] = OV_OBJ_TYPE_GET_SLOT(native_base, make_new)(native_base, n_args - 1, n_kw, all);
    m_free(all);
    return ov_const_none;
}

} // namespace

OV_DEFINE_CONST_FUN_OBJ_KW(native_base_init_wrapper_obj, 1, native_base_init_wrapper);

// ---- the type of types ----

namespace {

void type_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_printf(print, "<class '%q'>", (qstr)as_type(o)->name);
}

ov_obj_t type_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    // The range check lets two arguments through; they end up in the default case below, which
    // raises.
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(1, 3, false));
    switch (n_args) {
        case 1:
            return OV_OBJ_FROM_PTR(ov_obj_get_type(args[0]));
        case 3:
            return ov_obj_new_type(args[0], args[1], args[2]);
        default:
            ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("type takes 1 or 3 arguments"));
    }
}

ov_obj_t type_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    const ov_obj_type_t *self = as_type(self_in);
    // Calling a class means calling its make_new slot. For user classes that is
    // ov_obj_instance_make_new; a native type without the slot can't be instantiated from Python.
    if (!OV_OBJ_TYPE_HAS_SLOT(self, make_new)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("can't create '%q' instances"), (qstr)self->name);
    }
    return OV_OBJ_TYPE_GET_SLOT(self, make_new)(self, n_args, n_kw, args);
}

void type_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    ov_obj_type_t *self = as_type(self_in);
    if (dest[0] == OV_OBJ_NULL) {
        if (attr == OV_QSTR___name__) {
            dest[0] = OV_OBJ_NEW_QSTR(self->name);
            return;
        }
        if (attr == OV_QSTR___dict__) {
            const ov_obj_dict_t *locals = OV_OBJ_TYPE_GET_SLOT_OR_NULL(self, locals_dict);
            if (locals == nullptr) {
                dest[0] = OV_OBJ_FROM_PTR(&ov_const_empty_dict_obj);
            } else if (locals->map.is_fixed) {
                dest[0] = OV_OBJ_FROM_PTR(locals);
            } else {
                ov_obj_dict_t *d = (ov_obj_dict_t *)OV_OBJ_TO_PTR(ov_obj_new_dict(locals->map.used));
                const ov_map_t *map = &locals->map;
                for (size_t i = 0; i < map->alloc; i++) {
                    if (ov_map_slot_is_filled(map, i)) {
                        ov_map_lookup(&d->map, map->table[i].key, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value =
                            map->table[i].value;
                    }
                }
                d->map.is_fixed = 1;
                dest[0] = OV_OBJ_FROM_PTR(d);
            }
            return;
        }
        if (attr == OV_QSTR___bases__) {
            // The result is a tuple in every case: empty for object, the stored tuple for several
            // bases, otherwise a new one-element tuple. A type with no parent slot reports
            // (object,).
            if (self == &ov_type_object) {
                dest[0] = ov_const_empty_tuple;
                return;
            }
            ov_obj_t parent_obj = OV_OBJ_FROM_PTR(&ov_type_object);
            if (OV_OBJ_TYPE_HAS_SLOT(self, parent)) {
                parent_obj = OV_OBJ_FROM_PTR(OV_OBJ_TYPE_GET_SLOT(self, parent));
                if (ov_obj_is_type(parent_obj, &ov_type_tuple)) {
                    dest[0] = parent_obj;
                    return;
                }
            }
            dest[0] = ov_obj_new_tuple(1, &parent_obj);
            return;
        }
        // The class travels in the obj field with is_type set, so entries are bound for access
        // through a class and no native part is read from it.
        class_lookup_data lookup = {(ov_obj_instance_t *)self, attr, 0, dest, true};
        ov_obj_class_lookup(&lookup, self);
        return;
    }
    // Store or delete: only into a class dictionary that is not read-only.
    if (!OV_OBJ_TYPE_HAS_SLOT(self, locals_dict)) {
        // Leaving dest[0] non-null tells the caller that the store was refused. Types without a
        // dictionary and types with a read-only one end the same way.
        return;
    }
    ov_obj_dict_t *locals = (ov_obj_dict_t *)OV_OBJ_TYPE_GET_SLOT(self, locals_dict);
    if (locals->map.is_fixed) {
        return;
    }
    if (dest[1] == OV_OBJ_NULL) {
        if (ov_map_lookup(&locals->map, OV_OBJ_NEW_QSTR(attr), OV_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr) {
            dest[0] = OV_OBJ_NULL;
        }
        return;
    }
    if (!(self->flags & OV_TYPE_FLAG_SPECIAL_ACCESSORS) && check_for_special_accessors(OV_OBJ_NEW_QSTR(attr), dest[1])) {
        // Subclasses copy the accessor flag when they are created. Setting it on a base afterwards
        // would not reach them, and their instances would ignore the new property or hook, so the
        // store is refused.
        if (self->flags & OV_TYPE_FLAG_SUBCLASSED) {
            ov_raise_AttributeError(OV_COMPRESSED_ROM_TEXT("can't add special method to already-subclassed class"));
        }
        // The flag is set before the entry goes in and is never cleared, so deleting the last
        // special entry merely leaves the slower path on.
        self->flags |= OV_TYPE_FLAG_SPECIAL_ACCESSORS;
    }
    ov_map_lookup(&locals->map, OV_OBJ_NEW_QSTR(attr), OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = dest[1];
    dest[0] = OV_OBJ_NULL;
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_type, OV_QSTR_type, OV_TYPE_FLAG_NONE, make_new, type_make_new, print, type_print,
                         call, type_call, attr, type_attr);

// Heap class records: fixed slot positions, 10 slots plus the parent and
// the protocol when present.
namespace {

constexpr size_t CLASS_BASE_SLOTS = 10;

// A class derived from a native stream gets a stream record of its own
// beside its slots: the native functions expect the native part of an
// instance, not the instance (json.dump into a BytesIO subclass wrote into
// the instance record). Each function forwards to the native part's own.
ov_obj_t stream_native_part(ov_obj_t self) {
    // Raises when the native part isn't made yet, so a stream call that comes before
    // super().__init__() ends in a Python exception instead of a read from the placeholder.
    ov_obj_t native = ov_obj_instance_native_base(self);
    ov_obj_assert_native_inited(native);
    return native;
}

ov_uint_t instance_stream_read(ov_obj_t self, void *buf, ov_uint_t size, int *errcode) {
    ov_obj_t native = stream_native_part(self);
    // The native part is passed as self and its own stream record is looked up, so the native
    // function sees an object of the type it was written for.
    return ov_get_stream(native)->read(native, buf, size, errcode);
}

ov_uint_t instance_stream_write(ov_obj_t self, const void *buf, ov_uint_t size, int *errcode) {
    ov_obj_t native = stream_native_part(self);
    return ov_get_stream(native)->write(native, buf, size, errcode);
}

ov_uint_t instance_stream_ioctl(ov_obj_t self, ov_uint_t request, uintptr_t arg, int *errcode) {
    ov_obj_t native = stream_native_part(self);
    return ov_get_stream(native)->ioctl(native, request, arg, errcode);
}

// One queued __set_name__ call: method, self, owner, name; then the link.
struct setname_list_t {
    ov_obj_t call[4];
    setname_list_t *next;
};

} // namespace

// Builds a class in this order: check the bases, allocate and fill the record, scan the
// dictionary, check the native bases, wrap __new__, then call the __set_name__ hooks. The hooks
// come last so that they see a finished class.
ov_obj_t ov_obj_new_type(ov_obj_t name_in, ov_obj_t bases_tuple, ov_obj_t locals_dict) {
    if (!ov_obj_is_str(name_in) || !ov_obj_is_type(bases_tuple, &ov_type_tuple) ||
        !(ov_obj_is_type(locals_dict, &ov_type_dict) || ov_obj_is_type(locals_dict, &ov_type_ordereddict))) {
        ov_raise_type(&ov_type_TypeError);
    }
    qstr name = ov_obj_str_get_qstr(name_in);

    uint16_t base_flags = OV_TYPE_FLAG_USER_CLASS | OV_TYPE_FLAG_EQ_NOT_REFLEXIVE | OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE |
                          OV_TYPE_FLAG_EQ_OWN_NOT_EQUAL;
    size_t bases_len;
    ov_obj_t *bases_items;
    ov_obj_tuple_get(bases_tuple, &bases_len, &bases_items);
    const void *base_protocol = nullptr;
    for (size_t i = 0; i < bases_len; i++) {
        if (!ov_obj_is_type(bases_items[i], &ov_type_type)) {
            ov_raise_type(&ov_type_TypeError);
        }
        ov_obj_type_t *t = as_type(bases_items[i]);
        // Instances are built through make_new, so a type without it can't serve as a base.
        if (!OV_OBJ_TYPE_HAS_SLOT(t, make_new)) {
            ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("type '%q' isn't an acceptable base type"),
                                    (qstr)t->name);
        }
        // Only user classes are marked: native type records are constants and must not be written.
        // The mark makes type_attr refuse a special entry added to this base later.
        if (t->flags & OV_TYPE_FLAG_USER_CLASS) {
            t->flags |= OV_TYPE_FLAG_SUBCLASSED;
        }
        // The accessor flag is inherited from each base, since an instance can reach a property
        // through any of them.
        base_flags |= t->flags & OV_TYPE_FLAG_SPECIAL_ACCESSORS;
        // Only the first base can supply the protocol, as the record has a single slot for it.
        if (i == 0 && OV_OBJ_TYPE_HAS_SLOT(t, protocol)) {
            base_protocol = OV_OBJ_TYPE_GET_SLOT(t, protocol);
        }
    }

    // Ten slots are always there; the parent takes an eleventh and the protocol a twelfth. A
    // protocol can only come from a base, so it never occurs without a parent and both keep fixed
    // positions.
    size_t n_slots = CLASS_BASE_SLOTS + (bases_len > 0 ? 1 : 0) + (base_protocol ? 1 : 0);
    // A native stream base: its record is replaced by forwarders to the
    // instance's native part, kept after the slots.
    const ov_stream_p_t *base_stream = nullptr;
    // A protocol record starts with its 16-bit name, which is compared before the cast. A user
    // class as first base already has forwarders, and its record is shared as it is; the parent
    // slot keeps that base, and so the record, alive.
    if (base_protocol && *(const uint16_t *)base_protocol == OV_QSTR_protocol_stream &&
        !(as_type(bases_items[0])->flags & OV_TYPE_FLAG_USER_CLASS)) {
        base_stream = (const ov_stream_p_t *)base_protocol;
    }
    size_t slots_size = n_slots * sizeof(ov_slot_t);
    // The memory is zeroed, so every slot index not set below reads as 0, meaning absent. The
    // forwarding record shares the allocation and lives exactly as long as the class.
    ov_obj_type_t *o = (ov_obj_type_t *)m_malloc0(sizeof(ov_obj_type_t) + slots_size +
                                                  (base_stream ? sizeof(ov_stream_p_t) : 0));
    if (base_stream) {
        ov_stream_p_t *fwd = (ov_stream_p_t *)((uint8_t *)o + sizeof(ov_obj_type_t) + slots_size);
        fwd->name = OV_QSTR_protocol_stream;
        // A function the native stream lacks stays null here too, so code that tests for it gets
        // the same answer as for the native type.
        fwd->read = base_stream->read ? instance_stream_read : nullptr;
        fwd->write = base_stream->write ? instance_stream_write : nullptr;
        fwd->ioctl = base_stream->ioctl ? instance_stream_ioctl : nullptr;
        fwd->is_text = base_stream->is_text;
        base_protocol = fwd;
    }
    o->base.type = &ov_type_type;
    o->flags = base_flags;
    o->name = (uint16_t)name;
    // Indices count from 1 because 0 means absent: index 1 names slots[0]. Each index and its slot
    // must be changed together.
    o->slot_index_make_new = 1;
    o->slots[0].make_new = ov_obj_instance_make_new;
    o->slot_index_print = 2;
    o->slots[1].print = instance_print;
    o->slot_index_call = 3;
    o->slots[2].call = instance_call;
    o->slot_index_unary_op = 4;
    o->slots[3].unary_op = instance_unary_op;
    o->slot_index_binary_op = 5;
    o->slots[4].binary_op = instance_binary_op;
    o->slot_index_attr = 6;
    o->slots[5].attr = ov_obj_instance_attr;
    o->slot_index_subscr = 7;
    o->slots[6].subscr = instance_subscr;
    o->slot_index_iter = 8;
    o->slots[7].iter = instance_getiter;
    o->slot_index_buffer = 9;
    o->slots[8].buffer = instance_get_buffer;
    o->slot_index_locals_dict = 10;
    // The dictionary is taken over, not copied. The wrapping of __new__ below and later stores on
    // the class change this same object.
    o->slots[9].locals_dict = (const ov_obj_dict_t *)OV_OBJ_TO_PTR(locals_dict);
    if (bases_len > 0) {
        o->slot_index_parent = 11;
        // A single base is stored directly and several as the tuple. The lookups tell the two
        // forms apart by the type in the header.
        o->slots[10].parent = bases_len == 1 ? OV_OBJ_TO_PTR(bases_items[0]) : OV_OBJ_TO_PTR(bases_tuple);
        if (base_protocol) {
            o->slot_index_protocol = 12;
            o->slots[11].protocol = base_protocol;
        }
    }

    ov_map_t *locals_map = &((ov_obj_dict_t *)OV_OBJ_TO_PTR(locals_dict))->map;
    setname_list_t *setname_head = nullptr;
    setname_list_t **setname_tail = &setname_head;
    for (size_t i = 0; i < locals_map->alloc; i++) {
        if (!ov_map_slot_is_filled(locals_map, i)) {
            continue;
        }
        ov_map_elem_t *elem = &locals_map->table[i];
        // Once the flag is set the costly probes stop, but the loop must go on to look for
        // __set_name__ in the remaining entries.
        if (!(o->flags & OV_TYPE_FLAG_SPECIAL_ACCESSORS) && check_for_special_accessors(elem->key, elem->value)) {
            o->flags |= OV_TYPE_FLAG_SPECIAL_ACCESSORS;
        }
        ov_obj_t set_name[2];
        ov_load_method_protected(elem->value, OV_QSTR___set_name__, set_name, true);
        if (set_name[0] != OV_OBJ_NULL) {
            setname_list_t *entry = m_new(setname_list_t, 1);
            entry->call[0] = set_name[0];
            entry->call[1] = set_name[1];
            // The arguments are the new class and the attribute's name, which is the dictionary
            // key.
            entry->call[2] = OV_OBJ_FROM_PTR(o);
            entry->call[3] = elem->key;
            entry->next = nullptr;
            *setname_tail = entry;
            // The tail points at the link to fill next, so entries are appended without a special
            // case for the first and the hooks run in scan order.
            setname_tail = &entry->next;
        }
    }

    const ov_obj_type_t *native_base = nullptr;
    // The count walks the new record's own parent slot, so it can only run once that is filled in.
    // An instance has room for one native part, hence the limit of one.
    if (instance_count_native_bases(o, &native_base) > 1) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("multiple bases have instance lay-out conflict"));
    }

    ov_map_elem_t *elem = ov_map_lookup(locals_map, OV_OBJ_NEW_QSTR(OV_QSTR___new__), OV_MAP_LOOKUP);
    if (elem != nullptr && ov_obj_get_type(elem->value)->name == OV_QSTR_function) {
        // __new__ is a static method even without the decorator.
        ov_obj_t fun = elem->value;
        // Without the wrapper a lookup could bind the function to an instance. The class is passed
        // explicitly as the first argument, so it must arrive unbound.
        elem->value = ov_call_function_1(OV_OBJ_FROM_PTR(&ov_type_staticmethod), fun);
    }

    for (setname_list_t *entry = setname_head; entry != nullptr; entry = entry->next) {
        ov_call_method_n_kw(2, 0, entry->call);
    }
    return OV_OBJ_FROM_PTR(o);
}

// ---- object ----

namespace {

void object_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_printf(print, "<%q object at %p>", (qstr)ov_obj_get_type(o)->name, OV_OBJ_TO_PTR(o));
}

ov_obj_t object_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *) {
    // A bare object() takes no arguments and gets only a header. It has no member table, so
    // attributes can't be stored on it.
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(0, 0, false));
    ov_obj_base_t *o = (ov_obj_base_t *)ov_obj_malloc_helper(sizeof(ov_obj_base_t), type);
    return OV_OBJ_FROM_PTR(o);
}

// The end of a super().__init__() chain for classes without a native base; it accepts only self.
ov_obj_t object___init__(ov_obj_t) { return ov_const_none; }
OV_DEFINE_CONST_FUN_OBJ_1(object___init___obj, object___init__);

ov_obj_t object___new__(ov_obj_t cls) {
    // Only user classes have the instance layout that ov_obj_new_instance allocates; a native type
    // must be made by its own constructor.
    if (!ov_obj_is_type(cls, &ov_type_type) || is_native_type(as_type(cls))) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("__new__ arg must be a user-type"));
    }
    const ov_obj_type_t *native_base;
    // __init__ isn't run here and the native part stays a placeholder. ov_obj_instance_make_new
    // does both after __new__ returns and finds the native base for itself, so the one reported
    // here isn't needed.
    return ov_obj_new_instance(as_type(cls), &native_base);
}
OV_DEFINE_CONST_FUN_OBJ_1(object___new___fun_obj, object___new__);
// The static wrapper keeps super().__new__(cls) from binding self, so cls is the only argument
// that arrives.
const ov_obj_static_class_method_t object___new___obj = {{&ov_type_staticmethod},
                                                         OV_OBJ_FROM_PTR(&object___new___fun_obj)};

ov_map_t *user_members(ov_obj_t self_in, ov_obj_t name) {
    // Only instances of user classes have a member table. For anything else the cast below would
    // read unrelated memory, so this check has to come first.
    if (!ov_obj_is_obj(self_in) || is_native_type(ov_obj_get_type(self_in))) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("arg must be user-type"));
    }
    if (!ov_obj_is_str(name)) {
        ov_raise_type(&ov_type_TypeError);
    }
    return &as_instance(self_in)->members;
}

ov_obj_t object___setattr__(ov_obj_t self_in, ov_obj_t attr, ov_obj_t value) {
    ov_map_t *members = user_members(self_in, attr);
    // Writes to the members directly, past properties and __setattr__. A class's own __setattr__
    // can therefore store through super().__setattr__(name, value) without calling itself again.
    ov_map_lookup(members, OV_OBJ_NEW_QSTR(ov_obj_str_get_qstr(attr)), OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_3(object___setattr___obj, object___setattr__);

ov_obj_t object___delattr__(ov_obj_t self_in, ov_obj_t attr) {
    ov_map_t *members = user_members(self_in, attr);
    // Like the store, this bypasses the class's hooks, but a missing name raises here because the
    // caller has no other way to learn of it.
    if (ov_map_lookup(members, OV_OBJ_NEW_QSTR(ov_obj_str_get_qstr(attr)), OV_MAP_LOOKUP_REMOVE_IF_FOUND) == nullptr) {
        ov_raise_AttributeError(OV_COMPRESSED_ROM_TEXT("no such attribute"));
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(object___delattr___obj, object___delattr__);

// Class walks stop before object, so these entries are reached through super or by naming object
// itself. If ordinary lookups saw __setattr__ here, every store on a flagged class would be
// diverted to it.
const ov_map_elem_t object_locals_dict_table[] = {
    {OV_ROM_QSTR(OV_QSTR___init__), OV_ROM_PTR(&object___init___obj)},
    {OV_ROM_QSTR(OV_QSTR___new__), OV_ROM_PTR(&object___new___obj)},
    {OV_ROM_QSTR(OV_QSTR___setattr__), OV_ROM_PTR(&object___setattr___obj)},
    {OV_ROM_QSTR(OV_QSTR___delattr__), OV_ROM_PTR(&object___delattr___obj)},
};
OV_DEFINE_CONST_DICT(object_locals_dict, object_locals_dict_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_object, OV_QSTR_object, OV_TYPE_FLAG_NONE, make_new, object_make_new, print,
                         object_print, locals_dict, &object_locals_dict);

// ---- super ----

namespace {

// `type` is the class whose bases are searched, and `obj` is the instance or class that the
// results are bound to.
typedef struct {
    ov_obj_base_t base;
    ov_obj_t type;
    ov_obj_t obj;
} ov_obj_super_t;

void super_print(const ov_print_t *print, ov_obj_t self_in, ov_print_kind_t kind) {
    ov_obj_super_t *self = (ov_obj_super_t *)OV_OBJ_TO_PTR(self_in);
    ov_print_str(print, "<super: ");
    ov_obj_print_helper(print, self->type, PRINT_STR);
    ov_print_str(print, ", ");
    ov_obj_print_helper(print, self->obj, PRINT_STR);
    ov_print_str(print, ">");
    (void)kind;
}

ov_obj_t super_make_new(const ov_obj_type_t *type_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(2, 2, false));
    if (!ov_obj_is_type(args[0], &ov_type_type)) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("first argument to super() must be type"));
    }
    // The second argument may be a class, as in a class method; it then counts as its own type in
    // the subclass check.
    ov_obj_t obj_type = ov_obj_is_type(args[1], &ov_type_type) ? args[1] : OV_OBJ_FROM_PTR(ov_obj_get_type(args[1]));
    // Requiring obj to belong to the class guarantees that methods found in the bases fit the
    // object they get bound to.
    if (!ov_obj_is_subclass_fast(obj_type, args[0])) {
        ov_raise_type(&ov_type_TypeError);
    }
    ov_obj_super_t *o = ov_obj_malloc(ov_obj_super_t, type_in);
    o->type = args[0];
    o->obj = args[1];
    return OV_OBJ_FROM_PTR(o);
}

void super_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    if (dest[0] != OV_OBJ_NULL) {
        return; // load only
    }
    ov_obj_super_t *self = (ov_obj_super_t *)OV_OBJ_TO_PTR(self_in);
    const ov_obj_type_t *type = as_type(self->type);
    // Only __init__ asks about a native constructor. For other names the offset is 0, so the walk
    // never answers with the sentinel.
    class_lookup_data lookup = {(ov_obj_instance_t *)OV_OBJ_TO_PTR(self->obj), attr,
                                attr == OV_QSTR___init__ ? SLOT_MAKE_NEW : 0, dest, false};
    // A class as obj: the lookup binds to the class, as for class methods.
    if (ov_obj_is_type(self->obj, &ov_type_type)) {
        lookup.obj = (ov_obj_instance_t *)OV_OBJ_TO_PTR(self->obj);
        lookup.is_type = true;
        lookup.slot_offset = 0;
    } else if (!ov_obj_is_obj(self->obj) || is_native_type(ov_obj_get_type(self->obj))) {
        // Such an object has no subobj word, so the walk must not look for a native part in it.
        lookup.obj = nullptr;
    }
    // The search starts above `type`, not above the object's own class. With C derived from B and
    // B from A, super() in B.f must reach A.f even for a C instance; starting from C would find
    // B.f again and never end.
    if (OV_OBJ_TYPE_HAS_SLOT(type, parent)) {
        const ov_obj_base_t *parent = (const ov_obj_base_t *)OV_OBJ_TYPE_GET_SLOT(type, parent);
        if (parent->type == &ov_type_tuple) {
            const ov_obj_tuple_t *bases = (const ov_obj_tuple_t *)parent;
            // The loop ends at the first find, which also keeps dest null on every call, as the
            // lookup demands. object is left for the end so that a later base can still supply the
            // name.
            for (size_t i = 0; i < bases->len && dest[0] == OV_OBJ_NULL; i++) {
                if (bases->items[i] == OV_OBJ_FROM_PTR(&ov_type_object)) {
                    continue;
                }
                ov_obj_class_lookup(&lookup, as_type(bases->items[i]));
            }
        } else if (parent != (const ov_obj_base_t *)&ov_type_object) {
            ov_obj_class_lookup(&lookup, (const ov_obj_type_t *)parent);
        }
    }
    if (dest[0] == OV_OBJ_SENTINEL) {
        // The native base's constructor: the native-init wrapper.
        dest[0] = NATIVE_PLACEHOLDER;
        // The pair forms a bound call: super().__init__(3) runs native_base_init_wrapper with the
        // instance and 3, which makes the native part.
        dest[1] = self->obj;
        return;
    }
    if (dest[0] != OV_OBJ_NULL) {
        if (ov_obj_is_type(dest[0], &ov_type_property)) {
            ov_obj_t getter = ((ov_obj_property_t *)OV_OBJ_TO_PTR(dest[0]))->proxy[0];
            if (getter == ov_const_none) {
                ov_raise_AttributeError(OV_COMPRESSED_ROM_TEXT("unreadable attribute"));
            }
            // The getter comes from a base but runs on the original object, so it sees that
            // instance's members.
            dest[0] = ov_call_function_1(getter, self->obj);
            dest[1] = OV_OBJ_NULL;
            return;
        }
        ov_obj_t member = dest[0];
        // A set dest[1] means the member is already bound as a method. Only an unbound object can
        // be a descriptor that still needs its __get__ called.
        if (dest[1] == OV_OBJ_NULL && ov_obj_is_obj(member)) {
            ov_obj_t attr_get_method[4];
            ov_load_method_maybe(member, OV_QSTR___get__, attr_get_method);
            if (attr_get_method[0] != OV_OBJ_NULL) {
                attr_get_method[2] = self->obj;
                attr_get_method[3] = OV_OBJ_FROM_PTR(ov_obj_get_type(self->obj));
                dest[0] = ov_call_method_n_kw(2, 0, attr_get_method);
            }
        }
        return;
    }
    // Last, object's own namespace.
    ov_map_t *map = (ov_map_t *)&object_locals_dict.map;
    // This comes after all the bases, so object's defaults apply only when none of them has the
    // name. super().__init__() in a class without bases ends up here.
    ov_map_elem_t *elem = ov_map_lookup(map, OV_OBJ_NEW_QSTR(attr), OV_MAP_LOOKUP);
    if (elem != nullptr) {
        ov_convert_member_lookup(self->obj, &ov_type_object, elem->value, dest);
    }
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_super, OV_QSTR_super, OV_TYPE_FLAG_NONE, make_new, super_make_new, print,
                         super_print, attr, super_attr);

// On entry dest[1] holds the class and dest[2] the instance; on return dest holds the method pair
// that ov_load_method stores.
void ov_load_super_method(qstr attr, ov_obj_t *dest) {
    // The compiler passes the class the method was defined in; only code
    // from a file can pass anything else.
    if (!ov_obj_is_type(dest[1], &ov_type_type)) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("incompatible .ovc file"));
    }
    // The super object lives on the C stack, which spares a heap allocation for each super() call.
    // It copies both words before dest is overwritten, and no pointer to it may outlive this
    // function.
    ov_obj_super_t super = {{&ov_type_super}, dest[1], dest[2]};
    ov_load_method(OV_OBJ_FROM_PTR(&super), attr, dest);
}
