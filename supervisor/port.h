// Port hooks the portable supervisor calls: start-up, the memory pool, stack
// bounds, reset, the time base and sleeping.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "supervisor/shared/safe_mode.h"

safe_mode_t port_init();
void port_heap_init();
void *port_malloc(size_t size, bool dma_capable);
void port_free(void *ptr);
void *port_realloc(void *ptr, size_t size, bool dma_capable);
size_t port_heap_get_largest_free_size();

uint32_t *port_stack_get_limit();
uint32_t *port_stack_get_top();

__attribute__((noreturn)) void reset_cpu();
void port_set_saved_word(uint32_t word);
uint32_t port_get_saved_word();
bool port_boot_button_pressed();

void reset_port();
void reset_port_early();
void port_boot_info();
void port_background_tick();
void port_background_task();

// Time base: ticks of 1/1024 s since start; the subtick part (0..31) in
// units of 1/32768 s when asked for.
uint64_t port_get_raw_ticks(uint8_t *subticks);
void port_enable_tick();
void port_disable_tick();
void port_interrupt_after_ticks(uint32_t ticks);
void port_idle_until_interrupt();
void port_wake_main_task();
// Wakes the main thread from interrupt context (same as above on this board).
void port_wake_main_task_from_isr();

// Pool bookkeeping figures.
size_t port_heap_used();
size_t port_heap_overhead();
