// Interpreter start and end, and the pending-exception mechanism.
#include "py/runtime.h"

#include "py/ovstate.h"

ov_state_ctx_t ov_state_ctx;
volatile int ov_interrupt_char = -1;

namespace {
// Stand-ins for the preallocated exception instances until objects exist.
uint32_t kbd_exception_word;
uint32_t reload_exception_word;
} // namespace

void ov_init() {
    OV_STATE_THREAD(ov_pending_exception) = OV_OBJ_NULL;
    OV_STATE_VM(ov_kbd_exception) = &kbd_exception_word;
    OV_STATE_VM(ov_reload_exception) = &reload_exception_word;
}

void ov_deinit() {}

void ov_sched_keyboard_interrupt() { OV_STATE_THREAD(ov_pending_exception) = OV_STATE_VM(ov_kbd_exception); }

bool ov_hal_is_interrupted() { return OV_STATE_THREAD(ov_pending_exception) != OV_OBJ_NULL; }

void ov_handle_pending_internal(int behaviour) {
    if (behaviour == OV_HANDLE_PENDING_CALLBACKS_ONLY) {
        return;
    }
    ov_uint_t atomic = OV_BEGIN_ATOMIC_SECTION();
    OV_STATE_THREAD(ov_pending_exception) = OV_OBJ_NULL;
    OV_END_ATOMIC_SECTION(atomic);
}
