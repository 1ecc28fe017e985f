// Exceptions. Creating an exception never raises for lack of memory: the
// record, its argument tuple, its message and its traceback entries fall
// back to preallocated records, empty tuples, short messages or nothing.
#include "py/objexcept.h"

#include <string.h>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

// Records used when the heap cannot give one.
ov_obj_exception_t emergency_exception;
// Room for eight entries of three words each: file, line and block, in the layout that
// ov_obj_exception_add_traceback writes.
constexpr size_t emergency_traceback_words = 3 * 8;
size_t emergency_traceback_data[emergency_traceback_words];
// There is a single fallback traceback. An exception that takes it resets its length to 0, so any
// earlier exception still pointing at it loses its entries and shares the new ones.
ov_obj_traceback_t emergency_traceback;

void traceback_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_printf(print, "<%q object at %p>", (qstr)OV_QSTR_traceback, OV_OBJ_TO_PTR(o));
}

// Hands out the exception's own argument tuple, not a copy.
ov_obj_t exception_get_args(ov_obj_exception_t *self) { return OV_OBJ_FROM_PTR(self->args); }

// Guards assignments to __cause__ and __context__. A null value must be ruled out by the caller
// first, because it would go on to the type lookup.
bool is_base_exception_or_none(ov_obj_t value) {
    return value == ov_const_none || ov_obj_is_exception_instance(value);
}

// Writes only the message; the type name is up to ov_obj_exception_print. No arguments print
// nothing, one argument prints as str, and several print as the repr of the whole tuple.
void print_message(const ov_print_t *print, ov_obj_exception_t *self) {
    size_t n = self->args->len;
    if (n == 0) {
        return;
    }
    // The test is for OSError itself, so subclasses print their arguments in the plain way. With
    // args (2, "a.txt") the output is "[Errno 2] No such file/directory: a.txt". A number that has
    // no known text falls through to the general cases below.
    if (self->base.type == &ov_type_OSError && n <= 2 && ov_obj_is_small_int(self->args->items[0])) {
        char buf[50];
        const char *text = ov_common_errno_to_str(self->args->items[0], buf, sizeof(buf));
        if (text) {
            ov_printf(print, "[Errno %d] %s", (int)OV_OBJ_SMALL_INT_VALUE(self->args->items[0]), text);
            if (n == 2) {
                ov_print_str(print, ": ");
                ov_obj_print_helper(print, self->args->items[1], PRINT_STR);
            }
            return;
        }
    }
    if (n == 1) {
        ov_obj_print_helper(print, self->args->items[0], PRINT_STR);
        return;
    }
    ov_obj_print_helper(print, exception_get_args(self), PRINT_REPR);
}

// A sink that grows its heap buffer and, when growing fails, keeps what fits.
struct growing_buf {
    // While buf is set, len stays below alloc, which keeps one byte free for the terminating NUL
    // that the creator adds after formatting.
    char *buf;
    size_t len;
    size_t alloc;
};

void growing_print_strn(void *data, const char *str, size_t len) {
    growing_buf *b = (growing_buf *)data;
    if (!b->buf) {
        return;
    }
    // The extra 1 reserves the NUL, and 16 more bytes of slack save a reallocation on each small
    // write. With alloc 10, len 6 and 8 new bytes, 15 exceeds 10, so 31 bytes are requested.
    if (b->len + len + 1 > b->alloc) {
        size_t want = b->len + len + 1 + 16;
        char *grown = (char *)m_realloc_maybe(b->buf, want, true);
        if (grown) {
            b->buf = grown;
            b->alloc = want;
        } else {
            // Growing failed and the old buffer is still valid, so the text is cut to the space
            // left. With alloc 10 and len 6 that is 3 bytes, giving len 9 and leaving the last
            // byte for the NUL.
            len = b->alloc - b->len - 1;
        }
    }
    memcpy(b->buf + b->len, str, len);
    b->len += len;
}

} // namespace

// ---- types ----

constexpr ov_obj_traceback_t ov_const_empty_traceback_obj = {{&ov_type_traceback}, 0, 0, nullptr};

// Only a print slot is filled in. The exception code in this file creates the traceback objects.
OV_DEFINE_CONST_OBJ_TYPE(ov_type_traceback, OV_QSTR_traceback, OV_TYPE_FLAG_NONE, print, traceback_print);

// Every type defined through these two macros has ov_obj_exception_make_new in its make_new slot.
// The classification functions and the creation asserts compare against that slot to recognise
// native exception types, so a type with another constructor would not pass them.
#define OV_DEFINE_EXCEPTION_TYPE_NO_PARENT(name)                                                     \
    OV_DEFINE_CONST_OBJ_TYPE(ov_type_##name, OV_QSTR_##name, OV_TYPE_FLAG_NONE, make_new,            \
                             ov_obj_exception_make_new, print, ov_obj_exception_print, attr,         \
                             ov_obj_exception_attr);
#define OV_DEFINE_EXCEPTION_TYPE_WITH_PARENT(name, base)                                             \
    OV_DEFINE_CONST_OBJ_TYPE(ov_type_##name, OV_QSTR_##name, OV_TYPE_FLAG_NONE, make_new,            \
                             ov_obj_exception_make_new, print, ov_obj_exception_print, attr,         \
                             ov_obj_exception_attr, parent, &ov_type_##base);

// BaseException is the root and is defined by hand. In the list expanded below, an entry whose
// base is nullptr produces nothing, which keeps the root from being defined twice. The macro is
// picked by pasting the base's name, so a type with a new base also needs an OV_DEFINE_ONE_ macro
// for that base.
OV_DEFINE_EXCEPTION_TYPE_NO_PARENT(BaseException)
#define OV_DEFINE_ONE(name, base) OV_DEFINE_ONE_##base(name, base)
#define OV_DEFINE_ONE_nullptr(name, base)
#define OV_DEFINE_ONE_BaseException(name, base) OV_DEFINE_EXCEPTION_TYPE_WITH_PARENT(name, base)
#define OV_DEFINE_ONE_Exception(name, base) OV_DEFINE_EXCEPTION_TYPE_WITH_PARENT(name, base)
#define OV_DEFINE_ONE_ArithmeticError(name, base) OV_DEFINE_EXCEPTION_TYPE_WITH_PARENT(name, base)
#define OV_DEFINE_ONE_LookupError(name, base) OV_DEFINE_EXCEPTION_TYPE_WITH_PARENT(name, base)
#define OV_DEFINE_ONE_OSError(name, base) OV_DEFINE_EXCEPTION_TYPE_WITH_PARENT(name, base)
#define OV_DEFINE_ONE_ConnectionError(name, base) OV_DEFINE_EXCEPTION_TYPE_WITH_PARENT(name, base)
#define OV_DEFINE_ONE_RuntimeError(name, base) OV_DEFINE_EXCEPTION_TYPE_WITH_PARENT(name, base)
#define OV_DEFINE_ONE_SyntaxError(name, base) OV_DEFINE_EXCEPTION_TYPE_WITH_PARENT(name, base)
#define OV_DEFINE_ONE_ValueError(name, base) OV_DEFINE_EXCEPTION_TYPE_WITH_PARENT(name, base)
#define OV_DEFINE_ONE_Warning(name, base) OV_DEFINE_EXCEPTION_TYPE_WITH_PARENT(name, base)
OV_EXCEPTION_TYPES(OV_DEFINE_ONE)

// ---- creation ----

ov_obj_t ov_obj_exception_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    // This check comes before any allocation, and it is the one place where this function raises.
    if (n_kw != 0) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("function doesn't take keyword arguments"));
    }
    ov_obj_exception_t *o = (ov_obj_exception_t *)m_malloc_maybe(sizeof(ov_obj_exception_t));
    if (!o) {
        // The fallback record is shared: taking it again overwrites the exception that used it
        // before, so two such exceptions cannot exist side by side.
        o = &emergency_exception;
    }
    // Each field is set explicitly because the emergency record may still hold values from its
    // previous use.
    o->base.type = type;
    // A shared constant stands for "no traceback yet". The cast drops const, so nothing may write
    // through this pointer; ov_obj_exception_add_traceback compares against it and switches to a
    // writable record first.
    o->traceback = (ov_obj_traceback_t *)&ov_const_empty_traceback_obj;
    o->cause = OV_OBJ_NULL;
    o->context = OV_OBJ_NULL;
    o->suppress_context = false;
    o->marked = false;
    // Starting with the empty tuple means args is valid even if the allocation below fails. The
    // exception then keeps its type and loses its arguments, and readers can use args->len without
    // a null check.
    o->args = (ov_obj_tuple_t *)&ov_const_empty_tuple_obj;
    if (n_args > 0) {
        ov_obj_tuple_t *t = (ov_obj_tuple_t *)m_malloc_maybe(sizeof(ov_obj_tuple_t) + n_args * sizeof(ov_obj_t));
        if (t) {
            t->base.type = &ov_type_tuple;
            t->len = n_args;
            // The argument values are copied, so the caller's array may live on the stack, as it
            // does in ov_obj_new_exception_arg1.
            memcpy(t->items, args, n_args * sizeof(ov_obj_t));
            o->args = t;
        }
    }
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t ov_obj_new_exception(const ov_obj_type_t *exc_type) { return ov_obj_new_exception_args(exc_type, 0, nullptr); }

ov_obj_t ov_obj_new_exception_args(const ov_obj_type_t *exc_type, size_t n_args, const ov_obj_t *args) {
    // Only native exception types are accepted here. A class with a different make_new would need
    // its own constructor to run, which this shortcut skips.
    OV_ASSERT(OV_OBJ_TYPE_GET_SLOT_OR_NULL(exc_type, make_new) == ov_obj_exception_make_new);
    return ov_obj_exception_make_new(exc_type, n_args, 0, args);
}

ov_obj_t ov_obj_new_exception_arg1(const ov_obj_type_t *exc_type, ov_obj_t arg) {
    return ov_obj_new_exception_args(exc_type, 1, &arg);
}

ov_obj_t ov_obj_new_exception_msg(const ov_obj_type_t *exc_type, ov_rom_error_text_t msg) {
    // The message is passed as the format with no arguments behind it, so it must not contain
    // conversions that expect one.
    return ov_obj_new_exception_msg_varg(exc_type, msg);
}

ov_obj_t ov_obj_new_exception_msg_varg(const ov_obj_type_t *exc_type, ov_rom_error_text_t fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ov_obj_t exc = ov_obj_new_exception_msg_vlist(exc_type, fmt, args);
    va_end(args);
    return exc;
}

ov_obj_t ov_obj_new_exception_msg_vlist(const ov_obj_type_t *exc_type, ov_rom_error_text_t fmt, va_list args) {
    OV_ASSERT(OV_OBJ_TYPE_GET_SLOT_OR_NULL(exc_type, make_new) == ov_obj_exception_make_new);
    // When the heap cannot be used at all, formatting is skipped and the exception carries no
    // arguments. The constructor can still fall back to the static record.
    if (!gc_alloc_possible()) {
        return ov_obj_new_exception(exc_type);
    }
    ov_obj_str_t *str = (ov_obj_str_t *)m_malloc_maybe(sizeof(ov_obj_str_t));
    if (!str) {
        return ov_obj_new_exception(exc_type);
    }
    // The buffer starts at the decompressed length of the format, which is enough for a message
    // whose arguments add nothing. Longer results grow it through growing_print_strn.
    size_t need = decompress_length(fmt);
    growing_buf b = {(char *)m_malloc_maybe(need), 0, need};
    if (b.buf) {
        ov_print_t print = {&b, growing_print_strn};
        ov_vcprintf(&print, fmt, args);
        // The sink does not terminate the text itself. It has kept one byte free for this, even
        // when the message was cut short.
        b.buf[b.len] = '\0';
    }
    str->base.type = &ov_type_str;
    // If the string record was allocated but the text buffer was not, the exception still gets one
    // argument, an empty string.
    if (b.buf) {
        str->len = b.len;
        str->data = (const uint8_t *)b.buf;
    } else {
        str->len = 0;
        str->data = (const uint8_t *)"";
    }
    // The hash is computed last because it depends on the final text and length.
    str->hash = qstr_compute_hash(str->data, str->len);
    ov_obj_t arg = OV_OBJ_FROM_PTR(str);
    return ov_obj_exception_make_new(exc_type, 1, 0, &arg);
}

// Prepares a record that the caller already owns, without allocating.
void ov_obj_exception_initialize0(ov_obj_exception_t *exc, const ov_obj_type_t *type) {
    // The type must be set before the traceback is cleared, since ov_obj_exception_clear_traceback
    // looks up the object's type to find the native record.
    exc->base.type = type;
    exc->args = (ov_obj_tuple_t *)&ov_const_empty_tuple_obj;
    ov_obj_exception_clear_traceback(OV_OBJ_FROM_PTR(exc));
}

// ---- tracebacks ----

ov_obj_exception_t *ov_obj_exception_get_native(ov_obj_t self_in) {
    const ov_obj_type_t *type = ov_obj_get_type(self_in);
    // An instance of a class written in Python is a separate object that holds the native
    // exception as its base. Fields such as args and traceback exist only in that native record,
    // so code that may receive either kind has to go through here.
    if (type->flags & OV_TYPE_FLAG_USER_CLASS) {
        return (ov_obj_exception_t *)OV_OBJ_TO_PTR(ov_obj_instance_native_base(self_in));
    }
    return (ov_obj_exception_t *)OV_OBJ_TO_PTR(self_in);
}

// Besides the traceback this also drops the cause, the context and both flags, so a reused
// exception object starts without links to earlier ones.
void ov_obj_exception_clear_traceback(ov_obj_t self_in) {
    ov_obj_exception_t *self = ov_obj_exception_get_native(self_in);
    self->traceback = (ov_obj_traceback_t *)&ov_const_empty_traceback_obj;
    self->cause = OV_OBJ_NULL;
    self->context = OV_OBJ_NULL;
    self->suppress_context = false;
    self->marked = false;
}

// Appends one entry of three words. Running out of memory drops the entry and leaves the exception
// usable. Entries are stored innermost frame first; ov_obj_print_exception_with_limit walks them
// backwards to put the most recent call last.
void ov_obj_exception_add_traceback(ov_obj_t self_in, qstr file, size_t line, qstr block) {
    ov_obj_exception_t *self = ov_obj_exception_get_native(self_in);
    ov_obj_traceback_t *tb = self->traceback;
    // The shared empty constant must not be written to, so the first entry gives the exception a
    // record of its own, or the static one if the heap is exhausted.
    if (!tb || tb == &ov_const_empty_traceback_obj) {
        tb = (ov_obj_traceback_t *)m_malloc_maybe(sizeof(ov_obj_traceback_t));
        if (!tb) {
            tb = &emergency_traceback;
        }
        tb->base.type = &ov_type_traceback;
        tb->alloc = 0;
        tb->len = 0;
        tb->data = nullptr;
        // The static record gets its full storage at once. A heap record keeps data null, and its
        // first three words are allocated further down.
        if (tb == &emergency_traceback) {
            tb->data = emergency_traceback_data;
            tb->alloc = emergency_traceback_words;
        }
        self->traceback = tb;
    }
    if (tb->data) {
        // An entry needs the indexes len to len + 2. With len 3 and alloc 3 the storage must grow
        // to 6; with len 21 and alloc 24 the entry still fits in words 21 to 23.
        if ((size_t)tb->len + 2 >= tb->alloc) {
            if (tb == &emergency_traceback) {
                return; // no room: the entry is dropped
            }
            // The result goes into a separate variable, so that a failed reallocation leaves data
            // and alloc as they were and the earlier entries survive.
            size_t *grown = (size_t *)m_realloc_maybe(tb->data, (tb->alloc + 3) * sizeof(size_t), true);
            if (!grown) {
                return;
            }
            tb->data = grown;
            tb->alloc = (uint16_t)(tb->alloc + 3);
        }
    } else {
        tb->data = (size_t *)m_malloc_maybe(3 * sizeof(size_t));
        if (!tb->data) {
            // The record stays attached with len 0 and data null, so the next call simply tries
            // this allocation again.
            return;
        }
        tb->alloc = 3;
    }
    size_t *entry = &tb->data[tb->len];
    entry[0] = file;
    entry[1] = line;
    entry[2] = block;
    tb->len = (uint16_t)(tb->len + 3);
}

// Returns the live array, not a copy: n counts words, three for each entry. Adding another entry
// may move the array, so values should not be kept across such a call.
void ov_obj_exception_get_traceback(ov_obj_t self_in, size_t *n, size_t **values) {
    ov_obj_exception_t *self = ov_obj_exception_get_native(self_in);
    if (!self->traceback) {
        *n = 0;
        *values = nullptr;
        return;
    }
    *n = self->traceback->len;
    *values = self->traceback->data;
}

// The value is the first argument, or None when there are none, including when the argument tuple
// could not be allocated.
ov_obj_t ov_obj_exception_get_value(ov_obj_t self_in) {
    ov_obj_exception_t *self = ov_obj_exception_get_native(self_in);
    return self->args->len == 0 ? ov_const_none : self->args->items[0];
}

// ---- classification ----

bool ov_obj_is_exception_type(ov_obj_t o) {
    // Ruling out objects that are not types comes first, because the cast below is only valid for
    // a type.
    if (!ov_obj_is_type(o, &ov_type_type)) {
        return false;
    }
    const ov_obj_type_t *t = (const ov_obj_type_t *)OV_OBJ_TO_PTR(o);
    // Native exception types are recognised by their constructor without walking the parents.
    // Classes derived from them in Python take the subclass check below.
    if (OV_OBJ_TYPE_GET_SLOT_OR_NULL(t, make_new) == ov_obj_exception_make_new) {
        return true;
    }
    return ov_obj_is_subclass_fast(o, OV_OBJ_FROM_PTR(&ov_type_BaseException));
}

bool ov_obj_is_exception_instance(ov_obj_t o) {
    return ov_obj_is_exception_type(OV_OBJ_FROM_PTR(ov_obj_get_type(o)));
}

bool ov_obj_is_native_exception_instance(ov_obj_t o) {
    // Looks only at the object's own type, so an instance of a Python class derived from an
    // exception does not count as native, although ov_obj_is_exception_instance accepts it.
    return OV_OBJ_TYPE_GET_SLOT_OR_NULL(ov_obj_get_type(o), make_new) == ov_obj_exception_make_new;
}

bool ov_obj_exception_match(ov_obj_t exc, ov_obj_t exc_type) {
    return ov_obj_is_subclass_fast(OV_OBJ_FROM_PTR(ov_obj_get_type(exc)), exc_type);
}

// ---- printing ----

void ov_obj_exception_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind) {
    // The object is cast directly, without ov_obj_exception_get_native, so callers must pass the
    // native record and not an instance of a Python subclass.
    ov_obj_exception_t *self = (ov_obj_exception_t *)OV_OBJ_TO_PTR(o);
    // This flag is combined with the print kind and must be masked off before the comparisons
    // below. When it is set the type name is left out, as the native name would not be that of the
    // subclass.
    bool subclass = (kind & PRINT_EXC_SUBCLASS) != 0;
    ov_print_kind_t k = (ov_print_kind_t)(kind & ~PRINT_EXC_SUBCLASS);
    if (k == PRINT_REPR) {
        if (!subclass) {
            ov_print_str(print, qstr_str(self->base.type->name));
        }
        ov_obj_print_helper(print, exception_get_args(self), PRINT_REPR);
        return;
    }
    if (k == PRINT_EXC) {
        if (!subclass) {
            ov_print_str(print, qstr_str(self->base.type->name));
        }
        ov_print_str(print, ": ");
    }
    print_message(print, self);
}

// Returns null for a value that is not a small int or a number in neither table. The result may
// point into buf or at a constant string, so callers must use the returned pointer and not read
// buf directly.
const char *ov_common_errno_to_str(ov_obj_t errno_val, char *buf, size_t len) {
    if (!ov_obj_is_small_int(errno_val)) {
        return nullptr;
    }
    struct entry {
        int num;
        const char *text;
    };
    static const entry texts[] = {
        {1, "Operation not permitted"}, {2, "No such file/directory"},  {5, "Input/output error"},
        {13, "Permission denied"},      {17, "File exists"},            {19, "No such device"},
        {22, "Invalid argument"},       {28, "No space left on device"}, {30, "Read-only filesystem"},
    };
    static const entry names[] = {
        {1, "EPERM"},       {2, "ENOENT"},        {5, "EIO"},           {9, "EBADF"},         {11, "EAGAIN"},
        {12, "ENOMEM"},     {13, "EACCES"},       {17, "EEXIST"},       {19, "ENODEV"},       {21, "EISDIR"},
        {22, "EINVAL"},     {28, "ENOSPC"},       {30, "EROFS"},        {95, "EOPNOTSUPP"},   {104, "ECONNRESET"},
        {105, "ENOBUFS"},   {111, "ECONNREFUSED"}, {112, "EADDRINUSE"}, {113, "ECONNABORTED"}, {116, "ETIMEDOUT"},
        {118, "EHOSTUNREACH"}, {119, "EINPROGRESS"}, {120, "EALREADY"}, {128, "ENOTCONN"},
    };
    int num = (int)OV_OBJ_SMALL_INT_VALUE(errno_val);
    for (const entry &e : texts) {
        // A text is used only if it fits with its NUL. Error 28 in a 50-byte buffer gives "No
        // space left on device" (23 characters); with a 10-byte buffer the loop moves on and the
        // second table gives "ENOSPC".
        if (e.num == num && strlen(e.text) < len) {
            strcpy(buf, e.text);
            return buf;
        }
    }
    // Serves numbers that have no text, such as 11 for "EAGAIN", as well as texts that did not
    // fit. These are constants, so the buffer size does not matter.
    for (const entry &e : names) {
        if (e.num == num) {
            return e.text;
        }
    }
    return nullptr;
}

namespace {

// Machine stack that printing one exception of a chain may take; a chain
// longer than the stack allows is printed from the link where it fits.
constexpr size_t chain_print_stack_room = 2048;

// Prints o under a catch point. A traceback is printed where nothing above
// catches (the file runner, the REPL): an exception from a failing __str__,
// or from an argument nested too deeply to print, ends the text with a mark
// and is dropped.
void print_protected(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ov_obj_print_helper(print, o, kind);
        nlr_pop();
    } else {
        ov_print_str(print, "<exception str() failed>");
    }
}

// The chain first (oldest exception first), then exc's traceback and text.
// exc itself is marked by the caller, so a cycle of links prints each
// exception once.
void print_exception_chain(const ov_print_t *print, ov_obj_t exc, ov_int_t limit) {
    if (ov_obj_is_exception_instance(exc)) {
        ov_obj_exception_t *native = ov_obj_exception_get_native(exc);
        ov_obj_t chained = OV_OBJ_NULL;
        ov_rom_error_text_t text = nullptr;
        if (!native->suppress_context && native->context && native->context != ov_const_none) {
            chained = native->context;
            text = OV_COMPRESSED_ROM_TEXT("During handling of the above exception, another exception occurred:");
        } else if (native->cause && native->cause != ov_const_none) {
            chained = native->cause;
            text = OV_COMPRESSED_ROM_TEXT("The above exception was the direct cause of the following exception:");
        }
        if (chained && ov_obj_is_exception_instance(chained)) {
            ov_obj_exception_t *chained_native = ov_obj_exception_get_native(chained);
            if (!chained_native->marked) {
                if (ov_cstack_has_room(chain_print_stack_room)) {
                    chained_native->marked = true;
                    print_exception_chain(print, chained, limit);
                    chained_native->marked = false;
                } else {
                    ov_print_str(print, "[earlier exceptions of the chain not shown]\n");
                }
                ov_printf(print, "\n%S\n\n", text);
            }
        }
        size_t n;
        size_t *values;
        ov_obj_exception_get_traceback(exc, &n, &values);
        if (n % 3 != 0) {
            ov_fatal("traceback length not a multiple of 3");
        }
        if (n > 0) {
            ov_print_str(print, "Traceback (most recent call last):\r\n");
            size_t entries = n / 3;
            size_t first = 0;
            size_t count = entries;
            bool innermost_first = false;
            if (limit > 0 && (size_t)limit < entries) {
                first = entries - (size_t)limit;
                count = (size_t)limit;
            } else if (limit < 0) {
                innermost_first = true;
                count = (size_t)-limit < entries ? (size_t)-limit : entries;
            }
            for (size_t k = 0; k < count; k++) {
                size_t i = innermost_first ? k : entries - 1 - k;
                if (!innermost_first && i < first) {
                    break;
                }
                size_t *e = &values[i * 3];
                ov_printf(print, "  File \"%q\", line %d", (qstr)e[0], (int)e[1]);
                if (e[2]) {
                    ov_printf(print, ", in %q\r\n", (qstr)e[2]);
                } else {
                    ov_print_str(print, "\n");
                }
            }
        }
    }
    print_protected(print, exc, PRINT_EXC);
    ov_print_str(print, "\n");
}

} // namespace

void ov_obj_print_exception_with_limit(const ov_print_t *print, ov_obj_t exc, ov_int_t limit) {
    ov_obj_exception_t *native = ov_obj_is_exception_instance(exc) ? ov_obj_exception_get_native(exc) : nullptr;
    bool was_marked = native && native->marked;
    if (native) {
        native->marked = true;
    }
    print_exception_chain(print, exc, limit);
    if (native) {
        native->marked = was_marked;
    }
}

void ov_obj_print_exception(const ov_print_t *print, ov_obj_t exc) { ov_obj_print_exception_with_limit(print, exc, 0); }

// ---- attributes ----

void ov_obj_exception_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    // Fields are read from the native record, while the type checks use the object's own type, so
    // instances of Python subclasses of OSError also get errno, strerror and the filenames.
    ov_obj_exception_t *self = ov_obj_exception_get_native(self_in);
    const ov_obj_type_t *type = ov_obj_get_type(self_in);
    bool is_os_error = ov_obj_is_subclass_fast(OV_OBJ_FROM_PTR(type), OV_OBJ_FROM_PTR(&ov_type_OSError));
    // A non-null dest[0] on entry means store or delete, with a null dest[1] for delete. Setting
    // dest[0] to null reports that the request was handled; other attribute names leave it
    // untouched.
    if (dest[0] != OV_OBJ_NULL) {
        // Store or delete.
        ov_obj_t value = dest[1];
        if (attr == OV_QSTR___cause__ || attr == OV_QSTR___context__) {
            // Deleting these attributes is refused with the same TypeError as a wrong type. The
            // null value is replaced by None in the message because it has no type to name.
            if (value == OV_OBJ_NULL || !is_base_exception_or_none(value)) {
                ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q or %q, not %q"), attr,
                                        (qstr)OV_QSTR_BaseException, (qstr)OV_QSTR_None,
                                        (qstr)ov_obj_get_type(value ? value : ov_const_none)->name);
            }
            if (attr == OV_QSTR___cause__) {
                self->cause = value;
                // An explicit cause hides the implicit context when printing, even if the cause is
                // None, so setting None silences the chain.
                self->suppress_context = true;
            } else {
                self->context = value;
            }
            dest[0] = OV_OBJ_NULL;
        } else if (attr == OV_QSTR___suppress_context__) {
            // Deleting the attribute resets the flag to false.
            self->suppress_context = value != OV_OBJ_NULL && ov_obj_is_true(value);
            dest[0] = OV_OBJ_NULL;
        } else if (attr == OV_QSTR___traceback__) {
            if (value == ov_const_none) {
                // None maps back to the shared empty traceback, so the next added entry allocates
                // a new record and does not extend the old one.
                self->traceback = (ov_obj_traceback_t *)&ov_const_empty_traceback_obj;
            } else if (value != OV_OBJ_NULL && ov_obj_is_type(value, &ov_type_traceback)) {
                // The traceback object is shared, not copied: entries added through this exception
                // also show up in any other exception that refers to it.
                self->traceback = (ov_obj_traceback_t *)OV_OBJ_TO_PTR(value);
            } else {
                ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q or %q, not %q"), attr,
                                        (qstr)OV_QSTR_traceback, (qstr)OV_QSTR_None,
                                        (qstr)ov_obj_get_type(value ? value : ov_const_none)->name);
            }
            dest[0] = OV_OBJ_NULL;
        }
        return;
    }
    size_t n = self->args->len;
    if (attr == OV_QSTR_args) {
        dest[0] = exception_get_args(self);
    } else if (attr == OV_QSTR_value && type == &ov_type_StopIteration) {
        dest[0] = n ? self->args->items[0] : ov_const_none;
    } else if (is_os_error && attr == OV_QSTR_errno) {
        dest[0] = n ? self->args->items[0] : ov_const_none;
    } else if (is_os_error && attr == OV_QSTR_strerror) {
        // With only a number, the text is looked up: OSError(5) gives "Input/output error", or
        // None for an unknown number. With two or more arguments the second one is returned as it
        // is.
        if (n == 1) {
            char buf[50];
            const char *text = ov_common_errno_to_str(self->args->items[0], buf, sizeof(buf));
            dest[0] = text ? ov_obj_new_str(text, strlen(text)) : ov_const_none;
        } else {
            dest[0] = n >= 2 ? self->args->items[1] : ov_const_none;
        }
    } else if (is_os_error && attr == OV_QSTR_filename) {
        // The filenames follow the argument order of Python's OSError, with filename at index 2
        // and filename2 at index 4. Index 3 is only reachable through args.
        dest[0] = n >= 3 ? self->args->items[2] : ov_const_none;
    } else if (is_os_error && attr == OV_QSTR_filename2) {
        dest[0] = n >= 5 ? self->args->items[4] : ov_const_none;
    } else if (attr == OV_QSTR___cause__) {
        // Unset links are stored as null internally and shown to Python code as None.
        dest[0] = self->cause ? self->cause : ov_const_none;
    } else if (attr == OV_QSTR___context__) {
        dest[0] = self->context ? self->context : ov_const_none;
    } else if (attr == OV_QSTR___suppress_context__) {
        dest[0] = ov_obj_new_bool(self->suppress_context);
    } else if (attr == OV_QSTR___traceback__) {
        dest[0] = OV_OBJ_FROM_PTR(self->traceback ? self->traceback : &ov_const_empty_traceback_obj);
    }
}

// ---- the preallocated records ----

void ov_obj_exception_init_emergency() {
    // Publishes the addresses of the static records in the VM state, so code outside this file can
    // reach them.
    OV_STATE_VM(ov_emergency_exception_obj) = &emergency_exception;
    OV_STATE_VM(ov_emergency_traceback_obj) = OV_OBJ_FROM_PTR(&emergency_traceback);
}

// The static records lie outside the heap, yet their fields can point into it, for example at an
// argument tuple or a chained exception. The garbage collector must scan them or it would free
// those objects while still in use. The static entry array needs no scan, as it holds only names
// as qstr numbers and line numbers.
void ov_obj_exception_collect_static_roots() {
    gc_collect_root((void **)&emergency_exception, sizeof(emergency_exception) / sizeof(void *));
    gc_collect_root((void **)&emergency_traceback, sizeof(emergency_traceback) / sizeof(void *));
}
