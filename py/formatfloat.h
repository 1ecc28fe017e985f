// Decimal text of single-precision floats: within the requested precision,
// the shortest digits that read back as the same packed float.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

// Precision that asks for the shortest text reading back exactly.
constexpr int OV_FLOAT_PREC_REPR = 99;

// Mode bits of the formatter (exactly one is set), and the lower-case bit
// that selects "e", "inf" and "nan" over "E", "INF" and "NAN".
constexpr unsigned OV_FLOAT_FMT_EXP = 0x1;
constexpr unsigned OV_FLOAT_FMT_GENERAL = 0x2;
constexpr unsigned OV_FLOAT_FMT_FIXED = 0x4;
constexpr unsigned OV_FLOAT_FMT_MODE_MASK = 0x7;
constexpr unsigned OV_FLOAT_FMT_LOWER = 0x20;

// Writes the text of f (no padding) into buf, NUL-terminated, and returns its
// length. fmt is one of e E f F g G; prec < 0 means 6 and OV_FLOAT_PREC_REPR
// the shortest exact text; sign is '+', ' ' or 0. buf_size must exceed 18.
int ov_format_float(ov_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign);

// The digit writer of ov_format_float. s is where the digits go (past the
// sign and any leading zeros); dec is the number of digits before the point
// minus one, or 255 for no point; e the decimal exponent. Returns the length
// of the text from buf.
int ov_format_mantissa(uint32_t mantissa, uint32_t mantissa_cap, char *buf, char *s, int num_digits,
                       int max_exp_zeros, int trailing_zeros, int dec, int e, unsigned fmt_flags);
