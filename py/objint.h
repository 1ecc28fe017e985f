// Integers: small integers in the word and big integers on the heap.
#pragma once

#include "py/obj.h"

ov_obj_t ov_obj_new_int(ov_int_t value);
ov_obj_t ov_obj_new_int_from_uint(ov_uint_t value);
ov_obj_t ov_obj_new_int_from_ll(long long value);
ov_obj_t ov_obj_new_int_from_ull(unsigned long long value);
// A big integer from digit text in the given base; advances *str past the
// digits consumed.
ov_obj_t ov_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned int base);
ov_int_t ov_obj_int_get_checked(ov_obj_t self_in);
ov_int_t ov_obj_int_get_truncated(ov_obj_t self_in);
ov_float_t ov_obj_int_as_float_impl(ov_obj_t self_in);
