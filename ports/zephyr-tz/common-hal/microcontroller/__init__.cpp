// The chip-wide critical section: interrupts masked and the scheduler
// locked; nested calls are counted and only the outermost pair acts.
#include "shared-bindings/microcontroller/__init__.h"

#include <zephyr/kernel.h>

#include "supervisor/shared/safe_mode.h"

namespace {
// Changed only inside the critical section it counts.
uint32_t nesting_count;
unsigned int irq_key;
bool sched_locked;
} // namespace

void common_hal_mcu_disable_interrupts() {
    if (nesting_count == 0) {
        bool in_isr = k_is_in_isr();
        if (!in_isr) {
            k_sched_lock();
        }
        irq_key = irq_lock();
        sched_locked = !in_isr;
    }
    nesting_count++;
}

void common_hal_mcu_enable_interrupts() {
    if (nesting_count == 0) {
        reset_into_safe_mode(SAFE_MODE_INTERRUPT_ERROR);
    }
    if (--nesting_count > 0) {
        return;
    }
    bool unlock_sched = sched_locked;
    irq_unlock(irq_key);
    if (unlock_sched) {
        k_sched_unlock();
    }
}
