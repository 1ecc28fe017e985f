// Start-up of the emulated board: the vector table, the reset handler (data
// copied, bss zeroed, the main stack painted) and the fault handler, which
// also answers semihosting calls when no host is listening.
#include <stdint.h>
#include <string.h>

#include "py/ovconfig.h"
#include "qemu_board.h"
#include "semihosting.h"

extern "C" {
extern uint32_t _sidata[], _sdata[], _edata[], _sbss[], _ebss[];
extern uint32_t _stack_limit[], _stack_top[];
[[noreturn]] void reset_handler();
void hard_fault_handler();
void default_handler();
void svc_handler();
void SysTick_Handler();
void uart0_rx_handler();
}

extern bool semihosting_on;

namespace {

typedef void (*vector_t)();

// A word never written by code on purpose: what is left of it below the
// stack's deepest point shows how deep the stack went.
constexpr uint32_t stack_paint = 0x5a5aa5a5u;

// Registers the processor saves on exception entry.
struct exception_frame {
    uint32_t r0, r1, r2, r3, r12, lr, pc, xpsr;
};

} // namespace

__attribute__((section(".vectors"), used)) const vector_t vector_table[16 + 32] = {
    (vector_t)_stack_top, reset_handler, default_handler, hard_fault_handler,
    // Memory management, bus and usage faults: on the board's core they
    // are all hard faults.
    hard_fault_handler, hard_fault_handler, hard_fault_handler, nullptr, nullptr, nullptr, nullptr,
    // The debug monitor takes a breakpoint on some cores: the same handler.
    svc_handler, hard_fault_handler, nullptr, default_handler, SysTick_Handler,
    // External interrupt 0 is UART0's receiver.
    uart0_rx_handler, default_handler, default_handler, default_handler, default_handler, default_handler,
    default_handler, default_handler, default_handler, default_handler, default_handler, default_handler,
    default_handler, default_handler, default_handler, default_handler, default_handler, default_handler,
    default_handler, default_handler, default_handler, default_handler, default_handler, default_handler,
    default_handler, default_handler, default_handler, default_handler, default_handler, default_handler,
    default_handler, default_handler};

size_t qemu_stack_high_water() {
    const uint32_t *p = _stack_limit;
    while (p < _stack_top && *p == stack_paint) {
        p++;
    }
    return (size_t)((const uint8_t *)_stack_top - (const uint8_t *)p);
}

size_t qemu_stack_size() { return (size_t)((uint8_t *)_stack_top - (uint8_t *)_stack_limit); }

void reset_handler() {
    // Paint the stack below this frame first: nothing of it is in use yet.
    uint32_t *sp;
    __asm__ volatile("mov %0, sp" : "=l"(sp));
    for (uint32_t *p = _stack_limit; p < sp - 16; p++) {
        *p = stack_paint;
    }
    for (uint32_t *s = _sidata, *d = _sdata; d < _edata;) {
        *d++ = *s++;
    }
    for (uint32_t *d = _sbss; d < _ebss;) {
        *d++ = 0;
    }
    // The board's core faults on every unaligned multi-byte access; the
    // emulated core is told to do the same. The emulator applies the switch
    // from the next exception on: a supervisor call is that exception.
    QEMU_SCB_CCR |= QEMU_SCB_CCR_UNALIGN_TRP;
    __asm__ volatile("svc 0" ::: "memory");
    qemu_board_main();
}

// Handler mode, main stack. A breakpoint for semihosting without a host
// behind it lands here: it is stepped over and the call fails.
extern "C" void hard_fault_dispatch(exception_frame *frame) {
    const uint16_t *insn = (const uint16_t *)(frame->pc & ~1u);
    if (*insn == 0xbeab) {
        semihosting_on = false;
        frame->r0 = (uint32_t)-1;
        frame->pc += 2;
        return;
    }
    printk("fault: pc %08lx lr %08lx cfsr %08lx hfsr %08lx mmfar %08lx bfar %08lx\n", (unsigned long)frame->pc,
           (unsigned long)frame->lr, (unsigned long)QEMU_SCB_CFSR, (unsigned long)QEMU_SCB_HFSR,
           (unsigned long)QEMU_SCB_MMFAR, (unsigned long)QEMU_SCB_BFAR);
    qemu_board_serial_write_raw("\r\nfault: the processor stopped on a hard fault\r\n");
    semihosting_exit(qemu_fault_exit_status);
}

__attribute__((naked)) void hard_fault_handler() {
    __asm__ volatile(
        "mov r0, sp\n\t"
        "ldr r1, =hard_fault_dispatch\n\t"
        "push {lr}\n\t"
        "blx r1\n\t"
        "pop {pc}\n\t");
}

void svc_handler() {}

void default_handler() {
    printk("fault: unexpected exception %lu\n", (unsigned long)(QEMU_SCB_ICSR & 0x1ffu));
    semihosting_exit(qemu_fault_exit_status);
}
