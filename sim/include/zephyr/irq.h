// Interrupt masking of the board simulator. One global lock stands for masked
// interrupts: while any thread holds it, no simulated interrupt handler runs.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

unsigned int irq_lock(void);
void irq_unlock(unsigned int key);

#ifdef __cplusplus
}
#endif
