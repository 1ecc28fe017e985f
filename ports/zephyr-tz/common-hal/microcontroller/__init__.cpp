// The chip-wide critical section: interrupts masked and the scheduler
// locked; nested calls are counted and only the outermost pair acts.
#include "shared-bindings/microcontroller/__init__.h"

#include <zephyr/kernel.h>

#include "supervisor/filesystem.h"
#include "supervisor/port.h"
#include "supervisor/shared/safe_mode.h"

namespace {

// An interrupt handler's disable/enable pairs are balanced before it
// returns, so handlers keep their own count apart from the thread's: neither
// ever sees the other's nesting (in the simulator handlers run on host
// threads beside the main thread, where a shared count would race).
struct nesting_t {
    uint32_t count;
    unsigned int irq_key;   // of the outermost level
    unsigned int inner_key; // what the inner levels got: interrupts already masked
};
nesting_t thread_nesting;
nesting_t isr_nesting;

} // namespace

// Every level takes the lock before it looks at the count: a second kernel
// thread (the USB mass-storage thread) must wait here while the main thread
// holds the section, not pass on the strength of the main thread's count.
void common_hal_mcu_disable_interrupts() {
    bool in_isr = k_is_in_isr();
    if (!in_isr) {
        k_sched_lock();
    }
    unsigned int key = irq_lock();
    nesting_t &n = in_isr ? isr_nesting : thread_nesting;
    if (n.count++ == 0) {
        n.irq_key = key;
    } else {
        n.inner_key = key;
    }
}

void common_hal_mcu_enable_interrupts() {
    bool in_isr = k_is_in_isr();
    nesting_t &n = in_isr ? isr_nesting : thread_nesting;
    if (n.count == 0) {
        reset_into_safe_mode(SAFE_MODE_INTERRUPT_ERROR);
    }
    bool outermost = --n.count == 0;
    irq_unlock(outermost ? n.irq_key : n.inner_key);
    if (!in_isr) {
        k_sched_unlock();
    }
}

// A program that ended inside disable_interrupts() must not leave the
// interrupts masked and the scheduler locked for what runs next.
void common_hal_mcu_reset_interrupt_nesting() {
    while (thread_nesting.count > 0) {
        common_hal_mcu_enable_interrupts();
    }
}

void common_hal_mcu_delay_us(uint32_t us) { k_busy_wait(us); }

// Only safe mode is a choice on this board; the other run modes do nothing.
void common_hal_mcu_on_next_reset(mcu_runmode_t run_mode) {
    if (run_mode == RUNMODE_SAFE_MODE) {
        safe_mode_on_next_reset(SAFE_MODE_PROGRAMMATIC);
    }
}

void common_hal_mcu_reset() {
    filesystem_flush();
    reset_cpu();
}
