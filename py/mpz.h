// Arbitrary-precision integers: a sign and a magnitude of 16-bit digits, least
// significant first, the digits on the collected heap or in a caller's array.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint16_t mpz_dig_t;             // one digit
typedef uint32_t mpz_dbl_dig_t;         // products and carries of two digits
typedef int32_t mpz_dbl_dig_signed_t;   // borrows

#define MPZ_DIG_SIZE 16
// The largest digit count the 30-bit `alloc` field can record.
#define MPZ_MAX_ALLOC ((size_t)0x3FFFFFFF)

// Invariants: dig[len - 1] != 0 when len > 0 (len == 0 is the value 0), zero is
// never negative, len <= alloc. With fixed_dig set the digits belong to the
// caller and are never reallocated or freed. neg is bit 0 of the first word,
// fixed_dig bit 1 and alloc bits 2 to 31.
typedef struct mpz_t {
    size_t neg : 1;
    size_t fixed_dig : 1;
    size_t alloc : 30;
    size_t len;
    mpz_dig_t *dig;
} mpz_t;

static_assert(sizeof(void *) != 4 || sizeof(mpz_t) == 12, "mpz_t is three words on the board");

// Called in long operations on huge values, where the interpreter takes a
// pending exception (Ctrl-C); null where the layer is used alone. It may
// leave the operation by the interpreter's non-local return: the digits of
// the destination and of temporaries are then garbage for the collector.
extern void (*mpz_poll)();
// Whether the machine stack has this many bytes to spare for scratch; null
// where the layer is used alone (the stack is then taken as large).
extern bool (*mpz_stack_has_room)(size_t bytes);

// Failure reporting. Functions that may allocate return false (a length of 0,
// a null record) when the heap gives no memory; the destination is then still
// a valid record (its value unspecified) and every temporary has been freed.
// The object layer turns that into MemoryError (the firmware's m_malloc
// raises it itself, so there false is not seen). Misuse that callers rule out
// beforehand (a base out of range, a fixed array too small, quo == rem) is an
// internal error: ov_fatal stops the firmware.
// Every "inpl" operation writes into `dest`, which may be the same record as
// an operand.

void mpz_init_zero(mpz_t *z);
[[nodiscard]] bool mpz_init_from_int(mpz_t *z, intptr_t val);
// `dig` holds `alloc` digits owned by the caller; 2 digits hold any machine int.
void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t alloc, intptr_t val);
// Frees the digits unless they are fixed; the record may be initialised again.
void mpz_deinit(mpz_t *z);
// Makes room for at least n digits (never fewer than 2), keeping the value.
[[nodiscard]] bool mpz_need_dig(mpz_t *z, size_t n);

// A new heap record holding a copy of src (never fixed), or null.
[[nodiscard]] mpz_t *mpz_clone(const mpz_t *src);
// Frees the digits and the record made by mpz_clone.
void mpz_free(mpz_t *z);

[[nodiscard]] bool mpz_set(mpz_t *dest, const mpz_t *src);
[[nodiscard]] bool mpz_set_from_int(mpz_t *z, intptr_t val);
// `val` is read as unsigned 64 bits unless is_signed.
[[nodiscard]] bool mpz_set_from_ll(mpz_t *z, long long val, bool is_signed);
// Truncates toward zero; infinities and NaN give 0 (callers reject them first).
[[nodiscard]] bool mpz_set_from_float(mpz_t *z, float f);
// Reads digits of `base` (2 to 36, either letter case, '_' skipped) from
// str[0..len) up to the first character that is not such a digit and stores
// in *consumed how many characters were read. Signs, prefixes and what
// follows the digits are the caller's.
[[nodiscard]] bool mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned base,
                                    size_t *consumed);
// The unsigned value of `len` bytes, most significant first when big_endian.
[[nodiscard]] bool mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const uint8_t *buf);

static inline bool mpz_is_zero(const mpz_t *z) { return z->len == 0; }
static inline bool mpz_is_neg(const mpz_t *z) { return z->neg != 0; }
// -1, 0 or 1 as z1 is below, equal to or above z2.
int mpz_cmp(const mpz_t *z1, const mpz_t *z2);
// Bits of |z|; 0 for zero.
size_t mpz_bit_length(const mpz_t *z);

[[nodiscard]] bool mpz_abs_inpl(mpz_t *dest, const mpz_t *z);
[[nodiscard]] bool mpz_neg_inpl(mpz_t *dest, const mpz_t *z);
// dest = -z - 1
[[nodiscard]] bool mpz_not_inpl(mpz_t *dest, const mpz_t *z);
[[nodiscard]] bool mpz_shl_inpl(mpz_t *dest, const mpz_t *z, size_t n);
// Rounds toward minus infinity, as Python's >> does.
[[nodiscard]] bool mpz_shr_inpl(mpz_t *dest, const mpz_t *z, size_t n);
[[nodiscard]] bool mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
[[nodiscard]] bool mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// Bitwise operations on infinitely wide two's complement.
[[nodiscard]] bool mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
[[nodiscard]] bool mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
[[nodiscard]] bool mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// Runs the background callbacks as it goes, so long products do not starve them.
[[nodiscard]] bool mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// dest = lhs ** rhs, 0 ** 0 being 1; a negative exponent gives 0 (callers
// use floats for it).
[[nodiscard]] bool mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// Floor division and modulo with Python's signs: the quotient rounds toward
// minus infinity and a non-zero remainder takes the sign of rhs. quo and rem
// are distinct records; either may be lhs or rhs. False also for rhs == 0,
// with quo and rem untouched.
[[nodiscard]] bool mpz_divmod_inpl(mpz_t *quo, mpz_t *rem, const mpz_t *lhs, const mpz_t *rhs);

// The low 32 bits of |z|, negated when z is negative: also z modulo 2^32.
intptr_t mpz_hash(const mpz_t *z);
// True, with *value = z, when |z| <= 2^31 - 1.
[[nodiscard]] bool mpz_as_int_checked(const mpz_t *z, intptr_t *value);
// True, with *value = z, when 0 <= z <= 2^32 - 1.
[[nodiscard]] bool mpz_as_uint_checked(const mpz_t *z, uintptr_t *value);
// Single precision, rounded after each digit as v = v * 65536 + digit is;
// beyond the float range the result is infinity.
float mpz_as_float(const mpz_t *z);
// Writes z into buf[0..len) as two's complement, most significant byte first
// when big_endian; missing bytes are 0x00 (0xFF for a negative z), bytes that
// do not fit are dropped. True when z fits: 0 <= z < 2^(8 len) unsigned,
// -2^(8 len - 1) <= z < 2^(8 len - 1) as_signed; zero always fits.
bool mpz_as_bytes(const mpz_t *z, bool big_endian, bool as_signed, size_t len, uint8_t *buf);

// Bytes that mpz_as_str_inpl may write for z (text and NUL); `comma` is the
// separator character, 0 for none.
size_t mpz_as_str_size(const mpz_t *z, unsigned base, const char *prefix, char comma);
// Writes z in `base` (2 to 36) with a NUL into str: '-' when negative, then
// `prefix` (may be null), then digits with letters from base_char ('a' or
// 'A'), grouped by `comma` every 3 digits in base 10 and every 4 otherwise.
// Returns the length without the NUL, 0 when out of memory. Numbers of 30
// digits or more are split by powers of the base, whose squaring runs the
// background callbacks as mpz_mul_inpl does.
[[nodiscard]] size_t mpz_as_str_inpl(const mpz_t *z, unsigned base, const char *prefix, char base_char, char comma,
                                     char *str);
