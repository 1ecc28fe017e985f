// Strings and bytes: interned words or heap records carrying their hash;
// construction, access, printing, the shared text methods and formatting.
#pragma once

#include "py/map.h"
#include "py/obj.h"
#include "py/vstr.h"

// A heap str or bytes. `data` is followed by a NUL not counted in `len`; the
// data of a str is valid UTF-8. `hash` 0 means not yet computed. Data may be
// shared between a str and a bytes, as both are immutable.
typedef struct {
    ov_obj_base_t base;
    size_t hash;
    size_t len;
    const uint8_t *data;
} ov_obj_str_t;

// The one empty bytes object.
extern const ov_obj_str_t ov_const_empty_bytes_obj;
#define ov_const_empty_bytes (OV_OBJ_FROM_PTR(&ov_const_empty_bytes_obj))

// ---- construction ----

// Checks UTF-8 (UnicodeError); the interned word when the text is interned,
// else a heap copy.
ov_obj_t ov_obj_new_str(const char *data, size_t len);
// A heap copy of type str or bytes, not interned and not checked.
ov_obj_t ov_obj_new_str_copy(const ov_obj_type_t *type, const uint8_t *data, size_t len);
// Always the interned word.
ov_obj_t ov_obj_new_str_via_qstr(const char *data, size_t len);
// Takes the buffer (freed when the text is already interned). For str the
// text is checked (UnicodeError); any other type than str and bytes (a byte
// array) is constructed from the bytes.
ov_obj_t ov_obj_new_str_from_vstr(vstr_t *vstr);
ov_obj_t ov_obj_new_bytes_from_vstr(vstr_t *vstr);
ov_obj_t ov_obj_new_str_type_from_vstr(const ov_obj_type_t *type, vstr_t *vstr);
// The same for a text made only of valid UTF-8 pieces joined at character
// boundaries (concatenation, join, repetition, case, padding, replace and
// formatting of str): not checked again, except by the debug build's
// assertion.
ov_obj_t ov_obj_new_text_from_valid_vstr(const ov_obj_type_t *type, vstr_t *vstr);
ov_obj_t ov_obj_new_bytes(const uint8_t *data, size_t len);
ov_obj_t ov_obj_new_bytes_of_zeros(size_t len);

// ---- access ----

// Data of a str (interned or heap) or bytes; anything else raises TypeError
// "can't convert '%q' object to str implicitly".
const char *ov_obj_str_get_data(ov_obj_t self_in, size_t *len);
const char *ov_obj_str_get_str(ov_obj_t self_in);
// The interned number of a str or bytes (interning a heap one).
qstr ov_obj_str_get_qstr(ov_obj_t self_in);
// The interned number of a str, or TypeError for anything else.
qstr ov_obj_str_intern_checked(ov_obj_t obj);
bool ov_obj_str_equal(ov_obj_t s1, ov_obj_t s2);
// Stored hash of a heap string, computed from its bytes when still unknown.
size_t ov_obj_str_get_hash(ov_obj_t self_in);
// Whether o is a bytes object or another byte buffer that is not a str.
bool ov_obj_is_bytes_like(ov_obj_t o);

// ---- printing ----

// The quoted form: ' unless the text holds ' and no ".
void ov_str_print_quoted(const ov_print_t *print, const uint8_t *str_data, size_t str_len, bool is_bytes);
void ov_str_print_json(const ov_print_t *print, const uint8_t *str_data, size_t str_len);

// ---- methods and operators ----

// str.split / bytes.split with positional arguments (self, sep, maxsplit).
ov_obj_t ov_obj_str_split(size_t n_args, const ov_obj_t *args);
// bytes.hex(self[, sep]); the result has result_type (str).
ov_obj_t ov_obj_bytes_hex(size_t n_args, const ov_obj_t *args, const ov_obj_type_t *result_type);
// bytes.fromhex for the class `type_in` (bytes or a byte array).
ov_obj_t ov_obj_bytes_fromhex(ov_obj_t type_in, ov_obj_t data);
ov_obj_t ov_obj_str_binary_op(ov_binary_op_t op, ov_obj_t lhs_in, ov_obj_t rhs_in);

// The methods shared by the byte array types, bytes and str: append,
// extend, hex, fromhex, decode, find, ... islower, encode. Each type sees a
// run of it: array the first ov_obj_array_method_count entries, bytearray
// the first ov_obj_bytearray_method_count, bytes ov_obj_bytes_method_count
// from ov_obj_bytes_method_first, str ov_obj_str_method_count from
// ov_obj_str_method_first.
extern const ov_map_elem_t ov_obj_text_locals_table[];
constexpr size_t ov_obj_text_method_count = 32;
constexpr size_t ov_obj_array_method_count = 2;
constexpr size_t ov_obj_bytearray_method_count = 31;
constexpr size_t ov_obj_bytes_method_first = 2;
constexpr size_t ov_obj_bytes_method_count = 29;
constexpr size_t ov_obj_str_method_first = 5;
constexpr size_t ov_obj_str_method_count = 27;

// ---- formatting ----

// str % args and bytes % args.
ov_obj_t ov_obj_str_modulo(ov_obj_t format, ov_obj_t args);
// str.format(self, *args, **kwargs).
ov_obj_t ov_obj_str_format(size_t n_args, const ov_obj_t *args, ov_map_t *kwargs);
// format(value, format_spec): value formatted by the format_spec mini-language
// as a str.
ov_obj_t ov_obj_format_value(ov_obj_t value, ov_obj_t format_spec);
