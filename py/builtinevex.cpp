// compile(), eval() and exec(): source text through the compiler, run with
// chosen global and local namespaces that are restored on every exit path.
#include "py/builtin.h"
#include "py/compile.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/ovprint.h"
#include "py/parse.h"
#include "py/runtime.h"

namespace {

// A compiled but not yet run piece of source: compile()'s result.
typedef struct {
    ov_obj_base_t base;
    ov_obj_t module_fun;
} ov_obj_code_t;

void code_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_printf(print, "<code object at %p>", OV_OBJ_TO_PTR(o));
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_code, OV_QSTR_code, OV_TYPE_FLAG_NONE, print, code_print);

namespace {

// Runs the module function with the namespaces switched; the previous pair
// comes back when it returns or an exception passes.
ov_obj_t call_with_namespaces(ov_obj_t fun, ov_obj_dict_t *globals, ov_obj_dict_t *locals) {
    nlr_jump_callback_node_globals_locals_t ctx;
    ctx.globals = ov_globals_get();
    ctx.locals = ov_locals_get();
    nlr_push_jump_callback(&ctx.callback, ov_globals_locals_set_from_nlr_jump_callback);
    ov_globals_set(globals);
    ov_locals_set(locals);
    ov_obj_t ret = ov_call_function_0(fun);
    nlr_pop_jump_callback(true);
    return ret;
}

ov_obj_t compile_source(ov_lexer_t *lex, ov_parse_input_kind_t kind, qstr name) {
    ov_parse_tree_t tree = ov_parse(lex, kind);
    return ov_compile(&tree, name, kind == OV_PARSE_SINGLE_INPUT);
}

ov_obj_dict_t *namespace_arg(ov_obj_t arg) {
    if (!ov_obj_is_dict_or_ordereddict(arg)) {
        ov_raise_type(&ov_type_TypeError);
    }
    return (ov_obj_dict_t *)OV_OBJ_TO_PTR(arg);
}

} // namespace

ov_obj_t ov_builtin_compile(ov_obj_t source, ov_obj_t filename, ov_obj_t mode) {
    size_t len;
    const char *text = ov_obj_str_get_data(source, &len);
    qstr name = ov_obj_str_intern_checked(filename);
    qstr mode_q = ov_obj_str_intern_checked(mode);
    ov_parse_input_kind_t kind;
    switch (mode_q) {
        case OV_QSTR_exec:
            kind = OV_PARSE_FILE_INPUT;
            break;
        case OV_QSTR_eval:
            kind = OV_PARSE_EVAL_INPUT;
            break;
        case OV_QSTR_single:
            kind = OV_PARSE_SINGLE_INPUT;
            break;
        default:
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("bad compile mode"));
    }
    ov_obj_code_t *code = ov_obj_malloc(ov_obj_code_t, &ov_type_code);
    code->module_fun = compile_source(ov_lexer_new_from_str_len(name, text, len, 0), kind, name);
    return OV_OBJ_FROM_PTR(code);
}

ov_obj_t ov_builtin_eval_exec(size_t n_args, const ov_obj_t *args, bool is_eval) {
    ov_obj_dict_t *globals = ov_globals_get();
    ov_obj_dict_t *locals = ov_locals_get();
    if (n_args > 1 && args[1] != ov_const_none) {
        globals = locals = namespace_arg(args[1]);
    }
    if (n_args > 2 && args[2] != ov_const_none) {
        locals = namespace_arg(args[2]);
    }
    if (ov_obj_is_type(args[0], &ov_type_code)) {
        ov_obj_t fun = ((ov_obj_code_t *)OV_OBJ_TO_PTR(args[0]))->module_fun;
        if (ov_obj_is_type(fun, &ov_type_fun_bc)) {
            // The code runs in the chosen globals from now on.
            ov_obj_fun_bc_t *f = (ov_obj_fun_bc_t *)OV_OBJ_TO_PTR(fun);
            ((ov_module_context_t *)f->context)->module.globals = globals;
        }
        return call_with_namespaces(fun, globals, locals);
    }
    ov_buffer_info_t bufinfo;
    const char *text;
    size_t len;
    if (ov_obj_is_str(args[0]) || ov_obj_is_type(args[0], &ov_type_bytes)) {
        text = ov_obj_str_get_data(args[0], &len);
    } else {
        ov_get_buffer(args[0], &bufinfo, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
        text = (const char *)bufinfo.buf;
        len = bufinfo.len;
    }
    // The module function is made in the chosen globals, so compile with
    // them in place.
    nlr_jump_callback_node_globals_locals_t ctx;
    ctx.globals = ov_globals_get();
    ctx.locals = ov_locals_get();
    nlr_push_jump_callback(&ctx.callback, ov_globals_locals_set_from_nlr_jump_callback);
    ov_globals_set(globals);
    ov_locals_set(locals);
    ov_lexer_t *lex = ov_lexer_new_from_str_len(OV_QSTR__lt_string_gt_, text, len, 0);
    ov_obj_t fun = compile_source(lex, is_eval ? OV_PARSE_EVAL_INPUT : OV_PARSE_FILE_INPUT, OV_QSTR__lt_string_gt_);
    ov_obj_t ret = ov_call_function_0(fun);
    nlr_pop_jump_callback(true);
    return is_eval ? ret : ov_const_none;
}
