// The runtime: the per-run interpreter set-up, raising, calls and method
// lookup on native types, the pending-exception mechanism and finalisers.
#include "py/runtime.h"

#include <stdio.h>
#include <string.h>

#include "py/gc.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/ovprint.h"
#include "py/qstr.h"

volatile int ov_interrupt_char = -1;

void ov_obj_exception_init_emergency();

// ---- start and end ----

void ov_init() {
    ov_state_reset();
    qstr_init();
    ov_obj_exception_init_emergency();
    OV_STATE_THREAD(ov_pending_exception) = OV_OBJ_NULL;
    OV_STATE_THREAD(warnings_action) = WARNINGS_DEFAULT;

    // The preallocated exceptions live on the heap, so whatever a run attaches
    // to them (traceback, context) is reached through these roots.
    OV_STATE_VM(ov_kbd_exception) = ov_obj_new_exception(&ov_type_KeyboardInterrupt);
    OV_STATE_VM(ov_reload_exception) = ov_obj_new_exception(&ov_type_ReloadException);

    ov_obj_dict_t *modules = ov_obj_malloc(ov_obj_dict_t, &ov_type_dict);
    ov_map_init(&modules->map, 3);
    OV_STATE_VM(ov_loaded_modules_dict) = modules;

    ov_obj_dict_t *main_dict = ov_obj_malloc(ov_obj_dict_t, &ov_type_dict);
    ov_map_init(&main_dict->map, 1);
    ov_map_lookup(&main_dict->map, OV_OBJ_NEW_QSTR(OV_QSTR___name__), OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value =
        OV_OBJ_NEW_QSTR(OV_QSTR___main__);
    OV_STATE_VM(dict_main) = main_dict;
    OV_STATE_VM(ov_module_builtins_override_dict) = nullptr;
    OV_STATE_THREAD(dict_locals) = main_dict;
    OV_STATE_THREAD(dict_globals) = main_dict;
}

void ov_deinit() {
    OV_STATE_THREAD(nlr_top) = nullptr;
    OV_STATE_THREAD(nlr_jump_callback_top) = nullptr;
}

// ---- failures ----

void ov_fatal(const char *msg) { ov_port_fatal_error(msg); }

void ov_assert_fail(const char *expr, const char *file, int line) {
    char buf[160];
    snprintf(buf, sizeof(buf), "assertion failed: %s (%s:%d)", expr, file, line);
    ov_fatal(buf);
}

// ---- raising ----

void ov_raise_msg(const ov_obj_type_t *exc_type, ov_rom_error_text_t msg) {
    nlr_raise(ov_obj_new_exception_msg(exc_type, msg));
}

void ov_raise_msg_varg(const ov_obj_type_t *exc_type, ov_rom_error_text_t fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ov_obj_t exc = ov_obj_new_exception_msg_vlist(exc_type, fmt, args);
    va_end(args);
    nlr_raise(exc);
}

void ov_raise_msg_vlist(const ov_obj_type_t *exc_type, ov_rom_error_text_t fmt, va_list args) {
    nlr_raise(ov_obj_new_exception_msg_vlist(exc_type, fmt, args));
}

void ov_raise_msg_str(const ov_obj_type_t *exc_type, const char *msg) {
    ov_obj_t arg = ov_obj_new_str(msg, strlen(msg));
    nlr_raise(ov_obj_new_exception_args(exc_type, 1, &arg));
}

void ov_raise_type(const ov_obj_type_t *exc_type) { nlr_raise(ov_obj_new_exception(exc_type)); }

void ov_raise_type_arg(const ov_obj_type_t *exc_type, ov_obj_t arg) {
    nlr_raise(ov_obj_new_exception_args(exc_type, 1, &arg));
}

#define OV_DEFINE_RAISE(name)                                                     \
    void ov_raise_##name(ov_rom_error_text_t msg) { ov_raise_msg(&ov_type_##name, msg); }
#define OV_DEFINE_RAISE_VARG(name)                                                \
    void ov_raise_##name##_varg(ov_rom_error_text_t fmt, ...) {                   \
        va_list args;                                                             \
        va_start(args, fmt);                                                      \
        ov_obj_t exc = ov_obj_new_exception_msg_vlist(&ov_type_##name, fmt, args); \
        va_end(args);                                                             \
        nlr_raise(exc);                                                           \
    }

OV_DEFINE_RAISE(ValueError)
OV_DEFINE_RAISE(TypeError)
OV_DEFINE_RAISE(AttributeError)
OV_DEFINE_RAISE(RuntimeError)
OV_DEFINE_RAISE(IndexError)
OV_DEFINE_RAISE(NotImplementedError)
OV_DEFINE_RAISE_VARG(ValueError)
OV_DEFINE_RAISE_VARG(TypeError)
OV_DEFINE_RAISE_VARG(RuntimeError)
OV_DEFINE_RAISE_VARG(IndexError)
OV_DEFINE_RAISE_VARG(NotImplementedError)
OV_DEFINE_RAISE_VARG(OverflowError)

void ov_raise_ZeroDivisionError() {
    ov_raise_msg(&ov_type_ZeroDivisionError, OV_COMPRESSED_ROM_TEXT("division by zero"));
}

void ov_raise_StopIteration(ov_obj_t arg) {
    if (arg == ov_const_none) {
        ov_raise_type(&ov_type_StopIteration);
    }
    ov_raise_type_arg(&ov_type_StopIteration, arg);
}

void ov_raise_OSError(int errno_) { ov_raise_type_arg(&ov_type_OSError, OV_OBJ_NEW_SMALL_INT(errno_)); }

void ov_raise_OSError_msg(ov_rom_error_text_t msg) { ov_raise_msg(&ov_type_OSError, msg); }

void ov_raise_recursion_depth() {
    ov_raise_msg(&ov_type_RuntimeError, OV_COMPRESSED_ROM_TEXT("maximum recursion depth exceeded"));
}

void ov_raise_TypeError_int_conversion(ov_obj_t arg) {
    ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("can't convert %s to int"), ov_obj_get_type_str(arg));
}

// ---- calls ----

ov_obj_t ov_call_function_n_kw(ov_obj_t fun, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    const ov_obj_type_t *type = ov_obj_get_type(fun);
    if (!OV_OBJ_TYPE_HAS_SLOT(type, call)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("'%s' object isn't callable"), ov_obj_get_type_str(fun));
    }
    return OV_OBJ_TYPE_GET_SLOT(type, call)(fun, n_args, n_kw, args);
}

ov_obj_t ov_call_function_0(ov_obj_t fun) { return ov_call_function_n_kw(fun, 0, 0, nullptr); }
ov_obj_t ov_call_function_1(ov_obj_t fun, ov_obj_t arg) { return ov_call_function_n_kw(fun, 1, 0, &arg); }
ov_obj_t ov_call_function_2(ov_obj_t fun, ov_obj_t arg1, ov_obj_t arg2) {
    ov_obj_t args[2] = {arg1, arg2};
    return ov_call_function_n_kw(fun, 2, 0, args);
}

ov_obj_t ov_call_method_n_kw(size_t n_args, size_t n_kw, const ov_obj_t *args) {
    bool has_self = args[1] != OV_OBJ_NULL;
    return ov_call_function_n_kw(args[0], n_args + has_self, n_kw, args + 2 - has_self);
}

// Looks the attribute up in a native type's namespace and its bases.
static ov_obj_t lookup_in_type(const ov_obj_type_t *type, qstr attr) {
    for (int depth = 0; type && depth < 32; depth++) {
        if (OV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            ov_map_t *map = (ov_map_t *)&OV_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
            ov_map_elem_t *elem = ov_map_lookup(map, OV_OBJ_NEW_QSTR(attr), OV_MAP_LOOKUP);
            if (elem) {
                return elem->value;
            }
        }
        if (!OV_OBJ_TYPE_HAS_SLOT(type, parent)) {
            break;
        }
        const ov_obj_base_t *parent = (const ov_obj_base_t *)OV_OBJ_TYPE_GET_SLOT(type, parent);
        if (parent->type != &ov_type_type) {
            break; // several bases are searched by the class machinery
        }
        type = (const ov_obj_type_t *)parent;
    }
    return OV_OBJ_NULL;
}

void ov_load_method_maybe(ov_obj_t base, qstr attr, ov_obj_t *dest) {
    dest[0] = OV_OBJ_NULL;
    dest[1] = OV_OBJ_NULL;
    const ov_obj_type_t *type = ov_obj_get_type(base);
    if (OV_OBJ_TYPE_HAS_SLOT(type, attr)) {
        OV_OBJ_TYPE_GET_SLOT(type, attr)(base, attr, dest);
        if (dest[1] != OV_OBJ_SENTINEL) {
            return;
        }
        dest[1] = OV_OBJ_NULL;
    }
    ov_obj_t member = lookup_in_type(type, attr);
    if (member == OV_OBJ_NULL) {
        return;
    }
    if (ov_obj_get_type(member)->flags & OV_TYPE_FLAG_BIND_SELF) {
        dest[0] = member;
        dest[1] = base;
    } else {
        dest[0] = member;
    }
}

ov_obj_t ov_unary_op(ov_unary_op_t op, ov_obj_t arg) {
    const ov_obj_type_t *type = ov_obj_get_type(arg);
    if (OV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        ov_obj_t r = OV_OBJ_TYPE_GET_SLOT(type, unary_op)(op, arg);
        if (r != OV_OBJ_NULL) {
            return r;
        }
    }
    if (op == OV_UNARY_OP_HASH) {
        return ov_obj_hash(arg);
    }
    ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("unsupported type for %q: '%s'"),
                            (qstr)ov_unary_op_method_name[op], ov_obj_get_type_str(arg));
}

// ---- pending exceptions ----

void ov_sched_keyboard_interrupt() {
    ov_obj_t kbd = OV_STATE_VM(ov_kbd_exception);
    if (kbd == OV_OBJ_NULL) {
        return; // no interpreter exists
    }
    ov_obj_exception_t *exc = (ov_obj_exception_t *)OV_OBJ_TO_PTR(kbd);
    exc->traceback = (ov_obj_traceback_t *)&ov_const_empty_traceback_obj;
    OV_STATE_THREAD(ov_pending_exception) = kbd;
}

bool ov_hal_is_interrupted() { return OV_STATE_THREAD(ov_pending_exception) != OV_OBJ_NULL; }

void ov_handle_pending_internal(int behaviour) {
    if (behaviour == OV_HANDLE_PENDING_CALLBACKS_ONLY) {
        return;
    }
    if (OV_STATE_THREAD(ov_pending_exception) == OV_OBJ_NULL) {
        return;
    }
    ov_uint_t atomic = OV_BEGIN_ATOMIC_SECTION();
    ov_obj_t exc = OV_STATE_THREAD(ov_pending_exception);
    OV_STATE_THREAD(ov_pending_exception) = OV_OBJ_NULL;
    OV_END_ATOMIC_SECTION(atomic);
    if (exc != OV_OBJ_NULL && behaviour == OV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS) {
        nlr_raise(exc);
    }
}

// ---- finalisers ----

void ov_gc_finalise_obj(void *obj) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ov_obj_t dest[2];
        ov_load_method_maybe(OV_OBJ_FROM_PTR(obj), OV_QSTR___del__, dest);
        if (dest[0] != OV_OBJ_NULL) {
            ov_call_method_n_kw(0, 0, dest);
        }
        nlr_pop();
    } else {
        // An exception from __del__ is reported and does not stop the collection.
        ov_obj_print_exception(&ov_plat_print, OV_OBJ_FROM_PTR(nlr.ret_val));
    }
}
