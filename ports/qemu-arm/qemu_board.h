// The emulated board (an ARM MPS2 with the AN385 image): the registers the
// port uses and what its files share.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define QEMU_REG(addr) (*(volatile uint32_t *)(addr))

// System control block and SysTick of the core.
#define QEMU_SCB_ICSR QEMU_REG(0xe000ed04u)
#define QEMU_SCB_AIRCR QEMU_REG(0xe000ed0cu)
#define QEMU_SCB_CCR QEMU_REG(0xe000ed14u)
#define QEMU_SCB_CFSR QEMU_REG(0xe000ed28u)
#define QEMU_SCB_HFSR QEMU_REG(0xe000ed2cu)
#define QEMU_SCB_MMFAR QEMU_REG(0xe000ed34u)
#define QEMU_SCB_BFAR QEMU_REG(0xe000ed38u)
constexpr uint32_t QEMU_SCB_CCR_UNALIGN_TRP = 1u << 3;
constexpr uint32_t QEMU_SCB_AIRCR_RESET = (0x05fau << 16) | (1u << 2);
#define QEMU_SYST_CSR QEMU_REG(0xe000e010u)
#define QEMU_SYST_RVR QEMU_REG(0xe000e014u)
#define QEMU_SYST_CVR QEMU_REG(0xe000e018u)
#define QEMU_NVIC_ISER0 QEMU_REG(0xe000e100u)

// The board's system clock, which SysTick counts.
constexpr uint32_t qemu_cpu_hz = 25000000;

// UART0 of the board (an APB UART: data, state, control, interrupt status).
#define QEMU_UART0_DATA QEMU_REG(0x40004000u)
#define QEMU_UART0_STATE QEMU_REG(0x40004004u)
#define QEMU_UART0_CTRL QEMU_REG(0x40004008u)
#define QEMU_UART0_INTSTATUS QEMU_REG(0x4000400cu)
#define QEMU_UART0_BAUDDIV QEMU_REG(0x40004010u)
constexpr uint32_t QEMU_UART_STATE_TX_FULL = 1u << 0;
constexpr uint32_t QEMU_UART_STATE_RX_FULL = 1u << 1;
constexpr uint32_t QEMU_UART_CTRL_TX_EN = 1u << 0;
constexpr uint32_t QEMU_UART_CTRL_RX_EN = 1u << 1;
constexpr uint32_t QEMU_UART_CTRL_RX_INT_EN = 1u << 3;
constexpr uint32_t QEMU_UART_INT_RX = 1u << 1;
constexpr uint32_t qemu_uart0_rx_irq = 0;

// The FPGA's user LEDs: the status LED is LED 0.
#define QEMU_FPGAIO_LED QEMU_REG(0x40028000u)

// Exit status of an emulation stopped by a processor fault.
constexpr int qemu_fault_exit_status = 134;

// After the start-up code: runs the program file named on the emulator's
// command line, or the board's run loop when there is none.
[[noreturn]] void qemu_board_main();
// The console UART: bring-up and writing past the console layer (faults).
void qemu_board_serial_init();
void qemu_board_serial_write_raw(const char *text);
// A script run turns the console's "\r\n" line ends into plain "\n".
extern bool qemu_script_run;

// How deep the main stack has been, in bytes (from its paint), and its size.
size_t qemu_stack_high_water();
size_t qemu_stack_size();
