// The debug dump of code units: prelude facts, then one instruction per line
// with its operands decoded through the module's tables.
#pragma once

#include "py/bc.h"
#include "py/obj.h"

// Options of the dump.
enum {
    // Offsets and source lines before each instruction, jump targets as
    // offsets. Without it, jump targets are labels L1, L2, ... placed on
    // their own line before the target instruction.
    OV_SHOWBC_OFFSETS = 0x01,
    // Child code units follow their parent, depth first.
    OV_SHOWBC_CHILDREN = 0x02,
};

// Prints one code unit:
//   code <name> state=S exc=E flags=0xFF pos=A kwonly=K defaults=D
//     params: <names>            (when there are parameters)
//     cells: <slots>             (when there are cells)
//     <OPCODE> [operands]        (one line per instruction)
void ov_showbc_print(const ov_print_t *print, const ov_raw_code_t *rc, const ov_module_constants_t *consts,
                     unsigned options);

// Name of an opcode byte (the multi-opcode ranges by their family name).
const char *ov_showbc_opcode_name(uint8_t op);
