// The chip-wide critical section: interrupts masked; nested calls are
// counted and only the outermost pair acts. Handlers on this board never
// take it, so one count serves.
#include "shared-bindings/microcontroller/__init__.h"

#include "supervisor/shared/safe_mode.h"

namespace {
uint32_t nesting;
} // namespace

void common_hal_mcu_disable_interrupts() {
    __asm__ volatile("cpsid i" ::: "memory");
    nesting++;
}

void common_hal_mcu_enable_interrupts() {
    if (nesting == 0) {
        reset_into_safe_mode(SAFE_MODE_INTERRUPT_ERROR);
    }
    if (--nesting == 0) {
        __asm__ volatile("cpsie i" ::: "memory");
    }
}
