// The UART engine over the board's UART0: the receiver's interrupt moves
// each byte into the ring of the object that owns the device (the console's
// interrupt character is caught there); writes wait for room in the
// transmitter.
#include "shared-bindings/busio/UART.h"

#include "py/runtime.h"
#include "qemu_board.h"
#include "shared-bindings/microcontroller/__init__.h"

extern "C" void uart0_rx_handler();

bool qemu_script_run;

namespace {

busio_uart_obj_t *uart0_owner;
// A script run's pending carriage return: dropped when a line feed follows.
bool held_cr;

void put_raw(uint8_t c) {
    while (QEMU_UART0_STATE & QEMU_UART_STATE_TX_FULL) {
    }
    QEMU_UART0_DATA = c;
}

void put(uint8_t c) {
    if (!qemu_script_run) {
        put_raw(c);
        return;
    }
    if (held_cr) {
        held_cr = false;
        if (c != '\n') {
            put_raw('\r');
        }
    }
    if (c == '\r') {
        held_cr = true;
    } else {
        put_raw(c);
    }
}

} // namespace

void qemu_board_serial_init() {
    QEMU_UART0_BAUDDIV = 16;
    QEMU_UART0_CTRL = QEMU_UART_CTRL_TX_EN | QEMU_UART_CTRL_RX_EN | QEMU_UART_CTRL_RX_INT_EN;
    QEMU_NVIC_ISER0 = 1u << qemu_uart0_rx_irq;
}

void qemu_board_serial_write_raw(const char *text) {
    while (*text) {
        put((uint8_t)*text++);
    }
}

// Moves received bytes into the owner's ring while it has room; with
// interrupts masked or in the handler. A byte that finds the ring full stays
// in the receiver, which holds the sender back, until a read makes room.
void drain_receiver() {
    busio_uart_obj_t *self = uart0_owner;
    while (self && self->count < self->ring_size && (QEMU_UART0_STATE & QEMU_UART_STATE_RX_FULL)) {
        uint8_t c = (uint8_t)QEMU_UART0_DATA;
        if (c == ov_interrupt_char) {
            self->count = 0;
            ov_sched_keyboard_interrupt();
            continue;
        }
        uint32_t tail = (uint32_t)self->head + self->count;
        if (tail >= self->ring_size) {
            tail -= self->ring_size;
        }
        self->ring[tail] = c;
        self->count = (uint16_t)(self->count + 1);
    }
}

void uart0_rx_handler() {
    QEMU_UART0_INTSTATUS = QEMU_UART_INT_RX;
    drain_receiver();
}

void common_hal_busio_uart_construct_from_device(busio_uart_obj_t *self, const struct device *,
                                                 uint16_t receiver_buffer_size, uint8_t *receiver_buffer) {
    self->ring = receiver_buffer;
    self->ring_size = receiver_buffer_size;
    self->head = 0;
    self->count = 0;
    uart0_owner = self;
}

bool common_hal_busio_uart_deinited(busio_uart_obj_t *self) { return self->ring == nullptr; }

// Waits until len bytes have come, as the board's reads without a timeout.
size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len) {
    size_t n = 0;
    while (n < len) {
        common_hal_mcu_disable_interrupts();
        bool have = self->count > 0;
        if (have) {
            data[n++] = self->ring[self->head];
            self->head = (uint16_t)(self->head + 1 == self->ring_size ? 0 : self->head + 1);
            self->count = (uint16_t)(self->count - 1);
            drain_receiver();
        }
        common_hal_mcu_enable_interrupts();
        if (!have) {
            __asm__ volatile("wfi" ::: "memory");
        }
    }
    return n;
}

size_t common_hal_busio_uart_write(busio_uart_obj_t *, const uint8_t *data, size_t len) {
    for (size_t i = 0; i < len; i++) {
        put(data[i]);
    }
    return len;
}

uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self) { return self->count; }

void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self) {
    common_hal_mcu_disable_interrupts();
    self->count = 0;
    drain_receiver();
    common_hal_mcu_enable_interrupts();
}
