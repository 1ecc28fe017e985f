// The supervisor's time base (ticks of 1/1024 s), the 1 ms tick and sleeping.
#pragma once

#include <stdint.h>

void supervisor_tick();
void supervisor_background_tick(void *data);
uint64_t supervisor_ticks_ms64();
uint32_t supervisor_ticks_ms32();
void supervisor_enable_tick();
void supervisor_disable_tick();
// Tick time at which the last background tick finished.
uint64_t supervisor_last_finished_tick();

// Conversions of the time base, exact in 64 bits.
constexpr uint64_t supervisor_ticks_to_ms(uint64_t ticks) { return ticks * 1000 / 1024; }
constexpr uint64_t supervisor_platform_ticks_to_subticks(uint64_t platform_ticks) {
    return platform_ticks * 32768 / 10000;
}
constexpr uint64_t supervisor_ticks_to_platform_ticks(uint64_t ticks) { return ticks * 10000 / 1024; }
constexpr uint64_t supervisor_ms_to_subticks(uint64_t ms) { return ms * 32768 / 1000; }

// Sleeps while background work keeps running; returns early when an
// exception becomes pending.
void ov_hal_delay_ms(uint32_t ms);
