// Brings up the port once per test process over a RAM region of the tests' own.
#pragma once

#include <zephyr/linker/linker-defs.h>

#include "supervisor/port.h"

inline void port_fixture_init(size_t ram_bytes) {
    static bool done;
    if (done) {
        return;
    }
    done = true;
    static uint8_t *ram = new uint8_t[ram_bytes + 8];
    z_free_ram_start = (uint8_t *)(((uintptr_t)ram + 7) & ~(uintptr_t)7);
    z_free_ram_end = z_free_ram_start + ram_bytes;
    port_init();
    port_heap_init();
}
