// Non-local return: the chain of catch points and the jump callbacks that
// run for frames a jump abandons.
#include "py/nlr.h"

#include "py/ovstate.h"
#include "py/runtime.h"

// __builtin_setjmp keeps five words; the buffer has room for ten.
static_assert(sizeof(((nlr_buf_t *)nullptr)->regs) >= 5 * sizeof(void *), "room for the saved registers");

void nlr_push_tail(nlr_buf_t *buf) {
    buf->prev = OV_STATE_THREAD(nlr_top);
    buf->pystack = OV_STATE_THREAD(pystack_cur);
    OV_STATE_THREAD(nlr_top) = buf;
}

void nlr_pop() { OV_STATE_THREAD(nlr_top) = OV_STATE_THREAD(nlr_top)->prev; }

void nlr_jump(void *val) {
    nlr_buf_t *top = OV_STATE_THREAD(nlr_top);
    if (!top) {
        nlr_jump_fail(val);
    }
    top->ret_val = val;
    nlr_call_jump_callbacks(top);
    OV_STATE_THREAD(pystack_cur) = top->pystack;
    OV_STATE_THREAD(nlr_top) = top->prev;
    __builtin_longjmp(top->regs, 1);
}

void nlr_push_jump_callback(nlr_jump_callback_node_t *node, void (*fun)(nlr_jump_callback_node_t *node)) {
    node->fun = fun;
    node->prev = OV_STATE_THREAD(nlr_jump_callback_top);
    OV_STATE_THREAD(nlr_jump_callback_top) = node;
}

void nlr_pop_jump_callback(bool run_callback) {
    nlr_jump_callback_node_t *top = OV_STATE_THREAD(nlr_jump_callback_top);
    OV_STATE_THREAD(nlr_jump_callback_top) = top->prev;
    if (run_callback) {
        top->fun(top);
    }
}

// Nodes live in stack frames: a node below the target buffer belongs to a
// frame that the jump abandons (the stack grows downwards).
void nlr_call_jump_callbacks(nlr_buf_t *nlr) {
    nlr_jump_callback_node_t *top = OV_STATE_THREAD(nlr_jump_callback_top);
    while (top && (void *)top < (void *)nlr) {
        OV_STATE_THREAD(nlr_jump_callback_top) = top->prev;
        top->fun(top);
        top = OV_STATE_THREAD(nlr_jump_callback_top);
    }
}

void ov_globals_locals_set_from_nlr_jump_callback(nlr_jump_callback_node_t *node) {
    auto *n = (nlr_jump_callback_node_globals_locals_t *)node;
    OV_STATE_THREAD(dict_globals) = n->globals;
    OV_STATE_THREAD(dict_locals) = n->locals;
}

void ov_call_function_1_from_nlr_jump_callback(nlr_jump_callback_node_t *node) {
    auto *n = (nlr_jump_callback_node_call_function_1_t *)node;
    n->func(n->arg);
}
