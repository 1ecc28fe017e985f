// Loading compiled modules (.ovc files made by the cross compiler).
#pragma once

#include "py/bc.h"
#include "py/reader.h"

// The .ovc format: what the loader reads and the cross compiler writes.
constexpr uint8_t ov_ovc_magic = 'T';
constexpr uint8_t ov_ovc_version = 6;
constexpr uint8_t ov_ovc_native_sub_version = 3;
constexpr uint8_t ov_ovc_max_small_int_bits = 31;

// Bits in a small integer of this system, sign included: a file records the
// producer's width in its header.
constexpr uint8_t ov_ovc_small_int_bits_of(ov_int_t max) { return max == 0 ? 1 : 1 + ov_ovc_small_int_bits_of(max >> 1); }
constexpr uint8_t ov_ovc_small_int_bits = ov_ovc_small_int_bits_of(OV_SMALL_INT_MAX);
static_assert(ov_ovc_small_int_bits <= ov_ovc_max_small_int_bits, "small integers must fit the format");

// Code unit records: kind_len = (length << 3) | children flag | code kind.
constexpr size_t ov_ovc_kind_bytecode = 0;
constexpr size_t ov_ovc_kind_mask = 3;
constexpr size_t ov_ovc_has_children = 4;
constexpr unsigned ov_ovc_len_shift = 3;

// Object table entries: a kind byte, then what the kind needs.
enum ov_ovc_obj_kind_t : uint8_t {
    OV_OVC_OBJ_NONE = 1,
    OV_OVC_OBJ_FALSE = 2,
    OV_OVC_OBJ_TRUE = 3,
    OV_OVC_OBJ_ELLIPSIS = 4,
    OV_OVC_OBJ_STR = 5,     // uint len, UTF-8 text, a zero byte
    OV_OVC_OBJ_BYTES = 6,   // uint len, the bytes, a zero byte
    OV_OVC_OBJ_INT = 7,     // uint len, decimal text
    OV_OVC_OBJ_FLOAT = 8,   // uint len, decimal text
    OV_OVC_OBJ_COMPLEX = 9, // uint len, decimal text of an imaginary number
    OV_OVC_OBJ_TUPLE = 10,  // uint n, then n entries
};

// Reads a whole file from the reader into cm: cm->context must point to a
// fresh module context (its module object set by the caller); its tables
// are filled and cm->rc set. The reader is closed however loading ends.
void ov_raw_code_load(ov_reader_t *reader, ov_compiled_module_t *cm);
// The same over a file of the mounted file systems, opened through the
// file reader (OSError when it cannot be opened); defined with the imports.
void ov_raw_code_load_file(qstr filename, ov_compiled_module_t *cm);
// Checks a code unit and its children as the loader checks what it reads:
// operands within the tables (n_qstr strings, n_obj objects) and the code
// unit's children, jumps onto instructions, the prelude within the code.
// ValueError "incompatible .ovc file" for anything else.
void ov_raw_code_check(const ov_raw_code_t *rc, size_t n_qstr, size_t n_obj);
