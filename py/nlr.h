// Non-local return: every Python exception travels from its raise to the
// nearest pushed catch point by restoring that point's saved registers.
// No local with a non-trivial destructor may live in a frame a jump crosses.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/ovconfig.h"

typedef struct nlr_buf_t {
    struct nlr_buf_t *prev;
    void *ret_val;
    // Ten machine words: enough for the return address, the callee-saved
    // registers and the stack pointer of every supported processor.
    void *regs[10];
    uint8_t *pystack;
} nlr_buf_t;

typedef struct nlr_jump_callback_node_t {
    struct nlr_jump_callback_node_t *prev;
    void (*fun)(struct nlr_jump_callback_node_t *node);
} nlr_jump_callback_node_t;

typedef struct {
    nlr_jump_callback_node_t callback;
    struct ov_obj_dict_t *globals;
    struct ov_obj_dict_t *locals;
} nlr_jump_callback_node_globals_locals_t;

typedef struct {
    nlr_jump_callback_node_t callback;
    void (*func)(void *);
    void *arg;
} nlr_jump_callback_node_call_function_1_t;

// Links buf as the innermost catch point. Not for direct use: nlr_push.
void nlr_push_tail(nlr_buf_t *buf);
void nlr_pop();
OV_NORETURN void nlr_jump(void *val);
OV_NORETURN void nlr_jump_fail(void *val);

// Returns 0 when pushed, and 1 a second time when an exception arrives at
// this point (buf->ret_val holds it; the buffer is already unlinked).
#define nlr_push(buf) (nlr_push_tail(buf), __builtin_setjmp((buf)->regs))

void nlr_push_jump_callback(nlr_jump_callback_node_t *node, void (*fun)(nlr_jump_callback_node_t *node));
void nlr_pop_jump_callback(bool run_callback);
void nlr_call_jump_callbacks(nlr_buf_t *nlr);

void ov_globals_locals_set_from_nlr_jump_callback(nlr_jump_callback_node_t *node);
void ov_call_function_1_from_nlr_jump_callback(nlr_jump_callback_node_t *node);
