// Interpreter start and end, and the pending-exception mechanism.
#pragma once

#include "py/obj.h"

void ov_init();
void ov_deinit();

// Called from interrupt context when the interrupt character arrives.
void ov_sched_keyboard_interrupt();
// Whether an exception is pending for the next check point.
bool ov_hal_is_interrupted();

enum {
    OV_HANDLE_PENDING_CALLBACKS_ONLY = 0,
    OV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS = 1,
    OV_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS = 2,
};
void ov_handle_pending_internal(int behaviour);

// The byte that interrupts running code, or -1 when none is armed.
extern volatile int ov_interrupt_char;
