// Named tuples: building the class record at run time, construction from
// positional and keyword arguments, field access by name and printing; the
// rest is the tuple's.
#include "py/objnamedtuple.h"

#include <string.h>

#include "py/gc.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "py/unicode.h"

namespace {

// The cast is unchecked, so o must be an instance of a class built by ov_obj_new_namedtuple_type;
// a plain type has no field list behind its header.
const ov_obj_namedtuple_type_t *class_of(ov_obj_t o) {
    return (const ov_obj_namedtuple_type_t *)ov_obj_get_type(o);
}

// Index of the field called name, or n_fields when there is none.
size_t find_field(const ov_obj_namedtuple_type_t *type, qstr name) {
    size_t i = 0;
    // Names are interned, so comparing the numbers is enough. If a field name occurs twice, the
    // first position is the one found.
    while (i < type->n_fields && type->fields[i] != name) {
        i++;
    }
    return i;
}

// Fills the tuple from positional values, then from keyword pairs that follow them in args. The
// count test comes first because it bounds the memcpy. Together with the duplicate test it also
// ensures that no field is left empty: as many distinct fields get filled as there are.
ov_obj_t namedtuple_make_new(const ov_obj_type_t *type_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    const ov_obj_namedtuple_type_t *type = (const ov_obj_namedtuple_type_t *)type_in;
    size_t n_fields = type->n_fields;
    if (n_args + n_kw != n_fields) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("function takes %d positional arguments but %d were given"),
                                (int)n_fields, (int)(n_args + n_kw));
    }
    // Allocated here even with no fields: an instance carries its class.
    ov_obj_tuple_t *tuple = ov_obj_malloc_var(ov_obj_tuple_t, items, ov_obj_t, n_fields, type_in);
    tuple->len = n_fields;
    memcpy(tuple->items, args, n_args * sizeof(ov_obj_t));
    // The remaining items are still zero: a keyword fills exactly one of them.
    for (size_t i = 0; i < n_kw; i++) {
        // Keywords lie in args as name and value in turn. With one positional value and two
        // keywords, the names are at args[1] and args[3] and their values at args[2] and args[4].
        qstr kw = ov_obj_str_intern_checked(args[n_args + 2 * i]);
        size_t id = find_field(type, kw);
        if (id == n_fields) {
            ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("unexpected keyword argument '%q'"), kw);
        }
        // A filled slot means the field was given by position or by an earlier keyword.
        if (tuple->items[id] != OV_OBJ_NULL) {
            ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("function got multiple values for argument '%q'"), kw);
        }
        tuple->items[id] = args[n_args + 2 * i + 1];
    }
    return OV_OBJ_FROM_PTR(tuple);
}

// Prints in the form `P(x=1, y='a')`. The length equals n_fields, as the constructor set it, so it
// also bounds the index into the names.
void namedtuple_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    const ov_obj_namedtuple_type_t *type = class_of(o);
    ov_obj_tuple_t *self = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(o);
    ov_printf(print, "%q(", (qstr)type->name);
    for (size_t i = 0; i < self->len; i++) {
        if (i > 0) {
            ov_print_str(print, ", ");
        }
        ov_printf(print, "%q=", type->fields[i]);
        ov_obj_print_helper(print, self->items[i], PRINT_REPR);
    }
    ov_print_str(print, ")");
}

void namedtuple_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    // A non-null dest[0] asks for a store or delete, and both are refused because instances are
    // immutable.
    if (dest[0] != OV_OBJ_NULL) {
        ov_raise_AttributeError(OV_COMPRESSED_ROM_TEXT("can't set attribute"));
    }
    const ov_obj_namedtuple_type_t *type = class_of(self_in);
    // Fields are searched before the tuple's methods, so a field named count hides the method of
    // that name.
    size_t id = find_field(type, attr);
    if (id == type->n_fields) {
        dest[1] = OV_OBJ_SENTINEL; // count and index come from the namespace
        return;
    }
    dest[0] = ((ov_obj_tuple_t *)OV_OBJ_TO_PTR(self_in))->items[id];
}

// The field names of namedtuple(): a tuple or list of strings, or one
// string split at white space. Returns the count; the names go to a heap
// array in *fields.
size_t collect_fields(ov_obj_t fields_in, qstr **fields) {
    if (ov_obj_is_str(fields_in)) {
        size_t len;
        const char *s = ov_obj_str_get_data(fields_in, &len);
        size_t n = 0;
        size_t alloc = 4;
        qstr *out = m_new(qstr, alloc);
        for (size_t i = 0; i < len;) {
            // The cast keeps bytes above 127 from turning negative where char is signed.
            if (unichar_isspace((uint8_t)s[i])) {
                i++;
                continue;
            }
            size_t start = i;
            while (i < len && !unichar_isspace((uint8_t)s[i])) {
                i++;
            }
            // Room for 4 names at first, doubled when full: the fifth name grows the array to 8. A
            // string that is empty or just white space ends with a count of 0 and an array the
            // caller still frees.
            if (n == alloc) {
                out = m_renew(qstr, out, alloc, alloc * 2);
                alloc *= 2;
            }
            out[n++] = qstr_from_strn(s + start, i - start);
        }
        *fields = out;
        return n;
    }
    size_t n;
    ov_obj_t *items;
    ov_obj_get_array(fields_in, &n, &items);
    // Asks for at least one element, so an empty sequence also yields an array that can be freed
    // like the others.
    qstr *out = m_new(qstr, n ? n : 1);
    for (size_t i = 0; i < n; i++) {
        out[i] = ov_obj_str_intern_checked(items[i]);
    }
    *fields = out;
    return n;
}

ov_obj_t collections_namedtuple(ov_obj_t name_in, ov_obj_t fields_in) {
    qstr name = ov_obj_str_intern_checked(name_in);
    qstr *fields;
    size_t n_fields = collect_fields(fields_in, &fields);
    ov_obj_namedtuple_type_t *type = ov_obj_new_namedtuple_type(name, n_fields, fields);
    // The class record holds its own copy of the names, so the temporary array is no longer
    // needed.
    m_free(fields);
    return OV_OBJ_FROM_PTR(type);
}

} // namespace

OV_DEFINE_CONST_FUN_OBJ_2(ov_collections_namedtuple_obj, collections_namedtuple);

// The handlers above are local to this source file; this function and the two after it make them
// callable from elsewhere. The type passed in must be a named-tuple record.
ov_obj_t ov_obj_namedtuple_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    return namedtuple_make_new(type, n_args, n_kw, args);
}
void ov_obj_namedtuple_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind) {
    namedtuple_print(print, o, kind);
}
void ov_obj_namedtuple_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) { namedtuple_attr(self_in, attr, dest); }

// Builds the class as one block, with the field names stored directly behind the fixed part. The
// block must start zeroed, because unset slot indices are read as absent.
ov_obj_namedtuple_type_t *ov_obj_new_namedtuple_type(qstr name, size_t n_fields, const qstr *fields) {
    ov_obj_namedtuple_type_t *o = (ov_obj_namedtuple_type_t *)m_malloc0(
        offsetof(ov_obj_namedtuple_type_t, fields) + ov_seq_multiply_len(sizeof(qstr), n_fields));
    o->base.type = &ov_type_type;
    o->flags = OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE;
    o->name = (uint16_t)name;
    // Every index byte not set here stays 0: no such slot.
    o->slot_index_make_new = 1;
    // Slot indices count from 1 while the array counts from 0, so index k refers to slots[k - 1].
    // The two numbers in each pair have to be changed together.
    o->slots[0].make_new = namedtuple_make_new;
    o->slot_index_print = 2;
    o->slots[1].print = namedtuple_print;
    o->slot_index_unary_op = 3;
    // The tuple's own handlers can be used here because an instance has the layout of a tuple and
    // differs in the type it points to.
    o->slots[2].unary_op = ov_obj_tuple_unary_op;
    o->slot_index_binary_op = 4;
    o->slots[3].binary_op = ov_obj_tuple_binary_op;
    o->slot_index_attr = 5;
    o->slots[4].attr = namedtuple_attr;
    o->slot_index_subscr = 6;
    o->slots[5].subscr = ov_obj_tuple_subscr;
    o->slot_index_iter = 7;
    o->slots[6].iter = ov_obj_tuple_getiter;
    o->slot_index_parent = 8;
    o->slots[7].parent = &ov_type_tuple;
    o->slot_index_locals_dict = 9;
    // Sharing the tuple's namespace supplies the methods that namedtuple_attr leaves to the
    // general lookup.
    o->slots[8].locals_dict = &ov_obj_tuple_locals_dict;
    static_assert(OV_NAMEDTUPLE_N_SLOTS == 9, "every slot is set above");
    o->n_fields = n_fields;
    for (size_t i = 0; i < n_fields; i++) {
        o->fields[i] = fields[i];
    }
    return o;
}
