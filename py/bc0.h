// The opcode list: one X entry per opcode with its byte value, operand kind
// and stack effect. Everything else (the enum, names, dispatch tables and
// the emitter's stack accounting) is derived from it.
#pragma once

// Operand kinds.
#define OV_BC_OPERAND_NONE 0
#define OV_BC_OPERAND_QSTR 1      // q: unsigned index into the module's string table
#define OV_BC_OPERAND_UINT 2      // u: unsigned integer
#define OV_BC_OPERAND_SINT 3      // i: signed integer
#define OV_BC_OPERAND_OBJ 4       // o: unsigned index into the module's object table
#define OV_BC_OPERAND_CHILD 5     // c: unsigned index into the code unit's children
#define OV_BC_OPERAND_CHILD_B 6   // c, then one raw byte (number of closed-over cells)
#define OV_BC_OPERAND_JUMP_S 7    // js: signed jump offset
#define OV_BC_OPERAND_JUMP_S_B 8  // js, then one raw byte (blocks to leave)
#define OV_BC_OPERAND_JUMP_U 9    // ju: unsigned (forward) jump offset

// A stack effect that depends on the operand; the emitter works it out.
#define OV_BC_STACK_VARIABLE 99

// X(name, value, operand kind, stack effect)
#define OV_BC_OPCODES(X)                                                   \
    X(LOAD_CONST_STRING, 0x10, OV_BC_OPERAND_QSTR, 1)                      \
    X(LOAD_NAME, 0x11, OV_BC_OPERAND_QSTR, 1)                              \
    X(LOAD_GLOBAL, 0x12, OV_BC_OPERAND_QSTR, 1)                            \
    X(LOAD_ATTR, 0x13, OV_BC_OPERAND_QSTR, 0)                              \
    X(LOAD_METHOD, 0x14, OV_BC_OPERAND_QSTR, 1)                            \
    X(LOAD_SUPER_METHOD, 0x15, OV_BC_OPERAND_QSTR, -1)                     \
    X(STORE_NAME, 0x16, OV_BC_OPERAND_QSTR, -1)                            \
    X(STORE_GLOBAL, 0x17, OV_BC_OPERAND_QSTR, -1)                          \
    X(STORE_ATTR, 0x18, OV_BC_OPERAND_QSTR, -2)                            \
    X(DELETE_NAME, 0x19, OV_BC_OPERAND_QSTR, 0)                            \
    X(DELETE_GLOBAL, 0x1a, OV_BC_OPERAND_QSTR, 0)                          \
    X(IMPORT_NAME, 0x1b, OV_BC_OPERAND_QSTR, -1)                           \
    X(IMPORT_FROM, 0x1c, OV_BC_OPERAND_QSTR, 1)                            \
    X(MAKE_CLOSURE, 0x20, OV_BC_OPERAND_CHILD_B, OV_BC_STACK_VARIABLE)     \
    X(MAKE_CLOSURE_DEFARGS, 0x21, OV_BC_OPERAND_CHILD_B, OV_BC_STACK_VARIABLE) \
    X(LOAD_CONST_SMALL_INT, 0x22, OV_BC_OPERAND_SINT, 1)                   \
    X(LOAD_CONST_OBJ, 0x23, OV_BC_OPERAND_OBJ, 1)                          \
    X(LOAD_FAST_N, 0x24, OV_BC_OPERAND_UINT, 1)                            \
    X(LOAD_DEREF, 0x25, OV_BC_OPERAND_UINT, 1)                             \
    X(STORE_FAST_N, 0x26, OV_BC_OPERAND_UINT, -1)                          \
    X(STORE_DEREF, 0x27, OV_BC_OPERAND_UINT, -1)                           \
    X(DELETE_FAST, 0x28, OV_BC_OPERAND_UINT, 0)                            \
    X(DELETE_DEREF, 0x29, OV_BC_OPERAND_UINT, 0)                           \
    X(BUILD_TUPLE, 0x2a, OV_BC_OPERAND_UINT, OV_BC_STACK_VARIABLE)         \
    X(BUILD_LIST, 0x2b, OV_BC_OPERAND_UINT, OV_BC_STACK_VARIABLE)          \
    X(BUILD_MAP, 0x2c, OV_BC_OPERAND_UINT, 1)                              \
    X(BUILD_SET, 0x2d, OV_BC_OPERAND_UINT, OV_BC_STACK_VARIABLE)           \
    X(BUILD_SLICE, 0x2e, OV_BC_OPERAND_UINT, OV_BC_STACK_VARIABLE)         \
    X(STORE_COMP, 0x2f, OV_BC_OPERAND_UINT, OV_BC_STACK_VARIABLE)          \
    X(UNPACK_SEQUENCE, 0x30, OV_BC_OPERAND_UINT, OV_BC_STACK_VARIABLE)     \
    X(UNPACK_EX, 0x31, OV_BC_OPERAND_UINT, OV_BC_STACK_VARIABLE)           \
    X(MAKE_FUNCTION, 0x32, OV_BC_OPERAND_CHILD, 1)                         \
    X(MAKE_FUNCTION_DEFARGS, 0x33, OV_BC_OPERAND_CHILD, -1)                \
    X(CALL_FUNCTION, 0x34, OV_BC_OPERAND_UINT, OV_BC_STACK_VARIABLE)       \
    X(CALL_FUNCTION_VAR_KW, 0x35, OV_BC_OPERAND_UINT, OV_BC_STACK_VARIABLE) \
    X(CALL_METHOD, 0x36, OV_BC_OPERAND_UINT, OV_BC_STACK_VARIABLE)         \
    X(CALL_METHOD_VAR_KW, 0x37, OV_BC_OPERAND_UINT, OV_BC_STACK_VARIABLE)  \
    X(UNWIND_JUMP, 0x40, OV_BC_OPERAND_JUMP_S_B, 0)                        \
    X(JUMP, 0x42, OV_BC_OPERAND_JUMP_S, 0)                                 \
    X(POP_JUMP_IF_TRUE, 0x43, OV_BC_OPERAND_JUMP_S, -1)                    \
    X(POP_JUMP_IF_FALSE, 0x44, OV_BC_OPERAND_JUMP_S, -1)                   \
    X(JUMP_IF_TRUE_OR_POP, 0x45, OV_BC_OPERAND_JUMP_U, -1)                 \
    X(JUMP_IF_FALSE_OR_POP, 0x46, OV_BC_OPERAND_JUMP_U, -1)                \
    X(SETUP_WITH, 0x47, OV_BC_OPERAND_JUMP_U, 2)                           \
    X(SETUP_EXCEPT, 0x48, OV_BC_OPERAND_JUMP_U, 0)                         \
    X(SETUP_FINALLY, 0x49, OV_BC_OPERAND_JUMP_U, 0)                        \
    X(POP_EXCEPT_JUMP, 0x4a, OV_BC_OPERAND_JUMP_U, 0)                      \
    X(FOR_ITER, 0x4b, OV_BC_OPERAND_JUMP_U, 1)                             \
    X(LOAD_CONST_FALSE, 0x50, OV_BC_OPERAND_NONE, 1)                       \
    X(LOAD_CONST_NONE, 0x51, OV_BC_OPERAND_NONE, 1)                        \
    X(LOAD_CONST_TRUE, 0x52, OV_BC_OPERAND_NONE, 1)                        \
    X(LOAD_NULL, 0x53, OV_BC_OPERAND_NONE, 1)                              \
    X(LOAD_BUILD_CLASS, 0x54, OV_BC_OPERAND_NONE, 1)                       \
    X(LOAD_SUBSCR, 0x55, OV_BC_OPERAND_NONE, -1)                           \
    X(STORE_SUBSCR, 0x56, OV_BC_OPERAND_NONE, -3)                          \
    X(DUP_TOP, 0x57, OV_BC_OPERAND_NONE, 1)                                \
    X(DUP_TOP_TWO, 0x58, OV_BC_OPERAND_NONE, 2)                            \
    X(POP_TOP, 0x59, OV_BC_OPERAND_NONE, -1)                               \
    X(ROT_TWO, 0x5a, OV_BC_OPERAND_NONE, 0)                                \
    X(ROT_THREE, 0x5b, OV_BC_OPERAND_NONE, 0)                              \
    X(WITH_CLEANUP, 0x5c, OV_BC_OPERAND_NONE, OV_BC_STACK_VARIABLE)        \
    X(END_FINALLY, 0x5d, OV_BC_OPERAND_NONE, -1)                           \
    X(GET_ITER, 0x5e, OV_BC_OPERAND_NONE, 0)                               \
    X(GET_ITER_STACK, 0x5f, OV_BC_OPERAND_NONE, 3)                         \
    X(STORE_MAP, 0x62, OV_BC_OPERAND_NONE, -2)                             \
    X(RETURN_VALUE, 0x63, OV_BC_OPERAND_NONE, -1)                          \
    X(RAISE_LAST, 0x64, OV_BC_OPERAND_NONE, 0)                             \
    X(RAISE_OBJ, 0x65, OV_BC_OPERAND_NONE, -1)                             \
    X(RAISE_FROM, 0x66, OV_BC_OPERAND_NONE, -2)                            \
    X(YIELD_VALUE, 0x67, OV_BC_OPERAND_NONE, 0)                            \
    X(YIELD_FROM, 0x68, OV_BC_OPERAND_NONE, -1)                            \
    X(IMPORT_STAR, 0x69, OV_BC_OPERAND_NONE, -1)

#define OV_BC_ENUM_ENTRY(name, value, kind, stack) OV_BC_##name = value,
enum : unsigned char { OV_BC_OPCODES(OV_BC_ENUM_ENTRY) };
#undef OV_BC_ENUM_ENTRY

// One-byte opcodes that carry their operand in the opcode value.
#define OV_BC_LOAD_CONST_SMALL_INT_MULTI (0x70) // value = opcode - 0x80, for -16..47
#define OV_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS (16)
#define OV_BC_LOAD_CONST_SMALL_INT_MULTI_COUNT (64)
#define OV_BC_LOAD_FAST_MULTI (0xb0) // slot = opcode - 0xb0, for 0..15
#define OV_BC_STORE_FAST_MULTI (0xc0) // slot = opcode - 0xc0, for 0..15
#define OV_BC_FAST_MULTI_COUNT (16)
#define OV_BC_UNARY_OP_MULTI (0xd0) // POSITIVE, NEGATIVE, INVERT, NOT
#define OV_BC_UNARY_OP_MULTI_COUNT (4)
#define OV_BC_BINARY_OP_MULTI (0xd7) // LESS 0 .. POWER 34
#define OV_BC_BINARY_OP_MULTI_COUNT (35)

static_assert(OV_BC_BINARY_OP_MULTI + OV_BC_BINARY_OP_MULTI_COUNT - 1 == 0xf9, "binary operations end at 0xf9");
static_assert(OV_BC_LOAD_CONST_SMALL_INT_MULTI + OV_BC_LOAD_CONST_SMALL_INT_MULTI_COUNT - 1 == 0xaf,
              "small integer constants end at 0xaf");

// Bit 7 of the UNWIND_JUMP byte: also drop the 4 iterator slots of a for loop.
#define OV_BC_UNWIND_JUMP_FOR_ITER (0x80)
// STORE_COMP collection kinds.
#define OV_BC_STORE_COMP_LIST (0)
#define OV_BC_STORE_COMP_DICT (1)
#define OV_BC_STORE_COMP_SET (2)
