// The chip-wide critical section: interrupts masked and the scheduler
// locked; nested calls are counted and only the outermost pair acts.
#include "shared-bindings/microcontroller/__init__.h"

#include <zephyr/kernel.h>

#include "supervisor/shared/safe_mode.h"

namespace {

// An interrupt handler's disable/enable pairs are balanced before it
// returns, so handlers keep their own count apart from the thread's: neither
// ever sees the other's nesting (in the simulator handlers run on host
// threads beside the main thread, where a shared count would race).
struct nesting_t {
    uint32_t count;
    unsigned int irq_key;
};
nesting_t thread_nesting;
nesting_t isr_nesting;

} // namespace

void common_hal_mcu_disable_interrupts() {
    bool in_isr = k_is_in_isr();
    nesting_t &n = in_isr ? isr_nesting : thread_nesting;
    if (n.count == 0) {
        if (!in_isr) {
            k_sched_lock();
        }
        n.irq_key = irq_lock();
    }
    n.count++;
}

void common_hal_mcu_enable_interrupts() {
    bool in_isr = k_is_in_isr();
    nesting_t &n = in_isr ? isr_nesting : thread_nesting;
    if (n.count == 0) {
        reset_into_safe_mode(SAFE_MODE_INTERRUPT_ERROR);
    }
    if (--n.count > 0) {
        return;
    }
    irq_unlock(n.irq_key);
    if (!in_isr) {
        k_sched_unlock();
    }
}
