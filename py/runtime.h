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
#include "py/bc.h"
#include "py/objmodule.h"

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
OV_NORETURN void ov_raise_AttributeError_varg(ov_rom_error_text_t fmt, ...);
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
OV_NORETURN void ov_raise_OSError_errno_str(int errno_, ov_obj_t str);
OV_NORETURN void ov_raise_OSError_msg(ov_rom_error_text_t msg);
OV_NORETURN void ov_raise_recursion_depth();
OV_NORETURN void ov_raise_TypeError_int_conversion(ov_obj_t arg);

// ---- namespaces ----
ov_obj_t ov_load_name(qstr qst);
ov_obj_t ov_load_global(qstr qst);
ov_obj_t ov_load_build_class();
void ov_store_name(qstr qst, ov_obj_t obj);
void ov_store_global(qstr qst, ov_obj_t obj);
void ov_delete_name(qstr qst);
void ov_delete_global(qstr qst);
static inline ov_obj_dict_t *ov_locals_get() { return OV_STATE_THREAD(dict_locals); }
static inline void ov_locals_set(ov_obj_dict_t *d) { OV_STATE_THREAD(dict_locals) = d; }
static inline ov_obj_dict_t *ov_globals_get() { return OV_STATE_THREAD(dict_globals); }
static inline void ov_globals_set(ov_obj_dict_t *d) { OV_STATE_THREAD(dict_globals) = d; }

// ---- calls ----
ov_obj_t ov_call_function_0(ov_obj_t fun);
ov_obj_t ov_call_function_1(ov_obj_t fun, ov_obj_t arg);
ov_obj_t ov_call_function_2(ov_obj_t fun, ov_obj_t arg1, ov_obj_t arg2);
ov_obj_t ov_call_function_n_kw(ov_obj_t fun, size_t n_args, size_t n_kw, const ov_obj_t *args);
// args = (function, self or null, arguments...)
ov_obj_t ov_call_method_n_kw(size_t n_args, size_t n_kw, const ov_obj_t *args);
// The star call: args = (function, [self,] positional..., keyword pairs..., star bitmap).
ov_obj_t ov_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const ov_obj_t *args);
ov_obj_t ov_call_method_self_n_kw(ov_obj_t meth, ov_obj_t self, size_t n_args, size_t n_kw, const ov_obj_t *args);

// ---- attributes ----
// dest[0] is the method and dest[1] self (or null for a plain value);
// dest[0] stays null when nothing is found.
void ov_load_method_maybe(ov_obj_t base, qstr attr, ov_obj_t *dest);
void ov_load_method(ov_obj_t base, qstr attr, ov_obj_t *dest);
void ov_load_method_protected(ov_obj_t obj, qstr attr, ov_obj_t *dest, bool catch_all_exc);
ov_obj_t ov_load_attr(ov_obj_t base, qstr attr);
void ov_store_attr(ov_obj_t base, qstr attr, ov_obj_t val);
void ov_convert_member_lookup(ov_obj_t obj, const ov_obj_type_t *type, ov_obj_t member, ov_obj_t *dest);
void ov_load_super_method(qstr attr, ov_obj_t *dest);

// ---- operators ----
ov_obj_t ov_unary_op(ov_unary_op_t op, ov_obj_t arg);
ov_obj_t ov_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs);
// Small-integer floor division and modulo with Python semantics (divisor not 0).
ov_int_t ov_small_int_floor_divide(ov_int_t num, ov_int_t denom);
ov_int_t ov_small_int_modulo(ov_int_t dividend, ov_int_t divisor);

// An in-place operator as its plain form.
static inline ov_binary_op_t ov_binary_op_without_inplace(ov_binary_op_t op) {
    return op >= OV_BINARY_OP_INPLACE_OR && op <= OV_BINARY_OP_INPLACE_POWER
               ? (ov_binary_op_t)(op + (OV_BINARY_OP_OR - OV_BINARY_OP_INPLACE_OR))
               : op;
}

// The operators on two small integers that give a small integer or a bool
// and cannot raise: true with the result in *out. False leaves the operation
// (a big result, an error, another operator) to the rest of the runtime.
// Shared by the virtual machine's inline path and ov_binary_op.
static inline bool ov_small_int_binary_op_fast(ov_binary_op_t op, ov_int_t a, ov_int_t b, ov_obj_t *out) {
    ov_int_t r;
    switch (op) {
        case OV_BINARY_OP_ADD:
        case OV_BINARY_OP_INPLACE_ADD:
            r = a + b;
            break;
        case OV_BINARY_OP_SUBTRACT:
        case OV_BINARY_OP_INPLACE_SUBTRACT:
            r = a - b;
            break;
        case OV_BINARY_OP_MULTIPLY:
        case OV_BINARY_OP_INPLACE_MULTIPLY:
            if (__builtin_mul_overflow(a, b, &r)) {
                return false;
            }
            break;
        case OV_BINARY_OP_FLOOR_DIVIDE:
        case OV_BINARY_OP_INPLACE_FLOOR_DIVIDE:
            if (b == 0) {
                return false;
            }
            r = ov_small_int_floor_divide(a, b); // MIN // -1 does not fit
            break;
        // The results below always fit.
        case OV_BINARY_OP_AND:
        case OV_BINARY_OP_INPLACE_AND:
            *out = OV_OBJ_NEW_SMALL_INT(a & b);
            return true;
        case OV_BINARY_OP_OR:
        case OV_BINARY_OP_INPLACE_OR:
            *out = OV_OBJ_NEW_SMALL_INT(a | b);
            return true;
        case OV_BINARY_OP_XOR:
        case OV_BINARY_OP_INPLACE_XOR:
            *out = OV_OBJ_NEW_SMALL_INT(a ^ b);
            return true;
        case OV_BINARY_OP_RSHIFT:
        case OV_BINARY_OP_INPLACE_RSHIFT:
            if (b < 0) {
                return false; // the runtime raises for a negative count
            }
            *out = OV_OBJ_NEW_SMALL_INT(a >> (b < 31 ? b : 31));
            return true;
        case OV_BINARY_OP_MODULO:
        case OV_BINARY_OP_INPLACE_MODULO:
            if (b == 0) {
                return false;
            }
            *out = OV_OBJ_NEW_SMALL_INT(ov_small_int_modulo(a, b));
            return true;
        case OV_BINARY_OP_LESS:
            *out = ov_obj_new_bool(a < b);
            return true;
        case OV_BINARY_OP_MORE:
            *out = ov_obj_new_bool(a > b);
            return true;
        case OV_BINARY_OP_LESS_EQUAL:
            *out = ov_obj_new_bool(a <= b);
            return true;
        case OV_BINARY_OP_MORE_EQUAL:
            *out = ov_obj_new_bool(a >= b);
            return true;
        case OV_BINARY_OP_EQUAL:
            *out = ov_obj_new_bool(a == b);
            return true;
        case OV_BINARY_OP_NOT_EQUAL:
            *out = ov_obj_new_bool(a != b);
            return true;
        default:
            return false;
    }
    if (!ov_small_int_fits(r)) {
        return false;
    }
    *out = OV_OBJ_NEW_SMALL_INT(r);
    return true;
}

// The float operators that cannot raise (+, -, * and the comparisons), as
// the float type computes them: true with the result in *out.
static inline bool ov_float_binary_op_fast(ov_binary_op_t op, ov_float_t a, ov_float_t b, ov_obj_t *out) {
    switch (op) {
        // IEEE comparisons: false whenever a NaN takes part.
        case OV_BINARY_OP_LESS:
            *out = ov_obj_new_bool(a < b);
            return true;
        case OV_BINARY_OP_MORE:
            *out = ov_obj_new_bool(a > b);
            return true;
        case OV_BINARY_OP_EQUAL:
            *out = ov_obj_new_bool(a == b);
            return true;
        case OV_BINARY_OP_LESS_EQUAL:
            *out = ov_obj_new_bool(a <= b);
            return true;
        case OV_BINARY_OP_MORE_EQUAL:
            *out = ov_obj_new_bool(a >= b);
            return true;
        case OV_BINARY_OP_ADD:
        case OV_BINARY_OP_INPLACE_ADD:
            *out = ov_obj_new_float(a + b);
            return true;
        case OV_BINARY_OP_SUBTRACT:
        case OV_BINARY_OP_INPLACE_SUBTRACT:
            *out = ov_obj_new_float(a - b);
            return true;
        case OV_BINARY_OP_MULTIPLY:
        case OV_BINARY_OP_INPLACE_MULTIPLY:
            *out = ov_obj_new_float(a * b);
            return true;
        default:
            return false;
    }
}

// ---- iteration ----
ov_obj_t ov_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf);
ov_obj_t ov_iternext(ov_obj_t o);
ov_obj_t ov_iternext_allow_raise(ov_obj_t o);
ov_fun_1_t type_get_iternext(const ov_obj_type_t *type);
// The generic line iterator of stream types, set by the stream layer.
void ov_set_stream_iternext(ov_fun_1_t fun);
void ov_unpack_sequence(ov_obj_t seq, size_t num, ov_obj_t *items);
void ov_unpack_ex(ov_obj_t seq, size_t num, ov_obj_t *items);
ov_obj_t ov_make_raise_obj(ov_obj_t o);
ov_vm_return_kind_t ov_resume(ov_obj_t self_in, ov_obj_t send_value, ov_obj_t throw_value, ov_obj_t *ret_val);

// ---- sequences ----
typedef struct {
    ov_int_t start;
    ov_int_t stop;
    ov_int_t step;
} ov_bound_slice_t;
size_t ov_seq_multiply_len(size_t item_sz, size_t len);
void ov_seq_multiply(const void *items, size_t item_sz, size_t len, size_t times, void *dest);
bool ov_seq_get_fast_slice_indexes(size_t len, ov_obj_t slice, ov_bound_slice_t *indexes);
ov_obj_t ov_seq_extract_slice(ov_obj_t *seq, ov_bound_slice_t *indexes);
bool ov_seq_cmp_bytes(int op, const uint8_t *data1, size_t len1, const uint8_t *data2, size_t len2);
bool ov_seq_cmp_objs(int op, const ov_obj_t *items1, size_t len1, const ov_obj_t *items2, size_t len2);
ov_obj_t ov_seq_index_obj(const ov_obj_t *items, size_t len, size_t n_args, const ov_obj_t *args);
ov_obj_t ov_seq_count_obj(const ov_obj_t *items, size_t len, ov_obj_t value);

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

// What the virtual machine does between bytecodes, for native loops that may
// run long (over an iterator, over huge values): background callbacks run
// and a pending exception (Ctrl-C) is raised. Idle, it costs two loads.
static inline void ov_native_poll() {
    OV_PORT_BACKGROUND_RUN();
    if (OV_UNLIKELY(OV_STATE_THREAD(ov_pending_exception) != OV_OBJ_NULL)) {
        ov_handle_pending_internal(OV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    }
}

// The byte that interrupts running code, or -1 when none is armed.
extern volatile int ov_interrupt_char;

// ---- stack limits ----
// Raises RuntimeError "maximum recursion depth exceeded" when the machine
// stack in use has reached the limit. Inline: native code that recurses over
// data (comparisons, hashing, printing) calls it at every level, and calls of
// Python functions from native code do. (The address of a local rather than
// the frame address: the latter would take a register for a frame pointer.)
static inline void ov_cstack_check() {
    char here;
    if (OV_UNLIKELY((size_t)(OV_STATE_THREAD(stack_top) - &here) >= OV_STATE_THREAD(stack_limit))) {
        ov_raise_recursion_depth();
    }
}
// Whether `bytes` more of machine stack fit under the limit; for code that
// must stop going deeper without raising (printing a traceback).
bool ov_cstack_has_room(size_t bytes);
// Inline: every call of a Python function takes its frame from the Python stack.
OV_NORETURN void ov_pystack_raise_exhausted();
static inline void *ov_pystack_alloc(size_t n_bytes) {
    n_bytes = (n_bytes + 7) & ~(size_t)7;
    uint8_t *cur = OV_STATE_THREAD(pystack_cur);
    if (OV_UNLIKELY(n_bytes > (size_t)(OV_STATE_THREAD(pystack_end) - cur))) {
        ov_pystack_raise_exhausted();
    }
    OV_STATE_THREAD(pystack_cur) = cur + n_bytes;
    return cur;
}
static inline void ov_pystack_free(void *ptr) {
    uint8_t *p = (uint8_t *)ptr;
    if (OV_UNLIKELY(p < OV_STATE_THREAD(pystack_start) || p > OV_STATE_THREAD(pystack_cur))) {
        ov_fatal("pystack free out of order");
    }
    OV_STATE_THREAD(pystack_cur) = p;
}
size_t ov_pystack_usage();
