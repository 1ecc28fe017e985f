// Port layer of the emulated board: the memory pool over the RAM the linker
// leaves after static data and the main stack, stack bounds, reset, the time
// base from SysTick at 1024 Hz, sleeping until an interrupt, and the kernel
// log.
#include "supervisor/port.h"

#include <stdarg.h>

#include "py/ovconfig.h"
#include "py/ovprint.h"
#include "qemu_board.h"
#include "semihosting.h"
#include "supervisor/shared/tick.h"
#include "tlsf/tlsf.h"

extern "C" {
extern uint8_t _pool_start[], _pool_end[];
extern uint32_t _stack_limit[], _stack_top[];
void SysTick_Handler();
}

namespace {

// ---- memory pool ----

tlsf_t heap;
size_t tlsf_heap_used;
size_t pool_control_bytes;

#if OV_POOL_FAIL_AFTER > 0
unsigned pool_allocations;
bool pool_fails_now() { return ++pool_allocations > OV_POOL_FAIL_AFTER; }
#else
bool pool_fails_now() { return false; }
#endif

// ---- time ----

// SysTick counts the 25 MHz system clock down from this reload value; one
// wrap is one tick of 1/1024 s (24414 cycles: 2.6 ppm fast).
constexpr uint32_t systick_period = qemu_cpu_hz / 1024;
constexpr uint32_t systick_enable = 1u << 0, systick_interrupt = 1u << 1, systick_cpu_clock = 1u << 2;
volatile uint64_t raw_ticks;
volatile bool tick_enabled;

void log_strn(void *, const char *str, size_t len) { semihosting_write_stderr(str, len); }
const ov_print_t log_print = {nullptr, log_strn};

} // namespace

safe_mode_t port_init() {
    QEMU_SYST_RVR = systick_period - 1;
    QEMU_SYST_CVR = 0;
    QEMU_SYST_CSR = systick_enable | systick_interrupt | systick_cpu_clock;
    qemu_board_serial_init();
    return SAFE_MODE_NONE;
}

void port_heap_init() {
    size_t size = (size_t)(_pool_end - _pool_start);
    heap = tlsf_create_with_pool(_pool_start, size, TAZMEL_MAX_RAM_SIZE);
    pool_control_bytes = tlsf_size(TAZMEL_MAX_RAM_SIZE);
}

void *port_malloc(size_t size, bool) {
    if (!heap || pool_fails_now()) {
        return nullptr;
    }
    void *p = tlsf_malloc(heap, size);
    if (p) {
        tlsf_heap_used += tlsf_block_size(p);
    }
    return p;
}

void port_free(void *ptr) {
    if (!ptr) {
        return;
    }
    tlsf_heap_used -= tlsf_block_size(ptr);
    tlsf_free(heap, ptr);
}

void *port_realloc(void *ptr, size_t size, bool dma_capable) {
    if (!ptr) {
        return port_malloc(size, dma_capable);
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
    return heap ? tlsf_fit_size(heap, tlsf_largest_free_block(tlsf_get_pool(heap))) : 0;
}

size_t port_heap_used() { return tlsf_heap_used; }
size_t port_heap_overhead() { return heap ? pool_control_bytes + tlsf_pool_overhead() : 0; }

uint32_t *port_stack_get_limit() { return _stack_limit; }
uint32_t *port_stack_get_top() { return _stack_top; }

int printk(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = ov_vprintf(&log_print, fmt, ap);
    va_end(ap);
    return n;
}

void ov_port_fatal_error(const char *msg) {
    printk("fatal error: %s\n", msg);
    semihosting_exit(qemu_fault_exit_status);
}

void reset_cpu() {
    // The emulator restarts the board with the program image loaded afresh.
    __asm__ volatile("dsb" ::: "memory");
    QEMU_SCB_AIRCR = QEMU_SCB_AIRCR_RESET;
    for (;;) {
        __asm__ volatile("wfi");
    }
}

// No register survives a reset on this board.
void port_set_saved_word(uint32_t) {}
uint32_t port_get_saved_word() { return 0; }
bool port_boot_button_pressed() { return false; }

void reset_port() {}
void reset_port_early() {}
void port_boot_info() {}
void port_background_tick() {}
void port_background_task() {}

void SysTick_Handler() {
    raw_ticks = raw_ticks + 1;
    if (tick_enabled) {
        supervisor_tick();
    }
}

uint64_t port_get_raw_ticks(uint8_t *subticks) {
    // A wrap between reading the count and the down-counter is seen as the
    // counter changing: read again.
    uint64_t ticks;
    uint32_t left;
    do {
        ticks = raw_ticks;
        left = QEMU_SYST_CVR;
    } while (ticks != raw_ticks);
    if (subticks) {
        // 32 subticks a tick, by a multiply and a shift (the core has no
        // divide): 1374 / 2^20 is 32 / 24414 to 0.03%, and stays below 32.
        uint32_t elapsed = systick_period - 1 - (left < systick_period ? left : systick_period - 1);
        *subticks = (uint8_t)((elapsed * 1374u) >> 20);
    }
    return ticks;
}

void port_enable_tick() { tick_enabled = true; }
void port_disable_tick() { tick_enabled = false; }

// SysTick wakes the core every tick: the run loop's wait rechecks its
// deadline then, so no further timer is set.
void port_interrupt_after_ticks(uint32_t) {}

// An interrupt that lands between the caller's last check and the wait is
// caught by the next tick's wake, 1/1024 s later.
void port_idle_until_interrupt() { __asm__ volatile("wfi" ::: "memory"); }

void port_wake_main_task() {}
void port_wake_main_task_from_isr() {}
