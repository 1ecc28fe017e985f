// The type of types, `object`, and walking base types through the parent slot.
#include "py/objtype.h"

#include "py/objtuple.h"
#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

void type_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    const ov_obj_type_t *self = (const ov_obj_type_t *)OV_OBJ_TO_PTR(o);
    ov_printf(print, "<class '%q'>", (qstr)self->name);
}

ov_obj_t type_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    const ov_obj_type_t *self = (const ov_obj_type_t *)OV_OBJ_TO_PTR(self_in);
    if (!OV_OBJ_TYPE_HAS_SLOT(self, make_new)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("can't create '%q' instances"), (qstr)self->name);
    }
    return OV_OBJ_TYPE_GET_SLOT(self, make_new)(self, n_args, n_kw, args);
}

void object_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_printf(print, "<%q object at %p>", (qstr)ov_obj_get_type(o)->name, OV_OBJ_TO_PTR(o));
}

ov_obj_t object_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *) {
    if (n_args || n_kw) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("function takes 0 positional arguments but more were given"));
    }
    ov_obj_base_t *o = (ov_obj_base_t *)ov_obj_malloc_helper(sizeof(ov_obj_base_t), type);
    return OV_OBJ_FROM_PTR(o);
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_type, OV_QSTR_type, OV_TYPE_FLAG_NONE, print, type_print, call, type_call);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_object, OV_QSTR_object, OV_TYPE_FLAG_NONE, make_new, object_make_new, print,
                         object_print);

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
        const void *parent = OV_OBJ_TYPE_GET_SLOT(self, parent);
        const ov_obj_base_t *p = (const ov_obj_base_t *)parent;
        if (p->type == &ov_type_tuple) {
            // Several bases: search each of them.
            const ov_obj_tuple_t *t = (const ov_obj_tuple_t *)parent;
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

ov_obj_t ov_obj_instance_native_base(ov_obj_t self_in) {
    return ((ov_obj_instance_t *)OV_OBJ_TO_PTR(self_in))->subobj[0];
}
