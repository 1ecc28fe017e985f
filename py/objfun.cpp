// Native function types: argument-count checks and the calls themselves.
#include "py/objfun.h"

#include <string.h>

#include "py/gc.h"
#include "py/objtuple.h"
#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

// Native function objects carry no name field, so only the address is shown. All five native types
// share this printer.
void fun_builtin_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_printf(print, "<function %p>", OV_OBJ_TO_PTR(o));
}

// The argument array goes unused, since the check returns only when both counts are zero;
// otherwise it raises and the function is not entered.
ov_obj_t fun_builtin_0_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *) {
    auto *self = (ov_obj_fun_builtin_fixed_t *)OV_OBJ_TO_PTR(self_in);
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(0, 0, false));
    return self->fun._0();
}

ov_obj_t fun_builtin_1_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    auto *self = (ov_obj_fun_builtin_fixed_t *)OV_OBJ_TO_PTR(self_in);
    // The check has to come before args[0] is read, because an empty call need not supply any
    // readable word there. Minimum and maximum are both 1, which packs to (1 << 17) | (1 << 1) =
    // 0x20002.
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(1, 1, false));
    return self->fun._1(args[0]);
}

ov_obj_t fun_builtin_2_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    auto *self = (ov_obj_fun_builtin_fixed_t *)OV_OBJ_TO_PTR(self_in);
    // Equal limits make the check demand exactly two values, so both reads below stay within the
    // array.
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(2, 2, false));
    return self->fun._2(args[0], args[1]);
}

ov_obj_t fun_builtin_3_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    auto *self = (ov_obj_fun_builtin_fixed_t *)OV_OBJ_TO_PTR(self_in);
    // Same order as above: three values are confirmed first, then spread into separate C++
    // parameters.
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(3, 3, false));
    return self->fun._3(args[0], args[1], args[2]);
}

// Serves functions with a variable count or with keywords. The limits come from the object itself,
// and the target gets the count and the array instead of separate parameters.
ov_obj_t fun_builtin_var_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    auto *self = (ov_obj_fun_builtin_var_t *)OV_OBJ_TO_PTR(self_in);
    ov_arg_check_num_sig(n_args, n_kw, self->sig);
    // Bit 0 also tells which member of the union is set: the KW macro stores .kw and sets the bit,
    // the VAR macros store .var and leave it clear. A signature built by hand must keep the two in
    // step.
    if (self->sig & 1) {
        // The keyword pairs follow the positional values; wrap them as a fixed map.
        ov_map_t kw_args;
        // The map is a local of this call, so the target must not keep its address after
        // returning. With no keywords the target still gets a map of zero entries, not a null
        // pointer.
        ov_map_init_fixed_table(&kw_args, n_kw, args + n_args);
        return self->fun.kw(n_args, args, &kw_args);
    }
    return self->fun.var(n_args, args);
}

// The bytecode function types further down carry only the bind flag; the native flag is what sets
// these five apart.
constexpr uint16_t native_fun_flags = OV_TYPE_FLAG_BIND_SELF | OV_TYPE_FLAG_NATIVE_FUNCTION;

} // namespace

// The type decides which member of the union the call entry reads, with no further test. An object
// of this type must therefore have been filled through ._0, as its defining macro does; the same
// pairing holds for ._1 to ._3 below.
OV_DEFINE_CONST_OBJ_TYPE(ov_type_fun_builtin_0, OV_QSTR_function, native_fun_flags, call, fun_builtin_0_call, print,
                         fun_builtin_print);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_fun_builtin_1, OV_QSTR_function, native_fun_flags, call, fun_builtin_1_call, print,
                         fun_builtin_print);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_fun_builtin_2, OV_QSTR_function, native_fun_flags, call, fun_builtin_2_call, print,
                         fun_builtin_print);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_fun_builtin_3, OV_QSTR_function, native_fun_flags, call, fun_builtin_3_call, print,
                         fun_builtin_print);
// One type covers optional arguments, unlimited arguments and keywords, as the signature word in
// each object tells them apart.
OV_DEFINE_CONST_OBJ_TYPE(ov_type_fun_builtin_var, OV_QSTR_function, native_fun_flags, call, fun_builtin_var_call,
                         print, fun_builtin_print);

// Returns normally only if the call fits the signature; each mismatch raises TypeError. Callers
// rely on this to index args without testing the count again.
void ov_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig) {
    size_t n_args_min = sig >> 17;
    // The mask removes the minimum, which sits above the maximum. For a minimum of 1 and a maximum
    // of 3 the word is 0x20006: shifted by 17 it gives 1, shifted by 1 it gives 0x10003, and the
    // mask leaves 3.
    size_t n_args_max = (sig >> 1) & 0xffff;
    bool takes_kw = sig & 1;
    // Keywords are tested first, so a call wrong in both ways is reported for its keywords.
    if (n_kw && !takes_kw) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("function doesn't take keyword arguments"));
    }
    if (n_args_min == n_args_max) {
        if (n_args != n_args_min) {
            ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("function takes %d positional arguments but %d were given"),
                                    (int)n_args_min, (int)n_args);
        }
    } else if (n_args < n_args_min) {
        // The message gives the shortfall, not the total: a minimum of 3 with 1 given reports 2.
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("function missing %d required positional arguments"),
                                (int)(n_args_min - n_args));
    } else if (n_args > n_args_max) {
        // Functions declared without an upper limit carry 65535 here, and it is compared like any
        // other maximum.
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("function expected at most %d arguments, got %d"),
                                (int)n_args_max, (int)n_args);
    }
}

// ---- bytecode functions ----

ov_obj_t fun_bc_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args);
ov_obj_t gen_wrap_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args);
void ov_obj_fun_bc_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest);

namespace {

// Fits plain functions, generator functions and coroutines alike, because all three use the same
// object layout and the name is decoded from the prelude.
void fun_bc_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_printf(print, "<function %q at %p>", ov_obj_fun_get_name(o), OV_OBJ_TO_PTR(o));
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_fun_bc, OV_QSTR_function, OV_TYPE_FLAG_BIND_SELF, call, fun_bc_call, print,
                         fun_bc_print, attr, ov_obj_fun_bc_attr);
// Shares its call entry with the coroutine type below; the two differ in type identity and printed
// type name.
OV_DEFINE_CONST_OBJ_TYPE(ov_type_gen_wrap, OV_QSTR_generator, OV_TYPE_FLAG_BIND_SELF, call, gen_wrap_call, print,
                         fun_bc_print, attr, ov_obj_fun_bc_attr);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_coro_wrap, OV_QSTR_coroutine, OV_TYPE_FLAG_BIND_SELF, call, gen_wrap_call, print,
                         fun_bc_print, attr, ov_obj_fun_bc_attr);

// Builds the function object with its defaults stored inline after the header, where argument
// binding finds them by index.
ov_obj_t ov_obj_new_fun_bc(const ov_obj_t *def_args, const ov_raw_code_t *rc, const ov_module_context_t *context) {
    const uint8_t *code = rc->fun_data;
    size_t n_def_args = 0;
    size_t n_extra_args = 0;
    ov_obj_tuple_t *def_pos_args = nullptr;
    ov_obj_t def_kw_args = OV_OBJ_NULL;
    if (def_args) {
        // The defaults must be what the code binds: a tuple of as many
        // positional defaults as its signature names, and a dictionary when
        // it has keyword defaults. Only code from a file can get this wrong.
        const uint8_t *ip = code;
        ov_bc_signature_t sig;
        ov_bc_decode_signature(&ip, &sig);
        bool has_kw = (sig.scope_flags & OV_SCOPE_FLAG_DEFKWARGS) != 0;
        // The type test comes before the length is read, so the cast is applied only to a real
        // tuple. A null word passes only if the signature names no positional defaults.
        bool ok = def_args[0] == OV_OBJ_NULL
                      ? sig.n_def_pos_args == 0
                      : ov_obj_is_type(def_args[0], &ov_type_tuple) &&
                            ((ov_obj_tuple_t *)OV_OBJ_TO_PTR(def_args[0]))->len == sig.n_def_pos_args;
        // The dictionary and the flag must agree in both directions, since binding looks at the
        // flag alone when it decides whether to read the dictionary.
        ok = ok && (def_args[1] == OV_OBJ_NULL ? !has_kw : has_kw && ov_obj_is_type(def_args[1], &ov_type_dict));
        if (!ok) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("incompatible .ovc file"));
        }
    }
    if (def_args && def_args[0] != OV_OBJ_NULL) {
        def_pos_args = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(def_args[0]);
        n_def_args = def_pos_args->len;
        n_extra_args = n_def_args;
    }
    if (def_args && def_args[1] != OV_OBJ_NULL) {
        def_kw_args = def_args[1];
        n_extra_args += 1;
    }
    // Two positional defaults and a dictionary need three extra words: the defaults at 0 and 1,
    // the dictionary at 2.
    ov_obj_fun_bc_t *o = ov_obj_malloc_var(ov_obj_fun_bc_t, extra_args, ov_obj_t, n_extra_args, &ov_type_fun_bc);
    o->rc = rc;
    o->context = context;
    if (def_pos_args) {
        // The references are copied, so the tuple itself is not needed afterwards, while the
        // default objects are shared by all calls.
        memcpy(o->extra_args, def_pos_args->items, n_def_args * sizeof(ov_obj_t));
    }
    if (def_kw_args != OV_OBJ_NULL) {
        o->extra_args[n_def_args] = def_kw_args;
    }
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t ov_make_function_from_proto_fun(const ov_raw_code_t *rc, const ov_module_context_t *context,
                                         const ov_obj_t *def_args) {
    ov_obj_t fun = ov_obj_new_fun_bc(def_args, rc, context);
    // Changing the type pointer is enough, as the layout is the same; it switches the call entry
    // to the one for generators. The async mark is consulted only for generators.
    if (rc->is_generator) {
        ((ov_obj_base_t *)OV_OBJ_TO_PTR(fun))->type = rc->is_async ? &ov_type_coro_wrap : &ov_type_gen_wrap;
    }
    return fun;
}

// The argument must be a bytecode function object, as the cast is unchecked; a closure has to be
// unwrapped first.
qstr ov_obj_fun_get_name(ov_obj_t fun) {
    const ov_obj_fun_bc_t *self = (const ov_obj_fun_bc_t *)OV_OBJ_TO_PTR(fun);
    const uint8_t *ip = self->rc->fun_data;
    ov_bc_signature_t sig;
    ov_bc_decode_signature(&ip, &sig);
    size_t n_info, n_cell;
    // The two sizes are not needed here, but decoding them moves ip to the source info, whose
    // first number indexes the module's name table.
    ov_bc_decode_size(&ip, &n_info, &n_cell);
    size_t index = ov_decode_uint(&ip);
    return self->context->constants.qstr_table[index];
}

OV_DEFINE_CONST_FUN_OBJ_1(ov_identity_obj, ov_identity);
