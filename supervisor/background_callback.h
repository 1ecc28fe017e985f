// Background callbacks: work handed to the main thread by interrupt handlers,
// timers and other threads, run between bytecodes and while waiting.
#pragma once

typedef void (*background_callback_fun)(void *data);

// Owned by whoever queues it and never copied; `prev` set (or being the head)
// means queued.
typedef struct background_callback {
    background_callback_fun fun;
    void *data;
    struct background_callback *next;
    struct background_callback *prev;
} background_callback_t;

void background_callback_add(background_callback_t *cb, background_callback_fun fun, void *data);
void background_callback_add_core(background_callback_t *cb);
void background_callback_run_all();
void background_callback_reset();
void background_callback_gc_collect();
// The first queued record; set from interrupt context.
extern background_callback_t *volatile background_callback_head;
// True while something is queued: the cheap test of the virtual machine's poll.
static inline bool background_callback_pending() { return background_callback_head != nullptr; }
