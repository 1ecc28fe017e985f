// Code-unit records for the compiler.
#include "py/emitglue.h"

#include "py/gc.h"

// Makes a code-unit record in two steps: it starts zeroed and marked reserved, then takes its
// bytecode, its children and a summary decoded once from the prelude, with flags telling whether
// the narrow summary fields can stand in for it.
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
    // Code and children are kept by pointer, not copied, so both must outlive the record.
    rc->fun_data = code;
    rc->fun_data_len = len;
    rc->children = children;
    rc->n_children = (uint16_t)n_children;

    // The call summary. Loaded code has been checked before it gets here.
    ov_bc_prelude_t prelude;
    ov_bc_prelude_decode(code, &prelude);
    const ov_bc_signature_t &sig = prelude.sig;
    size_t offset = (size_t)(prelude.bytecode - code);
    bool fits = sig.n_state <= UINT16_MAX && sig.n_exc_stack <= UINT16_MAX && offset <= UINT16_MAX &&
                sig.n_pos_args <= UINT8_MAX && sig.n_def_pos_args <= UINT8_MAX;
    // The casts drop high bits: an n_state of 65536 is stored as 0, and fits is then false, which
    // clears both flags below.
    rc->n_state = (uint16_t)sig.n_state;
    rc->n_exc_stack = (uint16_t)sig.n_exc_stack;
    rc->code_offset = (uint16_t)offset;
    rc->n_pos_args = (uint8_t)sig.n_pos_args;
    rc->n_def_pos_args = (uint8_t)sig.n_def_pos_args;
    rc->n_kwonly_args = (uint8_t)sig.n_kwonly_args;
    rc->scope_flags = (uint8_t)(sig.scope_flags & 0x1f);
    rc->sig_in_summary = fits && sig.n_kwonly_args <= UINT8_MAX && sig.scope_flags <= 0x1f;
    // Needs no keyword-only count check beyond zero, and can hold even when sig_in_summary is
    // false because of a scope flag above 0x1f.
    rc->simple_args = fits && sig.n_kwonly_args == 0 && prelude.n_cell == 0 &&
                      !(sig.scope_flags & (OV_SCOPE_FLAG_VARARGS | OV_SCOPE_FLAG_VARKEYWORDS | OV_SCOPE_FLAG_DEFKWARGS));
}
