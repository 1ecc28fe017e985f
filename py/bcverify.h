// The stack discipline of a code unit that comes from outside (a compiled
// module file), checked before it can run.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/bc.h"

// Follows every path through a code unit whose prelude, operands and jumps
// have already been checked, and raises ValueError "incompatible .ovc file"
// for any use of the value stack, the exception stack or the frame's slots
// that the virtual machine does not survive. The children must have been
// checked before their parent.
void ov_bc_verify_stacks(const uint8_t *fun_data, size_t len, ov_raw_code_t *const *children, size_t n_children);
