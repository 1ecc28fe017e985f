// The UART engine: received bytes go from the device's interrupt into a
// queue of single bytes; the console's interrupt character is caught there.
#include "shared-bindings/busio/UART.h"

#include <zephyr/drivers/uart.h>

#include "py/runtime.h"
#include "supervisor/background_callback.h"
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

namespace {

// Uptime tick at which a wait of `timeout` that starts now ends; 0 for none.
int64_t deadline_of(k_timeout_t timeout) {
    return timeout.ticks == K_TICKS_FOREVER ? 0 : k_uptime_ticks() + timeout.ticks;
}

// One pause of a blocking wait: background work runs, then the thread
// sleeps until an interrupt wakes it (a received byte does) or the
// deadline, at most about 10 ms. False when the wait must end: an exception
// is pending (Ctrl-C, an automatic reload) or the deadline has passed.
bool wait_more(int64_t deadline) {
    if (ov_hal_is_interrupted()) {
        return false;
    }
    int64_t now = k_uptime_ticks();
    if (deadline != 0 && now >= deadline) {
        return false;
    }
    background_callback_run_all();
    if (ov_hal_is_interrupted()) {
        return false;
    }
    // In supervisor ticks of 1/1024 s; at least one.
    int64_t left = deadline != 0 ? deadline - k_uptime_ticks() : 100;
    uint32_t ticks = left > 100 ? 10 : (uint32_t)(left * 1024 / 10000) + 1;
    port_interrupt_after_ticks(ticks);
    port_idle_until_interrupt();
    return true;
}

} // namespace

// Each byte may take up to the read timeout to arrive.
size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len) {
    size_t count = 0;
    while (count < len) {
        if (k_msgq_get(&self->msgq, &data[count], K_NO_WAIT) == 0) {
            count++;
            continue;
        }
        int64_t deadline = deadline_of(self->timeout);
        bool got = false;
        while (!got && wait_more(deadline)) {
            got = k_msgq_get(&self->msgq, &data[count], K_NO_WAIT) == 0;
        }
        if (!got) {
            break;
        }
        count++;
    }
    if (count > 0) {
        resume_rx(self);
    }
    return count;
}

// The device takes what it has room for; the write ends early when the
// write timeout has passed since it began or an exception is pending.
size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len) {
    size_t done = 0;
    int64_t deadline = deadline_of(self->write_timeout);
    while (done < len) {
        int n = uart_fifo_fill(self->uart_device, data + done, (int)(len - done));
        if (n > 0) {
            done += (size_t)n;
            continue;
        }
        if (!wait_more(deadline)) {
            break;
        }
    }
    return done;
}

namespace {

// Seconds to kernel ticks of 100 us, rounded up; negative means forever.
k_timeout_t timeout_of(float seconds) {
    if (seconds < 0) {
        return K_FOREVER;
    }
    uint64_t us = (uint64_t)(seconds * 1000000.0f);
    return K_TICKS((k_ticks_t)((us + 99) / 100));
}

float seconds_of(k_timeout_t t) {
    return t.ticks == K_TICKS_FOREVER ? -1.0f : (float)((double)t.ticks * 100 / 1000000);
}

} // namespace

void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, float seconds) { self->timeout = timeout_of(seconds); }
float common_hal_busio_uart_get_timeout(busio_uart_obj_t *self) { return seconds_of(self->timeout); }
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, float seconds) {
    self->write_timeout = timeout_of(seconds);
}
float common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self) { return seconds_of(self->write_timeout); }

uint32_t common_hal_busio_uart_get_baudrate(busio_uart_obj_t *self) {
    struct uart_config cfg;
    return uart_config_get(self->uart_device, &cfg) == 0 ? cfg.baudrate : 0;
}

bool common_hal_busio_uart_set_baudrate(busio_uart_obj_t *self, uint32_t baudrate) {
    struct uart_config cfg;
    if (uart_config_get(self->uart_device, &cfg) != 0) {
        return false;
    }
    cfg.baudrate = baudrate;
    return uart_configure(self->uart_device, &cfg) == 0;
}

uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self) {
    return k_msgq_num_used_get(&self->msgq);
}

void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self) {
    k_msgq_purge(&self->msgq);
    resume_rx(self);
}
