// Calls of bytecode functions run on the virtual machine.
#include "py/objfun.h"
#include "py/runtime.h"

ov_obj_t fun_bc_call(ov_obj_t, size_t, size_t, const ov_obj_t *) {
    ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("bytecode"));
}

ov_obj_t gen_wrap_call(ov_obj_t, size_t, size_t, const ov_obj_t *) {
    ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("bytecode"));
}
