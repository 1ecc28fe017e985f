// The operand kind of every opcode byte, for code that walks bytecode it
// cannot trust (the loader and its checks). The one-byte forms carry their
// operand in the opcode.
#pragma once

#include <stdint.h>

#include "py/bc0.h"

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
