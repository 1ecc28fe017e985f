// Binary value codecs: how a number of each typecode is stored in memory, for
// the elements of byte arrays, arrays and memory views and for packed records.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

// The element code of a bytearray: unsigned bytes, never named by a user.
constexpr char OV_BYTEARRAY_TYPECODE = 1;

// Size in bytes of one value of val_type in mode struct_type: '@' native
// (size and alignment equal; code 1 and the struct-only "x" and "e" are
// accepted), '<' and '>' (alignment 1, code 1 refused). The alignment is
// stored in *palign unless it is null. Any other mode or code raises
// ValueError "bad typecode".
size_t ov_binary_get_size(char struct_type, char val_type, size_t *palign);

// Element index of an array of typecode (native little-endian layout, no
// alignment required of p).
ov_obj_t ov_binary_get_val_array(char typecode, const void *p, size_t index);
// Writes val_in, range-checked for the element (OverflowError "value must fit
// in %d byte(s)"); floats for "f" and "d".
void ov_binary_set_val_array(char typecode, void *p, size_t index, ov_obj_t val_in);
// Writes a machine integer truncated to the element ("q"/"Q": sign-extended
// to 64 bits; "f"/"d": its float value).
void ov_binary_set_val_array_from_int(char typecode, void *p, size_t index, ov_int_t val);

// Packed values: reads or writes one value at *ptr and advances *ptr past it.
// In '@' mode *ptr is first aligned, relative to p_base, to the value's
// alignment; '@' and '<' are little-endian, '>' big-endian.
ov_obj_t ov_binary_get_val(char struct_type, char val_type, const uint8_t *p_base, const uint8_t **ptr);
void ov_binary_set_val(char struct_type, char val_type, ov_obj_t val_in, uint8_t *p_base, uint8_t **ptr);

// An integer of size bytes (at most 8) at src, sign-extended from its most
// significant byte when is_signed.
long long ov_binary_get_int(size_t size, bool is_signed, bool big_endian, const uint8_t *src);
// Writes the low size bytes of val (bytes beyond the fourth are 0), most
// significant first when big_endian.
void ov_binary_set_int(size_t size, bool big_endian, uint8_t *dest, ov_uint_t val);

