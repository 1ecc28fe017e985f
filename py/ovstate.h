// The single interpreter state record.
#pragma once

#include "py/obj.h"

typedef struct {
    char *stack_top;
    size_t stack_limit;
    uint8_t *pystack_start;
    uint8_t *pystack_end;
    uint8_t *pystack_cur;
    // written from interrupt context: a whole word, read and cleared with interrupts masked
    volatile ov_obj_t ov_pending_exception;
} ov_state_thread_t;

typedef struct {
    ov_obj_t ov_kbd_exception;
    ov_obj_t ov_reload_exception;
} ov_state_vm_t;

typedef struct {
    ov_state_thread_t thread;
    ov_state_vm_t vm;
} ov_state_ctx_t;

extern ov_state_ctx_t ov_state_ctx;

#define OV_STATE_THREAD(x) (ov_state_ctx.thread.x)
#define OV_STATE_VM(x) (ov_state_ctx.vm.x)
