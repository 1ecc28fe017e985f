// Background callbacks: a doubly linked queue of caller-owned records, changed
// only inside the critical section, run on the main thread with interrupts on.
#include "supervisor/background_callback.h"

#include "py/gc.h"
#include "py/ovconfig.h"
#include "supervisor/port.h"

background_callback_t *volatile background_callback_head;
#define callback_head background_callback_head

namespace {
background_callback_t *callback_tail;
int background_prevention_count;
} // namespace

void background_callback_add_core(background_callback_t *cb) {
    ov_uint_t atomic = OV_BEGIN_ATOMIC_SECTION();
    if (cb->prev || callback_head == cb) {
        OV_END_ATOMIC_SECTION(atomic);
        return; // queued already: a record is queued at most once
    }
    cb->next = nullptr;
    cb->prev = callback_tail;
    if (callback_tail) {
        callback_tail->next = cb;
    } else {
        callback_head = cb;
    }
    callback_tail = cb;
    OV_END_ATOMIC_SECTION(atomic);
    port_wake_main_task();
}

void background_callback_add(background_callback_t *cb, background_callback_fun fun, void *data) {
    cb->fun = fun;
    cb->data = data;
    background_callback_add_core(cb);
}

void background_callback_run_all() {
    port_background_task();
    if (!callback_head) {
        return;
    }
    ov_uint_t atomic = OV_BEGIN_ATOMIC_SECTION();
    if (background_prevention_count) {
        OV_END_ATOMIC_SECTION(atomic);
        return; // called again from inside a callback
    }
    background_prevention_count = 1;
    background_callback_t *cb = callback_head;
    callback_head = callback_tail = nullptr;
    while (cb) {
        background_callback_t *next = cb->next;
        cb->next = cb->prev = nullptr; // its function may queue it again
        background_callback_fun fun = cb->fun;
        void *data = cb->data;
        OV_END_ATOMIC_SECTION(atomic);
        if (fun) {
            fun(data);
        }
        atomic = OV_BEGIN_ATOMIC_SECTION();
        cb = next;
    }
    background_prevention_count--;
    OV_END_ATOMIC_SECTION(atomic);
}

void background_callback_reset() {
    ov_uint_t atomic = OV_BEGIN_ATOMIC_SECTION();
    background_callback_t *cb = callback_head;
    callback_head = callback_tail = nullptr;
    while (cb) {
        background_callback_t *next = cb->next;
        cb->next = cb->prev = nullptr;
        if (!gc_ptr_on_heap(cb) && !gc_ptr_on_heap(cb->data)) {
            cb->prev = callback_tail;
            if (callback_tail) {
                callback_tail->next = cb;
            } else {
                callback_head = cb;
            }
            callback_tail = cb;
        }
        cb = next;
    }
    background_prevention_count = 0;
    OV_END_ATOMIC_SECTION(atomic);
}

void background_callback_gc_collect() {
    // Only the main thread runs the collector, but interrupt handlers may be
    // queueing records meanwhile.
    ov_uint_t atomic = OV_BEGIN_ATOMIC_SECTION();
    for (background_callback_t *cb = callback_head; cb; cb = cb->next) {
        gc_collect_root(&cb->data, 1);
    }
    OV_END_ATOMIC_SECTION(atomic);
}
