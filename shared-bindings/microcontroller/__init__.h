// microcontroller: the implementation layer's chip-wide operations.
#pragma once

#include <stdint.h>

typedef enum {
    RUNMODE_UF2 = 0,
    RUNMODE_NORMAL = 1,
    RUNMODE_SAFE_MODE = 2,
    RUNMODE_BOOTLOADER = 3,
} mcu_runmode_t;

void common_hal_mcu_disable_interrupts();
void common_hal_mcu_enable_interrupts();
// Undoes the disables a finished program left unmatched (called between runs).
void common_hal_mcu_reset_interrupt_nesting();
// Busy-waits at least `us` microseconds.
void common_hal_mcu_delay_us(uint32_t us);
void common_hal_mcu_on_next_reset(mcu_runmode_t run_mode);
[[noreturn]] void common_hal_mcu_reset();
