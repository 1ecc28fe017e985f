// The runtime: the per-run interpreter set-up, raising, calls and method
// lookup on native types, the pending-exception mechanism and finalisers.
#include "py/runtime.h"

#include "py/mpz.h"

#include <stdio.h>
#include <string.h>

#include "py/gc.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/builtin.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/ovprint.h"
#include "py/qstr.h"
#include "py/stream.h"

// Sets up the interpreter's state for a run in ov_init, then serves running code with name lookup,
// calls, attribute access and raising. Python errors are built as exception objects and leave
// through nlr_raise, a jump that does not return, so any cleanup has to come before it. Method
// lookups fill a two-slot array, function then self or null, which ov_call_method_n_kw takes as
// the head of its argument list. Namespaces and the pending exception live in shared OV_STATE
// fields, so ov_init has to run first; ov_sched_keyboard_interrupt sets the pending exception and
// ov_handle_pending_internal takes it.
volatile int ov_interrupt_char = -1;

void ov_obj_exception_init_emergency();

// ---- start and end ----

namespace {
// Gives the inline ov_native_poll an address that can be stored in mpz_poll. A pending exception
// is raised from inside the poll, so the big-integer operation that called it may be left by a
// jump and not resume.
void poll_from_mpz() { ov_native_poll(); }
} // namespace

// The state is reset before any field is filled, since later steps store into it. The qstr table
// is set up before the first map lookups that use qstr keys.
void ov_init() {
    ov_state_reset();
    mpz_poll = poll_from_mpz; // long big-integer operations take Ctrl-C
    mpz_stack_has_room = ov_cstack_has_room;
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

    // One dict serves as both locals and globals at the top level, so ov_load_name can skip the
    // locals lookup when the two pointers are equal. It starts with room for the single __name__
    // entry stored next.
    ov_obj_dict_t *main_dict = ov_obj_malloc(ov_obj_dict_t, &ov_type_dict);
    ov_map_init(&main_dict->map, 1);
    ov_map_lookup(&main_dict->map, OV_OBJ_NEW_QSTR(OV_QSTR___name__), OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value =
        OV_OBJ_NEW_QSTR(OV_QSTR___main__);
    OV_STATE_VM(dict_main) = main_dict;
    OV_STATE_VM(ov_module_builtins_override_dict) = nullptr;
    OV_STATE_THREAD(dict_locals) = main_dict;
    OV_STATE_THREAD(dict_globals) = main_dict;

    ov_obj_t empty = OV_OBJ_NEW_QSTR(OV_QSTR_);
    OV_SYS_PATH = ov_obj_new_list(1, &empty);
    OV_STATE_VM(ov_sys_argv_obj) = ov_obj_new_list(0, nullptr);
}

// Drops the chains of jump targets and jump callbacks, so nothing started afterwards can jump into
// stack frames of the finished run. The heap and the dicts are not touched here.
void ov_deinit() {
    OV_STATE_THREAD(nlr_top) = nullptr;
    OV_STATE_THREAD(nlr_jump_callback_top) = nullptr;
}

// ---- failures ----

void ov_fatal(const char *msg) { ov_port_fatal_error(msg); }

// The message is formatted into a fixed stack buffer, so reporting needs no heap. A text longer
// than 159 characters is cut off by snprintf.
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
    // va_end has to come before the raise, because nlr_raise jumps away and nothing after it runs.
    va_end(args);
    nlr_raise(exc);
}

void ov_raise_msg_vlist(const ov_obj_type_t *exc_type, ov_rom_error_text_t fmt, va_list args) {
    nlr_raise(ov_obj_new_exception_msg_vlist(exc_type, fmt, args));
}

// For messages held as ordinary C strings. The text becomes the exception's single argument as it
// stands, so a percent sign in it is not read as a format.
void ov_raise_msg_str(const ov_obj_type_t *exc_type, const char *msg) {
    ov_obj_t arg = ov_obj_new_str(msg, strlen(msg));
    nlr_raise(ov_obj_new_exception_args(exc_type, 1, &arg));
}

void ov_raise_type(const ov_obj_type_t *exc_type) { nlr_raise(ov_obj_new_exception(exc_type)); }

void ov_raise_type_arg(const ov_obj_type_t *exc_type, ov_obj_t arg) {
    nlr_raise(ov_obj_new_exception_args(exc_type, 1, &arg));
}

// OV_DEFINE_RAISE(ValueError) expands to ov_raise_ValueError, which passes &ov_type_ValueError to
// ov_raise_msg. The name is pasted both into the function and into the type, so an ov_type_ object
// of that name must exist.
#define OV_DEFINE_RAISE(name)                                                     \
    void ov_raise_##name(ov_rom_error_text_t msg) { ov_raise_msg(&ov_type_##name, msg); }
// The formatting variant repeats the body of ov_raise_msg_varg, since C++ cannot hand a "..." list
// on to another variadic function; only a va_list can be passed along.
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
OV_DEFINE_RAISE_VARG(AttributeError)

void ov_raise_ZeroDivisionError() {
    ov_raise_msg(&ov_type_ZeroDivisionError, OV_COMPRESSED_ROM_TEXT("division by zero"));
}

void ov_raise_StopIteration(ov_obj_t arg) {
    // None yields an exception without arguments, while any other value becomes its one argument.
    // No else is needed, because ov_raise_type does not return.
    if (arg == ov_const_none) {
        ov_raise_type(&ov_type_StopIteration);
    }
    ov_raise_type_arg(&ov_type_StopIteration, arg);
}

void ov_raise_OSError(int errno_) { ov_raise_type_arg(&ov_type_OSError, OV_OBJ_NEW_SMALL_INT(errno_)); }

void ov_raise_OSError_msg(ov_rom_error_text_t msg) { ov_raise_msg(&ov_type_OSError, msg); }

// The exception carries two arguments, the error number first and the string second, where
// ov_raise_OSError attaches the number alone.
void ov_raise_OSError_errno_str(int errno_, ov_obj_t str) {
    ov_obj_t args[2] = {OV_OBJ_NEW_SMALL_INT(errno_), str};
    nlr_raise(ov_obj_new_exception_args(&ov_type_OSError, 2, args));
}

void ov_raise_recursion_depth() {
    ov_raise_msg(&ov_type_RuntimeError, OV_COMPRESSED_ROM_TEXT("maximum recursion depth exceeded"));
}

void ov_raise_TypeError_int_conversion(ov_obj_t arg) {
    ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("can't convert %s to int"), ov_obj_get_type_str(arg));
}

// ---- namespaces ----

ov_obj_t ov_load_global(qstr qst) {
    // Lookup order is globals, then the builtins override dict if one exists, then the builtins
    // table in ROM; the first hit wins. A program can thus shadow a builtin either in its own
    // globals or through the override dict, without the ROM table changing.
    ov_map_elem_t *elem = ov_map_find_qstr(&OV_STATE_THREAD(dict_globals)->map, qst);
    if (elem) {
        return elem->value;
    }
    if (OV_STATE_VM(ov_module_builtins_override_dict)) {
        elem = ov_map_lookup(&OV_STATE_VM(ov_module_builtins_override_dict)->map, OV_OBJ_NEW_QSTR(qst),
                             OV_MAP_LOOKUP);
        if (elem) {
            return elem->value;
        }
    }
    elem = ov_map_lookup_rom(&ov_module_builtins_globals.map, qst);
    if (elem) {
        return elem->value;
    }
    ov_raise_msg_varg(&ov_type_NameError, OV_COMPRESSED_ROM_TEXT("name '%q' isn't defined"), qst);
}

ov_obj_t ov_load_name(qstr qst) {
    // When locals and globals are the same dict, as ov_init leaves them, searching locals would
    // only repeat the first step of ov_load_global.
    if (OV_STATE_THREAD(dict_locals) != OV_STATE_THREAD(dict_globals)) {
        ov_map_elem_t *elem =
            ov_map_lookup(&OV_STATE_THREAD(dict_locals)->map, OV_OBJ_NEW_QSTR(qst), OV_MAP_LOOKUP);
        if (elem) {
            return elem->value;
        }
    }
    return ov_load_global(qst);
}

ov_obj_t ov_load_build_class() {
    // Follows the same override rule as ov_load_global but skips the globals, so a global variable
    // called __build_class__ does not affect class statements.
    if (OV_STATE_VM(ov_module_builtins_override_dict)) {
        ov_map_elem_t *elem = ov_map_lookup(&OV_STATE_VM(ov_module_builtins_override_dict)->map,
                                            OV_OBJ_NEW_QSTR(OV_QSTR___build_class__), OV_MAP_LOOKUP);
        if (elem) {
            return elem->value;
        }
    }
    return OV_OBJ_FROM_PTR(&ov_builtin___build_class___obj);
}

// The name forms write to the current locals and the global forms to the current globals; while
// both fields point at one dict they have the same effect. Neither touches the builtins.
void ov_store_name(qstr qst, ov_obj_t obj) { ov_obj_dict_store(OV_OBJ_FROM_PTR(OV_STATE_THREAD(dict_locals)), OV_OBJ_NEW_QSTR(qst), obj); }
void ov_store_global(qstr qst, ov_obj_t obj) { ov_obj_dict_store(OV_OBJ_FROM_PTR(OV_STATE_THREAD(dict_globals)), OV_OBJ_NEW_QSTR(qst), obj); }
void ov_delete_name(qstr qst) { ov_obj_dict_delete(OV_OBJ_FROM_PTR(OV_STATE_THREAD(dict_locals)), OV_OBJ_NEW_QSTR(qst)); }
void ov_delete_global(qstr qst) { ov_obj_dict_delete(OV_OBJ_FROM_PTR(OV_STATE_THREAD(dict_globals)), OV_OBJ_NEW_QSTR(qst)); }

// ---- calls ----

ov_obj_t ov_call_function_n_kw(ov_obj_t fun, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    // Each call in this file goes through here. args holds n_args positional values followed by
    // n_kw key and value pairs, so n_args + 2 * n_kw entries in total; a type without a call slot
    // raises TypeError.
    const ov_obj_type_t *type = ov_obj_get_type(fun);
    if (OV_LIKELY(OV_OBJ_TYPE_HAS_SLOT(type, call))) {
        return OV_OBJ_TYPE_GET_SLOT(type, call)(fun, n_args, n_kw, args);
    }
    ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("'%q' object isn't callable"), (qstr)type->name);
}

ov_obj_t ov_call_function_0(ov_obj_t fun) { return ov_call_function_n_kw(fun, 0, 0, nullptr); }
// The callee receives the address of this function's own parameter, which is valid only until the
// call returns.
ov_obj_t ov_call_function_1(ov_obj_t fun, ov_obj_t arg) { return ov_call_function_n_kw(fun, 1, 0, &arg); }
ov_obj_t ov_call_function_2(ov_obj_t fun, ov_obj_t arg1, ov_obj_t arg2) {
    ov_obj_t args[2] = {arg1, arg2};
    return ov_call_function_n_kw(fun, 2, 0, args);
}

ov_obj_t ov_call_method_n_kw(size_t n_args, size_t n_kw, const ov_obj_t *args) {
    // The bool shifts both the count and the start. With args = (f, self, a, b) and n_args 2, the
    // call gets 3 arguments from args + 1; with a null in the self slot it gets 2 from args + 2.
    // No copying is needed, because self already sits right before the arguments.
    bool has_self = args[1] != OV_OBJ_NULL;
    return ov_call_function_n_kw(args[0], n_args + has_self, n_kw, args + 2 - has_self);
}

ov_obj_t ov_call_method_self_n_kw(ov_obj_t meth, ov_obj_t self, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    // self and the arguments go together into a block on the Python stack.
    size_t n_total = 1 + n_args + 2 * n_kw;
    // With 2 positional arguments and 1 keyword pair, n_total is 1 + 2 + 2 = 5: self takes slot 0
    // and the other 4 values are copied behind it. The result is held in a local, so the block can
    // be given back before returning.
    ov_obj_t *block = (ov_obj_t *)ov_pystack_alloc(n_total * sizeof(ov_obj_t));
    block[0] = self;
    memcpy(block + 1, args, (n_total - 1) * sizeof(ov_obj_t));
    ov_obj_t result = ov_call_function_n_kw(meth, n_args + 1, n_kw, block);
    ov_pystack_free(block);
    return result;
}

ov_obj_t ov_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const ov_obj_t *args) {
    ov_obj_t fun = *args++;
    ov_obj_t self = OV_OBJ_NULL;
    // The self slot is present in args whenever have_self is true, even if it holds null, so it
    // must be stepped over in both cases for the argument indexes below to line up.
    if (have_self) {
        self = *args++; // may be null when the method pair held a plain value
    }
    // The low byte is the positional count and the next byte the keyword count: 0x0203 means 3
    // positional and 2 keyword entries. The star bitmap then follows them at args[3 + 2 * 2],
    // which is args[7]. A starred argument counts as one entry here, and so does a ** mapping.
    size_t n_args = n_args_n_kw & 0xff;
    size_t n_kw = (n_args_n_kw >> 8) & 0xff;
    ov_uint_t star_args = (ov_uint_t)OV_OBJ_SMALL_INT_VALUE(args[n_args + 2 * n_kw]);
    // Which positional arguments are starred, one bit each; the compiler
    // stars none beyond the bitmap's width, and neither may loaded code.
    auto starred = [star_args](size_t i) { return i < 8 * sizeof(ov_uint_t) && (star_args & ((ov_uint_t)1 << i)); };

    // Size hints from the lengths that are known up front.
    size_t pos_hint = 0;
    size_t kw_hint = 0;
    for (size_t i = 0; i < n_args; i++) {
        if (starred(i)) {
            // The hint adds the length minus one, as the starred argument itself is already
            // counted in n_args. An iterable of unknown length gives null and adds nothing, which
            // leaves the growth to ensure.
            ov_obj_t len = ov_obj_len_maybe(args[i]);
            if (len != OV_OBJ_NULL && OV_OBJ_SMALL_INT_VALUE(len) > 0) {
                pos_hint += (size_t)OV_OBJ_SMALL_INT_VALUE(len) - 1;
            }
        }
    }
    for (size_t i = 0; i < n_kw; i++) {
        ov_obj_t key = args[n_args + 2 * i];
        ov_obj_t value = args[n_args + 2 * i + 1];
        // A null key marks a ** argument whose value is the mapping. Only the size of a dict is
        // known without running its methods, so other mappings add no hint.
        if (key == OV_OBJ_NULL && ov_obj_is_type(value, &ov_type_dict)) {
            size_t len = ((ov_obj_dict_t *)OV_OBJ_TO_PTR(value))->map.used;
            kw_hint += len ? len - 1 : 0;
        }
    }
    // For f(a, *t, k=v) with t a tuple of 3 and no self: n_args is 2, pos_hint 2, n_kw 1 and
    // kw_hint 0, giving 2 + 2 + 2 = 6 slots, exactly a, three items, k and v. The figure is only
    // an estimate, so each write below is still preceded by ensure, apart from self.
    size_t alloc = (self != OV_OBJ_NULL) + n_args + pos_hint + 2 * (n_kw + kw_hint);
    // The floor of four leaves iterables of unknown length some room before the first growth, and
    // guarantees the slot that self takes unchecked.
    if (alloc < 4) {
        alloc = 4;
    }
    ov_obj_t *array = (ov_obj_t *)ov_pystack_alloc(alloc * sizeof(ov_obj_t));
    size_t pos = 0;
    // Makes room for need more entries after pos, doubling so that one-by-one appends stay cheap.
    // With alloc and pos both 4, a need of 1 gives 8 slots, while a need of 10 gives 14 because
    // doubling would not be enough.
    auto ensure = [&](size_t need) {
        if (pos + need > alloc) {
            // Growing in place: the block is the newest on the Python stack.
            size_t new_alloc = alloc * 2 > pos + need ? alloc * 2 : pos + need;
            // Freeing moves the stack top back to the start of the array, and the allocation that
            // follows starts there again, so the entries stay in place without a copy. Anything
            // allocated above the array must have been given back by now, since this free would
            // drop it too.
            ov_pystack_free(array);
            ov_obj_t *grown = (ov_obj_t *)ov_pystack_alloc(new_alloc * sizeof(ov_obj_t));
            if (grown != array) {
                ov_fatal("star-call array moved");
            }
            alloc = new_alloc;
        }
    };
    if (self != OV_OBJ_NULL) {
        array[pos++] = self;
    }
    for (size_t i = 0; i < n_args; i++) {
        ov_obj_t arg = args[i];
        if (!starred(i)) {
            ensure(1);
            array[pos++] = arg;
            continue;
        }
        size_t len;
        ov_obj_t *items;
        // Tuples and lists are copied in one block. The list test fills len and items itself, but
        // for a tuple the || stops before it runs, so the tuple branch inside has to fetch them.
        if (ov_obj_is_type(arg, &ov_type_tuple) || ov_obj_list_get_maybe(arg, &len, &items)) {
            if (ov_obj_is_type(arg, &ov_type_tuple)) {
                ov_obj_tuple_get(arg, &len, &items);
            }
            ensure(len);
            memcpy(array + pos, items, len * sizeof(ov_obj_t));
            pos += len;
        } else {
            ov_obj_iter_buf_t iter_buf;
            ov_obj_t iterable = ov_getiter(arg, &iter_buf);
            ov_obj_t item;
            // The length is not known in advance, so room is made for one item at a time.
            // Producing an item may run Python code, which is why ensure is called after
            // ov_iternext and right before the write.
            while ((item = ov_iternext(iterable)) != OV_OBJ_STOP_ITERATION) {
                ensure(1);
                array[pos++] = item;
            }
        }
    }
    // Everything stored so far is positional, including self and the unpacked items. The count is
    // taken here because pos goes on to cover the keyword pairs as well.
    size_t n_pos = pos;
    ensure(2 * (n_kw + kw_hint));
    size_t n_kw_out = 0;
    for (size_t i = 0; i < n_kw; i++) {
        ov_obj_t key = args[n_args + 2 * i];
        ov_obj_t value = args[n_args + 2 * i + 1];
        // An ordinary keyword is copied as a pair. Repeated names are not merged here: f(k=1,
        // **{'k': 2}) hands the callee two pairs for k.
        if (key != OV_OBJ_NULL) {
            ensure(2);
            array[pos++] = key;
            array[pos++] = value;
            n_kw_out++;
            continue;
        }
        if (ov_obj_is_type(value, &ov_type_dict)) {
            ov_map_t *map = &((ov_obj_dict_t *)OV_OBJ_TO_PTR(value))->map;
            // The walk covers alloc slots rather than used, because filled entries need not be
            // contiguous; the filled test skips the gaps.
            for (size_t j = 0; j < map->alloc; j++) {
                if (ov_map_slot_is_filled(map, j)) {
                    ensure(2);
                    // Keys are passed on as interned qstr objects, so the callee sees qstr keys
                    // from a dict and from any other mapping alike.
                    array[pos++] = OV_OBJ_NEW_QSTR(ov_obj_str_intern_checked(map->table[j].key));
                    array[pos++] = map->table[j].value;
                    n_kw_out++;
                }
            }
        } else {
            // Another mapping: its keys(), then __getitem__ for each key.
            ov_obj_t dest[3];
            // dest has a third slot so that it can serve directly as a call's argument list:
            // function, self, key. The keys() call uses only the first two, then the same array is
            // refilled for __getitem__.
            ov_load_method(value, OV_QSTR_keys, dest);
            ov_obj_t keys = ov_call_method_n_kw(0, 0, dest);
            ov_load_method(value, OV_QSTR___getitem__, dest);
            ov_obj_iter_buf_t iter_buf;
            ov_obj_t iterable = ov_getiter(keys, &iter_buf);
            ov_obj_t k;
            while ((k = ov_iternext(iterable)) != OV_OBJ_STOP_ITERATION) {
                ensure(2);
                array[pos++] = OV_OBJ_NEW_QSTR(ov_obj_str_intern_checked(k));
                // Only the key slot changes from one round to the next; the looked-up method and
                // self in dest[0] and dest[1] are reused for every key.
                dest[2] = k;
                array[pos++] = ov_call_method_n_kw(1, 0, dest);
                n_kw_out++;
            }
        }
    }
    // n_kw_out, not n_kw, is the real number of pairs: a ** mapping of 3 entries counted once in
    // n_kw but adds 3 pairs, and an empty one adds none.
    ov_obj_t result = ov_call_function_n_kw(fun, n_pos, n_kw_out, array);
    ov_pystack_free(array);
    return result;
}

// ---- attributes ----

void ov_convert_member_lookup(ov_obj_t self, const ov_obj_type_t *type, ov_obj_t member, ov_obj_t *dest) {
    // Turns a raw class member into the function and self pair for a call. Several branches write
    // only dest[0], so the caller must have set dest[1] to null beforehand, or a stale value would
    // be passed as self.
    const ov_obj_type_t *m_type = ov_obj_get_type(member);
    if ((m_type->flags & OV_TYPE_FLAG_BIND_SELF) && !(m_type->flags & OV_TYPE_FLAG_NATIVE_FUNCTION)) {
        dest[0] = member;
        dest[1] = self;
    } else if (m_type->flags & OV_TYPE_FLAG_NATIVE_FUNCTION) {
        // A native function found through a user class is handed out as a plain value without
        // self, whereas on a native type it is bound to the instance.
        if (type->flags & OV_TYPE_FLAG_USER_CLASS) {
            dest[0] = member;
        } else if (self != OV_OBJ_NULL || type == &ov_type_object) {
            dest[0] = member;
            dest[1] = self;
        } else {
            // Looked up on the native type itself: calls check their self.
            dest[0] = ov_obj_new_checked_fun(type, member);
        }
    } else if (m_type == &ov_type_staticmethod) {
        dest[0] = ((ov_obj_static_class_method_t *)OV_OBJ_TO_PTR(member))->fun;
    } else if (m_type == &ov_type_classmethod) {
        ov_obj_t cls;
        // A class method receives a class in place of self: the type searched when there is no
        // self, self when that is already a type, otherwise the type of the instance.
        if (self == OV_OBJ_NULL) {
            cls = OV_OBJ_FROM_PTR(type);
        } else if (ov_obj_is_type(self, &ov_type_type)) {
            cls = self;
        } else {
            cls = OV_OBJ_FROM_PTR(ov_obj_get_type(self));
        }
        dest[0] = ((ov_obj_static_class_method_t *)OV_OBJ_TO_PTR(member))->fun;
        dest[1] = cls;
    } else if (m_type == &ov_type_property && self != OV_OBJ_NULL && !(type->flags & OV_TYPE_FLAG_USER_CLASS)) {
        // The getter runs during the lookup, and its result is returned as a plain value with
        // dest[1] left null. On a user class, or without an instance, the property object itself
        // falls through to the last branch.
        ov_obj_t getter = ((ov_obj_property_t *)OV_OBJ_TO_PTR(member))->proxy[0];
        if (getter == ov_const_none) {
            ov_raise_AttributeError(OV_COMPRESSED_ROM_TEXT("unreadable attribute"));
        }
        dest[0] = ov_call_function_1(getter, self);
    } else {
        dest[0] = member;
    }
}

namespace {

// The members of an instance of a user class when its attribute handler
// would look in them first for attr; null otherwise.
inline ov_map_t *user_instance_members(ov_obj_t base, qstr attr) {
    // The cast at the end is valid only for objects whose attr slot is ov_obj_instance_attr, so
    // values that are not heap or ROM objects and types with another handler are turned away
    // first. __class__ and __next__ are excluded because ov_load_method_maybe answers them before
    // it asks the attr slot.
    if (!ov_obj_is_obj(base)) {
        return nullptr;
    }
    const ov_obj_type_t *type = ov_obj_get_type(base);
    if (!OV_OBJ_TYPE_HAS_SLOT(type, attr) || OV_OBJ_TYPE_GET_SLOT(type, attr) != ov_obj_instance_attr ||
        attr == OV_QSTR___class__ || attr == OV_QSTR___next__) {
        return nullptr;
    }
    return &((ov_obj_instance_t *)OV_OBJ_TO_PTR(base))->members;
}

} // namespace

void ov_load_method_maybe(ov_obj_t obj, qstr attr, ov_obj_t *dest) {
    dest[0] = OV_OBJ_NULL;
    dest[1] = OV_OBJ_NULL;
    // On an instance of a user class without accessors of its own: a member,
    // or a function of the class itself bound to the instance. Everything
    // else takes the general path.
    if (ov_map_t *members = user_instance_members(obj, attr)) {
        // Instance members come before the class, so a function stored on the instance hides a
        // method of the same name and is returned without self.
        if (ov_map_elem_t *elem = ov_map_find_qstr(members, attr)) {
            dest[0] = elem->value;
            return;
        }
        const ov_obj_type_t *type = ov_obj_get_type(obj);
        if (!(type->flags & OV_TYPE_FLAG_SPECIAL_ACCESSORS) && OV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            ov_map_elem_t *elem = ov_map_find_qstr((ov_map_t *)&OV_OBJ_TYPE_GET_SLOT(type, locals_dict)->map, attr);
            if (elem != nullptr) {
                const ov_obj_type_t *m_type = ov_obj_get_type(elem->value);
                // Both flags are tested in one comparison: the member must bind self and must not
                // be native. Native functions, static and class methods and properties need the
                // conversion rules and go on to the general path.
                if ((m_type->flags & (OV_TYPE_FLAG_BIND_SELF | OV_TYPE_FLAG_NATIVE_FUNCTION)) == OV_TYPE_FLAG_BIND_SELF) {
                    dest[0] = elem->value;
                    dest[1] = obj;
                    return;
                }
            }
        }
    }
    const ov_obj_type_t *type = ov_obj_get_type(obj);
    if (attr == OV_QSTR___class__) {
        dest[0] = OV_OBJ_FROM_PTR(type);
        return;
    }
    if (attr == OV_QSTR___next__ && (type->flags & OV_TYPE_FLAG_ITER_SLOT_MASK)) {
        dest[0] = OV_OBJ_FROM_PTR(&ov_builtin_next_obj);
        dest[1] = obj;
        return;
    }
    if (OV_OBJ_TYPE_HAS_SLOT(type, attr)) {
        OV_OBJ_TYPE_GET_SLOT(type, attr)(obj, attr, dest);
        // An attr handler leaves the sentinel in dest[1] to ask for the search to go on in the
        // type's locals dict. Any other value means its answer is final, including a null dest[0]
        // for not found. The sentinel is cleared before going on so that it cannot be taken for
        // self.
        if (dest[1] != OV_OBJ_SENTINEL) {
            return;
        }
        dest[1] = OV_OBJ_NULL;
    }
    if (OV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
        ov_obj_t member = ov_obj_type_lookup_native(type, attr);
        if (member == OV_OBJ_NULL) {
            return;
        }
        if (ov_obj_is_type(member, &ov_type_property) && !(type->flags & OV_TYPE_FLAG_SPECIAL_ACCESSORS)) {
            return; // such types serve their properties from the attr slot
        }
        ov_convert_member_lookup(obj, type, member, dest);
    }
}

void ov_load_method(ov_obj_t base, qstr attr, ov_obj_t *dest) {
    // The quiet lookup does the work; a null dest[0] is turned into AttributeError here, with
    // separate wording when the base is itself a type.
    ov_load_method_maybe(base, attr, dest);
    if (dest[0] == OV_OBJ_NULL) {
        if (ov_obj_is_type(base, &ov_type_type)) {
            ov_raise_AttributeError_varg(OV_COMPRESSED_ROM_TEXT("type object '%q' has no attribute '%q'"),
                                         (qstr)((const ov_obj_type_t *)OV_OBJ_TO_PTR(base))->name, attr);
        }
        ov_raise_AttributeError_varg(OV_COMPRESSED_ROM_TEXT("'%s' object has no attribute '%q'"),
                                     ov_obj_get_type_str(base), attr);
    }
}

void ov_load_method_protected(ov_obj_t obj, qstr attr, ov_obj_t *dest, bool catch_all_exc) {
    nlr_buf_t nlr;
    // Getters and attribute handlers may raise during a lookup. An AttributeError, or any
    // exception if catch_all_exc is set, is reported as not found; others are passed on to the
    // next handler. dest is cleared in the first case because the interrupted lookup may have
    // filled part of it.
    if (nlr_push(&nlr) == 0) {
        ov_load_method_maybe(obj, attr, dest);
        nlr_pop();
    } else {
        ov_obj_t exc = OV_OBJ_FROM_PTR(nlr.ret_val);
        if (!catch_all_exc && !ov_obj_exception_match(exc, OV_OBJ_FROM_PTR(&ov_type_AttributeError))) {
            nlr_jump(nlr.ret_val);
        }
        dest[0] = OV_OBJ_NULL;
        dest[1] = OV_OBJ_NULL;
    }
}


ov_obj_t ov_load_attr(ov_obj_t base, qstr attr) {
    // Data members are the common case and are returned without building a method pair. A lookup
    // that does yield a self is wrapped into a bound method object, which ov_load_method lets
    // callers avoid when they call at once.
    if (ov_map_t *members = user_instance_members(base, attr)) {
        if (ov_map_elem_t *elem = ov_map_find_qstr(members, attr)) {
            return elem->value;
        }
    }
    ov_obj_t dest[2];
    ov_load_method(base, attr, dest);
    if (dest[1] == OV_OBJ_NULL) {
        return dest[0];
    }
    return ov_obj_new_bound_meth(dest[0], dest[1]);
}

void ov_store_attr(ov_obj_t base, qstr attr, ov_obj_t value) {
    // A new value for a member that exists already, in a class without
    // accessors of its own (value null deletes).
    if (ov_map_t *members = value != OV_OBJ_NULL ? user_instance_members(base, attr) : nullptr) {
        // Only the value of an existing entry is replaced, so the map does not grow here. New
        // names, deletions and classes with special accessors go through the attr slot below.
        if (!(ov_obj_get_type(base)->flags & OV_TYPE_FLAG_SPECIAL_ACCESSORS)) {
            if (ov_map_elem_t *elem = ov_map_find_qstr(members, attr)) {
                elem->value = value;
                return;
            }
        }
    }
    const ov_obj_type_t *type = ov_obj_get_type(base);
    if (OV_OBJ_TYPE_HAS_SLOT(type, attr)) {
        // The sentinel in dest[0] tells the handler that this is a store, or a delete when value
        // is null. The handler reports success by setting dest[0] to null; anything else ends in
        // the AttributeError below.
        ov_obj_t dest[2] = {OV_OBJ_SENTINEL, value};
        OV_OBJ_TYPE_GET_SLOT(type, attr)(base, attr, dest);
        if (dest[0] == OV_OBJ_NULL) {
            return;
        }
    } else if (OV_OBJ_TYPE_HAS_SLOT(type, locals_dict) && base != ov_const_none) {
        ov_obj_t member = ov_obj_type_lookup_native(type, attr);
        if (member != OV_OBJ_NULL && ov_obj_is_type(member, &ov_type_property)) {
            ov_obj_property_t *prop = (ov_obj_property_t *)OV_OBJ_TO_PTR(member);
            // proxy holds getter, setter and deleter in that order, with None for an absent one. A
            // store without a setter or a delete without a deleter falls through to the error.
            if (value != OV_OBJ_NULL && prop->proxy[1] != ov_const_none) {
                ov_call_function_2(prop->proxy[1], base, value);
                return;
            }
            if (value == OV_OBJ_NULL && prop->proxy[2] != ov_const_none) {
                ov_call_function_1(prop->proxy[2], base);
                return;
            }
        }
    }
    ov_raise_AttributeError_varg(OV_COMPRESSED_ROM_TEXT("can't set attribute '%q'"), attr);
}

// ---- pending exceptions ----

void ov_sched_keyboard_interrupt() {
    ov_obj_t kbd = OV_STATE_VM(ov_kbd_exception);
    if (kbd == OV_OBJ_NULL) {
        return; // no interpreter exists
    }
    // The exception object is created once in ov_init and used for each interrupt, so nothing is
    // allocated here. Its traceback is put back to the shared empty one, or it would still show
    // the lines of an earlier interrupt. The pending field is set last, once the object is ready.
    ov_obj_exception_t *exc = (ov_obj_exception_t *)OV_OBJ_TO_PTR(kbd);
    exc->traceback = (ov_obj_traceback_t *)&ov_const_empty_traceback_obj;
    OV_STATE_THREAD(ov_pending_exception) = kbd;
}

bool ov_hal_is_interrupted() { return OV_STATE_THREAD(ov_pending_exception) != OV_OBJ_NULL; }

void ov_handle_pending_internal(int behaviour) {
    // Callbacks-only leaves a pending exception in place, so that a later call can still raise it.
    if (behaviour == OV_HANDLE_PENDING_CALLBACKS_ONLY) {
        return;
    }
    if (OV_STATE_THREAD(ov_pending_exception) == OV_OBJ_NULL) {
        return;
    }
    // Reading and clearing form one step: an interrupt arriving between them would otherwise have
    // its exception wiped out unseen. The section is closed before raising, because the jump would
    // skip its end.
    ov_uint_t atomic = OV_BEGIN_ATOMIC_SECTION();
    ov_obj_t exc = OV_STATE_THREAD(ov_pending_exception);
    OV_STATE_THREAD(ov_pending_exception) = OV_OBJ_NULL;
    OV_END_ATOMIC_SECTION(atomic);
    // In the clearing mode the exception has been taken out of the field above and is simply
    // dropped.
    if (exc != OV_OBJ_NULL && behaviour == OV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS) {
        nlr_raise(exc);
    }
}

// ---- finalisers ----

bool ov_gc_finaliser_needs_unlocked(void *obj) {
    const ov_stream_p_t *stream = ov_get_stream(OV_OBJ_FROM_PTR(obj));
    // The answer stays false unless the stream's ioctl writes through the pointer, so objects that
    // are not streams, or streams without ioctl, need nothing special.
    bool unlocked = false;
    int error;
    if (stream && stream->ioctl) {
        stream->ioctl(OV_OBJ_FROM_PTR(obj), OV_STREAM_FINALISE_UNLOCKED, (uintptr_t)&unlocked, &error);
    }
    return unlocked;
}

void ov_gc_finalise_obj(void *obj) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ov_obj_t dest[2];
        ov_load_method_maybe(OV_OBJ_FROM_PTR(obj), OV_QSTR___del__, dest);
        // An object without __del__ is passed over. The pair in dest already has the layout of a
        // call without arguments, and the lookup sits inside the handler too, because it can raise
        // as well.
        if (dest[0] != OV_OBJ_NULL) {
            ov_call_method_n_kw(0, 0, dest);
        }
        nlr_pop();
    } else {
        // An exception from __del__ is reported and does not stop the collection.
        ov_obj_print_exception(&ov_plat_print, OV_OBJ_FROM_PTR(nlr.ret_val));
    }
}
