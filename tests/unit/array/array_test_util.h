// Helpers of the byte array, array and memory view tests: values made and
// calls made through the runtime as compiled code would make them, and
// results or exceptions as text. Values live on the machine stack, where
// the collector sees them.
#pragma once

#include <initializer_list>
#include <string>

#include "py/objarray.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "support/interp_fixture.h"

struct ArrayTest : Interp {
    ArrayTest() { heap_size = 64 * 1024; }
};

inline ov_obj_t I(ov_int_t v) { return ov_obj_new_int(v); }
inline ov_obj_t S(const char *s) { return ov_obj_new_str(s, strlen(s)); }
inline ov_obj_t B(const std::string &s) { return ov_obj_new_bytes((const uint8_t *)s.data(), s.size()); }
inline ov_obj_t T(const ov_obj_type_t *t) { return OV_OBJ_FROM_PTR(t); }
inline ov_obj_t list_of(std::initializer_list<ov_obj_t> items) { return ov_obj_new_list(items.size(), items.begin()); }

// fun(args...).
inline ov_obj_t call(ov_obj_t fun, std::initializer_list<ov_obj_t> args) {
    ov_obj_t block[8] = {};
    size_t n = 0;
    for (ov_obj_t a : args) {
        block[n++] = a;
    }
    return ov_call_function_n_kw(fun, n, 0, block);
}
inline ov_obj_t bytearray(std::initializer_list<ov_obj_t> args) { return call(T(&ov_type_bytearray), args); }
inline ov_obj_t array(std::initializer_list<ov_obj_t> args) { return call(T(&ov_type_array), args); }
inline ov_obj_t memoryview(ov_obj_t obj) { return call(T(&ov_type_memoryview), {obj}); }

// obj.name(args...).
inline ov_obj_t meth(ov_obj_t obj, const char *name, std::initializer_list<ov_obj_t> args = {}) {
    ov_obj_t block[10] = {};
    ov_load_method(obj, qstr_from_str(name), block);
    size_t n = 2;
    for (ov_obj_t a : args) {
        block[n++] = a;
    }
    return ov_call_method_n_kw(args.size(), 0, block);
}

inline bool has_method(ov_obj_t obj, const char *name) {
    ov_obj_t dest[2] = {};
    ov_load_method_maybe(obj, qstr_from_str(name), dest);
    return dest[0] != OV_OBJ_NULL;
}

inline ov_obj_t get(ov_obj_t o, ov_obj_t index) { return ov_obj_subscr(o, index, OV_OBJ_SENTINEL); }
inline void set(ov_obj_t o, ov_obj_t index, ov_obj_t value) { ov_obj_subscr(o, index, value); }
inline ov_obj_t slice(ov_obj_t start, ov_obj_t stop, ov_obj_t step = ov_const_none) {
    return ov_obj_new_slice(start, stop, step);
}
inline ov_obj_t binop(ov_binary_op_t op, ov_obj_t a, ov_obj_t b) { return ov_binary_op(op, a, b); }

inline std::string repr(ov_obj_t o) { return print_to_string(o, PRINT_REPR); }

// The repr of what f returns, or "!" and the exception text when it raises.
template <typename F>
std::string outcome(F f) {
    ov_obj_t result = OV_OBJ_NULL;
    ov_obj_t exc = catch_raise([&] { result = f(); });
    if (exc != OV_OBJ_NULL) {
        return "!" + exception_text(exc);
    }
    return repr(result);
}

// The text of the exception f raises, or "" when it raises none.
template <typename F>
std::string raised(F f) {
    ov_obj_t exc = catch_raise(f);
    return exc == OV_OBJ_NULL ? std::string() : exception_text(exc);
}

inline ov_obj_array_t *rec(ov_obj_t o) { return (ov_obj_array_t *)OV_OBJ_TO_PTR(o); }

// The bytes a buffer object holds.
inline std::string bytes_of(ov_obj_t o) {
    ov_buffer_info_t info;
    ov_get_buffer(o, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    return std::string((const char *)info.buf, info.len);
}
