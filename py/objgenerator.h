// Generators and coroutines: a bytecode frame kept on the heap and resumed
// step by step.
#pragma once

#include "py/bc.h"
#include "py/obj.h"

typedef struct {
    ov_obj_base_t base;
    // None when idle, null while running, or an exception to throw in.
    ov_obj_t pend_exc;
    ov_code_state_t code_state;
} ov_obj_gen_instance_t;

extern const ov_obj_type_t ov_type_gen_instance;
extern const ov_obj_type_t ov_type_coro_instance;

ov_vm_return_kind_t ov_obj_gen_resume(ov_obj_t self_in, ov_obj_t send_value, ov_obj_t throw_value,
                                      ov_obj_t *ret_val);
