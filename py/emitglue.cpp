// Code-unit records for the compiler.
#include "py/emitglue.h"

#include "py/gc.h"

// Allocates zeroed records marked as reserved; the assign step later fills one in place, so
// pointers taken to it earlier stay valid.
ov_raw_code_t *ov_emit_glue_new_raw_code() {
    ov_raw_code_t *rc = m_new0(ov_raw_code_t, 1);
    rc->kind = OV_CODE_RESERVED;
    return rc;
}

void ov_emit_glue_assign_bytecode(ov_raw_code_t *rc, const uint8_t *code, size_t len, ov_raw_code_t **children,
                                  size_t n_children, uint16_t scope_flags) {
    rc->kind = OV_CODE_BYTECODE;
    rc->is_generator = (scope_flags & OV_SCOPE_FLAG_GENERATOR) != 0;
    rc->is_async = (scope_flags & OV_SCOPE_FLAG_ASYNC) != 0;
    // The code and children arrays are kept by pointer, not copied, so both must outlive the
    // record.
    rc->fun_data = code;
    rc->fun_data_len = len;
    rc->children = children;
    rc->n_children = (uint16_t)n_children;
}
