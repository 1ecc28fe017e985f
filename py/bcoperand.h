// The operand kind of every opcode byte, for code that walks bytecode it
// cannot trust (the loader and its checks). The one-byte forms carry their
// operand in the opcode.
#pragma once

#include <stdint.h>

#include "py/bc.h"

// Bytes that are no opcode.
constexpr uint8_t OV_BC_OPERAND_INVALID = 0xff;
// A local slot in the opcode (LOAD_FAST_MULTI, STORE_FAST_MULTI).
constexpr uint8_t OV_BC_OPERAND_FAST_MULTI = 0xfe;

struct ov_bc_operand_table_t {
    uint8_t v[256];
};

constexpr ov_bc_operand_table_t ov_bc_build_operand_table() {
    ov_bc_operand_table_t t{};
    for (unsigned i = 0; i < 256; i++) {
        t.v[i] = OV_BC_OPERAND_INVALID;
    }
#define OV_BC_OPERAND_ENTRY(name, value, kind, stack) t.v[value] = kind;
    OV_BC_OPCODES(OV_BC_OPERAND_ENTRY)
#undef OV_BC_OPERAND_ENTRY
    for (unsigned i = 0; i < OV_BC_LOAD_CONST_SMALL_INT_MULTI_COUNT; i++) {
        t.v[OV_BC_LOAD_CONST_SMALL_INT_MULTI + i] = OV_BC_OPERAND_NONE;
    }
    for (unsigned i = 0; i < OV_BC_FAST_MULTI_COUNT; i++) {
        t.v[OV_BC_LOAD_FAST_MULTI + i] = OV_BC_OPERAND_FAST_MULTI;
        t.v[OV_BC_STORE_FAST_MULTI + i] = OV_BC_OPERAND_FAST_MULTI;
    }
    for (unsigned i = 0; i < OV_BC_UNARY_OP_MULTI_COUNT; i++) {
        t.v[OV_BC_UNARY_OP_MULTI + i] = OV_BC_OPERAND_NONE;
    }
    for (unsigned i = 0; i < OV_BC_BINARY_OP_MULTI_COUNT; i++) {
        t.v[OV_BC_BINARY_OP_MULTI + i] = OV_BC_OPERAND_NONE;
    }
    return t;
}
inline constexpr ov_bc_operand_table_t ov_bc_operand_table = ov_bc_build_operand_table();
static_assert(ov_bc_operand_table.v[OV_BC_RETURN_VALUE] == OV_BC_OPERAND_NONE, "opcodes are in the table");
static_assert(ov_bc_operand_table.v[0x00] == OV_BC_OPERAND_INVALID, "0 is no opcode");

constexpr bool ov_bc_operand_is_jump(uint8_t kind) {
    return kind == OV_BC_OPERAND_JUMP_S || kind == OV_BC_OPERAND_JUMP_S_B || kind == OV_BC_OPERAND_JUMP_U;
}

// One decoded instruction of code whose operands are known to lie within it
// (checked, or made by the compiler). Offsets count from `code`.
struct ov_bc_insn_t {
    uint8_t op;
    uint8_t operand;   // its operand kind
    uint8_t byte;      // the raw byte after the operand: cells closed over, or blocks an unwind leaves
    size_t arg;        // unsigned operand, or the local slot of the one-byte forms
    ov_int_t sarg;     // signed operand
    size_t at;         // the instruction
    size_t next;       // the one after it
    size_t target;     // where a jump goes
    size_t after_jump; // just past the jump operand (the machine's ip while an unwind runs)
};

inline ov_bc_insn_t ov_bc_decode_insn(const uint8_t *code, size_t at) {
    ov_bc_insn_t in = {};
    in.at = at;
    const uint8_t *ip = code + at;
    in.op = *ip++;
    in.operand = ov_bc_operand_table.v[in.op];
    switch (in.operand) {
        case OV_BC_OPERAND_FAST_MULTI:
            in.arg = in.op & 0x0f;
            break;
        case OV_BC_OPERAND_QSTR:
        case OV_BC_OPERAND_OBJ:
        case OV_BC_OPERAND_CHILD:
        case OV_BC_OPERAND_CHILD_B:
        case OV_BC_OPERAND_UINT:
            in.arg = ov_decode_uint(&ip);
            break;
        case OV_BC_OPERAND_SINT:
            in.sarg = ov_decode_sint(&ip);
            break;
        case OV_BC_OPERAND_JUMP_S:
        case OV_BC_OPERAND_JUMP_S_B: {
            ov_int_t delta = ov_decode_jump_signed(&ip);
            in.after_jump = (size_t)(ip - code);
            in.target = (size_t)((ov_int_t)in.after_jump + delta);
            break;
        }
        case OV_BC_OPERAND_JUMP_U: {
            size_t delta = ov_decode_jump_unsigned(&ip);
            in.after_jump = (size_t)(ip - code);
            in.target = in.after_jump + delta;
            break;
        }
        default:
            break;
    }
    if (in.operand == OV_BC_OPERAND_CHILD_B || in.operand == OV_BC_OPERAND_JUMP_S_B) {
        in.byte = *ip++;
    }
    in.next = (size_t)(ip - code);
    return in;
}
