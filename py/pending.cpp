// Operations whose owners arrive later refuse to work; see pending.h.
#include "py/pending.h"

#include "py/builtin.h"
#include "py/objstr.h"
#include "py/runtime.h"

ov_obj_t ov_console_input_line() {
    ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("input"));
}

namespace {
ov_obj_t open_pending(size_t, const ov_obj_t *, ov_map_t *) {
    ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("open"));
}
} // namespace

extern const ov_obj_fun_builtin_var_t ov_builtin_open_obj = {
    {&ov_type_fun_builtin_var}, OV_OBJ_FUN_MAKE_SIG(1, OV_OBJ_FUN_ARGS_MAX, true), {.kw = open_pending}};
