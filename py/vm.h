// The virtual machine's entry, and the frame set-up of bytecode calls.
#pragma once

#include "py/bc.h"
#include "py/obj.h"

// Runs a frame until it returns, yields or lets an exception escape; a
// non-null inject_exc is raised at the resumption point (generators).
ov_vm_return_kind_t ov_execute_bytecode(ov_code_state_t *code_state, ov_obj_t inject_exc);
// A frame on the Python stack for a call of a bytecode function, with the
// arguments bound; the caller runs it and releases it.
ov_code_state_t *ov_fun_bc_new_frame(const struct ov_obj_fun_bc_t *fun, size_t n_args, size_t n_kw,
                                     const ov_obj_t *args);
// Bytes a frame of a code unit takes on the Python stack.
static inline size_t ov_code_state_frame_bytes(const ov_raw_code_t *rc) {
    return (sizeof(ov_code_state_t) + rc->n_state * sizeof(ov_obj_t) + rc->n_exc_stack * sizeof(ov_exc_stack_t) + 7) &
           ~(size_t)7;
}
// Binds the arguments into a fresh frame whose fun_bc and n_state are set.
void ov_setup_code_state(ov_code_state_t *code_state, size_t n_args, size_t n_kw, const ov_obj_t *args);
// Bytes of a frame with its state slots and exception stack.
size_t ov_code_state_size(const uint8_t *fun_data, size_t *n_state_out);
