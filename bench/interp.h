// An interpreter for the object-level benchmarks: a port pool of pool_bytes
// on the host, a heap of heap_bytes in it, and the calling thread's stack.
#pragma once

#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include <zephyr/linker/linker-defs.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "supervisor/port.h"

inline void setup_interp(size_t pool_bytes, size_t heap_bytes, std::vector<uint8_t> &pystack) {
    static uint8_t *ram = new uint8_t[pool_bytes + 8];
    z_free_ram_start = (uint8_t *)(((uintptr_t)ram + 7) & ~(uintptr_t)7);
    z_free_ram_end = z_free_ram_start + pool_bytes;
    port_init();
    port_heap_init();
    // The collector scans this thread's whole stack, main's locals included.
    pthread_attr_t attr;
    void *stack_addr;
    size_t stack_size;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &stack_addr, &stack_size);
    pthread_attr_destroy(&attr);
    ov_stack_set_top((uint8_t *)stack_addr + stack_size);
    ov_stack_set_limit(1 << 20);
    ov_pystack_init(pystack.data(), pystack.data() + pystack.size());
    void *heap = port_malloc(heap_bytes, false);
    if (heap == nullptr) {
        abort();
    }
    gc_init(heap, (uint8_t *)heap + heap_bytes);
    ov_init();
}
