// SPI on Zephyr: transfers start with spi_transceive_signal and end with the
// signal, while the waiting thread keeps the background work going. A long
// transfer goes out in pieces of about 10 ms of clock each, so that a
// keyboard interrupt ends it soon; the piece in flight is always waited for
// before its buffers are given up.
#include "shared-bindings/busio/SPI.h"

#include "py/gc.h"
#include "py/runtime.h"
#include "supervisor/background_callback.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

namespace {

constexpr uint32_t default_frequency = 100000;

uint16_t operation_of(uint8_t bits, uint8_t polarity, uint8_t phase) {
    return (uint16_t)(bits * 32 + (polarity ? SPI_MODE_CPOL : 0) + (phase ? SPI_MODE_CPHA : 0));
}

const spi_config *current(busio_spi_obj_t *self) { return &self->config[self->active_config]; }

// Bytes per piece: about 10 ms of clock, in whole words.
size_t piece_bytes(busio_spi_obj_t *self) {
    size_t n = current(self)->frequency / 800;
    if (n < 64) {
        n = 64;
    }
    return n & ~(size_t)1;
}

// Waits for the transfer in flight: background work runs meanwhile; a
// pending exception stops the background work but not the wait, which the
// transfer's own end bounds. Returns the driver's result.
int wait_done(busio_spi_obj_t *self, bool *interrupted) {
    for (;;) {
        unsigned int signaled = 0;
        int result = 0;
        k_poll_signal_check(&self->signal, &signaled, &result);
        if (signaled) {
            return result;
        }
        if (ov_hal_is_interrupted()) {
            *interrupted = true;
        } else {
            background_callback_run_all();
        }
        struct k_poll_event ev;
        k_poll_event_init(&ev, K_POLL_TYPE_SIGNAL, K_POLL_MODE_NOTIFY_ONLY, &self->signal);
        k_poll(&ev, 1, K_TICKS(10));
    }
}

bool transfer(busio_spi_obj_t *self, const uint8_t *out, uint8_t *in, size_t len) {
    if (len == 0) {
        return true;
    }
    size_t piece = piece_bytes(self);
    for (size_t done = 0; done < len;) {
        size_t n = len - done < piece ? len - done : piece;
        struct spi_buf tx = {(void *)(out ? out + done : nullptr), n};
        struct spi_buf rx = {(void *)(in ? in + done : nullptr), n};
        struct spi_buf_set tx_set = {&tx, 1};
        struct spi_buf_set rx_set = {&rx, 1};
        k_poll_signal_reset(&self->signal);
        int r = spi_transceive_signal(self->spi_device, current(self), out ? &tx_set : nullptr,
                                      in ? &rx_set : nullptr, &self->signal);
        if (r != 0) {
            return false;
        }
        bool interrupted = false;
        int result = wait_done(self, &interrupted);
        if (interrupted || result != 0) {
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

void common_hal_busio_spi_construct(busio_spi_obj_t *, const mcu_pin_obj_t *, const mcu_pin_obj_t *,
                                    const mcu_pin_obj_t *, bool) {
    ov_raise_NotImplementedError_varg(OV_COMPRESSED_ROM_TEXT("Use device tree to define %q devices"), OV_QSTR_SPI);
}

void common_hal_busio_spi_construct_from_device(busio_spi_obj_t *self, const struct device *device) {
    self->base.type = &busio_spi_type;
    self->spi_device = device;
    k_mutex_init(&self->mutex);
    self->has_lock = false;
    self->active_config = 0;
    k_poll_signal_init(&self->signal);
    for (spi_config &c : self->config) {
        c = {};
        c.frequency = default_frequency;
        c.operation = operation_of(8, 0, 0);
    }
}

void common_hal_busio_spi_deinit(busio_spi_obj_t *) {}
bool common_hal_busio_spi_deinited(busio_spi_obj_t *) { return false; }
void common_hal_busio_spi_mark_deinit(busio_spi_obj_t *) {}
void common_hal_busio_spi_never_reset(busio_spi_obj_t *) {}

bool common_hal_busio_spi_configure(busio_spi_obj_t *self, uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                    uint8_t bits) {
    uint16_t op = operation_of(bits, polarity, phase);
    const spi_config *c = current(self);
    if (c->frequency == baudrate && c->operation == op) {
        return true;
    }
    // The driver knows an applied configuration by its record: changed
    // settings go into the other one.
    self->active_config ^= 1;
    spi_config &n = self->config[self->active_config];
    n = {};
    n.frequency = baudrate;
    n.operation = op;
    // A transfer of nothing applies the record now: otherwise the clock's
    // idle level would change at the next transfer, after the caller has
    // selected its chip, and a chip in mode 2 or 3 would take that for a
    // clock edge.
    k_poll_signal_reset(&self->signal);
    if (spi_transceive_signal(self->spi_device, &n, nullptr, nullptr, &self->signal) == 0) {
        bool interrupted = false;
        wait_done(self, &interrupted);
    }
    return true;
}

bool common_hal_busio_spi_try_lock(busio_spi_obj_t *self) {
    if (self->has_lock) {
        return false;
    }
    self->has_lock = k_mutex_lock(&self->mutex, K_NO_WAIT) == 0;
    return self->has_lock;
}

bool common_hal_busio_spi_has_lock(busio_spi_obj_t *self) { return self->has_lock; }

void common_hal_busio_spi_unlock(busio_spi_obj_t *self) {
    if (!self->has_lock) {
        return;
    }
    self->has_lock = false;
    k_mutex_unlock(&self->mutex);
}

bool common_hal_busio_spi_write(busio_spi_obj_t *self, const uint8_t *data, size_t len) {
    return transfer(self, data, nullptr, len);
}

bool common_hal_busio_spi_read(busio_spi_obj_t *self, uint8_t *data, size_t len, uint8_t write_value) {
    if (len == 0) {
        return true;
    }
    if (write_value == 0) {
        return transfer(self, nullptr, data, len);
    }
    bool on_heap = gc_alloc_possible();
    uint8_t *fill = on_heap ? (uint8_t *)m_malloc_maybe(len) : (uint8_t *)port_malloc(len, false);
    if (!fill) {
        return false;
    }
    memset(fill, write_value, len);
    bool ok = transfer(self, fill, data, len);
    if (on_heap) {
        m_free(fill);
    } else {
        port_free(fill);
    }
    return ok;
}

bool common_hal_busio_spi_transfer(busio_spi_obj_t *self, const uint8_t *data_out, uint8_t *data_in, size_t len) {
    return transfer(self, data_out, data_in, len);
}

uint32_t common_hal_busio_spi_get_frequency(busio_spi_obj_t *self) { return current(self)->frequency; }

bool common_hal_busio_spi_wait_for_lock(busio_spi_obj_t *self, uint32_t timeout_ms) {
    uint64_t deadline = supervisor_ticks_ms64() + timeout_ms;
    for (;;) {
        if (supervisor_ticks_ms64() >= deadline || ov_hal_is_interrupted()) {
            return false;
        }
        if (common_hal_busio_spi_try_lock(self)) {
            return true;
        }
        background_callback_run_all();
    }
}
