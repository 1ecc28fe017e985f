// The UART engine: received bytes go from the device's interrupt into a
// queue of single bytes; the console's interrupt character is caught there.
#include "shared-bindings/busio/UART.h"

#include <zephyr/drivers/uart.h>

#include "py/runtime.h"
#include "supervisor/port.h"

namespace {

// Resumes a receive interrupt that paused on a full queue. With interrupts
// masked: the interrupt's decision to pause cannot fall between the test and
// the reader's last byte, which would leave it paused over an empty queue.
void resume_rx(busio_uart_obj_t *self) {
    unsigned int key = irq_lock();
    if (self->rx_paused) {
        self->rx_paused = false;
        uart_irq_rx_enable(self->uart_device);
    }
    irq_unlock(key);
}

// Runs in interrupt context.
void serial_cb(const struct device *dev, void *user_data) {
    busio_uart_obj_t *self = (busio_uart_obj_t *)user_data;
    if (!uart_irq_update(dev) || !uart_irq_rx_ready(dev)) {
        return;
    }
    bool woke = false;
    uint8_t c;
    // Only as many bytes as the queue has room for: the rest stay in the
    // device (a USB endpoint holds the host back) until a read makes room,
    // instead of being dropped. An interrupt character behind them waits too.
    while (k_msgq_num_free_get(&self->msgq) > 0 && uart_fifo_read(dev, &c, 1) == 1) {
        if (c == ov_interrupt_char && self->takes_interrupt_char) {
            k_msgq_purge(&self->msgq);
            ov_sched_keyboard_interrupt();
            woke = true;
            continue;
        }
        if (k_msgq_put(&self->msgq, &c, K_NO_WAIT) == 0) {
            woke = true;
        }
    }
    // Decided with interrupts masked, as the reader's check of rx_paused is
    // (common_hal_busio_uart_read): a reader that takes bytes meanwhile sees
    // the pause after them, however fast it empties the queue.
    unsigned int key = irq_lock();
    if (k_msgq_num_free_get(&self->msgq) == 0 && uart_irq_rx_ready(dev)) {
        self->rx_paused = true;
        uart_irq_rx_disable(dev);
    }
    irq_unlock(key);
    // A main thread asleep waiting for input or in the post-run wait must see
    // the byte (or the interrupt) at once.
    if (woke) {
        port_wake_main_task_from_isr();
    }
}

} // namespace

void common_hal_busio_uart_construct_from_device(busio_uart_obj_t *self, const struct device *device,
                                                 uint16_t receiver_buffer_size, uint8_t *receiver_buffer) {
    self->uart_device = device;
    int err = uart_irq_callback_user_data_set(device, serial_cb, self);
    if (err != 0) {
        printk("Failed to set UART IRQ callback: %d\n", err);
    }
    k_msgq_init(&self->msgq, (char *)receiver_buffer, 1, receiver_buffer_size);
    self->timeout = K_FOREVER;
    self->write_timeout = K_FOREVER;
    self->rx_paused = false;
    self->takes_interrupt_char = false;
    uart_irq_rx_enable(device);
}

bool common_hal_busio_uart_deinited(busio_uart_obj_t *self) { return !device_is_ready(self->uart_device); }

size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len) {
    size_t count = 0;
    while (count < len && k_msgq_get(&self->msgq, &data[count], self->timeout) == 0) {
        count++;
    }
    if (count > 0) {
        resume_rx(self);
    }
    return count;
}

size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len) {
    for (size_t i = 0; i < len; i++) {
        uart_poll_out(self->uart_device, data[i]);
    }
    return len;
}

uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self) {
    return k_msgq_num_used_get(&self->msgq);
}

void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self) {
    k_msgq_purge(&self->msgq);
    resume_rx(self);
}
