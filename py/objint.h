// Integers: small integers in the object word, big integers as heap objects
// around an arbitrary-precision number, and their conversions to text.
#pragma once

#include "py/mpz.h"
#include "py/obj.h"

// A big integer. Immutable once returned; the digit array is a separate heap
// block that belongs to the object.
typedef struct {
    ov_obj_base_t base;
    mpz_t mpz;
} ov_obj_int_t;

// Construction. ov_obj_new_int and ov_obj_new_int_from_uint return a small
// integer when the value fits; the 64-bit forms always make a big integer.
ov_obj_t ov_obj_new_int(ov_int_t value);
ov_obj_t ov_obj_new_int_from_uint(ov_uint_t value);
ov_obj_t ov_obj_new_int_from_ll(long long value);
ov_obj_t ov_obj_new_int_from_ull(unsigned long long value);
// Truncates toward zero; NaN raises ValueError, an infinity OverflowError.
ov_obj_t ov_obj_new_int_from_float(ov_float_t value);
// A big integer from digit text in the given base; advances *str past the
// digits consumed. Signs, prefixes and what follows are the caller's.
ov_obj_t ov_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned int base);
// A new big integer holding 0, without digits yet.
ov_obj_int_t *ov_obj_int_new_mpz();

// Machine-word views of any int (small or big).
// OverflowError when |value| is 2^31 or more.
ov_int_t ov_obj_int_get_checked(ov_obj_t self_in);
// The value modulo 2^32, as two's complement.
ov_int_t ov_obj_int_get_truncated(ov_obj_t self_in);
int ov_obj_int_sign(ov_obj_t self_in);
// Single precision; beyond the float range the result is infinity.
ov_float_t ov_obj_int_as_float_impl(ov_obj_t self_in);

// Digit text of an int (bools count as 0 and 1). *buf holds *buf_size bytes;
// when more are needed a heap buffer replaces it (*buf and *buf_size are
// updated and the caller frees it when it differs from its own). Returns the
// first character of the NUL-terminated text, its length in *fmt_size: '-',
// prefix (may be null), digits with letters from base_char ('a' or 'A'),
// grouped by the separator `comma` (0 for none) every 3 digits in base 10
// and every 4 in the other bases. Bases 2 to 16.
char *ov_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, ov_obj_t self_in, int base,
                           const char *prefix, char base_char, char comma);
// Bytes ov_obj_int_formatted needs for a value of num_bits bits.
size_t ov_int_format_size(size_t num_bits, int base, const char *prefix, char comma);

// The slots of ov_type_int.
ov_obj_t ov_obj_int_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args);
void ov_obj_int_print(const ov_print_t *print, ov_obj_t self_in, ov_print_kind_t kind);
ov_obj_t ov_obj_int_unary_op(ov_unary_op_t op, ov_obj_t self_in);
// The left operand is an int, small or big; the right one anything. Null
// when the operation is not supported for these operands.
ov_obj_t ov_obj_int_binary_op(ov_binary_op_t op, ov_obj_t lhs_in, ov_obj_t rhs_in);
// Right operands that are not numbers: bools, and sequences to repeat.
ov_obj_t ov_obj_int_binary_op_extra_cases(ov_binary_op_t op, ov_obj_t lhs_in, ov_obj_t rhs_in);

// The big-integer halves of the methods.
ov_obj_t ov_obj_int_from_bytes_impl(bool big_endian, size_t len, const uint8_t *buf);
// Two's complement into buf[0..len); false when the value does not fit
// (0 <= v < 2^(8 len) unsigned, -2^(8 len - 1) <= v < 2^(8 len - 1) signed).
bool ov_obj_int_to_bytes_impl(ov_obj_t self_in, bool big_endian, bool as_signed, size_t len, uint8_t *buf);
ov_obj_t ov_obj_int_bit_length_impl(ov_obj_t self_in);
