// libFuzzer target for the lexer, parser and compiler together: every input
// is compiled in a fresh interpreter; only syntax, memory and the documented
// runtime errors may come out, and the code produced must decode cleanly.
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zephyr/linker/linker-defs.h>

// Feeds each input through parsing and compiling under an exception guard, then checks the result
// in two ways. Code that compiles goes to check_code, which walks each unit and its children, and
// then to the bytecode printer with its text thrown away. A raised exception must match a short
// list of allowed prefixes. Anything else ends in fail, which aborts so that the fuzzer keeps the
// input. The name must be defined before the include, because fail builds its message from it.
#define FUZZ_TARGET_NAME "compile_fuzz"
#include "tools/fuzz/fuzz_interp.h"

#include "py/bc.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/showbc.h"
#include "py/stackctrl.h"
#include "supervisor/port.h"

namespace {

using fuzz::fail;
using fuzz::start_interp;
using fuzz::stop_interp;

// Structural checks of one code unit and its children: every instruction
// decodes inside the code, jumps land on instruction starts, and table
// indices are in range.
void check_code(const ov_raw_code_t *rc, size_t n_qstr, size_t n_obj, int depth) {
    // The depth limit also ends the recursion if a unit were to contain itself.
    if (rc->kind != OV_CODE_BYTECODE || depth > 1000) {
        fail("code unit not filled");
    }
    ov_bc_prelude_t prelude;
    ov_bc_prelude_decode(rc->fun_data, &prelude);
    const uint8_t *code = prelude.bytecode;
    const uint8_t *end = rc->fun_data + rc->fun_data_len;
    if (code > end || prelude.line_info > prelude.line_info_top) {
        fail("prelude runs past the code");
    }
    if (prelude.sig.n_state == 0 || prelude.sig.n_state > 0xffff) {
        fail("frame size out of range");
    }
    size_t len = (size_t)(end - code);
    uint8_t *starts = (uint8_t *)calloc(len + 1, 1);
    // Each instruction adds at most one target and takes at least one byte, so len + 1 entries are
    // enough. The extra slot in starts stands for the position just behind the last instruction.
    size_t *targets = (size_t *)calloc(len + 1, sizeof(size_t));
    size_t n_targets = 0;
    const uint8_t *ip = code;
    while (ip < end) {
        starts[ip - code] = 1;
        uint8_t op = *ip++;
        const char *name = ov_showbc_opcode_name(op);
        if (name == nullptr) {
            fail("unassigned opcode emitted");
        }
        // Operand decoding follows the opcode list's kinds.
        switch (op) {
// Makes one case per listed opcode, which reads the operand and moves ip past it. Jump distances
// count from the end of the encoded distance: if that is offset 10, a distance of -6 targets
// offset 4. The kinds ending in _B carry one more byte, skipped only after the target is taken, so
// it is not part of the distance.
#define FUZZ_OPERAND(opname, value, kind, stack)                                          \
    case value:                                                                           \
        if (kind == OV_BC_OPERAND_QSTR) {                                                 \
            if (ov_decode_uint(&ip) >= n_qstr) fail("string index out of range");         \
        } else if (kind == OV_BC_OPERAND_OBJ) {                                           \
            if (ov_decode_uint(&ip) >= n_obj) fail("object index out of range");          \
        } else if (kind == OV_BC_OPERAND_UINT) {                                          \
            ov_decode_uint(&ip);                                                          \
        } else if (kind == OV_BC_OPERAND_SINT) {                                          \
            ov_decode_sint(&ip);                                                          \
        } else if (kind == OV_BC_OPERAND_CHILD || kind == OV_BC_OPERAND_CHILD_B) {        \
            if (ov_decode_uint(&ip) >= rc->n_children) fail("child index out of range");  \
            if (kind == OV_BC_OPERAND_CHILD_B) ip++;                                      \
        } else if (kind == OV_BC_OPERAND_JUMP_S || kind == OV_BC_OPERAND_JUMP_S_B) {      \
            ov_int_t d = ov_decode_jump_signed(&ip);                                      \
            targets[n_targets++] = (size_t)((ip - code) + d);                             \
            if (kind == OV_BC_OPERAND_JUMP_S_B) ip++;                                     \
        } else if (kind == OV_BC_OPERAND_JUMP_U) {                                        \
            size_t d = ov_decode_jump_unsigned(&ip);                                      \
            targets[n_targets++] = (size_t)(ip - code) + d;                               \
        }                                                                                 \
        break;
            OV_BC_OPCODES(FUZZ_OPERAND)
#undef FUZZ_OPERAND
            default:
                break; // the one-byte opcodes
        }
        // Being equal to end is fine, since the last instruction stops exactly there.
        if (ip > end) {
            fail("instruction runs past the code");
        }
    }
    // A jump to the very end of the code is accepted.
    starts[len] = 1;
    // Targets wait until the whole unit is decoded, because a forward jump points at starts not
    // yet marked. A negative target becomes a huge unsigned value, so the test against len catches
    // it and also guards the array access.
    for (size_t i = 0; i < n_targets; i++) {
        if (targets[i] > len || !starts[targets[i]]) {
            fail("jump into the middle of an instruction");
        }
    }
    // Released before the recursion, so nested units do not hold their parents' tables.
    free(starts);
    free(targets);
    for (size_t i = 0; i < rc->n_children; i++) {
        // Children index the same module tables, so both limits are passed on unchanged.
        check_code(rc->children[i], n_qstr, n_obj, depth + 1);
    }
}

void discard_text(void *, const char *, size_t) {}

// The exceptions a malformed source may give, by their printed text.
bool expected_exception(ov_obj_t exc, fuzz::text_buf_t *text) {
    // Only the beginning of the text is compared. "MemoryError" has no colon and so matches with
    // or without a message, while the entries with a message allow just that one case of their
    // type.
    static const char *const allowed[] = {
        "SyntaxError:", "IndentationError:", "MemoryError", "NotImplementedError: unicode name escapes",
        "RuntimeError: bytecode overflow",
    };
    return fuzz::exception_matches(exc, text, allowed, sizeof(allowed) / sizeof(allowed[0]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // There is no control byte to read, and returning before start_interp leaves nothing to shut
    // down.
    if (size == 0) {
        return 0;
    }
    start_interp();
    // The first byte chooses the input kind and the REPL flag.
    ov_parse_input_kind_t kind = (ov_parse_input_kind_t)(data[0] % 3);
    // The kind and the flag share one byte: 5 gives kind 2, since 5 % 3 is 2, with the REPL flag
    // set, since 5 & 4 is not 0.
    bool is_repl = (data[0] & 4) != 0;
    const char *src = (const char *)data + 1;
    // May be 0, which compiles an empty source. The data has no terminator, so the lexer is given
    // this length.
    size_t len = size - 1;

    nlr_buf_t nlr;
    // A raise anywhere in this block continues in the else branch with the exception in
    // nlr.ret_val. The normal path has to remove the guard itself with nlr_pop.
    if (nlr_push(&nlr) == 0) {
        ov_lexer_t *lex = ov_lexer_new_from_str_len(qstr_from_str("<fuzz>"), src, len, 0);
        ov_parse_tree_t tree = ov_parse(lex, kind);
        ov_module_context_t *ctx = m_new0(ov_module_context_t, 1);
        ov_compiled_module_t cm = {ctx, nullptr};
        ov_compile_to_raw_code(&tree, qstr_from_str("<fuzz>"), is_repl, &cm);
        // The string table holds at most as many entries as qstrs exist;
        // the object table's length is the size of its block.
        size_t block = gc_nbytes(ctx->constants.qstr_table);
        // Both tables share one block, strings first. The objects fill it from obj_table to its
        // end and the strings fill the part before. With 16 bytes in front and two-byte string
        // entries, n_qstr would be 8. Padding counts as entries too, so these are upper limits.
        size_t n_obj = (size_t)((const uint8_t *)ctx->constants.qstr_table + block -
                                (const uint8_t *)ctx->constants.obj_table) /
                       sizeof(ov_obj_t);
        size_t n_qstr = (size_t)((const uint8_t *)ctx->constants.obj_table -
                                 (const uint8_t *)ctx->constants.qstr_table) /
                        sizeof(qstr_short_t);
        // Runs before the printer, which decodes the same bytes, so that broken code is reported
        // by the check that names the problem.
        check_code(cm.rc, n_qstr, n_obj, 0);
        ov_print_t print = {nullptr, discard_text};
        ov_showbc_print(&print, cm.rc, &ctx->constants, OV_SHOWBC_CHILDREN);
        nlr_pop();
    } else {
        fuzz::text_buf_t text = {{0}, 0};
        // The exception is printed while the interpreter still runs, because the object lives in
        // its heap. The text stays in a local buffer for the report.
        if (!expected_exception((ov_obj_t)nlr.ret_val, &text)) {
            fprintf(stderr, "%s\n", text.buf);
            fail("unexpected exception");
        }
    }
    // Both branches come here, so the next input starts from a new interpreter even after a raise.
    stop_interp();
    return 0;
}
