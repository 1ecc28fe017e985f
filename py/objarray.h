// Byte arrays, arrays of numbers and memory views: one record, one set of
// slots, told apart by the type pointer and the typecode.
#pragma once

#include "py/binary.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/obj.h"

// `typecode` is the element code (OV_BYTEARRAY_TYPECODE for a bytearray);
// its bit 7 is a flag, never part of the code (ov_obj_array_typecode).
// `free` is, for bytearray and array, the number of spare element slots
// allocated after `len`; for a memoryview, the offset in elements of the
// first visible element from `items`. `items`: for bytearray and array an
// unscanned heap block (or null when nothing was ever allocated, or borrowed
// memory); for a memoryview the start of the viewed buffer, so the view
// keeps a heap buffer alive.
typedef struct {
    ov_obj_base_t base;
    size_t typecode : 8;
    size_t free : 24;
    size_t len;
    void *items;
} ov_obj_array_t;
static_assert(sizeof(void *) != 4 || sizeof(ov_obj_array_t) == 16, "four words on the board");

// Bit 7 of a memoryview's typecode: the view may be written.
constexpr size_t OV_OBJ_ARRAY_TYPECODE_FLAG_RW = 0x80;
// Bit 7 of a bytearray's or array's typecode: its storage is shared (a
// memoryview was made of it, or it wraps memory it does not own), so its
// length is fixed: a view holds only the storage's address and would keep
// seeing the old block if the storage moved.
constexpr size_t OV_OBJ_ARRAY_TYPECODE_FLAG_SHARED = 0x80;
constexpr size_t OV_OBJ_ARRAY_TYPECODE_MASK = 0x7f;
// The largest memoryview offset the 24-bit field holds.
constexpr size_t OV_OBJ_ARRAY_MAX_OFFSET = 0xffffff;

static inline char ov_obj_array_typecode(const ov_obj_array_t *o) {
    return (char)(o->typecode & OV_OBJ_ARRAY_TYPECODE_MASK);
}

extern const ov_obj_type_t ov_type_bytearray;
extern const ov_obj_type_t ov_type_array;
extern const ov_obj_type_t ov_type_memoryview;

// The array module: __name__ and the array type.
extern const ov_obj_module_t ov_module_array;

// A bytearray holding a copy of n bytes (items may be null for zeros).
ov_obj_t ov_obj_new_bytearray(size_t n, const void *items);
ov_obj_t ov_obj_new_bytearray_of_zeros(size_t n);
// A bytearray over existing memory, with no spare slots; its length is fixed.
ov_obj_t ov_obj_new_bytearray_by_ref(size_t n, void *items);
// A view at offset 0 of nitems elements at items; writable exactly when
// typecode carries OV_OBJ_ARRAY_TYPECODE_FLAG_RW.
ov_obj_t ov_obj_new_memoryview(char typecode, size_t nitems, void *items);

// bytearray.append and bytearray.extend (also array's), the two entries in
// front of the shared text method table.
extern const ov_obj_fun_builtin_fixed_t ov_obj_array_append_obj;
extern const ov_obj_fun_builtin_fixed_t ov_obj_array_extend_obj;
