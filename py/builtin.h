// The builtins: the read-only namespace of the builtins module and the
// builtin functions other parts of the runtime call directly.
#pragma once

#include "py/map.h"
#include "py/obj.h"
#include "py/objfun.h"

extern const ov_obj_dict_t ov_module_builtins_globals;

extern const ov_obj_fun_builtin_var_t ov_builtin_next_obj;
extern const ov_obj_fun_builtin_var_t ov_builtin___build_class___obj;

// open(): the file system's open, defined with the virtual file system.
extern const ov_obj_fun_builtin_var_t ov_builtin_open_obj;

// input()'s line: one edited console line without its end, from the console.
ov_obj_t ov_console_input_line();

// compile(), eval() and exec().
ov_obj_t ov_builtin_compile(ov_obj_t source, ov_obj_t filename, ov_obj_t mode);
ov_obj_t ov_builtin_eval_exec(size_t n_args, const ov_obj_t *args, bool is_eval);

// The builtin types in the builtins namespace, in table order.
#define OV_BUILTIN_TYPES(X) \
    X(bool)                 \
    X(bytes)                \
    X(bytearray)            \
    X(complex)              \
    X(dict)                 \
    X(enumerate)            \
    X(filter)               \
    X(float)                \
    X(frozenset)            \
    X(int)                  \
    X(list)                 \
    X(map)                  \
    X(memoryview)           \
    X(object)               \
    X(property)             \
    X(range)                \
    X(reversed)             \
    X(set)                  \
    X(slice)                \
    X(str)                  \
    X(super)                \
    X(tuple)                \
    X(type)                 \
    X(zip)                  \
    X(classmethod)          \
    X(staticmethod)
