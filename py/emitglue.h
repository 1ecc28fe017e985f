// Code-unit records: made empty when a scope is created, filled by the
// emitter once the scope's code is final.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/bc.h"

ov_raw_code_t *ov_emit_glue_new_raw_code();
void ov_emit_glue_assign_bytecode(ov_raw_code_t *rc, const uint8_t *code, size_t len, ov_raw_code_t **children,
                                  size_t n_children, uint16_t scope_flags);
