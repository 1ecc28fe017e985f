// The compiled-code format shared by the compiler, the loader and the
// virtual machine: code units (prelude then bytecode), the module context
// that holds their constant tables, frames and their exception stacks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/bc0.h"
#include "py/map.h"
#include "py/obj.h"

// ---- scope flags stored in the prelude signature ----
#define OV_SCOPE_FLAG_GENERATOR (0x01)
#define OV_SCOPE_FLAG_VARKEYWORDS (0x02)
#define OV_SCOPE_FLAG_VARARGS (0x04)
#define OV_SCOPE_FLAG_DEFKWARGS (0x08)
#define OV_SCOPE_FLAG_ASYNC (0x10)

// ---- code units ----
typedef enum : uint8_t {
    OV_CODE_UNUSED = 0,
    OV_CODE_RESERVED = 1,
    OV_CODE_BYTECODE = 2,
    OV_CODE_NATIVE_PY = 3,
    OV_CODE_NATIVE_VIPER = 4,
    OV_CODE_NATIVE_ASM = 5,
} ov_raw_code_kind_t;

typedef struct ov_raw_code_t {
    uint8_t proto_fun_indicator[2]; // both 0
    uint8_t kind;
    uint8_t is_generator : 1;
    uint8_t is_async : 1;
    // The signature's scope flags (OV_SCOPE_FLAG_*), when sig_in_summary.
    uint8_t scope_flags : 5;
    const uint8_t *fun_data;
    struct ov_raw_code_t **children;
    // Sizes kept for the loader, the debug dump and tools.
    size_t fun_data_len;
    uint16_t n_children;
    // What a call needs from the prelude, decoded once when the code is
    // assigned: the frame's sizes, where the instructions start, and the
    // positional parameters when arguments bind by a plain copy.
    uint16_t n_state;
    uint16_t n_exc_stack;
    uint16_t code_offset;
    uint8_t n_pos_args;
    uint8_t n_def_pos_args;
    uint8_t n_kwonly_args;
    // Only positional parameters (no keyword-only or star parameters, no
    // cells), and the prelude sizes fit the fields above.
    uint8_t simple_args : 1;
    // The whole signature fits the fields above (with scope_flags), so a
    // call with keywords or star parameters need not decode it.
    uint8_t sig_in_summary : 1;
} ov_raw_code_t;

// The module object: its globals dictionary.
typedef struct {
    ov_obj_base_t base;
    ov_obj_dict_t *globals;
} ov_obj_module_t;

// A module's constants: string table (entry 0 the source file name) and
// object table.
typedef struct {
    const qstr_short_t *qstr_table;
    const ov_obj_t *obj_table;
} ov_module_constants_t;

typedef struct {
    ov_obj_module_t module;
    ov_module_constants_t constants;
} ov_module_context_t;

// A compiled (or loaded) module: its context, its top-level code unit, and
// the lengths of the context's string and object tables.
typedef struct ov_compiled_module_t {
    ov_module_context_t *context;
    const ov_raw_code_t *rc;
    size_t n_qstr = 0;
    size_t n_obj = 0;
} ov_compiled_module_t;

// ---- variable-length integers ----

// Writes v most significant 7-bit group first; returns the bytes used (at
// most 5). With dest null only counts.
size_t ov_encode_uint(uint8_t *dest, size_t v);
// Signed form: the sign in bit 6 of the first byte.
size_t ov_encode_sint(uint8_t *dest, ov_int_t v);

static inline size_t ov_decode_uint(const uint8_t **ptr) {
    const uint8_t *p = *ptr;
    size_t unum = *p++;
    // Most operands (local slots, table indexes, argument counts) are one byte.
    if (unum & 0x80) {
        unum &= 0x7f;
        uint8_t val;
        do {
            val = *p++;
            unum = (unum << 7) | (val & 0x7f);
        } while (val & 0x80);
    }
    *ptr = p;
    return unum;
}

static inline ov_int_t ov_decode_sint(const uint8_t **ptr) {
    const uint8_t *p = *ptr;
    ov_int_t num = (*p & 0x40) ? -1 : 0;
    uint8_t val;
    do {
        val = *p++;
        num = (ov_int_t)(((ov_uint_t)num << 7) | (val & 0x7f));
    } while (val & 0x80);
    *ptr = p;
    return num;
}

static inline const uint8_t *ov_decode_uint_skip(const uint8_t *ptr) {
    while (*ptr++ & 0x80) {
    }
    return ptr;
}

// ---- jumps ----
// One byte: bit 7 clear, 0..127. Two bytes: 0x80 | low 7 bits, then the rest.
// Signed jumps are stored with 0x40 (one byte) or 0x4000 (two bytes) added.
static inline size_t ov_decode_jump_raw(const uint8_t **ptr) {
    const uint8_t *p = *ptr;
    size_t v = *p++;
    if (v & 0x80) {
        v = (v & 0x7f) | ((size_t)*p++ << 7);
        *ptr = p;
        return v | 0x10000; // flag: two-byte form
    }
    *ptr = p;
    return v;
}
static inline ov_int_t ov_decode_jump_signed(const uint8_t **ptr) {
    size_t v = ov_decode_jump_raw(ptr);
    if (v & 0x10000) {
        return (ov_int_t)(v & 0xffff) - 0x4000;
    }
    return (ov_int_t)v - 0x40;
}
static inline size_t ov_decode_jump_unsigned(const uint8_t **ptr) { return ov_decode_jump_raw(ptr) & 0xffff; }

// ---- the prelude ----

typedef struct {
    size_t n_state;
    size_t n_exc_stack;
    size_t scope_flags;
    size_t n_pos_args;
    size_t n_kwonly_args;
    size_t n_def_pos_args;
} ov_bc_signature_t;

// Decodes the signature at *ip and advances past it.
static inline void ov_bc_decode_signature(const uint8_t **ip, ov_bc_signature_t *sig) {
    const uint8_t *p = *ip;
    uint8_t z = *p++;
    size_t S = (z >> 3) & 0xf;
    size_t E = (z >> 2) & 0x1;
    size_t F = 0;
    size_t A = z & 0x3;
    size_t K = 0;
    size_t D = 0;
    for (unsigned n = 0; z & 0x80; n++) {
        z = *p++;
        F |= (size_t)((z >> 6) & 0x1) << n;
        S |= (size_t)((z >> 4) & 0x3) << (4 + 2 * n);
        K |= (size_t)((z >> 3) & 0x1) << n;
        A |= (size_t)((z >> 2) & 0x1) << (2 + n);
        E |= (size_t)((z >> 1) & 0x1) << (1 + n);
        D |= (size_t)(z & 0x1) << n;
    }
    sig->n_state = S + 1;
    sig->n_exc_stack = E;
    sig->scope_flags = F;
    sig->n_pos_args = A;
    sig->n_kwonly_args = K;
    sig->n_def_pos_args = D;
    *ip = p;
}

// Encodes a signature; returns the bytes used. With dest null only counts.
size_t ov_bc_encode_signature(uint8_t *dest, const ov_bc_signature_t *sig);

// The prelude size header: bytes of source info and of cell info.
static inline void ov_bc_decode_size(const uint8_t **ip, size_t *n_info, size_t *n_cell) {
    const uint8_t *p = *ip;
    size_t I = 0;
    size_t C = 0;
    unsigned n = 0;
    uint8_t z;
    do {
        z = *p++;
        I |= (size_t)((z >> 1) & 0x3f) << (6 * n);
        C |= (size_t)(z & 0x1) << n;
        n++;
    } while (z & 0x80);
    *n_info = I;
    *n_cell = C;
    *ip = p;
}

size_t ov_bc_encode_size(uint8_t *dest, size_t n_info, size_t n_cell);

// Everything the prelude says about a code unit.
typedef struct {
    ov_bc_signature_t sig;
    size_t n_info;
    size_t n_cell;
    const uint8_t *source_info; // scope name, parameter names, line table
    const uint8_t *line_info;   // the line-number table
    const uint8_t *line_info_top;
    const uint8_t *cell_info;   // one slot byte per cell
    const uint8_t *bytecode;    // the first instruction
} ov_bc_prelude_t;

void ov_bc_prelude_decode(const uint8_t *fun_data, ov_bc_prelude_t *prelude);
// Source line of a bytecode offset, from the line-number table.
size_t ov_bc_get_source_line(const uint8_t *line_info, const uint8_t *line_info_top, size_t bc_offset);

// ---- frames ----

typedef struct {
    const uint8_t *handler;
    // The value-stack pointer at block entry, bit 1 set for finally-type blocks.
    ov_obj_t *val_sp;
    ov_obj_t prev_exc;
} ov_exc_stack_t;

#define OV_EXC_STACK_FINALLY_BIT (2)
#define OV_EXC_STACK_VAL_SP(e) ((ov_obj_t *)((uintptr_t)(e)->val_sp & ~(uintptr_t)3))
#define OV_EXC_STACK_IS_FINALLY(e) (((uintptr_t)(e)->val_sp & OV_EXC_STACK_FINALLY_BIT) != 0)

struct ov_obj_fun_bc_t;

typedef struct {
    const struct ov_obj_fun_bc_t *fun_bc;
    const uint8_t *ip;
    ov_obj_t *sp;
    uint16_t n_state;
    uint16_t exc_sp_idx;
    ov_obj_dict_t *old_globals;
    ov_obj_t state[]; // then the exception stack
} ov_code_state_t;

typedef enum {
    OV_VM_RETURN_NORMAL = 0,
    OV_VM_RETURN_YIELD = 1,
    OV_VM_RETURN_EXCEPTION = 2,
} ov_vm_return_kind_t;
