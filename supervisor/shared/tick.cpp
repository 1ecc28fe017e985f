// The supervisor's time base, the counted 1 ms tick and the sleeping delay.
#include "supervisor/shared/tick.h"

#include "py/ovconfig.h"
#include "py/runtime.h"
#include "supervisor/background_callback.h"
#include "supervisor/filesystem.h"
#include "supervisor/port.h"
#include "shared-module/displayio/__init__.h"

namespace {
// Number of users that need the tick. After two enables, one disable leaves it running and the
// second stops it.
int tick_enable_count;
background_callback_t tick_callback;
volatile uint64_t last_finished_tick;

uint64_t now_subticks() {
    uint8_t sub = 0;
    uint64_t ticks = port_get_raw_ticks(&sub);
    // 32 subticks to a tick of 1/1024 s make 32768 a second.
    return ticks * 32 + sub;
}
} // namespace

void supervisor_tick() {
    filesystem_tick();
    background_callback_add(&tick_callback, supervisor_background_tick, nullptr);
}

void supervisor_background_tick(void *) {
    displayio_background();
    filesystem_background();
    port_background_tick();
    // Recorded last, so it marks when the work ended.
    last_finished_tick = port_get_raw_ticks(nullptr);
}

uint64_t supervisor_last_finished_tick() { return last_finished_tick; }

uint64_t supervisor_ticks_ms64() { return supervisor_ticks_to_ms(port_get_raw_ticks(nullptr)); }
uint32_t supervisor_ticks_ms32() { return (uint32_t)supervisor_ticks_ms64(); }

void supervisor_enable_tick() {
    // Keeps the count and the port's tick state in step if another context enables or disables in
    // between.
    ov_uint_t atomic = OV_BEGIN_ATOMIC_SECTION();
    if (tick_enable_count++ == 0) {
        port_enable_tick();
    }
    OV_END_ATOMIC_SECTION(atomic);
}

void supervisor_disable_tick() {
    ov_uint_t atomic = OV_BEGIN_ATOMIC_SECTION();
    // A disable without a matching enable is ignored, so the count never goes negative.
    if (tick_enable_count > 0 && --tick_enable_count == 0) {
        port_disable_tick();
    }
    OV_END_ATOMIC_SECTION(atomic);
}

void ov_hal_delay_ms(uint32_t ms) {
    // The end is fixed once, so time spent in callbacks counts towards the delay.
    uint64_t end = now_subticks() + supervisor_ms_to_subticks(ms);
    int64_t remaining = (int64_t)(end - now_subticks());
    while (remaining > 0 && !ov_hal_is_interrupted()) {
        background_callback_run_all();
        // A callback may have made an exception pending; sleeping now would delay it.
        if (ov_hal_is_interrupted()) {
            break;
        }
        remaining = (int64_t)(end - now_subticks());
        // Sleeps whole ticks and polls the rest: 40 subticks left means one tick asleep, then
        // looping for the last 8.
        if (remaining >= 32) {
            port_interrupt_after_ticks((uint32_t)(remaining / 32));
            port_idle_until_interrupt();
        }
        remaining = (int64_t)(end - now_subticks());
    }
}
