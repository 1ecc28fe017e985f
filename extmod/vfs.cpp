// The virtual file system. Until it exists, open() is refused.
#include "extmod/vfs.h"

#include "py/builtin.h"
#include "py/runtime.h"

namespace {
ov_obj_t vfs_open(size_t, const ov_obj_t *, ov_map_t *) {
    ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("open"));
}
} // namespace

extern const ov_obj_fun_builtin_var_t ov_builtin_open_obj = {
    {&ov_type_fun_builtin_var}, OV_OBJ_FUN_MAKE_SIG(1, OV_OBJ_FUN_ARGS_MAX, true), {.kw = vfs_open}};
