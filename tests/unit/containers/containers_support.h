// Shorthands for the container tests: making values, calling types and
// methods through the runtime as compiled code would, and reading results
// back as text. Values live in arrays on the machine stack (which the
// collector scans), never in host containers.
#pragma once

#include <initializer_list>
#include <string>

#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "support/interp_fixture.h"

inline ov_obj_t I(ov_int_t v) { return OV_OBJ_NEW_SMALL_INT(v); }
inline ov_obj_t Q(const char *s) { return OV_OBJ_NEW_QSTR(qstr_from_str(s)); }
inline ov_obj_t T(const ov_obj_type_t *t) { return OV_OBJ_FROM_PTR(t); }

inline ov_obj_t list_of(std::initializer_list<ov_obj_t> items) { return ov_obj_new_list(items.size(), items.begin()); }
inline ov_obj_t tuple_of(std::initializer_list<ov_obj_t> items) { return ov_obj_new_tuple(items.size(), items.begin()); }

// fun(args..., **kw) with kw given as key/value pairs (keys interned strings).
inline ov_obj_t call(ov_obj_t fun, std::initializer_list<ov_obj_t> args, std::initializer_list<ov_obj_t> kw = {}) {
    ov_obj_t block[16] = {};
    size_t n = 0;
    for (ov_obj_t a : args) {
        block[n++] = a;
    }
    for (ov_obj_t a : kw) {
        block[n++] = a;
    }
    return ov_call_function_n_kw(fun, args.size(), kw.size() / 2, block);
}

// obj.name(args..., **kw) through method lookup and the method call.
inline ov_obj_t meth(ov_obj_t obj, qstr name, std::initializer_list<ov_obj_t> args = {},
                     std::initializer_list<ov_obj_t> kw = {}) {
    ov_obj_t block[18] = {};
    ov_load_method(obj, name, block);
    size_t n = 2;
    for (ov_obj_t a : args) {
        block[n++] = a;
    }
    for (ov_obj_t a : kw) {
        block[n++] = a;
    }
    return ov_call_method_n_kw(args.size(), kw.size() / 2, block);
}

inline std::string repr(ov_obj_t o) { return print_to_string(o, PRINT_REPR); }

// The text of the exception f raises, or "" when it raises none.
template <typename F>
std::string raised(F f) {
    ov_obj_t exc = catch_raise(f);
    return exc == OV_OBJ_NULL ? std::string() : exception_text(exc);
}

// Printing in the JSON kind needs a sink with separators.
inline std::string json_of(ov_obj_t o, const char *item_sep = ", ", const char *key_sep = ": ") {
    std::string out;
    ov_print_ext_t print = {{&out, append_to_string}, item_sep, key_sep};
    ov_obj_print_helper(&print.base, o, PRINT_JSON);
    return out;
}

inline ov_obj_t binop(ov_binary_op_t op, ov_obj_t a, ov_obj_t b) { return ov_binary_op(op, a, b); }
inline bool truth(ov_obj_t o) { return ov_obj_is_true(o); }
