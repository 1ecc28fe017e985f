// libFuzzer target for the compiled-module loader. The first input byte
// chooses what the rest is:
//   0: a .ovc file, loaded in a fresh interpreter. Only the loader's
//      ValueErrors, MemoryError and the recursion limit may come out; what
//      loads must pass the loader's checks again and decode within its code
//      (both run over exact-size copies, so that any read past a code unit
//      is caught by AddressSanitizer). Then it runs, for a bounded number
//      of the machine's polls: any Python exception may end it, nothing
//      else.
//   1: Python source, compiled; what the compiler makes must pass the
//      loader's checks.
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zephyr/linker/linker-defs.h>

#define FUZZ_TARGET_NAME "loader_fuzz"
#include "tools/fuzz/fuzz_interp.h"

#include "py/bc.h"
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

void discard_text(void *, const char *, size_t) {}

struct text_buf_t {
    char buf[200];
    size_t len;
};

void append_text(void *data, const char *s, size_t n) {
    text_buf_t *t = (text_buf_t *)data;
    for (size_t i = 0; i < n && t->len + 1 < sizeof(t->buf); i++) {
        t->buf[t->len++] = s[i];
    }
    t->buf[t->len] = 0;
}

bool exception_allowed(ov_obj_t exc, const char *const *allowed, size_t n) {
    text_buf_t text = {{0}, 0};
    ov_print_t print = {&text, append_text};
    ov_obj_print_helper(&print, exc, PRINT_EXC);
    for (size_t i = 0; i < n; i++) {
        if (strncmp(text.buf, allowed[i], strlen(allowed[i])) == 0) {
            return true;
        }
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
// when the budget is spent.
constexpr int poll_budget = 2000;
background_callback_t budget_callback;
int polls_left;
bool budget_running;

void spend_poll(void *) {
    if (!budget_running) {
        return; // taken off the queue
    }
    if (--polls_left > 0) {
        background_callback_add(&budget_callback, spend_poll, nullptr);
    } else {
        ov_sched_keyboard_interrupt();
    }
}

void run_module(const ov_compiled_module_t &cm) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        cm.context->module.globals = (ov_obj_dict_t *)OV_OBJ_TO_PTR(ov_obj_new_dict(1));
        ov_globals_set(cm.context->module.globals);
        ov_locals_set(cm.context->module.globals);
        polls_left = poll_budget;
        budget_running = true;
        background_callback_add(&budget_callback, spend_poll, nullptr);
        ov_obj_t fun = ov_make_function_from_proto_fun(cm.rc, cm.context, nullptr);
        ov_call_function_0(fun);
        nlr_pop();
    }
    // Whatever it raised is fine; the budget's callback is taken off (a
    // record outside the heap stays queued through a reset).
    budget_running = false;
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
    // The string table's length is not kept; the checks of the load itself
    // covered it. Here: structure, within exact bounds.
    ov_raw_code_t *rc = (ov_raw_code_t *)cm.rc;
    move_to_exact_copies(rc, 0);
    if (nlr_push(&nlr) == 0) {
        ov_raw_code_check(rc, SIZE_MAX, SIZE_MAX);
        nlr_pop();
    } else {
        fail("loaded code fails the loader's own checks");
    }
    run_module(cm);
    free_copies(rc);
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
    if (data[0] & 1) {
        compile_source(data + 1, size - 1);
    } else {
        load_file(data + 1, size - 1);
    }
    stop_interp();
    return 0;
}
