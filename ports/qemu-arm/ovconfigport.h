// Port configuration of the emulated ARM board: the firmware's identity and
// the switches the port sets for the interpreter core.
#pragma once

#include "ovconfigboard.h"

#define OV_MAKER_NAME "Brevorn"
#define OV_PRODUCT_NAME "Tazmel"
#define OV_VERSION_STRING "10.3.0-alpha.4"
#define OV_BUILD_DATE "2026-07-23"
#define OV_BANNER \
    OV_MAKER_NAME " " OV_PRODUCT_NAME " " OV_VERSION_STRING " on " OV_BUILD_DATE "; " OV_HW_BOARD_NAME " with " OV_HW_MCU_NAME

// Port memory pool: the largest total the pool allocator will ever manage
// (the chip's whole RAM).
#define TAZMEL_MAX_RAM_SIZE 0x42000

// Critical sections of the interpreter core: interrupts masked (nesting is
// counted by the microcontroller layer).
typedef unsigned int ov_uint_t;
void common_hal_mcu_disable_interrupts();
void common_hal_mcu_enable_interrupts();
#define OV_BEGIN_ATOMIC_SECTION() (common_hal_mcu_disable_interrupts(), 0u)
#define OV_END_ATOMIC_SECTION(state) ((void)(state), common_hal_mcu_enable_interrupts())

// What the heap asks of the port: blocks for further heap areas from the
// port's memory pool.
#include <stddef.h>
void *port_malloc(size_t size, bool dma_capable);
void port_free(void *ptr);
size_t port_heap_get_largest_free_size();
#define OV_GC_PORT_MALLOC(n) port_malloc((n), false)
#define OV_GC_PORT_FREE(p) port_free(p)
#define OV_GC_PORT_LARGEST_FREE() port_heap_get_largest_free_size()

// The platform's stop for internal-consistency failures.
__attribute__((noreturn)) void ov_port_fatal_error(const char *msg);

// Background work keeps running while the interpreter prints and waits; the
// queue's head is tested inline so that an empty queue costs one load.
void background_callback_run_all();
extern struct background_callback *volatile background_callback_head;
#define OV_PORT_BACKGROUND_RUN()                      \
    do {                                              \
        if (background_callback_head != nullptr) {    \
            background_callback_run_all();            \
        }                                             \
    } while (0)

// The kernel log: the emulator's stderr through semihosting (nothing when no
// host listens). Never the console.
__attribute__((format(printf, 1, 2))) int printk(const char *fmt, ...);

// Modules this port leaves out of the module table (generated from the
// port's list of them, each with its reason).
#include "qemu_left_out.h"
