// The runtime: interpreter start and end, raising exceptions, calls, and
// the pending-exception mechanism.
#pragma once

#include <stdarg.h>

#include "py/map.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/objexcept.h"
#include "py/ovstate.h"
#include "py/romtext.h"

void ov_init();
void ov_deinit();

// ---- raising ----
#define nlr_raise(val) (nlr_jump(OV_OBJ_TO_PTR(val)))
OV_NORETURN void ov_raise_msg(const ov_obj_type_t *exc_type, ov_rom_error_text_t msg);
OV_NORETURN void ov_raise_msg_varg(const ov_obj_type_t *exc_type, ov_rom_error_text_t fmt, ...);
OV_NORETURN void ov_raise_msg_vlist(const ov_obj_type_t *exc_type, ov_rom_error_text_t fmt, va_list args);
OV_NORETURN void ov_raise_msg_str(const ov_obj_type_t *exc_type, const char *msg);
OV_NORETURN void ov_raise_type(const ov_obj_type_t *exc_type);
OV_NORETURN void ov_raise_type_arg(const ov_obj_type_t *exc_type, ov_obj_t arg);
OV_NORETURN void ov_raise_ValueError(ov_rom_error_text_t msg);
OV_NORETURN void ov_raise_ValueError_varg(ov_rom_error_text_t fmt, ...);
OV_NORETURN void ov_raise_TypeError(ov_rom_error_text_t msg);
OV_NORETURN void ov_raise_TypeError_varg(ov_rom_error_text_t fmt, ...);
OV_NORETURN void ov_raise_AttributeError(ov_rom_error_text_t msg);
OV_NORETURN void ov_raise_RuntimeError(ov_rom_error_text_t msg);
OV_NORETURN void ov_raise_RuntimeError_varg(ov_rom_error_text_t fmt, ...);
OV_NORETURN void ov_raise_IndexError(ov_rom_error_text_t msg);
OV_NORETURN void ov_raise_IndexError_varg(ov_rom_error_text_t fmt, ...);
OV_NORETURN void ov_raise_NotImplementedError(ov_rom_error_text_t msg);
OV_NORETURN void ov_raise_NotImplementedError_varg(ov_rom_error_text_t fmt, ...);
OV_NORETURN void ov_raise_OverflowError_varg(ov_rom_error_text_t fmt, ...);
OV_NORETURN void ov_raise_ZeroDivisionError();
OV_NORETURN void ov_raise_StopIteration(ov_obj_t arg);
OV_NORETURN void ov_raise_OSError(int errno_);
OV_NORETURN void ov_raise_OSError_msg(ov_rom_error_text_t msg);
OV_NORETURN void ov_raise_recursion_depth();
OV_NORETURN void ov_raise_TypeError_int_conversion(ov_obj_t arg);

// ---- calls and attributes ----
ov_obj_t ov_call_function_0(ov_obj_t fun);
ov_obj_t ov_call_function_1(ov_obj_t fun, ov_obj_t arg);
ov_obj_t ov_call_function_2(ov_obj_t fun, ov_obj_t arg1, ov_obj_t arg2);
ov_obj_t ov_call_function_n_kw(ov_obj_t fun, size_t n_args, size_t n_kw, const ov_obj_t *args);
// dest[0] is the method and dest[1] self (or null for a plain function);
// dest[0] stays null when nothing is found.
void ov_load_method_maybe(ov_obj_t base, qstr attr, ov_obj_t *dest);
ov_obj_t ov_call_method_n_kw(size_t n_args, size_t n_kw, const ov_obj_t *args);
ov_obj_t ov_unary_op(ov_unary_op_t op, ov_obj_t arg);

// ---- pending exceptions ----
// Called from interrupt context when the interrupt character arrives.
void ov_sched_keyboard_interrupt();
bool ov_hal_is_interrupted();
enum {
    OV_HANDLE_PENDING_CALLBACKS_ONLY = 0,
    OV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS = 1,
    OV_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS = 2,
};
void ov_handle_pending_internal(int behaviour);
#define ov_handle_pending(raise_exc)                                                                      \
    ov_handle_pending_internal((raise_exc) ? OV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS                   \
                                           : OV_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS)

// The byte that interrupts running code, or -1 when none is armed.
extern volatile int ov_interrupt_char;

// ---- stack limits ----
void ov_cstack_check();
void *ov_pystack_alloc(size_t n_bytes);
void ov_pystack_free(void *ptr);
size_t ov_pystack_usage();
