// Why the current run started.
#pragma once

#include <stdint.h>

// A one-byte reason that reload_initiate records before it raises the reload exception, ready for
// the next run.
typedef enum : uint8_t {
    RUN_REASON_STARTUP = 0,
    RUN_REASON_AUTO_RELOAD = 1,
    RUN_REASON_SUPERVISOR_RELOAD = 2,
    RUN_REASON_REPL_RELOAD = 3,
} supervisor_run_reason_t;

supervisor_run_reason_t supervisor_get_run_reason();
void supervisor_set_run_reason(supervisor_run_reason_t reason);
