// Automatic reload after the USB host has written the drive, and reloads
// asked for by the program.
#pragma once

#include <stdint.h>

#include "supervisor/shared/run_reason.h"

enum {
    AUTORELOAD_SUSPEND_REPL = 0x1,
    AUTORELOAD_SUSPEND_BLE = 0x2,
    AUTORELOAD_SUSPEND_USB = 0x4,
    AUTORELOAD_SUSPEND_WEB = 0x8,
};

// Quiet time after the last write before an automatic reload.
constexpr uint32_t autoreload_delay_ms = 750;

void reload_initiate(supervisor_run_reason_t reason);
void autoreload_enable();
void autoreload_disable();
bool autoreload_is_enabled();
void autoreload_suspend(uint32_t mask);
void autoreload_resume(uint32_t mask);
void autoreload_trigger();
bool autoreload_ready();
bool autoreload_pending();
// Milliseconds until the quiet time of a pending reload has passed (at
// least 1); 0 when none is pending.
uint32_t autoreload_ms_until_ready();
void autoreload_reset();
