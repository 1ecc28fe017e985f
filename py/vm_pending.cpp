// Calls of bytecode functions run on the virtual machine.
#include "py/objfun.h"
#include "py/runtime.h"

// Gives bytecode function calls, generator calls and generator resumption linkable entry points
// that each raise NotImplementedError before looking at an argument, and defines the generator and
// coroutine instance types, which share one slot set-up and differ only in name.
ov_obj_t fun_bc_call(ov_obj_t, size_t, size_t, const ov_obj_t *) {
    ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("bytecode"));
}

ov_obj_t gen_wrap_call(ov_obj_t, size_t, size_t, const ov_obj_t *) {
    ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("bytecode"));
}

#include "py/objgenerator.h"

OV_DEFINE_CONST_OBJ_TYPE(ov_type_gen_instance, OV_QSTR_generator, OV_TYPE_FLAG_ITER_SLOT_ITERNEXT, iternext,
                         ov_identity);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_coro_instance, OV_QSTR_coroutine, OV_TYPE_FLAG_ITER_SLOT_ITERNEXT, iternext,
                         ov_identity);

ov_vm_return_kind_t ov_obj_gen_resume(ov_obj_t, ov_obj_t, ov_obj_t, ov_obj_t *) {
    ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("bytecode"));
}
