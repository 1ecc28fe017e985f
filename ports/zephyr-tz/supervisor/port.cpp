// Port layer on Zephyr: the memory pool over the RAM the linker left free,
// stack bounds, reset and the word kept across it, the time base, the 1 ms
// tick and sleeping.
#include "supervisor/port.h"

#include <stdlib.h>
#include <zephyr/drivers/retained_mem.h>
#include <zephyr/kernel.h>
#include <zephyr/linker/linker-defs.h>
#include <zephyr/sys/reboot.h>

#include "py/ovconfig.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "supervisor/shared/tick.h"
#include "tlsf/tlsf.h"

namespace {

// ---- memory pool ----

constexpr size_t max_pool_regions = 4;

struct pool_region {
    uint8_t *start;
    uint8_t *end;
};

tlsf_t heap;
tlsf_pool_t pools;
uint8_t valid_pool_count;
pool_region pool_regions[max_pool_regions];
size_t tlsf_heap_used;
size_t pool_control_bytes;
uint8_t *zephyr_malloc_bottom;
uint8_t *zephyr_malloc_top;

#if OV_POOL_FAIL_AFTER > 0
// Debug builds can make the pool run dry after a number of allocations.
unsigned pool_allocations;
bool pool_fails_now() { return ++pool_allocations > OV_POOL_FAIL_AFTER; }
#else
bool pool_fails_now() { return false; }
#endif

// A block belongs to the pool exactly when it lies inside one of its regions;
// anything else came from the platform allocator.
bool in_pool(const void *ptr) {
    const uint8_t *p = (const uint8_t *)ptr;
    for (uint8_t i = 0; i < valid_pool_count; i++) {
        if (p >= pool_regions[i].start && p < pool_regions[i].end) {
            return true;
        }
    }
    return false;
}

// ---- time and sleeping ----

struct k_timer tick_timer;
struct k_event main_needed;
bool has_timepoint;
k_timepoint_t next_timepoint;

void tick_expiry(struct k_timer *) { supervisor_tick(); }

} // namespace

safe_mode_t port_init() {
    k_thread_priority_set(k_current_get(), 14);
    k_timer_init(&tick_timer, tick_expiry, nullptr);
    k_event_init(&main_needed);
    return SAFE_MODE_NONE;
}

void port_heap_init() {
    void *probe = k_malloc(32);
    k_free(probe);
    uint8_t *start = z_free_ram_start;
    uint8_t *end = z_free_ram_end;
    size_t size = (size_t)(end - start);
    if (size < 1024) {
        printk("Skipping region because the linker filled it up.\n");
        return;
    }
    if ((uint8_t *)probe >= start && (uint8_t *)probe < end) {
        zephyr_malloc_bottom = start;
        zephyr_malloc_top = end;
        printk("Skipping region because Zephyr malloc is within bounds\n");
        pools = nullptr;
        return;
    }
    printk("Init heap at %p - %p with size %d\n", (void *)start, (void *)end, (int)size);
    if (valid_pool_count >= max_pool_regions) {
        return;
    }
    if (valid_pool_count == 0) {
        // A region larger than the chip's RAM (a simulator option) raises the bound.
        size_t max_total = size > TAZMEL_MAX_RAM_SIZE ? size : TAZMEL_MAX_RAM_SIZE;
        heap = tlsf_create_with_pool(start, size, max_total);
        if (!heap) {
            return;
        }
        pools = tlsf_get_pool(heap);
        pool_control_bytes = tlsf_size(max_total);
    } else if (!tlsf_add_pool(heap, start + 4, size - 4)) {
        return;
    }
    pool_regions[valid_pool_count] = {start, end};
    valid_pool_count++;
}

void *port_malloc(size_t size, bool dma_capable) {
    (void)dma_capable;
    if (pool_fails_now()) {
        return nullptr;
    }
    if (pools) {
        void *p = tlsf_malloc(heap, size);
        if (p) {
            tlsf_heap_used += tlsf_block_size(p);
            return p;
        }
    }
    return k_malloc(size);
}

void port_free(void *ptr) {
    if (!ptr) {
        return;
    }
    if (!pools || !in_pool(ptr)) {
        k_free(ptr);
        return;
    }
    tlsf_heap_used -= tlsf_block_size(ptr);
    tlsf_free(heap, ptr);
}

void *port_realloc(void *ptr, size_t size, bool dma_capable) {
    if (!ptr) {
        return port_malloc(size, dma_capable);
    }
    if (!pools || !in_pool(ptr)) {
        return k_realloc(ptr, size);
    }
    size_t old_size = tlsf_block_size(ptr);
    void *p = tlsf_realloc(heap, ptr, size);
    if (p) {
        tlsf_heap_used = tlsf_heap_used - old_size + tlsf_block_size(p);
    } else if (size == 0) {
        tlsf_heap_used -= old_size;
    }
    return p;
}

size_t port_heap_get_largest_free_size() {
    if (!pools) {
        return 65536;
    }
    return tlsf_fit_size(heap, tlsf_largest_free_block(pools));
}

size_t port_heap_used() { return tlsf_heap_used; }
size_t port_heap_overhead() { return pool_control_bytes + valid_pool_count * tlsf_pool_overhead(); }

uint32_t *port_stack_get_limit() { return (uint32_t *)k_current_get()->stack_info.start; }

uint32_t *port_stack_get_top() {
    const struct k_thread_stack_info *info = &k_current_get()->stack_info;
    return (uint32_t *)(info->start + info->size - info->delta);
}

void ov_port_fatal_error(const char *msg) {
    printk("fatal error: %s\n", msg);
    abort();
}

void reset_cpu() {
    sys_reboot(SYS_REBOOT_WARM);
}

// The saved word is the first of the watchdog block's scratch registers:
// the chip keeps them across the software and watchdog resets that
// reset_cpu() and a crash cause, and clears them on power-on, a brown-out
// or the RUN pin, so a request never outlives a real reset.
void port_set_saved_word(uint32_t word) {
    uint8_t bytes[4] = {(uint8_t)word, (uint8_t)(word >> 8), (uint8_t)(word >> 16), (uint8_t)(word >> 24)};
    retained_mem_write(DEVICE_DT_GET(DT_NODELABEL(watchdog_scratch)), 0, bytes, sizeof(bytes));
}

uint32_t port_get_saved_word() {
    uint8_t bytes[4];
    if (retained_mem_read(DEVICE_DT_GET(DT_NODELABEL(watchdog_scratch)), 0, bytes, sizeof(bytes)) != 0) {
        return 0;
    }
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}
bool port_boot_button_pressed() { return false; }

void reset_port() {}
// First thing when a run ends: interrupts and the scheduler come back even
// if the program left them switched off.
void reset_port_early() { common_hal_mcu_reset_interrupt_nesting(); }
void port_boot_info() {}
void port_background_tick() {}
void port_background_task() {}

uint64_t port_get_raw_ticks(uint8_t *subticks) {
    uint64_t sub = supervisor_platform_ticks_to_subticks((uint64_t)k_uptime_ticks());
    if (subticks) {
        *subticks = (uint8_t)(sub % 32);
    }
    return sub / 32;
}

void port_enable_tick() { k_timer_start(&tick_timer, K_TICKS(10), K_TICKS(10)); }
void port_disable_tick() { k_timer_stop(&tick_timer); }

void port_interrupt_after_ticks(uint32_t ticks) {
    k_timepoint_t tp = sys_timepoint_calc(K_TICKS(supervisor_ticks_to_platform_ticks(ticks)));
    if (!has_timepoint || tp.tick < next_timepoint.tick) {
        next_timepoint = tp;
        has_timepoint = true;
    }
}

void port_idle_until_interrupt() {
    k_timeout_t timeout = has_timepoint ? sys_timepoint_timeout(next_timepoint) : K_FOREVER;
    k_event_wait(&main_needed, 0xffffffff, false, timeout);
    // Cleared after waking: a post that lands between the wait and this clear
    // is still seen, because callers check their conditions before sleeping again.
    k_event_clear(&main_needed, 0xffffffff);
    has_timepoint = false;
}

void port_wake_main_task() { k_event_post(&main_needed, 1); }
void port_wake_main_task_from_isr() { k_event_post(&main_needed, 1); }
