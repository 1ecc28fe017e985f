// Native function types: argument-count checks and the calls themselves.
#include "py/objfun.h"

#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

void fun_builtin_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_printf(print, "<function %p>", OV_OBJ_TO_PTR(o));
}

ov_obj_t fun_builtin_0_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *) {
    auto *self = (ov_obj_fun_builtin_fixed_t *)OV_OBJ_TO_PTR(self_in);
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(0, 0, false));
    return self->fun._0();
}

ov_obj_t fun_builtin_1_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    auto *self = (ov_obj_fun_builtin_fixed_t *)OV_OBJ_TO_PTR(self_in);
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(1, 1, false));
    return self->fun._1(args[0]);
}

ov_obj_t fun_builtin_2_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    auto *self = (ov_obj_fun_builtin_fixed_t *)OV_OBJ_TO_PTR(self_in);
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(2, 2, false));
    return self->fun._2(args[0], args[1]);
}

ov_obj_t fun_builtin_3_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    auto *self = (ov_obj_fun_builtin_fixed_t *)OV_OBJ_TO_PTR(self_in);
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(3, 3, false));
    return self->fun._3(args[0], args[1], args[2]);
}

ov_obj_t fun_builtin_var_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    auto *self = (ov_obj_fun_builtin_var_t *)OV_OBJ_TO_PTR(self_in);
    ov_arg_check_num_sig(n_args, n_kw, self->sig);
    if (self->sig & 1) {
        // The keyword pairs follow the positional values; wrap them as a fixed map.
        ov_map_t kw_args;
        ov_map_init_fixed_table(&kw_args, n_kw, args + n_args);
        return self->fun.kw(n_args, args, &kw_args);
    }
    return self->fun.var(n_args, args);
}

constexpr uint16_t native_fun_flags = OV_TYPE_FLAG_BIND_SELF | OV_TYPE_FLAG_NATIVE_FUNCTION;

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_fun_builtin_0, OV_QSTR_function, native_fun_flags, call, fun_builtin_0_call, print,
                         fun_builtin_print);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_fun_builtin_1, OV_QSTR_function, native_fun_flags, call, fun_builtin_1_call, print,
                         fun_builtin_print);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_fun_builtin_2, OV_QSTR_function, native_fun_flags, call, fun_builtin_2_call, print,
                         fun_builtin_print);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_fun_builtin_3, OV_QSTR_function, native_fun_flags, call, fun_builtin_3_call, print,
                         fun_builtin_print);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_fun_builtin_var, OV_QSTR_function, native_fun_flags, call, fun_builtin_var_call,
                         print, fun_builtin_print);

void ov_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig) {
    size_t n_args_min = sig >> 17;
    size_t n_args_max = (sig >> 1) & 0xffff;
    bool takes_kw = sig & 1;
    if (n_kw && !takes_kw) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("function doesn't take keyword arguments"));
    }
    if (n_args_min == n_args_max) {
        if (n_args != n_args_min) {
            ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("function takes %d positional arguments but %d were given"),
                                    (int)n_args_min, (int)n_args);
        }
    } else if (n_args < n_args_min) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("function missing %d required positional arguments"),
                                (int)(n_args_min - n_args));
    } else if (n_args > n_args_max) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("function expected at most %d arguments, got %d"),
                                (int)n_args_max, (int)n_args);
    }
}
