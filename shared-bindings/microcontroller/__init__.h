// microcontroller: the implementation layer's chip-wide operations.
#pragma once

#include <stdint.h>

void common_hal_mcu_disable_interrupts();
void common_hal_mcu_enable_interrupts();
