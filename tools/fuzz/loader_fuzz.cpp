// libFuzzer target for the compiled-module loader. The first input byte
// chooses what the rest is:
//   0: a .ovc file (seeded with what ovc-cross makes of the test
//      programs), loaded in a fresh interpreter. Only the loader's
//      ValueErrors, MemoryError and the recursion limit may come out; what
//      loads must pass the loader's checks again and decode within its code
//      (both run over exact-size copies, so that any read past a code unit
//      is caught by AddressSanitizer). Then it runs, for a bounded number
//      of the machine's polls and time (see run_module): any Python
//      exception may end it, nothing else.
//   1: Python source, compiled; what the compiler makes must pass the
//      loader's checks, and then it runs as kind 0 does. With
//      FUZZ_SEED_DIR set, each code unit it makes is also written there as
//      a seed of kind 2.
//   2: one code unit's fields and bytecode (see wrap_unit), put into a
//      valid file with fixed string and object tables and three fixed
//      children, then loaded and run as kind 0: this keeps the fuzzer on
//      the checks of how code uses its stacks, and on the machine.
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <vector>

#include <zephyr/linker/linker-defs.h>

#define FUZZ_TARGET_NAME "loader_fuzz"
#include "tools/fuzz/fuzz_interp.h"

#include "py/bc.h"
#include "py/bcoperand.h"
#include "py/compile.h"
#include "py/emitglue.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/persistentcode.h"
#include "py/reader.h"
#include "py/runtime.h"
#include "py/showbc.h"
#include "py/stackctrl.h"
#include "supervisor/background_callback.h"
#include "supervisor/port.h"

namespace {

using fuzz::fail;
using fuzz::start_interp;
using fuzz::stop_interp;

bool exception_allowed(ov_obj_t exc, const char *const *allowed, size_t n) {
    fuzz::text_buf_t text = {{0}, 0};
    if (fuzz::exception_matches(exc, &text, allowed, n)) {
        return true;
    }
    fprintf(stderr, "%s: %s\n", qstr_str(ov_obj_get_type(exc)->name), text.buf);
    return false;
}

// Every code unit of the tree moved into a block of exactly its length on
// the host heap, where AddressSanitizer sees a read past it.
void move_to_exact_copies(ov_raw_code_t *rc, int depth) {
    if (depth > 10000) {
        fail("code tree deeper than the loader allows");
    }
    uint8_t *copy = (uint8_t *)malloc(rc->fun_data_len ? rc->fun_data_len : 1);
    memcpy(copy, rc->fun_data, rc->fun_data_len);
    rc->fun_data = copy;
    for (size_t i = 0; i < rc->n_children; i++) {
        move_to_exact_copies(rc->children[i], depth + 1);
    }
}

void free_copies(ov_raw_code_t *rc) {
    free((void *)rc->fun_data);
    for (size_t i = 0; i < rc->n_children; i++) {
        free_copies(rc->children[i]);
    }
}

// The running module's budget: a background callback that queues itself
// again at every poll of the virtual machine, and raises KeyboardInterrupt
// when the budget is spent. Code that catches even that is left a while
// later straight from the callback, past all its handlers (the jump
// abandons its frames as any jump does).
// Polls are counted, and the time too: a poll may come after much work.
constexpr int poll_budget = 2000;
constexpr int poll_grace = 2000;
constexpr double time_budget_s = 0.2;
background_callback_t budget_callback;
int polls_left;
double run_start_s;
bool budget_running;
nlr_buf_t *run_nlr;

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void spend_poll(void *) {
    if (!budget_running) {
        return; // taken off the queue
    }
    double spent = now_s() - run_start_s;
    if (spent > time_budget_s && polls_left > 0) {
        polls_left = 1;
    }
    if (--polls_left == 0) {
        ov_sched_keyboard_interrupt();
    }
    if (polls_left <= -poll_grace || spent > 2 * time_budget_s) {
        OV_STATE_THREAD(nlr_top) = run_nlr;
        nlr_jump(nullptr);
    }
    background_callback_add(&budget_callback, spend_poll, nullptr);
}

void run_module(const ov_compiled_module_t &cm) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        run_nlr = &nlr;
        cm.context->module.globals = (ov_obj_dict_t *)OV_OBJ_TO_PTR(ov_obj_new_dict(1));
        ov_globals_set(cm.context->module.globals);
        ov_locals_set(cm.context->module.globals);
        polls_left = poll_budget;
        run_start_s = now_s();
        budget_running = true;
        background_callback_add(&budget_callback, spend_poll, nullptr);
        ov_obj_t fun = ov_make_function_from_proto_fun(cm.rc, cm.context, nullptr);
        ov_call_function_0(fun);
        nlr_pop();
    }
    // Whatever it raised is fine; the budget's callback is taken off (a
    // record outside the heap stays queued through a reset, which also ends
    // a run of the queue that the jump above left).
    budget_running = false;
    background_callback_reset();
    background_callback_run_all();
    if (!gc_alloc_possible() || gc_is_locked()) {
        fail("running the module left the heap unusable");
    }
    OV_STATE_THREAD(ov_pending_exception) = OV_OBJ_NULL;
}

void load_file(const uint8_t *data, size_t size) {
    ov_compiled_module_t cm = {nullptr, nullptr};
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ov_reader_t reader;
        ov_reader_new_mem(&reader, data, size, 0);
        ov_module_context_t *ctx = m_new0(ov_module_context_t, 1);
        ctx->module.base.type = &ov_type_module;
        cm.context = ctx;
        ov_raw_code_load(&reader, &cm);
        nlr_pop();
    } else {
        static const char *const allowed[] = {
            "ValueError: incompatible .ovc file",
            "ValueError: Orvane .ovc file; use Tazmel ovc-cross",
            "ValueError: native code in .ovc unsupported",
            "MemoryError",
            "RuntimeError: maximum recursion depth exceeded",
            // Number entries whose text is no number.
            "ValueError: invalid syntax for",
            "SyntaxError: invalid syntax for number",
        };
        if (!exception_allowed((ov_obj_t)nlr.ret_val, allowed, sizeof(allowed) / sizeof(allowed[0]))) {
            fail("unexpected exception from the loader");
        }
        return;
    }
    // Again against the tables' lengths, within exact bounds.
    ov_raw_code_t *rc = (ov_raw_code_t *)cm.rc;
    move_to_exact_copies(rc, 0);
    if (nlr_push(&nlr) == 0) {
        ov_raw_code_check(rc, cm.n_qstr, cm.n_obj);
        nlr_pop();
    } else {
        fail("loaded code fails the loader's own checks");
    }
    run_module(cm);
    free_copies(rc);
}

// ---- kind 2: a code unit wrapped into a file ----

using bytes_t = std::vector<uint8_t>;

void put_uint(bytes_t &b, size_t v) {
    uint8_t tmp[5];
    size_t n = ov_encode_uint(tmp, v);
    b.insert(b.end(), tmp, tmp + n);
}

// A code unit with the given prelude fields (the scope and parameters all
// named by string 1) and bytecode.
void put_unit(bytes_t &out, const ov_bc_signature_t &sig, const uint8_t *cells, size_t n_cell, const uint8_t *code,
              size_t len, const bytes_t *children, size_t n_children) {
    bytes_t fun(16);
    fun.resize(ov_bc_encode_signature(fun.data(), &sig));
    bytes_t info;
    for (size_t i = 0; i <= sig.n_pos_args + sig.n_kwonly_args; i++) {
        put_uint(info, 1);
    }
    uint8_t size[8];
    fun.insert(fun.end(), size, size + ov_bc_encode_size(size, info.size(), n_cell));
    fun.insert(fun.end(), info.begin(), info.end());
    fun.insert(fun.end(), cells, cells + n_cell);
    fun.insert(fun.end(), code, code + len);
    put_uint(out, (fun.size() << 3) | (n_children ? 4 : 0));
    out.insert(out.end(), fun.begin(), fun.end());
    if (n_children) {
        put_uint(out, n_children);
        for (size_t i = 0; i < n_children; i++) {
            out.insert(out.end(), children[i].begin(), children[i].end());
        }
    }
}

// The tables every wrapped unit sees.
const char *const wrap_names[] = {"t.py", "f", "x", "append", "__class__", "next", "g", "e"};
constexpr size_t n_wrap_names = sizeof(wrap_names) / sizeof(wrap_names[0]);
constexpr size_t n_wrap_objs = 4;
constexpr size_t n_wrap_children = 3;

// Input: n_state - 1, exception stack size, scope flags, positional
// parameters, cell count (each of these a byte), the cell slots, then the
// bytecode.
bytes_t wrap_unit(const uint8_t *data, size_t size) {
    bytes_t file = {'T', 6, 0, 31};
    put_uint(file, n_wrap_names);
    put_uint(file, n_wrap_objs);
    for (const char *name : wrap_names) {
        put_uint(file, strlen(name) << 1);
        file.insert(file.end(), name, name + strlen(name) + 1);
    }
    const uint8_t objs[] = {5, 4, 't', 'e', 'x', 't', 0, 7, 1, '7', 1, 10, 2, 7, 1, '1', 8, 3, '2', '.', '5'};
    file.insert(file.end(), objs, objs + sizeof(objs));
    // Children: returns its arguments as a tuple; returns the content of the
    // cell it is given; returns its one parameter, which has a default.
    bytes_t children[n_wrap_children];
    const uint8_t varargs[] = {OV_BC_LOAD_FAST_MULTI, OV_BC_RETURN_VALUE};
    put_unit(children[0], {2, 0, OV_SCOPE_FLAG_VARARGS, 0, 0, 0}, nullptr, 0, varargs, sizeof(varargs), nullptr, 0);
    const uint8_t by_cell[] = {OV_BC_LOAD_DEREF, 0, OV_BC_RETURN_VALUE};
    put_unit(children[1], {2, 0, 0, 1, 0, 0}, nullptr, 0, by_cell, sizeof(by_cell), nullptr, 0);
    put_unit(children[2], {2, 0, 0, 1, 0, 1}, nullptr, 0, varargs, sizeof(varargs), nullptr, 0);
    uint8_t fields[5] = {0, 0, 0, 0, 0};
    size_t n = size < 5 ? size : 5;
    memcpy(fields, data, n);
    size_t n_cell = fields[4] & 3;
    if (n + n_cell > size) {
        n_cell = size - n;
    }
    ov_bc_signature_t sig = {(size_t)fields[0] + 1, (size_t)(fields[1] & 7), (size_t)(fields[2] & 0x1f),
                             (size_t)(fields[3] & 3), 0, 0};
    put_unit(file, sig, data + n, n_cell, data + n + n_cell, size - n - n_cell, children, n_wrap_children);
    return file;
}

// The bytecode of every code unit of a compiled tree as a kind-2 seed, with
// string, object and child operands folded into the wrapped tables (same
// encoded length, so the jumps stay as they are).
void dump_seeds(const ov_raw_code_t *rc, const char *dir, unsigned *count) {
    for (size_t i = 0; i < rc->n_children; i++) {
        dump_seeds(rc->children[i], dir, count);
    }
    ov_bc_prelude_t p;
    ov_bc_prelude_decode(rc->fun_data, &p);
    if (p.sig.n_state > 256 || p.n_cell > 3) {
        return;
    }
    bytes_t seed = {2, (uint8_t)(p.sig.n_state - 1), (uint8_t)p.sig.n_exc_stack, (uint8_t)p.sig.scope_flags,
                    (uint8_t)p.sig.n_pos_args, (uint8_t)p.n_cell};
    seed.insert(seed.end(), p.cell_info, p.cell_info + p.n_cell);
    const uint8_t *code = rc->fun_data;
    for (size_t at = (size_t)(p.bytecode - code); at < rc->fun_data_len;) {
        ov_bc_insn_t in = ov_bc_decode_insn(code, at);
        size_t modulo = in.operand == OV_BC_OPERAND_QSTR ? n_wrap_names
                        : in.operand == OV_BC_OPERAND_OBJ ? n_wrap_objs
                        : (in.operand == OV_BC_OPERAND_CHILD || in.operand == OV_BC_OPERAND_CHILD_B) ? n_wrap_children
                                                                                                    : 0;
        if (modulo) {
            // The index folded into the table, in as many bytes as before.
            size_t len = in.next - at - 1 - (in.operand == OV_BC_OPERAND_CHILD_B ? 1 : 0);
            seed.push_back(in.op);
            seed.insert(seed.end(), len - 1, 0x80);
            seed.push_back((uint8_t)(in.arg % modulo));
            if (in.operand == OV_BC_OPERAND_CHILD_B) {
                seed.push_back(in.byte);
            }
        } else {
            seed.insert(seed.end(), code + at, code + in.next);
        }
        at = in.next;
    }
    char path[512];
    snprintf(path, sizeof(path), "%s/unit_%u", dir, (*count)++);
    FILE *f = fopen(path, "wb");
    if (f) {
        fwrite(seed.data(), 1, seed.size(), f);
        fclose(f);
    }
}

void compile_source(const uint8_t *data, size_t size) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ov_lexer_t *lex = ov_lexer_new_from_str_len(qstr_from_str("<fuzz>"), (const char *)data, size, 0);
        ov_parse_tree_t tree = ov_parse(lex, OV_PARSE_FILE_INPUT);
        ov_module_context_t *ctx = m_new0(ov_module_context_t, 1);
        ov_compiled_module_t cm = {ctx, nullptr};
        ov_compile_to_raw_code(&tree, qstr_from_str("<fuzz>"), false, &cm);
        nlr_pop();
        if (nlr_push(&nlr) == 0) {
            ov_raw_code_check(cm.rc, SIZE_MAX, SIZE_MAX);
            nlr_pop();
        } else {
            fail("the compiler's code fails the loader's checks");
        }
        static unsigned seeds_written;
        if (const char *dir = getenv("FUZZ_SEED_DIR")) {
            dump_seeds(cm.rc, dir, &seeds_written);
        }
        // And it runs, as a loaded module does.
        ctx->module.base.type = &ov_type_module;
        run_module(cm);
    } else {
        static const char *const allowed[] = {
            "SyntaxError:", "IndentationError:", "MemoryError", "NotImplementedError: unicode name escapes",
            "RuntimeError: bytecode overflow",
        };
        if (!exception_allowed((ov_obj_t)nlr.ret_val, allowed, sizeof(allowed) / sizeof(allowed[0]))) {
            fail("unexpected exception from the compiler");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    start_interp();
    if (data[0] == 2) {
        bytes_t file = wrap_unit(data + 1, size - 1);
        load_file(file.data(), file.size());
    } else if (data[0] & 1) {
        compile_source(data + 1, size - 1);
    } else {
        load_file(data + 1, size - 1);
    }
    stop_interp();
    return 0;
}
