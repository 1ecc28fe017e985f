// Generators and coroutines: calling a generator function builds the frame
// on the heap without running it; each resumption runs it to the next yield.
#include "py/objgenerator.h"

#include "py/gc.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "py/vm.h"

ov_obj_t gen_wrap_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    const ov_obj_fun_bc_t *self = (const ov_obj_fun_bc_t *)OV_OBJ_TO_PTR(self_in);
    size_t n_state;
    size_t frame_size = ov_code_state_size(self->rc->fun_data, &n_state);
    size_t size = sizeof(ov_obj_gen_instance_t) - sizeof(ov_code_state_t) + frame_size;
    const ov_obj_type_t *type = self->base.type == &ov_type_coro_wrap ? &ov_type_coro_instance : &ov_type_gen_instance;
    ov_obj_gen_instance_t *o = (ov_obj_gen_instance_t *)ov_obj_malloc_helper(size, type);
    o->pend_exc = ov_const_none;
    o->code_state.fun_bc = self;
    o->code_state.n_state = (uint16_t)n_state;
    o->code_state.old_globals = nullptr;
    ov_setup_code_state(&o->code_state, n_args, n_kw, args);
    return OV_OBJ_FROM_PTR(o);
}

// An exception that leaves the body is not raised here: it comes back in *ret_val with its kind,
// and the caller decides what to do with it.
ov_vm_return_kind_t ov_obj_gen_resume(ov_obj_t self_in, ov_obj_t send_value, ov_obj_t throw_value,
                                      ov_obj_t *ret_val) {
    ov_cstack_check();
    ov_obj_gen_instance_t *self = (ov_obj_gen_instance_t *)OV_OBJ_TO_PTR(self_in);
    ov_code_state_t *cs = &self->code_state;
    if (cs->ip == nullptr) {
        *ret_val = ov_const_none; // finished
        return OV_VM_RETURN_NORMAL;
    }
    // Catches a generator that resumes itself. The test has to come before the sent value is
    // written, as that would overwrite the stack of the running frame.
    if (self->pend_exc == OV_OBJ_NULL) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("generator already executing"));
    }
    // A started generator has a value on its stack: the sent value replaces it
    // and becomes the value of the yield expression.
    if (cs->sp >= &cs->state[0]) {
        *cs->sp = send_value;
    } else if (send_value != ov_const_none && send_value != OV_OBJ_NULL) {
        // Before the first yield the stack is empty and there is no slot for a value. Null is let
        // through because throw and close send nothing.
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("can't send non-None value to a just-started generator"));
    }
    ov_obj_t pending = self->pend_exc;
    self->pend_exc = OV_OBJ_NULL; // running
    ov_obj_dict_t *old_globals = ov_globals_get();
    ov_globals_set(cs->fun_bc->context->module.globals);
    // An exception left by pend_throw wins over throw_value, which is then dropped.
    ov_obj_t inject = pending != ov_const_none ? pending : throw_value;
    ov_vm_return_kind_t kind = ov_execute_bytecode(cs, inject);
    ov_globals_set(old_globals);
    // Marks the generator idle again for every outcome; left at null, a later pend_throw would
    // report it as still running.
    self->pend_exc = ov_const_none;

    switch (kind) {
        // The yielded value is taken off and None put in its place. The slot itself stays on the
        // stack, so the next resumption finds it and stores the sent value there.
        case OV_VM_RETURN_YIELD:
            *ret_val = *cs->sp;
            *cs->sp = ov_const_none;
            break;
        case OV_VM_RETURN_NORMAL:
            // From here on, resuming gives None with the normal kind and no longer touches the
            // frame.
            cs->ip = nullptr;
            *ret_val = *cs->sp;
            break;
        default:
            cs->ip = nullptr;
            *ret_val = cs->state[0];
            // A StopIteration escaping from the body would look like an ordinary end to the loop
            // that drives the generator, so it is replaced by a RuntimeError.
            if (ov_obj_exception_match(*ret_val, OV_OBJ_FROM_PTR(&ov_type_StopIteration))) {
                *ret_val = ov_obj_new_exception_msg(&ov_type_RuntimeError,
                                                    OV_COMPRESSED_ROM_TEXT("generator raised StopIteration"));
            }
            break;
    }
    return kind;
}

namespace {

// raise_stop selects how the end is reported: send and throw raise StopIteration, while iteration
// gets a sentinel and finds the return value in the thread state, which avoids raising an
// exception.
ov_obj_t gen_resume_and_raise(ov_obj_t self_in, ov_obj_t send_value, ov_obj_t throw_value, bool raise_stop) {
    ov_obj_t ret;
    switch (ov_obj_gen_resume(self_in, send_value, throw_value, &ret)) {
        case OV_VM_RETURN_NORMAL:
            if (!raise_stop) {
                OV_STATE_THREAD(stop_iteration_arg) = ret;
                return OV_OBJ_STOP_ITERATION;
            }
            ov_raise_StopIteration(ret);
        case OV_VM_RETURN_YIELD:
            return ret;
        default:
            nlr_raise(ret);
    }
}

ov_obj_t gen_iternext(ov_obj_t self_in) { return gen_resume_and_raise(self_in, ov_const_none, OV_OBJ_NULL, false); }

ov_obj_t gen_send(ov_obj_t self_in, ov_obj_t send_value) {
    return gen_resume_and_raise(self_in, send_value, OV_OBJ_NULL, true);
}
OV_DEFINE_CONST_FUN_OBJ_2(gen_send_obj, gen_send);

ov_obj_t gen_throw(size_t n_args, const ov_obj_t *args) {
    // throw(exc) or throw(type, value[, traceback]): the value is used unless
    // it is missing or None.
    ov_obj_t exc = args[1];
    // args[0] is the generator itself, so a third argument is the value of the throw(type, value)
    // form.
    if (n_args > 2 && args[2] != ov_const_none) {
        exc = args[2];
    }
    return gen_resume_and_raise(args[0], OV_OBJ_NULL, exc, true);
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(gen_throw_obj, 2, 4, gen_throw);

ov_obj_t gen_close(ov_obj_t self_in) {
    // A fresh GeneratorExit each time: whatever the generator attaches to it
    // (traceback, context) lives on the heap and is reached from here.
    ov_obj_t exit_exc = ov_obj_new_exception(&ov_type_GeneratorExit);
    ov_obj_t ret;
    // A finished generator returns the normal kind at once, so closing it again gives None.
    switch (ov_obj_gen_resume(self_in, OV_OBJ_NULL, exit_exc, &ret)) {
        case OV_VM_RETURN_YIELD:
            ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("generator ignored GeneratorExit"));
        case OV_VM_RETURN_EXCEPTION:
            // GeneratorExit coming back out is the expected way to end; another exception from the
            // cleanup code goes on to the caller.
            if (ov_obj_exception_match(ret, OV_OBJ_FROM_PTR(&ov_type_GeneratorExit))) {
                return ov_const_none;
            }
            nlr_raise(ret);
        default:
            return ov_const_none;
    }
}
OV_DEFINE_CONST_FUN_OBJ_1(gen_close_obj, gen_close);

// Stores an exception for the next resumption without running anything, and returns what was
// stored before. Passing None withdraws a waiting exception.
ov_obj_t gen_pend_throw(ov_obj_t self_in, ov_obj_t exc_in) {
    ov_obj_gen_instance_t *self = (ov_obj_gen_instance_t *)OV_OBJ_TO_PTR(self_in);
    if (self->pend_exc == OV_OBJ_NULL) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("generator already executing"));
    }
    ov_obj_t prev = self->pend_exc;
    self->pend_exc = exc_in;
    return prev;
}
OV_DEFINE_CONST_FUN_OBJ_2(gen_pend_throw_obj, gen_pend_throw);

void gen_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_obj_gen_instance_t *self = (ov_obj_gen_instance_t *)OV_OBJ_TO_PTR(o);
    const char *kind = self->base.type == &ov_type_coro_instance ? "coroutine" : "generator";
    ov_printf(print, "<%s object '%q' at %p>", kind, ov_obj_fun_get_name(OV_OBJ_FROM_PTR(self->code_state.fun_bc)),
              OV_OBJ_TO_PTR(o));
}

const ov_map_elem_t gen_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_close), OV_ROM_PTR(&gen_close_obj)},
    {OV_ROM_QSTR(OV_QSTR_send), OV_ROM_PTR(&gen_send_obj)},
    {OV_ROM_QSTR(OV_QSTR_throw), OV_ROM_PTR(&gen_throw_obj)},
    {OV_ROM_QSTR(OV_QSTR_pend_throw), OV_ROM_PTR(&gen_pend_throw_obj)},
};
OV_DEFINE_CONST_DICT(gen_locals, gen_locals_table);

const ov_map_elem_t coro_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_close), OV_ROM_PTR(&gen_close_obj)},
    {OV_ROM_QSTR(OV_QSTR_send), OV_ROM_PTR(&gen_send_obj)},
    {OV_ROM_QSTR(OV_QSTR_throw), OV_ROM_PTR(&gen_throw_obj)},
    {OV_ROM_QSTR(OV_QSTR_pend_throw), OV_ROM_PTR(&gen_pend_throw_obj)},
    {OV_ROM_QSTR(OV_QSTR___await__), OV_ROM_PTR(&ov_identity_obj)},
};
OV_DEFINE_CONST_DICT(coro_locals, coro_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_gen_instance, OV_QSTR_generator, OV_TYPE_FLAG_ITER_SLOT_ITERNEXT, print, gen_print,
                         iternext, gen_iternext, locals_dict, &gen_locals);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_coro_instance, OV_QSTR_coroutine, OV_TYPE_FLAG_ITER_SLOT_ITERNEXT, print,
                         gen_print, iternext, gen_iternext, locals_dict, &coro_locals);
