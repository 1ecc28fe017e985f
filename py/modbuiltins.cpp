// The builtins module: its namespace table and the builtin functions.
#include "py/builtin.h"

#include <math.h>
#include <string.h>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objexcept.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objiter.h"
#include "py/objrange.h"
#include "py/objset.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/unicode.h"
#include "py/vstr.h"

namespace {

// ---- simple functions ----

ov_obj_t builtin_abs(ov_obj_t x) { return ov_unary_op(OV_UNARY_OP_ABS, x); }
// The macro's suffix follows the function's parameters: a fixed number of objects, a count with an
// array, or these plus a keyword map. The namespace table at the end points at these objects, not
// at the bare functions.
OV_DEFINE_CONST_FUN_OBJ_1(builtin_abs_obj, builtin_abs);

// Stops at the first false item and leaves the rest of the iterator unread; an empty iterable
// gives True. The iterator may live in iter_buf on the stack, so it must not outlast this call.
ov_obj_t builtin_all(ov_obj_t it_in) {
    ov_obj_iter_buf_t iter_buf;
    ov_obj_t it = ov_getiter(it_in, &iter_buf);
    ov_obj_t item;
    while ((item = ov_iternext(it)) != OV_OBJ_STOP_ITERATION) {
        if (!ov_obj_is_true(item)) {
            return ov_const_false;
        }
    }
    return ov_const_true;
}
OV_DEFINE_CONST_FUN_OBJ_1(builtin_all_obj, builtin_all);

// The mirror of builtin_all: stops at the first true item, and an empty iterable gives False.
ov_obj_t builtin_any(ov_obj_t it_in) {
    ov_obj_iter_buf_t iter_buf;
    ov_obj_t it = ov_getiter(it_in, &iter_buf);
    ov_obj_t item;
    while ((item = ov_iternext(it)) != OV_OBJ_STOP_ITERATION) {
        if (ov_obj_is_true(item)) {
            return ov_const_true;
        }
    }
    return ov_const_false;
}
OV_DEFINE_CONST_FUN_OBJ_1(builtin_any_obj, builtin_any);

// Runs the % operator of strings with fmt on the left, so number checks and error messages are
// those of string formatting.
ov_obj_t builtin_format_with(qstr fmt, ov_obj_t x) {
    return ov_binary_op(OV_BINARY_OP_MODULO, OV_OBJ_NEW_QSTR(fmt), x);
}

// Calls the format method of the string "{:#b}", because % formatting has no conversion for
// binary.
ov_obj_t builtin_bin(ov_obj_t x) {
    ov_obj_t args[2] = {OV_OBJ_NEW_QSTR(OV_QSTR__brace_open__colon__hash_b_brace_close_), x};
    // The first two slots receive the method and its self, and the third holds the one positional
    // argument, the layout that ov_call_method_n_kw is given.
    ov_obj_t dest[3];
    ov_load_method(args[0], OV_QSTR_format, dest);
    dest[2] = x;
    return ov_call_method_n_kw(1, 0, dest);
}
OV_DEFINE_CONST_FUN_OBJ_1(builtin_bin_obj, builtin_bin);

// The # flag adds the prefix: 255 gives 0xff.
ov_obj_t builtin_hex(ov_obj_t x) { return builtin_format_with(OV_QSTR__percent__hash_x, x); }
OV_DEFINE_CONST_FUN_OBJ_1(builtin_hex_obj, builtin_hex);

ov_obj_t builtin_oct(ov_obj_t x) { return builtin_format_with(OV_QSTR__percent__hash_o, x); }
OV_DEFINE_CONST_FUN_OBJ_1(builtin_oct_obj, builtin_oct);

ov_obj_t builtin_callable(ov_obj_t x) { return ov_obj_new_bool(ov_obj_is_callable(x)); }
OV_DEFINE_CONST_FUN_OBJ_1(builtin_callable_obj, builtin_callable);

ov_obj_t builtin_chr(ov_obj_t o_in) {
    // As an unsigned number a negative argument becomes huge, so the single comparison below
    // refuses both ends of the range.
    ov_uint_t c = (ov_uint_t)ov_obj_get_int(o_in);
    if (c > 0x10ffff) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("chr() arg not in range(0x110000)"));
    }
    char buf[4];
    size_t len;
    // Encodes the code point as UTF-8, in one to four bytes. For example 0xe9 takes the two-byte
    // form c3 a9, and 0x20ac the three-byte form: 0x20ac >> 12 is 2, giving e2, then 82 and ac.
    if (c < 0x80) {
        buf[0] = (char)c;
        len = 1;
    } else if (c < 0x800) {
        buf[0] = (char)(0xc0 | (c >> 6));
        buf[1] = (char)(0x80 | (c & 0x3f));
        len = 2;
    } else if (c < 0x10000) {
        buf[0] = (char)(0xe0 | (c >> 12));
        buf[1] = (char)(0x80 | ((c >> 6) & 0x3f));
        buf[2] = (char)(0x80 | (c & 0x3f));
        len = 3;
    } else {
        buf[0] = (char)(0xf0 | (c >> 18));
        buf[1] = (char)(0x80 | ((c >> 12) & 0x3f));
        buf[2] = (char)(0x80 | ((c >> 6) & 0x3f));
        buf[3] = (char)(0x80 | (c & 0x3f));
        len = 4;
    }
    // The result is an interned string, so equal characters give the same object word.
    return OV_OBJ_NEW_QSTR(qstr_from_strn(buf, len));
}
OV_DEFINE_CONST_FUN_OBJ_1(builtin_chr_obj, builtin_chr);

ov_obj_t builtin_delattr(ov_obj_t obj, ov_obj_t attr) {
    // Storing OV_OBJ_NULL is the request to delete the attribute.
    ov_store_attr(obj, ov_obj_str_intern_checked(attr), OV_OBJ_NULL);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(builtin_delattr_obj, builtin_delattr);

ov_obj_t builtin_divmod(ov_obj_t a, ov_obj_t b) { return ov_binary_op(OV_BINARY_OP_DIVMOD, a, b); }
OV_DEFINE_CONST_FUN_OBJ_2(builtin_divmod_obj, builtin_divmod);

// With a default, the protected lookup reports a missing attribute as a null dest[0] and the
// default is returned. Without one, the plain lookup is left to raise the error.
ov_obj_t builtin_getattr(size_t n_args, const ov_obj_t *args) {
    qstr attr = ov_obj_str_intern_checked(args[1]);
    ov_obj_t dest[2];
    if (n_args > 2) {
        ov_load_method_protected(args[0], attr, dest, false);
        if (dest[0] == OV_OBJ_NULL) {
            return args[2];
        }
    } else {
        ov_load_method(args[0], attr, dest);
    }
    // A second word means that a method was found together with its self. The two are joined into
    // one bound method object, since the caller receives a single value.
    if (dest[1] != OV_OBJ_NULL) {
        return ov_obj_new_bound_meth(dest[0], dest[1]);
    }
    return dest[0];
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_getattr_obj, 2, 3, builtin_getattr);

ov_obj_t builtin_setattr(ov_obj_t obj, ov_obj_t attr, ov_obj_t value) {
    ov_store_attr(obj, ov_obj_str_intern_checked(attr), value);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_3(builtin_setattr_obj, builtin_setattr);

// Uses the same protected lookup as getattr with a default, so a missing attribute shows as a null
// dest[0].
ov_obj_t builtin_hasattr(ov_obj_t obj, ov_obj_t attr) {
    ov_obj_t dest[2];
    ov_load_method_protected(obj, ov_obj_str_intern_checked(attr), dest, false);
    return ov_obj_new_bool(dest[0] != OV_OBJ_NULL);
}
OV_DEFINE_CONST_FUN_OBJ_2(builtin_hasattr_obj, builtin_hasattr);

// Hands out the current dictionary itself, not a copy, so a change made through the result changes
// the namespace.
ov_obj_t builtin_globals() { return OV_OBJ_FROM_PTR(ov_globals_get()); }
OV_DEFINE_CONST_FUN_OBJ_0(builtin_globals_obj, builtin_globals);

ov_obj_t builtin_locals() { return OV_OBJ_FROM_PTR(ov_locals_get()); }
OV_DEFINE_CONST_FUN_OBJ_0(builtin_locals_obj, builtin_locals);

ov_obj_t builtin_hash(ov_obj_t x) { return ov_unary_op(OV_UNARY_OP_HASH, x); }
OV_DEFINE_CONST_FUN_OBJ_1(builtin_hash_obj, builtin_hash);

ov_obj_t builtin_id(ov_obj_t x) { return ov_obj_id(x); }
OV_DEFINE_CONST_FUN_OBJ_1(builtin_id_obj, builtin_id);

ov_obj_t builtin_isinstance(ov_obj_t obj, ov_obj_t classinfo) { return ov_obj_isinstance(obj, classinfo); }
OV_DEFINE_CONST_FUN_OBJ_2(builtin_isinstance_obj, builtin_isinstance);

ov_obj_t builtin_issubclass(ov_obj_t cls, ov_obj_t classinfo) { return ov_obj_issubclass(cls, classinfo); }
OV_DEFINE_CONST_FUN_OBJ_2(builtin_issubclass_obj, builtin_issubclass);

// No stack buffer is offered, unlike in the loops above, because this iterator is returned and
// must outlive the call.
ov_obj_t builtin_iter(ov_obj_t x) { return ov_getiter(x, nullptr); }
OV_DEFINE_CONST_FUN_OBJ_1(builtin_iter_obj, builtin_iter);

ov_obj_t builtin_len(ov_obj_t x) { return ov_obj_len(x); }
OV_DEFINE_CONST_FUN_OBJ_1(builtin_len_obj, builtin_len);

// Accepts a str of one character, which may take several bytes, or a buffer object of one byte.
// Everything else ends in the TypeError at the bottom, including empty input, which is reported
// with length 0.
ov_obj_t builtin_ord(ov_obj_t o_in) {
    size_t len;
    const uint8_t *data;
    if (ov_obj_is_str(o_in)) {
        data = (const uint8_t *)ov_obj_str_get_data(o_in, &len);
        size_t chars = utf8_charlen(data, len);
        if (chars == 1) {
            return OV_OBJ_NEW_SMALL_INT(utf8_get_char(data));
        }
        // From here len counts characters, so that the message gives the length as Python code
        // sees it, not the size in bytes.
        len = chars;
    } else {
        ov_buffer_info_t info;
        // The raise flag makes this call refuse objects that offer no buffer, so info is filled in
        // whenever it returns.
        ov_get_buffer(o_in, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
        len = info.len;
        if (len == 1) {
            return OV_OBJ_NEW_SMALL_INT(((const uint8_t *)info.buf)[0]);
        }
    }
    ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("ord() expected a character, but string of length %d found"),
                            (int)len);
}
OV_DEFINE_CONST_FUN_OBJ_1(builtin_ord_obj, builtin_ord);

ov_obj_t builtin_pow(size_t n_args, const ov_obj_t *args) {
    // Three arguments pass the count check of the function object so that this more telling error
    // can be raised.
    if (n_args == 3) {
        ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("3-arg pow() not supported"));
    }
    return ov_binary_op(OV_BINARY_OP_POWER, args[0], args[1]);
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_pow_obj, 2, 3, builtin_pow);

// Prints into a growing buffer, starting at 16 bytes, through the same helper that prints to the
// console, then turns the buffer into a str.
ov_obj_t builtin_repr(ov_obj_t x) {
    vstr_t vstr;
    ov_print_t print;
    vstr_init_print(&vstr, 16, &print);
    ov_obj_print_helper(&print, x, PRINT_REPR);
    return ov_obj_new_str_from_vstr(&vstr);
}
OV_DEFINE_CONST_FUN_OBJ_1(builtin_repr_obj, builtin_repr);

// Adds from left to right with the ordinary + operator, beginning with the start value or 0. An
// empty iterable returns the start value itself.
ov_obj_t builtin_sum(size_t n_args, const ov_obj_t *args) {
    ov_obj_t value = n_args > 1 ? args[1] : OV_OBJ_NEW_SMALL_INT(0);
    ov_obj_iter_buf_t iter_buf;
    ov_obj_t it = ov_getiter(args[0], &iter_buf);
    ov_obj_t item;
    while ((item = ov_iternext(it)) != OV_OBJ_STOP_ITERATION) {
        value = ov_binary_op(OV_BINARY_OP_ADD, value, item);
    }
    return value;
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_sum_obj, 1, 2, builtin_sum);

// Copies the items into a new list and sorts that, so the argument is not changed. The keyword map
// goes unread to the list sort, which takes the address of list as its one positional argument.
ov_obj_t builtin_sorted(size_t n_args, const ov_obj_t *args, ov_map_t *kwargs) {
    if (n_args > 1) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("must use keyword argument for key function"));
    }
    ov_obj_t list = ov_obj_new_list(0, nullptr);
    ov_obj_list_extend(list, args[0]);
    ov_obj_list_sort(1, &list, kwargs);
    return list;
}
OV_DEFINE_CONST_FUN_OBJ_KW(builtin_sorted_obj, 1, builtin_sorted);

// ---- min and max ----

ov_obj_t min_max(size_t n_args, const ov_obj_t *args, ov_map_t *kwargs, ov_binary_op_t op) {
    // The shared body of min and max; op says when a new key beats the best one so far. At least
    // one positional argument is needed, which the function objects below ask for.
    ov_map_elem_t *key_elem = ov_map_lookup(kwargs, OV_OBJ_NEW_QSTR(OV_QSTR_key), OV_MAP_LOOKUP);
    ov_map_elem_t *default_elem;
    ov_obj_t key_fn = key_elem ? key_elem->value : ov_const_none;
    ov_obj_t best_key = OV_OBJ_NULL;
    ov_obj_t best_obj = OV_OBJ_NULL;
    // The key function is called once per item and the winning key is kept. The comparison is
    // strict, so the first of equal items wins: max of -2 and 2 with key abs keeps -2, since 2 > 2
    // is false. A null best_obj means no item has been seen, and the first one is taken without
    // comparing.
    auto consider = [&](ov_obj_t item) {
        ov_obj_t item_key = key_fn == ov_const_none ? item : ov_call_function_1(key_fn, item);
        if (best_obj == OV_OBJ_NULL || ov_binary_op(op, item_key, best_key) == ov_const_true) {
            best_key = item_key;
            best_obj = item;
        }
    };
    // A single argument is the iterable to search; several arguments are themselves the
    // candidates.
    if (n_args == 1) {
        ov_obj_iter_buf_t iter_buf;
        ov_obj_t it = ov_getiter(args[0], &iter_buf);
        ov_obj_t item;
        while ((item = ov_iternext(it)) != OV_OBJ_STOP_ITERATION) {
            consider(item);
        }
        // The default is looked up only for an empty iterable, and without one that case is an
        // error.
        if (best_obj == OV_OBJ_NULL) {
            default_elem = ov_map_lookup(kwargs, OV_OBJ_NEW_QSTR(OV_QSTR_default), OV_MAP_LOOKUP);
            if (default_elem) {
                return default_elem->value;
            }
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("arg is an empty sequence"));
        }
        return best_obj;
    }
    for (size_t i = 0; i < n_args; i++) {
        consider(args[i]);
    }
    return best_obj;
}

ov_obj_t builtin_max(size_t n_args, const ov_obj_t *args, ov_map_t *kwargs) {
    return min_max(n_args, args, kwargs, OV_BINARY_OP_MORE);
}
OV_DEFINE_CONST_FUN_OBJ_KW(builtin_max_obj, 1, builtin_max);

ov_obj_t builtin_min(size_t n_args, const ov_obj_t *args, ov_map_t *kwargs) {
    return min_max(n_args, args, kwargs, OV_BINARY_OP_LESS);
}
OV_DEFINE_CONST_FUN_OBJ_KW(builtin_min_obj, 1, builtin_min);

// ---- round ----

ov_obj_t builtin_round(size_t n_args, const ov_obj_t *args) {
    ov_obj_t x = args[0];
    // Integers are rounded with integer operations on objects, so the result is exact for large
    // values too. With no digit count, or one of 0 or more, there is nothing to round.
    if (ov_obj_is_int(x)) {
        if (n_args == 1 || args[1] == ov_const_none) {
            return x;
        }
        ov_int_t n = ov_obj_get_int(args[1]);
        if (n >= 0) {
            return x;
        }
        ov_obj_t mult = ov_binary_op(OV_BINARY_OP_POWER, OV_OBJ_NEW_SMALL_INT(10), OV_OBJ_NEW_SMALL_INT(-n));
        ov_obj_t half = ov_binary_op(OV_BINARY_OP_FLOOR_DIVIDE, mult, OV_OBJ_NEW_SMALL_INT(2));
        // The modulo is floored, so r lies between 0 and mult - 1 for negative x too, and down is
        // the multiple of mult at or below x. For -250 and n = -2, r is 50 and down is -300.
        ov_obj_t r = ov_binary_op(OV_BINARY_OP_MODULO, x, mult);
        ov_obj_t down = ov_binary_op(OV_BINARY_OP_SUBTRACT, x, r);
        if (ov_obj_is_true(ov_binary_op(OV_BINARY_OP_MORE, half, r))) {
            return down;
        }
        // An exact half goes to the even multiple. 250 with n = -2 has quotient 2, which is even,
        // and stays at 200; 350 has quotient 3, which is odd, and goes up to 400.
        if (ov_obj_equal(r, half)) {
            ov_obj_t q = ov_binary_op(OV_BINARY_OP_FLOOR_DIVIDE, x, mult);
            ov_obj_t parity = ov_binary_op(OV_BINARY_OP_AND, q, OV_OBJ_NEW_SMALL_INT(1));
            // Comparing words is enough, as the parity is 0 or 1 and both are small integers.
            if (parity == OV_OBJ_NEW_SMALL_INT(0)) {
                return down;
            }
        }
        return ov_binary_op(OV_BINARY_OP_ADD, down, mult);
    }
    ov_float_t f = ov_obj_get_float(x);
    if (n_args == 1 || args[1] == ov_const_none) {
        // Without a digit count the result is an integer. Under the default rounding mode halves
        // go to even: 2.5 gives 2 and 3.5 gives 4.
        return ov_obj_new_int_from_float(nearbyintf(f));
    }
    ov_int_t n = ov_obj_get_int(args[1]);
    // A large digit count changes nothing; a very negative one leaves zero.
    if (n > 38 || !isfinite(f)) {
        return ov_obj_new_float(f);
    }
    if (n < -38) {
        // The sign is kept, so round(-5.0, -40) gives -0.0.
        return ov_obj_new_float(copysignf(0.0f, f));
    }
    // Here n lies between -38 and 38, where the power of ten is neither infinite nor zero in
    // single precision, so the division below is well defined.
    ov_float_t m = powf(10.0f, (ov_float_t)n);
    // For 2.25 and n = 1 this is 22.5, rounded to the even 22, then 2.2.
    ov_float_t r = nearbyintf(f * m) / m;
    // The product can overflow although f and m are finite, as with 1e10 and n = 35. A value that
    // large has no digits at that place, so it is returned unchanged.
    if (!isfinite(r)) {
        return ov_obj_new_float(f);
    }
    return ov_obj_new_float(r);
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_round_obj, 1, 2, builtin_round);

// ---- print ----

ov_obj_t builtin_print(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    // The order must match the rows of the table below, because these names index the parsed
    // values.
    enum { ARG_sep, ARG_end, ARG_flush, ARG_file };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_sep, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = OV_OBJ_NEW_QSTR(OV_QSTR__space_)}},
        {OV_QSTR_end, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = OV_OBJ_NEW_QSTR(OV_QSTR__newline_)}},
        {OV_QSTR_flush, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
        {OV_QSTR_file, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_obj = OV_OBJ_NULL}},
    };
    ov_arg_val_t args[4];
    // The positional arguments are the objects to print, so none are passed to the parser; it sees
    // the keywords alone.
    ov_arg_parse_all(0, nullptr, kw_args, 4, allowed, args);

    const ov_print_t *print = &ov_sys_stdout_print;
    ov_print_t file_print;
    ov_obj_t file = args[ARG_file].u_obj;
    if (file != OV_OBJ_NULL && file != ov_const_none) {
        // Refused before anything is printed when the object cannot write.
        ov_get_stream_raise(file, OV_STREAM_OP_WRITE);
        // The printer carries the stream object as its data and the adaptor as its write function,
        // so the loop below serves the console and files alike. It lives on the stack and is used
        // within this call only.
        file_print.data = OV_OBJ_TO_PTR(file);
        file_print.print_strn = ov_stream_write_adaptor;
        print = &file_print;
    }
    size_t sep_len, end_len;
    // None for sep or end means the default, a space or a newline, just as if the argument had
    // been left out.
    const char *sep = ov_obj_str_get_data(args[ARG_sep].u_obj == ov_const_none ? OV_OBJ_NEW_QSTR(OV_QSTR__space_)
                                                                              : args[ARG_sep].u_obj,
                                          &sep_len);
    const char *end = ov_obj_str_get_data(args[ARG_end].u_obj == ov_const_none ? OV_OBJ_NEW_QSTR(OV_QSTR__newline_)
                                                                              : args[ARG_end].u_obj,
                                          &end_len);
    for (size_t i = 0; i < n_args; i++) {
        // The separator goes between objects, not after the last one, and an empty one costs no
        // write call.
        if (i > 0 && sep_len) {
            print->print_strn(print->data, sep, sep_len);
        }
        ov_obj_print_helper(print, pos_args[i], PRINT_STR);
    }
    if (end_len) {
        print->print_strn(print->data, end, end_len);
    }
    // Flushing applies to a stream given by file; for the console the argument has no effect here.
    if (args[ARG_flush].u_bool && print == &file_print) {
        ov_stream_flush(file);
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(builtin_print_obj, 0, builtin_print);

// Shows the value of an expression typed at the prompt, in its repr form. None prints nothing and
// leaves the name _ in builtins alone, so _ keeps the last result that was not None.
ov_obj_t builtin___repl_print__(ov_obj_t o) {
    if (o != ov_const_none) {
        ov_obj_print_helper(&ov_sys_stdout_print, o, PRINT_REPR);
        ov_print_str(&ov_sys_stdout_print, "\n");
        ov_store_attr(OV_OBJ_FROM_PTR(&ov_module_builtins), OV_QSTR__, o);
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(builtin___repl_print___obj, builtin___repl_print__);

// ---- dir and help ----

ov_obj_t builtin_dir(size_t n_args, const ov_obj_t *args) {
    ov_obj_t list = ov_obj_new_list(0, nullptr);
    if (n_args == 0) {
        ov_map_t *map = &ov_locals_get()->map;
        // The walk covers the capacity, not the number of entries, because live slots of a hashed
        // map can lie anywhere in the table.
        for (size_t i = 0; i < map->alloc; i++) {
            if (ov_map_slot_is_filled(map, i)) {
                ov_obj_list_append(list, map->table[i].key);
            }
        }
        return list;
    }
    ov_obj_t obj = args[0];
    // The number of interned strings: those in the earlier pools plus those in the last one. It is
    // read once, so names interned during the loop are not tried.
    size_t n_qstr = OV_STATE_VM(last_pool)->total_prev_len + OV_STATE_VM(last_pool)->len;
    // Attribute names are interned, so trying the interned strings as names finds the object's
    // attributes without knowing how it stores them. The cost grows with the number of interned
    // strings, not with the object. Names numbered below __dir__ are not tried.
    for (qstr q = OV_QSTR___dir__; q < n_qstr; q++) {
        ov_obj_t dest[2];
        ov_load_method_protected(obj, q, dest, true);
        if (dest[0] == OV_OBJ_NULL) {
            continue;
        }
        // As the first name tried, __dir__ can replace the whole scan when the object has it as a
        // method, shown by the self in dest[1]. Otherwise it is listed like another name.
        if (q == OV_QSTR___dir__ && dest[1] != OV_OBJ_NULL) {
            return ov_call_method_n_kw(0, 0, dest);
        }
        ov_obj_list_append(list, OV_OBJ_NEW_QSTR(q));
    }
    return list;
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_dir_obj, 0, 1, builtin_dir);

// Prints one line per live entry, in table order; empty and deleted slots are skipped.
void print_map(const ov_map_t *map) {
    for (size_t i = 0; i < map->alloc; i++) {
        if (!ov_map_slot_is_filled(map, i)) {
            continue;
        }
        ov_print_str(&ov_sys_stdout_print, "  ");
        ov_obj_print_helper(&ov_sys_stdout_print, map->table[i].key, PRINT_STR);
        ov_print_str(&ov_sys_stdout_print, " -- ");
        ov_obj_print_helper(&ov_sys_stdout_print, map->table[i].value, PRINT_STR);
        ov_print_str(&ov_sys_stdout_print, "\n");
    }
}

ov_obj_t builtin_help(size_t n_args, const ov_obj_t *args) {
    const ov_print_t *print = &ov_sys_stdout_print;
    if (n_args == 0) {
        ov_cprintf(print, OV_COMPRESSED_ROM_TEXT("Welcome to Brevorn Tazmel %s!\r\n\r\n"
                                                 "Visit https://tazmel.dev to learn more.\r\n\r\n"
                                                 "To list built-in modules type `help(\"modules\")`.\r\n"),
                   OV_VERSION_STRING);
        return ov_const_none;
    }
    ov_obj_t obj = args[0];
    // Text is compared, so a str built at run time works as well as an interned one. Any other
    // string falls through to the description of an object.
    if (ov_obj_is_str(obj) && ov_obj_str_equal(obj, OV_OBJ_NEW_QSTR(OV_QSTR_modules))) {
        ov_obj_t list = ov_module_builtin_names();
        ov_obj_t dest[2];
        ov_load_method(list, OV_QSTR_sort, dest);
        ov_call_method_n_kw(0, 0, dest);
        size_t len;
        ov_obj_t *items;
        ov_obj_list_get(list, &len, &items);
        // Four columns are filled downwards, with the row count rounded up. Ten names give 3 rows,
        // and the first row shows names 0, 3, 6 and 9.
        size_t rows = (len + 3) / 4;
        for (size_t i = 0; i < rows; i++) {
            for (size_t j = i; j < len; j += rows) {
                size_t l;
                const char *name = ov_obj_str_get_data(items[j], &l);
                print->print_strn(print->data, name, l);
                // The last name of a row gets no padding.
                if (j + rows < len) {
                    ov_int_t pad = 18 - (ov_int_t)l;
                    // Columns are 18 wide, and a longer name spills into the next one. A name of
                    // 20 characters starts with pad -2, which becomes 16, so the next name begins
                    // at column 36. At least one space separates two names.
                    while (pad <= 0) {
                        pad += 18;
                    }
                    for (ov_int_t k = 0; k < pad; k++) {
                        ov_print_str(print, " ");
                    }
                }
            }
            ov_print_str(print, "\n");
        }
        ov_print_str(print, "Plus any modules on the filesystem\r\n");
        return ov_const_none;
    }
    ov_print_str(print, "object ");
    ov_obj_print_helper(print, obj, PRINT_STR);
    ov_printf(print, " is of type %q\r\n", (qstr)ov_obj_get_type(obj)->name);
    const ov_map_t *map = nullptr;
    if (ov_obj_is_type(obj, &ov_type_module)) {
        map = &ov_obj_module_get_globals(obj)->map;
    } else {
        // A type is described by its own members, any other object by those of its type.
        const ov_obj_type_t *type = ov_obj_is_type(obj, &ov_type_type) ? (const ov_obj_type_t *)OV_OBJ_TO_PTR(obj)
                                                                         : ov_obj_get_type(obj);
        // A type without this table has no members to list, and the output ends with the heading
        // line.
        if (OV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            map = &OV_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
        }
    }
    if (map) {
        print_map(map);
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_help_obj, 0, 1, builtin_help);

ov_obj_t builtin_next(size_t n_args, const ov_obj_t *args) {
    // With a default the end of iteration has to come back as a value, so that it can be replaced
    // below.
    ov_obj_t item = n_args == 1 ? ov_iternext_allow_raise(args[0]) : ov_iternext(args[0]);
    if (item == OV_OBJ_STOP_ITERATION) {
        if (n_args > 1) {
            return args[1];
        }
        // The value that an iterator leaves here when it ends becomes the argument of the
        // exception, or None if there is none.
        ov_obj_t arg = OV_STATE_THREAD(stop_iteration_arg);
        ov_raise_StopIteration(arg != OV_OBJ_NULL ? arg : ov_const_none);
    }
    return item;
}

// Runs the class body with a fresh locals dictionary, then calls the
// metaclass (type, or the type of the first base) with the name, the bases
// and that dictionary. The caller's locals come back on every exit path.
ov_obj_t builtin___build_class__(size_t n_args, const ov_obj_t *args) {
    ov_obj_dict_t *old_locals = ov_locals_get();
    ov_obj_t class_locals = ov_obj_new_dict(0);
    ov_locals_set((ov_obj_dict_t *)OV_OBJ_TO_PTR(class_locals));
    ov_obj_t cell;
    nlr_buf_t nlr;
    // nlr_push returns 0 when the frame is set up and returns a second time, with another value,
    // when an exception jumps back to it. The frame is popped after a normal call, before this
    // function goes on.
    if (nlr_push(&nlr) == 0) {
        cell = ov_call_function_0(args[0]);
        nlr_pop();
    } else {
        ov_locals_set(old_locals);
        // The exception goes on to the caller once the locals are restored.
        nlr_jump(nlr.ret_val);
    }
    ov_locals_set(old_locals);

    // The arguments are the body function, the name and then the bases, so two of them mean a
    // class without bases. At least two are needed, or the count of bases below would wrap around.
    ov_obj_t meta = n_args == 2 ? OV_OBJ_FROM_PTR(&ov_type_type) : OV_OBJ_FROM_PTR(ov_obj_get_type(args[2]));
    ov_obj_t meta_args[3] = {args[1], ov_obj_new_tuple(n_args - 2, args + 2), class_locals};
    ov_obj_t new_class = ov_call_function_n_kw(meta, 3, 0, meta_args);
    // The body may return a cell, which is filled with the finished class here. Functions defined
    // in the body that share the cell can then reach the class, which did not yet exist when the
    // body ran.
    if (cell != ov_const_none && ov_obj_is_type(cell, &ov_type_cell)) {
        ov_obj_cell_set(cell, new_class);
    }
    return new_class;
}

// The prompt is printed in its str form with no newline, so the typed line follows it directly.
ov_obj_t builtin_input(size_t n_args, const ov_obj_t *args) {
    if (n_args == 1) {
        ov_obj_print_helper(&ov_sys_stdout_print, args[0], PRINT_STR);
    }
    return ov_console_input_line();
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_input_obj, 0, 1, builtin_input);

// The count is unnamed because the function object accepts exactly three arguments.
ov_obj_t builtin_compile(size_t, const ov_obj_t *args) { return ov_builtin_compile(args[0], args[1], args[2]); }
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_compile_obj, 3, 3, builtin_compile);

// eval and exec share one implementation; the last argument, true here and false for exec, is all
// that tells them apart.
ov_obj_t builtin_eval(size_t n_args, const ov_obj_t *args) { return ov_builtin_eval_exec(n_args, args, true); }
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_eval_obj, 1, 3, builtin_eval);

ov_obj_t builtin_exec(size_t n_args, const ov_obj_t *args) { return ov_builtin_eval_exec(n_args, args, false); }
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin_exec_obj, 1, 3, builtin_exec);

ov_obj_t builtin_import(size_t n_args, const ov_obj_t *args) { return ov_builtin___import__(n_args, args); }
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(builtin___import___obj, 1, 5, builtin_import);

} // namespace

OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ov_builtin_next_obj, 1, 2, builtin_next);
OV_DEFINE_CONST_FUN_OBJ_VAR(ov_builtin___build_class___obj, 2, builtin___build_class__);

// Builds a table row from one name, which must exist both as an interned string and as a type
// object. The comma is part of the macro, so the lists expand inside the table with none after
// them.
#define OV_BUILTIN_TYPE_ENTRY(name) {OV_ROM_QSTR(OV_QSTR_##name), OV_ROM_PTR(&ov_type_##name)},
// The exception list also supplies a base, which the row does not need.
#define OV_BUILTIN_EXCEPTION_ENTRY(name, base) {OV_ROM_QSTR(OV_QSTR_##name), OV_ROM_PTR(&ov_type_##name)},

const ov_map_elem_t ov_module_builtins_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_builtins)},
    {OV_ROM_QSTR(OV_QSTR___build_class__), OV_ROM_PTR(&ov_builtin___build_class___obj)},
    {OV_ROM_QSTR(OV_QSTR___import__), OV_ROM_PTR(&builtin___import___obj)},
    {OV_ROM_QSTR(OV_QSTR___repl_print__), OV_ROM_PTR(&builtin___repl_print___obj)},
    {OV_ROM_QSTR(OV_QSTR__lt_range_bound_gt_), OV_ROM_PTR(&ov_range_loop_bound_obj)},
    OV_BUILTIN_TYPES(OV_BUILTIN_TYPE_ENTRY)
    {OV_ROM_QSTR(OV_QSTR_Ellipsis), OV_ROM_PTR(&ov_const_ellipsis_obj)},
    {OV_ROM_QSTR(OV_QSTR_NotImplemented), OV_ROM_PTR(&ov_const_notimplemented_obj)},
    {OV_ROM_QSTR(OV_QSTR_abs), OV_ROM_PTR(&builtin_abs_obj)},
    {OV_ROM_QSTR(OV_QSTR_all), OV_ROM_PTR(&builtin_all_obj)},
    {OV_ROM_QSTR(OV_QSTR_any), OV_ROM_PTR(&builtin_any_obj)},
    {OV_ROM_QSTR(OV_QSTR_bin), OV_ROM_PTR(&builtin_bin_obj)},
    {OV_ROM_QSTR(OV_QSTR_callable), OV_ROM_PTR(&builtin_callable_obj)},
    {OV_ROM_QSTR(OV_QSTR_compile), OV_ROM_PTR(&builtin_compile_obj)},
    {OV_ROM_QSTR(OV_QSTR_chr), OV_ROM_PTR(&builtin_chr_obj)},
    {OV_ROM_QSTR(OV_QSTR_delattr), OV_ROM_PTR(&builtin_delattr_obj)},
    {OV_ROM_QSTR(OV_QSTR_dir), OV_ROM_PTR(&builtin_dir_obj)},
    {OV_ROM_QSTR(OV_QSTR_divmod), OV_ROM_PTR(&builtin_divmod_obj)},
    {OV_ROM_QSTR(OV_QSTR_eval), OV_ROM_PTR(&builtin_eval_obj)},
    {OV_ROM_QSTR(OV_QSTR_exec), OV_ROM_PTR(&builtin_exec_obj)},
    {OV_ROM_QSTR(OV_QSTR_getattr), OV_ROM_PTR(&builtin_getattr_obj)},
    {OV_ROM_QSTR(OV_QSTR_setattr), OV_ROM_PTR(&builtin_setattr_obj)},
    {OV_ROM_QSTR(OV_QSTR_globals), OV_ROM_PTR(&builtin_globals_obj)},
    {OV_ROM_QSTR(OV_QSTR_hasattr), OV_ROM_PTR(&builtin_hasattr_obj)},
    {OV_ROM_QSTR(OV_QSTR_hash), OV_ROM_PTR(&builtin_hash_obj)},
    {OV_ROM_QSTR(OV_QSTR_help), OV_ROM_PTR(&builtin_help_obj)},
    {OV_ROM_QSTR(OV_QSTR_hex), OV_ROM_PTR(&builtin_hex_obj)},
    {OV_ROM_QSTR(OV_QSTR_id), OV_ROM_PTR(&builtin_id_obj)},
    {OV_ROM_QSTR(OV_QSTR_input), OV_ROM_PTR(&builtin_input_obj)},
    {OV_ROM_QSTR(OV_QSTR_isinstance), OV_ROM_PTR(&builtin_isinstance_obj)},
    {OV_ROM_QSTR(OV_QSTR_issubclass), OV_ROM_PTR(&builtin_issubclass_obj)},
    {OV_ROM_QSTR(OV_QSTR_iter), OV_ROM_PTR(&builtin_iter_obj)},
    {OV_ROM_QSTR(OV_QSTR_len), OV_ROM_PTR(&builtin_len_obj)},
    {OV_ROM_QSTR(OV_QSTR_locals), OV_ROM_PTR(&builtin_locals_obj)},
    {OV_ROM_QSTR(OV_QSTR_max), OV_ROM_PTR(&builtin_max_obj)},
    {OV_ROM_QSTR(OV_QSTR_min), OV_ROM_PTR(&builtin_min_obj)},
    {OV_ROM_QSTR(OV_QSTR_next), OV_ROM_PTR(&ov_builtin_next_obj)},
    {OV_ROM_QSTR(OV_QSTR_oct), OV_ROM_PTR(&builtin_oct_obj)},
    {OV_ROM_QSTR(OV_QSTR_open), OV_ROM_PTR(&ov_builtin_open_obj)},
    {OV_ROM_QSTR(OV_QSTR_ord), OV_ROM_PTR(&builtin_ord_obj)},
    {OV_ROM_QSTR(OV_QSTR_pow), OV_ROM_PTR(&builtin_pow_obj)},
    {OV_ROM_QSTR(OV_QSTR_print), OV_ROM_PTR(&builtin_print_obj)},
    {OV_ROM_QSTR(OV_QSTR_repr), OV_ROM_PTR(&builtin_repr_obj)},
    {OV_ROM_QSTR(OV_QSTR_round), OV_ROM_PTR(&builtin_round_obj)},
    {OV_ROM_QSTR(OV_QSTR_sorted), OV_ROM_PTR(&builtin_sorted_obj)},
    {OV_ROM_QSTR(OV_QSTR_sum), OV_ROM_PTR(&builtin_sum_obj)},
    OV_EXCEPTION_TYPES(OV_BUILTIN_EXCEPTION_ENTRY)
};

// The entry count comes from the size of the table, so adding a row needs no other change. The map
// is marked fixed, and an attempt to add or remove a name through ov_map_lookup is fatal.
OV_DEFINE_CONST_DICT(ov_module_builtins_globals, ov_module_builtins_globals_table);
