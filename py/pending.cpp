// Weak stand-ins for operations whose owners arrive later; see pending.h.
#include "py/pending.h"

#include "py/builtin.h"
#include "py/objset.h"
#include "py/objstr.h"
#include "py/runtime.h"

__attribute__((weak)) ov_obj_t ov_obj_new_set(size_t, ov_obj_t *) {
    ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("set"));
}

__attribute__((weak)) void ov_obj_set_store(ov_obj_t, ov_obj_t) {
    ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("set"));
}

__attribute__((weak)) ov_obj_t ov_obj_new_str_from_vstr(vstr_t *vstr) {
    ov_obj_t s = ov_obj_new_str(vstr->buf, vstr->len);
    vstr_clear(vstr);
    return s;
}

__attribute__((weak)) ov_obj_t ov_console_input_line() {
    ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("input"));
}

__attribute__((weak)) ov_obj_t ov_sys_stdout_obj() { return ov_const_none; }

__attribute__((weak)) ov_obj_t ov_sys_stdio_obj(qstr) { return OV_OBJ_NULL; }

namespace {
ov_obj_t open_pending(size_t, const ov_obj_t *, ov_map_t *) {
    ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("open"));
}
} // namespace

__attribute__((weak)) extern const ov_obj_fun_builtin_var_t ov_builtin_open_obj = {
    {&ov_type_fun_builtin_var}, OV_OBJ_FUN_MAKE_SIG(1, OV_OBJ_FUN_ARGS_MAX, true), {.kw = open_pending}};
