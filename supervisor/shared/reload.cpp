// Automatic reload: a host write arms a reload, further writes move the
// trigger time, and the run loop restarts the program after the quiet time.
#include "supervisor/shared/reload.h"

#include "py/ovstate.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

namespace {
bool autoreload_enabled;
volatile uint32_t autoreload_suspended;
// Millisecond clock of the latest write that asked for a reload; 0 = none.
volatile uint32_t last_autoreload_trigger;
} // namespace

void reload_initiate(supervisor_run_reason_t reason) {
    supervisor_set_run_reason(reason);
    OV_STATE_THREAD(ov_pending_exception) = OV_STATE_VM(ov_reload_exception);
    port_wake_main_task();
}

void autoreload_enable() {
    autoreload_enabled = true;
    last_autoreload_trigger = 0;
}

void autoreload_disable() { autoreload_enabled = false; }
bool autoreload_is_enabled() { return autoreload_enabled; }
void autoreload_suspend(uint32_t mask) { autoreload_suspended = autoreload_suspended | mask; }
void autoreload_resume(uint32_t mask) { autoreload_suspended = autoreload_suspended & ~mask; }

void autoreload_trigger() {
    if (!autoreload_enabled || autoreload_suspended != 0) {
        return;
    }
    uint32_t previous = last_autoreload_trigger;
    uint32_t now = supervisor_ticks_ms32();
    last_autoreload_trigger = now ? now : 1;
    if (previous == 0) {
        reload_initiate(RUN_REASON_AUTO_RELOAD);
    }
}

bool autoreload_ready() {
    uint32_t trigger = last_autoreload_trigger;
    if (trigger == 0 || autoreload_suspended != 0) {
        return false;
    }
    // Unsigned difference: a wrap of the clock between the two still gives
    // the elapsed time.
    return supervisor_ticks_ms32() - trigger > autoreload_delay_ms;
}

uint32_t autoreload_ms_until_ready() {
    uint32_t trigger = last_autoreload_trigger;
    if (trigger == 0) {
        return 0;
    }
    uint32_t elapsed = supervisor_ticks_ms32() - trigger;
    return elapsed > autoreload_delay_ms ? 1 : autoreload_delay_ms + 1 - elapsed;
}

bool autoreload_pending() { return last_autoreload_trigger != 0; }
void autoreload_reset() { last_autoreload_trigger = 0; }
