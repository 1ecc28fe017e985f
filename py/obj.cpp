// Generic object operations on top of the type slots: type of a word,
// printing, truth, equality, length, subscription, numeric conversion,
// buffers and identity; and the types of the immediates.
#include "py/obj.h"

#include <string.h>

#include "py/gc.h"
#include "py/objfloat.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/ovprint.h"
#include "py/runtime.h"

// ---- operator method names ----

const uint8_t ov_unary_op_method_name[OV_UNARY_OP_NUM_RUNTIME] = {
    OV_QSTR___pos__, OV_QSTR___neg__,   OV_QSTR___invert__, 0,
    OV_QSTR___bool__, OV_QSTR___len__,  OV_QSTR___hash__,   OV_QSTR___abs__,
    OV_QSTR___int__, OV_QSTR___float__, OV_QSTR___complex__, 0,
};

// A position in this table is an operator's number, so its order must follow the enumeration entry
// for entry. A 0 marks an operator with no method name here. Among the in-place forms just += and
// -= have names of their own.
const uint8_t ov_binary_op_method_name[OV_BINARY_OP_NUM_RUNTIME] = {
    OV_QSTR___lt__, OV_QSTR___gt__, OV_QSTR___eq__, OV_QSTR___le__, OV_QSTR___ge__, OV_QSTR___ne__,
    0, 0, 0, 0, 0, 0, 0, 0,
    OV_QSTR___iadd__, OV_QSTR___isub__,
    0, 0, 0, 0, 0, 0,
    OV_QSTR___or__, OV_QSTR___xor__, OV_QSTR___and__, OV_QSTR___lshift__, OV_QSTR___rshift__, OV_QSTR___add__,
    OV_QSTR___sub__, OV_QSTR___mul__, OV_QSTR___matmul__, OV_QSTR___floordiv__, OV_QSTR___truediv__,
    OV_QSTR___mod__, OV_QSTR___pow__,
    OV_QSTR___divmod__,
    OV_QSTR___contains__,
    OV_QSTR___ror__, OV_QSTR___rxor__, OV_QSTR___rand__, OV_QSTR___rlshift__, OV_QSTR___rrshift__,
    OV_QSTR___radd__, OV_QSTR___rsub__, OV_QSTR___rmul__, OV_QSTR___rmatmul__, OV_QSTR___rfloordiv__,
    OV_QSTR___rtruediv__, OV_QSTR___rmod__, OV_QSTR___rpow__,
};
static_assert(OV_QSTR___xor__ < 256 && OV_QSTR___abs__ < 256, "operator method names fit a byte");

// ---- the types of immediates and singletons ----

namespace {

// PRINT_JSON reaches this function through ov_obj_print_helper, which lets it pass because the
// type carries OV_TYPE_FLAG_JSON_PRINTABLE. JSON has no word None, hence the second spelling.
void none_print(const ov_print_t *print, ov_obj_t, ov_print_kind_t kind) {
    ov_print_str(print, kind == PRINT_JSON ? "null" : "None");
}

void bool_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind) {
    bool value = o == ov_const_true;
    if (kind == PRINT_JSON) {
        ov_print_str(print, value ? "true" : "false");
    } else {
        ov_print_str(print, value ? "True" : "False");
    }
}

// Answers the operations whose result differs from plain object behaviour. OV_OBJ_NULL means "not
// supported here" and leaves the decision to the caller: ov_obj_len, for example, turns it into a
// TypeError for a bool.
ov_obj_t bool_unary_op(ov_unary_op_t op, ov_obj_t o) {
    ov_int_t v = o == ov_const_true;
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return o;
        case OV_UNARY_OP_HASH:
        // True == 1 holds, and equal objects need equal hashes, so True hashes to 1 and False to
        // 0, the values ov_obj_hash gives for those small integers. Unary plus yields an integer
        // as well: +True is 1, not True.
        case OV_UNARY_OP_INT_MAYBE:
        case OV_UNARY_OP_POSITIVE:
            return OV_OBJ_NEW_SMALL_INT(v);
        default:
            return OV_OBJ_NULL;
    }
}

// Takes at most one positional argument and no keywords. Without an argument the result is False;
// otherwise the truth test of ov_obj_is_true decides.
ov_obj_t bool_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(0, 1, false));
    return n_args == 0 ? ov_const_false : ov_obj_new_bool(ov_obj_is_true(args[0]));
}

ov_obj_t bool_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    // A bool takes part in operators with numbers as the integer it stands
    // for; with anything else the other operand's type decides. No number
    // has @, so that stays unsupported with the bool named in the message.
    if (op == OV_BINARY_OP_MAT_MULTIPLY || op == OV_BINARY_OP_INPLACE_MAT_MULTIPLY ||
        op == OV_BINARY_OP_REVERSE_MAT_MULTIPLY) {
        return OV_OBJ_NULL;
    }
    if (ov_obj_is_int(rhs) || ov_obj_is_bool(rhs) || ov_obj_is_float(rhs) || ov_obj_is_type(rhs, &ov_type_complex)) {
        // Dispatching again with a small integer on the left cannot come straight back here with
        // the same operands. For True == 1, ov_obj_equal_not_equal calls this function, which then
        // asks for 1 == 1. True == None ends in OV_OBJ_NULL below, and the comparison falls back
        // on identity.
        return ov_binary_op(op, OV_OBJ_NEW_SMALL_INT(lhs == ov_const_true), rhs);
    }
    return OV_OBJ_NULL;
}

// The text comes from the object, not its type, so one type serves Ellipsis and NotImplemented
// alike. The print kind is ignored, which is acceptable because ov_type_singleton lacks the JSON
// flag and ov_obj_print_helper refuses such a request first.
void singleton_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_print_str(print, qstr_str(((const ov_obj_singleton_t *)OV_OBJ_TO_PTR(o))->name));
}

// Lets many kinds of iterator share one type: the type's slot leads here, and the object itself
// says which function advances it.
ov_obj_t polymorph_it_iternext(ov_obj_t self_in) {
    // Iterators of this type carry their iternext function in their second word.
    struct polymorph_it {
        ov_obj_base_t base;
        // The layout is a contract: an object given ov_type_polymorph_iter must have its function
        // pointer directly after the base, or this call jumps to an unrelated word.
        ov_fun_1_t iternext;
    };
    return ((polymorph_it *)OV_OBJ_TO_PTR(self_in))->iternext(self_in);
}

// Iterates over an object that offers just a length and integer subscription. The length is asked
// for again at each step, so a container that grows or shrinks during the loop is followed, not
// read past its end.
ov_obj_t generic_subscript_iternext(ov_obj_t self_in) {
    auto *self = (ov_obj_generic_subscript_it_t *)OV_OBJ_TO_PTR(self_in);
    ov_obj_t len = ov_obj_len(self->obj);
    if ((ov_int_t)self->cur >= OV_OBJ_SMALL_INT_VALUE(len)) {
        return OV_OBJ_STOP_ITERATION;
    }
    // OV_OBJ_SENTINEL as the value means "load". The position moves on after the load, so if the
    // subscription raises, the jump leaves cur at the same item.
    ov_obj_t item = ov_obj_subscr(self->obj, OV_OBJ_NEW_SMALL_INT(self->cur), OV_OBJ_SENTINEL);
    self->cur++;
    return item;
}

// Types of the non-pointer words, by bits 4..3.
const ov_obj_type_t *const immediate_types[4] = {&ov_type_str, &ov_type_NoneType, &ov_type_str, &ov_type_bool};

} // namespace

// There is no unary_op slot, so None relies on the generic paths: ov_obj_is_true_slow tests for it
// by name, and ov_obj_hash derives a hash from its word. Without a binary_op slot, equality comes
// down to identity.
OV_DEFINE_CONST_OBJ_TYPE(ov_type_NoneType, OV_QSTR_NoneType, OV_TYPE_FLAG_JSON_PRINTABLE, print, none_print);
// OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE is what lets True == 1 reach bool_binary_op; without it
// ov_obj_equal_not_equal would call the slot for two bools alone.
OV_DEFINE_CONST_OBJ_TYPE(ov_type_bool, OV_QSTR_bool, OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE | OV_TYPE_FLAG_JSON_PRINTABLE,
                         make_new, bool_make_new, print, bool_print, unary_op, bool_unary_op, binary_op,
                         bool_binary_op, parent, &ov_type_int);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_singleton, OV_QSTR_, OV_TYPE_FLAG_NONE, print, singleton_print);
// OV_TYPE_FLAG_ITER_SLOT_ITERNEXT says that the iteration slot holds an iternext function, not a
// getiter. Code that reads the slot has to test the flag first, as ov_obj_get_array does.
OV_DEFINE_CONST_OBJ_TYPE(ov_type_polymorph_iter, OV_QSTR_iterator, OV_TYPE_FLAG_ITER_SLOT_ITERNEXT, iternext,
                         polymorph_it_iternext);

constexpr ov_obj_singleton_t ov_const_ellipsis_obj = {{&ov_type_singleton}, OV_QSTR_Ellipsis};
constexpr ov_obj_singleton_t ov_const_notimplemented_obj = {{&ov_type_singleton}, OV_QSTR_NotImplemented};

// ---- generic operations ----

const ov_obj_type_t *ov_obj_get_type_slow(ov_obj_t o) {
    if (ov_obj_is_small_int(o)) {
        return &ov_type_int;
    }
    if (ov_obj_is_obj(o)) {
        return ((const ov_obj_base_t *)OV_OBJ_TO_PTR(o))->type;
    }
    // The mask demands low bits 110 and clear bits 23 to 31; bits 4..3 then pick the type. Word
    // 0x0E has 01 there and is NoneType, 0x1E has 11 and is bool. With bit 3 clear the word is a
    // string, which is why str stands in the table twice.
    if (((ov_uint_t)o & 0xff800007) == 6) {
        return immediate_types[((ov_uint_t)o >> 3) & 3];
    }
    // Small integers, pointers and the tagged immediates are ruled out by now, so the remaining
    // words are floats held in the word itself. This test has to stay last, since it recognises
    // nothing by itself.
    return &ov_type_float;
}

const char *ov_obj_get_type_str(ov_obj_t o) { return qstr_str(ov_obj_get_type(o)->name); }

// Sets just the type; the caller fills in the remaining fields. There is no null check because
// m_malloc raises MemoryError itself.
void *ov_obj_malloc_helper(size_t num_bytes, const ov_obj_type_t *type) {
    ov_obj_base_t *base = (ov_obj_base_t *)m_malloc(num_bytes);
    base->type = type;
    return base;
}

void *ov_obj_malloc_with_finaliser_helper(size_t num_bytes, const ov_obj_type_t *type) {
    ov_obj_base_t *base = (ov_obj_base_t *)m_malloc_with_finaliser(num_bytes);
    base->type = type;
    return base;
}

// The common entry for printing, which containers can re-enter for their items. The stack check
// therefore comes first, so that deep or self-referring nesting ends in an exception and not in a
// stack overflow.
void ov_obj_print_helper(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind) {
    ov_cstack_check();
    OV_PORT_BACKGROUND_RUN();
    if (ov_hal_is_interrupted()) {
        return; // a pending keyboard interrupt stops printing
    }
    if (o == OV_OBJ_NULL) {
        ov_print_str(print, "(nil)");
        return;
    }
    const ov_obj_type_t *type = ov_obj_get_type(o);
    // Refused before the slot is called, because a print function may ignore the kind, as
    // singleton_print does, and would then write text that is not JSON.
    if (kind == PRINT_JSON && !(type->flags & OV_TYPE_FLAG_JSON_PRINTABLE)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("can't convert %q to %q"), (qstr)type->name,
                                (qstr)OV_QSTR_json);
    }
    if (OV_OBJ_TYPE_HAS_SLOT(type, print)) {
        OV_OBJ_TYPE_GET_SLOT(type, print)(print, o, kind);
    } else {
        ov_printf(print, "<%q>", (qstr)type->name);
    }
}

void ov_obj_print(ov_obj_t o, ov_print_kind_t kind) { ov_obj_print_helper(&ov_sys_stdout_print, o, kind); }

// Tries the cheap answers first, then the type's own truth test, then its length. An object that
// offers neither counts as true, as in Python.
bool ov_obj_is_true_slow(ov_obj_t o) {
    if (o == ov_const_false || o == ov_const_none) {
        return false;
    }
    if (o == ov_const_true) {
        return true;
    }
    if (ov_obj_is_small_int(o)) {
        return OV_OBJ_SMALL_INT_VALUE(o) != 0;
    }
    const ov_obj_type_t *type = ov_obj_get_type(o);
    if (OV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        ov_obj_t result = OV_OBJ_TYPE_GET_SLOT(type, unary_op)(OV_UNARY_OP_BOOL, o);
        if (result != OV_OBJ_NULL) {
            // Compared by identity, so a slot must answer with one of the two bool constants: a
            // small integer 1 returned here would read as false.
            return result == ov_const_true;
        }
    }
    ov_obj_t len = ov_obj_len_maybe(o);
    if (len != OV_OBJ_NULL) {
        // A small integer is its own word, so comparing words is enough to detect an empty
        // container.
        return len != OV_OBJ_NEW_SMALL_INT(0);
    }
    return true;
}

bool ov_obj_is_callable(ov_obj_t o) {
    const ov_obj_type_t *type = ov_obj_get_type(o);
    if (!OV_OBJ_TYPE_HAS_SLOT(type, call)) {
        return false;
    }
    // The shared call slot of user classes says nothing about a particular class, so the method
    // has to be looked up. dest starts out null so that a failed lookup can be told from a found
    // method; nothing is called here.
    if (type->flags & OV_TYPE_FLAG_USER_CLASS) {
        // Instances of user classes are callable when the class defines __call__.
        ov_obj_t dest[2] = {OV_OBJ_NULL, OV_OBJ_NULL};
        ov_load_method_maybe(o, OV_QSTR___call__, dest);
        return dest[0] != OV_OBJ_NULL;
    }
    return true;
}

// Serves both == and != by choosing the two results up front. The result may be something other
// than a bool, because a slot's answer to == is passed on as it is; ov_obj_equal reduces it to
// true or false.
ov_obj_t ov_obj_equal_not_equal(ov_binary_op_t op, ov_obj_t a, ov_obj_t b) {
    ov_obj_t equal = op == OV_BINARY_OP_EQUAL ? ov_const_true : ov_const_false;
    ov_obj_t unequal = op == OV_BINARY_OP_EQUAL ? ov_const_false : ov_const_true;
    // An object equals itself without asking its type, except where the type is flagged as not
    // reflexive, as NaN requires. The small integer test comes first and spares the type lookup.
    if (a == b && (ov_obj_is_small_int(a) || !(ov_obj_get_type(a)->flags & OV_TYPE_FLAG_EQ_NOT_REFLEXIVE))) {
        return equal;
    }
    // Normally a's type is asked first and then, with the operands swapped, b's. A string or small
    // integer on the left is swapped away and gets a single pass, because the other type is the
    // one that may know how to compare itself with it.
    int passes = 2;
    if (ov_obj_is_str(a)) {
        if (ov_obj_is_str(b)) {
            return ov_obj_str_equal(a, b) ? equal : unequal;
        }
        ov_obj_t t = a;
        a = b;
        b = t;
        passes = 1;
    } else if (ov_obj_is_small_int(a)) {
        if (ov_obj_is_small_int(b)) {
            // Equal small integers have the same word and returned above, so two different words
            // mean different values.
            return unequal;
        }
        ov_obj_t t = a;
        a = b;
        b = t;
        passes = 1;
    }
    for (int pass = 0; pass < passes; pass++) {
        const ov_obj_type_t *type = ov_obj_get_type(a);
        // A slot is called with a foreign operand only if its type declares that it can cope with
        // one; otherwise both types must match exactly.
        if (OV_OBJ_TYPE_HAS_SLOT(type, binary_op) &&
            ((type->flags & OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE) || ov_obj_get_type(b) == type)) {
            ov_binary_op_fun_t fun = OV_OBJ_TYPE_GET_SLOT(type, binary_op);
            // Such a type may define != separately from ==. If it declines with OV_OBJ_NULL, the
            // question is put again as == below and the answer inverted.
            if (op == OV_BINARY_OP_NOT_EQUAL && (type->flags & OV_TYPE_FLAG_EQ_OWN_NOT_EQUAL)) {
                ov_obj_t r = fun(OV_BINARY_OP_NOT_EQUAL, a, b);
                if (r != OV_OBJ_NULL) {
                    return r;
                }
            }
            ov_obj_t r = fun(OV_BINARY_OP_EQUAL, a, b);
            if (r != OV_OBJ_NULL) {
                if (op == OV_BINARY_OP_EQUAL) {
                    return r;
                }
                // For 1 != True the operands are swapped, bool_binary_op answers 1 == 1 with True,
                // and the inversion gives False.
                return ov_obj_is_true(r) ? ov_const_false : ov_const_true;
            }
        }
        ov_obj_t t = a;
        a = b;
        b = t;
    }
    // No type gave an answer, so identity decides. The swaps above do not matter here, as the test
    // is symmetric.
    return a == b ? equal : unequal;
}

bool ov_obj_equal(ov_obj_t a, ov_obj_t b) {
    return ov_obj_is_true(ov_obj_equal_not_equal(OV_BINARY_OP_EQUAL, a, b));
}

// Returns OV_OBJ_NULL instead of raising, which lets ov_obj_is_true_slow probe objects that have
// no length. Bytes objects are answered from their header without going through the slot.
ov_obj_t ov_obj_len_maybe(ov_obj_t o) {
    if (ov_obj_is_type(o, &ov_type_bytes)) {
        return OV_OBJ_NEW_SMALL_INT(((ov_obj_str_t *)OV_OBJ_TO_PTR(o))->len);
    }
    const ov_obj_type_t *type = ov_obj_get_type(o);
    if (!OV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        return OV_OBJ_NULL;
    }
    return OV_OBJ_TYPE_GET_SLOT(type, unary_op)(OV_UNARY_OP_LEN, o);
}

ov_obj_t ov_obj_len(ov_obj_t o) {
    ov_obj_t len = ov_obj_len_maybe(o);
    if (len == OV_OBJ_NULL) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("object of type '%s' has no len()"), ov_obj_get_type_str(o));
    }
    return len;
}

// One entry for three operations, told apart by value: OV_OBJ_SENTINEL loads, OV_OBJ_NULL deletes,
// and anything else is stored. A slot returns OV_OBJ_NULL for an operation it does not support,
// and the same value then selects the error message.
ov_obj_t ov_obj_subscr(ov_obj_t base, ov_obj_t index, ov_obj_t value) {
    const ov_obj_type_t *type = ov_obj_get_type(base);
    if (OV_OBJ_TYPE_HAS_SLOT(type, subscr)) {
        ov_obj_t r = OV_OBJ_TYPE_GET_SLOT(type, subscr)(base, index, value);
        if (r != OV_OBJ_NULL) {
            return r;
        }
    }
    if (value == OV_OBJ_SENTINEL) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("'%s' object isn't subscriptable"), ov_obj_get_type_str(base));
    } else if (value == OV_OBJ_NULL) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("'%s' object doesn't support item deletion"),
                                ov_obj_get_type_str(base));
    }
    ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("'%s' object doesn't support item assignment"),
                            ov_obj_get_type_str(base));
}

// Turns a Python index into an offset. With len 5, index -1 gives 4 and index 5 raises IndexError.
// As slice bounds, 5 stays 5, 9 is cut to 5, and -7 becomes -2 and then 0. A slice bound may thus
// equal len and must not be used to read an item.
size_t ov_get_index(const ov_obj_type_t *type, size_t len, ov_obj_t index, bool is_slice) {
    ov_int_t i;
    if (ov_obj_is_small_int(index)) {
        i = OV_OBJ_SMALL_INT_VALUE(index);
    } else if (!ov_obj_get_int_maybe(index, &i)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q indices must be integers, not %s"), (qstr)type->name,
                                ov_obj_get_type_str(index));
    }
    if (i < 0) {
        i += (ov_int_t)len;
    }
    if (is_slice) {
        // Negative values are handled before the cast to size_t, which would turn them into huge
        // positive ones and clamp them to the wrong end.
        if (i < 0) {
            i = 0;
        } else if ((size_t)i > len) {
            i = (ov_int_t)len;
        }
    } else if (i < 0 || (size_t)i >= len) {
        ov_raise_IndexError_varg(OV_COMPRESSED_ROM_TEXT("%q out of range"), (qstr)OV_QSTR_index);
    }
    return (size_t)i;
}

// The first turn looks at the object itself, the second at what its type converted it to. When
// false is returned, *value has not been written.
bool ov_obj_get_int_maybe(ov_obj_t o, ov_int_t *value) {
    for (int depth = 0; depth < 2; depth++) {
        if (o == ov_const_false) {
            *value = 0;
            return true;
        }
        if (o == ov_const_true) {
            *value = 1;
            return true;
        }
        if (ov_obj_is_small_int(o)) {
            *value = OV_OBJ_SMALL_INT_VALUE(o);
            return true;
        }
        if (ov_obj_is_type(o, &ov_type_int)) {
            *value = ov_obj_int_get_checked(o);
            return true;
        }
        // A conversion result that is still not an integer is rejected, so objects converting to
        // one another cannot keep the loop going.
        if (depth > 0) {
            return false;
        }
        // __int__ and the like: their result is converted the same way once.
        const ov_obj_type_t *type = ov_obj_get_type(o);
        if (!OV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
            return false;
        }
        o = OV_OBJ_TYPE_GET_SLOT(type, unary_op)(OV_UNARY_OP_INT_MAYBE, o);
        if (o == OV_OBJ_NULL) {
            return false;
        }
    }
    return false;
}

ov_int_t ov_obj_get_int(ov_obj_t o) {
    ov_int_t v;
    if (!ov_obj_get_int_maybe(o, &v)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("can't convert %s to int"), ov_obj_get_type_str(o));
    }
    return v;
}

// Truncation applies to int objects. Anything else, including an object converted through its
// type, takes the ordinary path of ov_obj_get_int and raises TypeError if it is no integer.
ov_int_t ov_obj_get_int_truncated(ov_obj_t o) {
    if (ov_obj_is_type(o, &ov_type_int)) {
        return ov_obj_int_get_truncated(o);
    }
    return ov_obj_get_int(o);
}

bool ov_obj_get_float_maybe(ov_obj_t o, ov_float_t *value) {
    if (o == ov_const_false) {
        *value = 0;
    } else if (o == ov_const_true) {
        *value = 1;
    } else if (ov_obj_is_small_int(o)) {
        *value = (ov_float_t)OV_OBJ_SMALL_INT_VALUE(o);
    } else if (ov_obj_is_type(o, &ov_type_int)) {
        *value = ov_obj_int_as_float_impl(o);
    } else if (ov_obj_is_float(o)) {
        *value = ov_obj_float_get(o);
    } else {
        const ov_obj_type_t *type = ov_obj_get_type(o);
        if (!OV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
            return false;
        }
        ov_obj_t f = OV_OBJ_TYPE_GET_SLOT(type, unary_op)(OV_UNARY_OP_FLOAT_MAYBE, o);
        // Unlike the integer conversion, the slot's result gets no second chance: an integer
        // returned here is refused, and *value stays unwritten.
        if (f == OV_OBJ_NULL || !ov_obj_is_float(f)) {
            return false;
        }
        *value = ov_obj_float_get(f);
    }
    return true;
}

ov_float_t ov_obj_get_float(ov_obj_t o) {
    ov_float_t f;
    if (!ov_obj_get_float_maybe(o, &f)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("can't convert %s to float"), ov_obj_get_type_str(o));
    }
    return f;
}

// Real numbers are tried first and get an imaginary part of 0, then complex objects, and last the
// type's own conversion, whose result must itself be complex.
bool ov_obj_get_complex_maybe(ov_obj_t o, ov_float_t *real, ov_float_t *imag) {
    if (ov_obj_get_float_maybe(o, real)) {
        *imag = 0;
        return true;
    }
    if (ov_obj_complex_get_maybe(o, real, imag)) {
        return true;
    }
    const ov_obj_type_t *type = ov_obj_get_type(o);
    if (!OV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        return false;
    }
    ov_obj_t c = OV_OBJ_TYPE_GET_SLOT(type, unary_op)(OV_UNARY_OP_COMPLEX_MAYBE, o);
    return c != OV_OBJ_NULL && ov_obj_complex_get_maybe(c, real, imag);
}

void ov_obj_get_complex(ov_obj_t o, ov_float_t *real, ov_float_t *imag) {
    if (!ov_obj_get_complex_maybe(o, real, imag)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("can't convert %s to complex"), ov_obj_get_type_str(o));
    }
}

void ov_obj_get_array(ov_obj_t o, size_t *len, ov_obj_t **items) {
    const ov_obj_type_t *type = ov_obj_get_type(o);
    // A tuple is recognised by its getiter, so other types that share this function are accepted
    // too and must have a tuple's layout. The flag test comes before the comparison because the
    // slot holds a getiter only when those bits are clear.
    if (OV_OBJ_TYPE_HAS_SLOT(type, iter) && (type->flags & OV_TYPE_FLAG_ITER_SLOT_MASK) == 0 &&
        OV_OBJ_TYPE_GET_SLOT(type, iter) == ov_obj_tuple_getiter) {
        ov_obj_tuple_get(o, len, items);
    } else if (ov_obj_list_get_maybe(o, len, items)) {
        // a list exposes its item array
    } else {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("object '%s' isn't a tuple or list"), ov_obj_get_type_str(o));
    }
}

void ov_obj_get_array_fixed_n(ov_obj_t o, size_t n, ov_obj_t **items) {
    size_t len;
    ov_obj_get_array(o, &len, items);
    if (len != n) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("requested length %d but object has length %d"), (int)n,
                                 (int)len);
    }
}

// Just the OV_BUFFER_RW bits are passed to the slot, which returns 0 for success; the raise flag
// is dealt with here. A missing slot and a refused access, such as writing to read-only data, end
// the same way: false or TypeError.
bool ov_get_buffer(ov_obj_t o, ov_buffer_info_t *info, ov_uint_t flags) {
    const ov_obj_type_t *type = ov_obj_get_type(o);
    if (OV_OBJ_TYPE_HAS_SLOT(type, buffer) &&
        OV_OBJ_TYPE_GET_SLOT(type, buffer)(o, info, flags & OV_BUFFER_RW) == 0) {
        return true;
    }
    if (flags & OV_BUFFER_RAISE_IF_UNSUPPORTED) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("object with buffer protocol required"));
    }
    return false;
}

ov_obj_t ov_obj_id(ov_obj_t o) {
    if (!ov_obj_is_obj(o)) {
        return ov_obj_new_int_from_uint((ov_uint_t)o);
    }
    if ((ov_uint_t)o < 0x80000000u) {
        return ov_obj_new_int_from_uint((ov_uint_t)o);
    }
    return ov_obj_new_int_from_uint((ov_uint_t)o);
}

// A type has one protocol slot, and the name stored at the start of the structure tells which
// protocol it is. The caller may cast the result to that protocol's structure because a different
// name gives null.
const void *ov_proto_get(uint16_t name, ov_obj_t o) {
    const ov_obj_type_t *type = ov_obj_get_type(o);
    if (!OV_OBJ_TYPE_HAS_SLOT(type, protocol)) {
        return nullptr;
    }
    const ov_obj_protocol_base_t *proto = (const ov_obj_protocol_base_t *)OV_OBJ_TYPE_GET_SLOT(type, protocol);
    return proto && proto->name == name ? proto : nullptr;
}

const void *ov_proto_get_or_throw(uint16_t name, ov_obj_t o) {
    const void *proto = ov_proto_get(name, o);
    if (!proto) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("'%q' object does not support '%q'"),
                                (qstr)ov_obj_get_type(o)->name, (qstr)name);
    }
    return proto;
}

ov_obj_t ov_identity(ov_obj_t o) { return o; }

// Builds the iterator in the caller's buffer when there is one, which avoids a heap allocation;
// the iterator must then not outlive that buffer. The type leads to polymorph_it_iternext, which
// continues through the iternext field set here.
ov_obj_t ov_obj_generic_subscript_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf) {
    auto *it = iter_buf ? (ov_obj_generic_subscript_it_t *)iter_buf
                        : (ov_obj_generic_subscript_it_t *)m_malloc(sizeof(ov_obj_generic_subscript_it_t));
    it->base.type = &ov_type_polymorph_iter;
    it->iternext = generic_subscript_iternext;
    it->obj = o;
    it->cur = 0;
    return OV_OBJ_FROM_PTR(it);
}

// Equal objects must get equal hashes, whatever their representation. Strings come as interned
// words and as heap objects, so qstr_hash and ov_obj_str_get_hash have to agree for the same text.
ov_obj_t ov_obj_hash(ov_obj_t o) {
    if (ov_obj_is_small_int(o)) {
        return o;
    }
    if (ov_obj_is_qstr(o)) {
        return OV_OBJ_NEW_SMALL_INT(qstr_hash(OV_OBJ_QSTR_VALUE(o)));
    }
    if (ov_obj_is_type(o, &ov_type_str) || ov_obj_is_type(o, &ov_type_bytes)) {
        return OV_OBJ_NEW_SMALL_INT(ov_obj_str_get_hash(o));
    }
    const ov_obj_type_t *type = ov_obj_get_type(o);
    if (!OV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        // An object hashes to its own word, made a small integer.
        return (ov_obj_t)(((ov_uint_t)o << 1) | 1);
    }
    // Having a unary_op slot without support for hashing makes a type unhashable; the
    // address-based hash above is not used as a fallback for it.
    ov_obj_t h = OV_OBJ_TYPE_GET_SLOT(type, unary_op)(OV_UNARY_OP_HASH, o);
    if (h == OV_OBJ_NULL) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("unsupported type for %q: '%s'"), (qstr)OV_QSTR___hash__,
                                ov_obj_get_type_str(o));
    }
    if (!ov_obj_is_small_int(h)) {
        // A big hash value is folded into a small integer.
        return OV_OBJ_NEW_SMALL_INT(ov_obj_get_int_truncated(h));
    }
    return h;
}
