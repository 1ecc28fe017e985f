// Exceptions: the exception record and its traceback, the native exception
// types, creation (never failing for lack of memory) and printing.
#pragma once

#include <stdarg.h>

#include "py/obj.h"
#include "py/romtext.h"

// Declares the native exception record, the traceback it points to, and the functions that build,
// extend, query and print them. The creation functions take a type object and differ in how the
// arguments arrive: none, an array, a single value, a fixed message or a format. Frames are added
// to a record separately from its creation, so an exception can exist before it has any traceback.
// One macro list names the native types with their bases and generates the declarations of their
// type objects.
struct ov_obj_tuple_t;

// Tracebacks are triples of words: file (qstr), line, function (qstr or 0),
// innermost frame first.
typedef struct {
    ov_obj_base_t base;
    // Both counters are 16 bits wide and would wrap past 65535, so code that grows the traceback
    // has to stop before that.
    uint16_t alloc;
    uint16_t len;
    size_t *data;
} ov_obj_traceback_t;

typedef struct ov_obj_exception_t {
    ov_obj_base_t base;
    struct ov_obj_tuple_t *args;
    ov_obj_traceback_t *traceback;
    // Python's explicit chaining: "raise A from B" makes B the cause of A, whereas context is the
    // exception that was being handled when A was raised.
    ov_obj_t cause;
    ov_obj_t context;
    // Hides the context when the exception is printed without discarding it, as "raise A from
    // None" requires.
    bool suppress_context;
    bool marked;
} ov_obj_exception_t;

extern const ov_obj_type_t ov_type_traceback;
// Const, so frames cannot be stored in it; a traceback that is to grow needs an object of its own.
extern const ov_obj_traceback_t ov_const_empty_traceback_obj;

// Each entry gives a type and its direct base, and each base stands earlier in the list than the
// types derived from it. The bases form the chain that an except clause follows: BrokenPipeError
// leads to ConnectionError, OSError, Exception and BaseException, whose nullptr ends it.
#define OV_EXCEPTION_TYPES(X)                          \
    X(BaseException, nullptr)                          \
    X(SystemExit, BaseException)                       \
    X(KeyboardInterrupt, BaseException)                \
    X(ReloadException, BaseException)                  \
    X(GeneratorExit, BaseException)                    \
    X(Exception, BaseException)                        \
    X(StopIteration, Exception)                        \
    X(StopAsyncIteration, Exception)                   \
    X(ArithmeticError, Exception)                      \
    X(AssertionError, Exception)                       \
    X(AttributeError, Exception)                       \
    X(EOFError, Exception)                             \
    X(ImportError, Exception)                          \
    X(LookupError, Exception)                          \
    X(MemoryError, Exception)                          \
    X(NameError, Exception)                            \
    X(OSError, Exception)                              \
    X(RuntimeError, Exception)                         \
    X(SyntaxError, Exception)                          \
    X(TypeError, Exception)                            \
    X(ValueError, Exception)                           \
    X(Warning, Exception)                              \
    X(OverflowError, ArithmeticError)                  \
    X(ZeroDivisionError, ArithmeticError)              \
    X(IndexError, LookupError)                         \
    X(KeyError, LookupError)                           \
    X(ConnectionError, OSError)                        \
    X(TimeoutError, OSError)                           \
    X(BrokenPipeError, ConnectionError)                \
    X(NotImplementedError, RuntimeError)               \
    X(IndentationError, SyntaxError)                   \
    X(UnicodeError, ValueError)                        \
    X(FutureWarning, Warning)

// The base is ignored here: X(KeyError, LookupError) becomes the extern declaration of
// ov_type_KeyError.
#define OV_DECLARE_EXCEPTION_TYPE(name, base) extern const ov_obj_type_t ov_type_##name;
OV_EXCEPTION_TYPES(OV_DECLARE_EXCEPTION_TYPE)
#undef OV_DECLARE_EXCEPTION_TYPE

ov_obj_t ov_obj_exception_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args);
void ov_obj_exception_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind);
void ov_obj_exception_attr(ov_obj_t self, qstr attr, ov_obj_t *dest);

ov_obj_t ov_obj_new_exception(const ov_obj_type_t *exc_type);
ov_obj_t ov_obj_new_exception_args(const ov_obj_type_t *exc_type, size_t n_args, const ov_obj_t *args);
ov_obj_t ov_obj_new_exception_arg1(const ov_obj_type_t *exc_type, ov_obj_t arg);
ov_obj_t ov_obj_new_exception_msg(const ov_obj_type_t *exc_type, ov_rom_error_text_t msg);
ov_obj_t ov_obj_new_exception_msg_varg(const ov_obj_type_t *exc_type, ov_rom_error_text_t fmt, ...);
// By the C rules args is indeterminate after a callee has read from it, so a caller that needs the
// values again must va_copy them first; va_end stays with the caller.
ov_obj_t ov_obj_new_exception_msg_vlist(const ov_obj_type_t *exc_type, ov_rom_error_text_t fmt, va_list args);

// Works on storage the caller supplies, which is why it returns nothing, unlike the creation
// functions above.
void ov_obj_exception_initialize0(ov_obj_exception_t *exc, const ov_obj_type_t *type);
void ov_obj_exception_clear_traceback(ov_obj_t self_in);
void ov_obj_exception_add_traceback(ov_obj_t self_in, qstr file, size_t line, qstr block);
void ov_obj_exception_get_traceback(ov_obj_t self_in, size_t *n, size_t **values);
ov_obj_exception_t *ov_obj_exception_get_native(ov_obj_t self_in);
ov_obj_t ov_obj_exception_get_value(ov_obj_t self_in);
bool ov_obj_exception_match(ov_obj_t exc, ov_obj_t exc_type);
bool ov_obj_is_exception_type(ov_obj_t o);
bool ov_obj_is_exception_instance(ov_obj_t o);
bool ov_obj_is_native_exception_instance(ov_obj_t o);
void ov_obj_print_exception_with_limit(const ov_print_t *print, ov_obj_t exc, ov_int_t limit);

// Text of an error number for "[Errno %d] %s", or null when it has none.
const char *ov_common_errno_to_str(ov_obj_t errno_val, char *buf, size_t len);

// The preallocated records live outside the heap: what they point to on the
// heap is marked through here during a collection.
void ov_obj_exception_collect_static_roots();
