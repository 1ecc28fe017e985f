// Native functions: five small types that check the argument count from a
// packed signature and call a C++ function.
#pragma once

#include "py/bc.h"
#include "py/map.h"
#include "py/obj.h"

// A bytecode function: a code unit with its module context and defaults.
typedef struct ov_obj_fun_bc_t {
    ov_obj_base_t base;
    const ov_module_context_t *context;
    // The code unit: its prelude and bytecode, its children and the call
    // summary decoded from the prelude.
    const struct ov_raw_code_t *rc;
    // The positional default values, then the keyword-only defaults
    // dictionary when there is one.
    ov_obj_t extra_args[];
} ov_obj_fun_bc_t;

typedef ov_obj_t (*ov_fun_0_t)();
typedef ov_obj_t (*ov_fun_2_t)(ov_obj_t, ov_obj_t);
typedef ov_obj_t (*ov_fun_3_t)(ov_obj_t, ov_obj_t, ov_obj_t);
typedef ov_obj_t (*ov_fun_var_t)(size_t n, const ov_obj_t *args);
typedef ov_obj_t (*ov_fun_kw_t)(size_t n, const ov_obj_t *args, ov_map_t *kw_args);

typedef struct {
    ov_obj_base_t base;
    union {
        ov_fun_0_t _0;
        ov_fun_1_t _1;
        ov_fun_2_t _2;
        ov_fun_3_t _3;
    } fun;
} ov_obj_fun_builtin_fixed_t;

typedef struct {
    ov_obj_base_t base;
    uint32_t sig;
    union {
        ov_fun_var_t var;
        ov_fun_kw_t kw;
    } fun;
} ov_obj_fun_builtin_var_t;

extern const ov_obj_type_t ov_type_fun_builtin_0;
extern const ov_obj_type_t ov_type_fun_builtin_1;
extern const ov_obj_type_t ov_type_fun_builtin_2;
extern const ov_obj_type_t ov_type_fun_builtin_3;
extern const ov_obj_type_t ov_type_fun_builtin_var;

// The signature word: bit 0 keywords accepted, bits 1-16 the maximum and
// bits 17-31 the minimum number of positional arguments.
#define OV_OBJ_FUN_ARGS_MAX (0xffff)
#define OV_OBJ_FUN_MAKE_SIG(n_args_min, n_args_max, takes_kw) \
    ((uint32_t)((((uint32_t)(n_args_min)) << 17) | (((uint32_t)(n_args_max)) << 1) | ((takes_kw) ? 1 : 0)))

void ov_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig);

#define OV_DEFINE_CONST_FUN_OBJ_0(obj_name, fun_name) \
    constexpr ov_obj_fun_builtin_fixed_t obj_name = {{&ov_type_fun_builtin_0}, {._0 = fun_name}}
#define OV_DEFINE_CONST_FUN_OBJ_1(obj_name, fun_name) \
    constexpr ov_obj_fun_builtin_fixed_t obj_name = {{&ov_type_fun_builtin_1}, {._1 = fun_name}}
#define OV_DEFINE_CONST_FUN_OBJ_2(obj_name, fun_name) \
    constexpr ov_obj_fun_builtin_fixed_t obj_name = {{&ov_type_fun_builtin_2}, {._2 = fun_name}}
#define OV_DEFINE_CONST_FUN_OBJ_3(obj_name, fun_name) \
    constexpr ov_obj_fun_builtin_fixed_t obj_name = {{&ov_type_fun_builtin_3}, {._3 = fun_name}}
#define OV_DEFINE_CONST_FUN_OBJ_VAR(obj_name, n_args_min, fun_name)                                        \
    constexpr ov_obj_fun_builtin_var_t obj_name = {                                                        \
        {&ov_type_fun_builtin_var}, OV_OBJ_FUN_MAKE_SIG(n_args_min, OV_OBJ_FUN_ARGS_MAX, false), {.var = fun_name}}
#define OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(obj_name, n_args_min, n_args_max, fun_name)                 \
    constexpr ov_obj_fun_builtin_var_t obj_name = {                                                     \
        {&ov_type_fun_builtin_var}, OV_OBJ_FUN_MAKE_SIG(n_args_min, n_args_max, false), {.var = fun_name}}
#define OV_DEFINE_CONST_FUN_OBJ_KW(obj_name, n_args_min, fun_name)                                        \
    constexpr ov_obj_fun_builtin_var_t obj_name = {                                                       \
        {&ov_type_fun_builtin_var}, OV_OBJ_FUN_MAKE_SIG(n_args_min, OV_OBJ_FUN_ARGS_MAX, true), {.kw = fun_name}}

// Bytecode functions and the types they take (generator functions and
// coroutines are bytecode functions whose call makes a generator).
extern const ov_obj_type_t ov_type_fun_bc;
extern const ov_obj_type_t ov_type_gen_wrap;
extern const ov_obj_type_t ov_type_coro_wrap;

// def_args: none, or two words: a tuple of positional defaults (or null) and
// a dictionary of keyword-only defaults (or null).
ov_obj_t ov_obj_new_fun_bc(const ov_obj_t *def_args, const struct ov_raw_code_t *rc,
                           const ov_module_context_t *context);
ov_obj_t ov_make_function_from_proto_fun(const struct ov_raw_code_t *rc, const ov_module_context_t *context,
                                         const ov_obj_t *def_args);
// The name of a bytecode function: the first entry of its source info.
qstr ov_obj_fun_get_name(ov_obj_t fun);

// Closures: a function with the cells it closes over.
typedef struct {
    ov_obj_base_t base;
    ov_obj_t fun;
    size_t n_closed;
    ov_obj_t closed[];
} ov_obj_closure_t;
extern const ov_obj_type_t ov_type_closure;

// n_closed_over with bit 8 set: args starts with the two default words.
ov_obj_t ov_make_closure_from_proto_fun(const struct ov_raw_code_t *rc, const ov_module_context_t *context,
                                        size_t n_closed_over, const ov_obj_t *args);
ov_obj_t ov_obj_new_closure(ov_obj_t fun, size_t n_closed, const ov_obj_t *closed);

// Cells hold a variable shared with inner functions.
typedef struct {
    ov_obj_base_t base;
    ov_obj_t obj;
} ov_obj_cell_t;
extern const ov_obj_type_t ov_type_cell;
ov_obj_t ov_obj_new_cell(ov_obj_t obj);
static inline ov_obj_t ov_obj_cell_get(ov_obj_t self_in) { return ((ov_obj_cell_t *)OV_OBJ_TO_PTR(self_in))->obj; }
static inline void ov_obj_cell_set(ov_obj_t self_in, ov_obj_t obj) {
    ((ov_obj_cell_t *)OV_OBJ_TO_PTR(self_in))->obj = obj;
}

// A native method that returns its argument (__iter__ of iterators, ...).
extern const ov_obj_fun_builtin_fixed_t ov_identity_obj;
