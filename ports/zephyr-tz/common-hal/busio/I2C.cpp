// I2C on Zephyr: each operation is one i2c_transfer; the last message always
// ends with a STOP. Platform errors are mapped to the three the binding knows.
#include "shared-bindings/busio/I2C.h"

#include <zephyr/drivers/i2c.h>

#include "py/runtime.h"

namespace {

int map_error(int err) {
    if (err == 0 || err == -EBUSY) {
        return err;
    }
    if (err == -ENOTSUP) {
        return -95; // "operation not supported" as the binding reports it
    }
    return -EIO;
}

} // namespace

void common_hal_busio_i2c_construct(busio_i2c_obj_t *, const mcu_pin_obj_t *, const mcu_pin_obj_t *, uint32_t,
                                    uint32_t) {
    ov_raise_NotImplementedError_varg(OV_COMPRESSED_ROM_TEXT("Use device tree to define %q devices"), OV_QSTR_I2C);
}

void common_hal_busio_i2c_construct_from_device(busio_i2c_obj_t *self, const struct device *device) {
    self->base.type = &busio_i2c_type;
    self->i2c_device = device;
    k_mutex_init(&self->mutex);
    self->has_lock = false;
}

void common_hal_busio_i2c_deinit(busio_i2c_obj_t *) {}
bool common_hal_busio_i2c_deinited(busio_i2c_obj_t *) { return false; }
void common_hal_busio_i2c_mark_deinit(busio_i2c_obj_t *) {}
void common_hal_busio_i2c_never_reset(busio_i2c_obj_t *) {}

// The platform mutex lets its owner in again; the bus is still taken for a
// second user on the same thread (a program that locked it twice, or a
// display refresh run while the program holds it).
bool common_hal_busio_i2c_try_lock(busio_i2c_obj_t *self) {
    if (self->has_lock) {
        return false;
    }
    self->has_lock = k_mutex_lock(&self->mutex, K_NO_WAIT) == 0;
    return self->has_lock;
}

bool common_hal_busio_i2c_has_lock(busio_i2c_obj_t *self) { return self->has_lock; }

void common_hal_busio_i2c_unlock(busio_i2c_obj_t *self) {
    if (!self->has_lock) {
        return; // never taken: the mutex is not ours to release
    }
    self->has_lock = false;
    k_mutex_unlock(&self->mutex);
}

bool common_hal_busio_i2c_probe(busio_i2c_obj_t *self, uint8_t addr) {
    uint8_t scratch = 0;
    struct i2c_msg msg = {&scratch, 0, I2C_MSG_WRITE | I2C_MSG_STOP};
    return i2c_transfer(self->i2c_device, &msg, 1, addr) == 0;
}

int common_hal_busio_i2c_write(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *data, size_t len) {
    struct i2c_msg msg = {(uint8_t *)data, (uint32_t)len, I2C_MSG_WRITE | I2C_MSG_STOP};
    return map_error(i2c_transfer(self->i2c_device, &msg, 1, addr));
}

int common_hal_busio_i2c_read(busio_i2c_obj_t *self, uint16_t addr, uint8_t *data, size_t len) {
    if (len == 0) {
        return 0;
    }
    struct i2c_msg msg = {data, (uint32_t)len, I2C_MSG_READ | I2C_MSG_STOP};
    return map_error(i2c_transfer(self->i2c_device, &msg, 1, addr));
}

int common_hal_busio_i2c_write_read(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *out_data, size_t out_len,
                                    uint8_t *in_data, size_t in_len) {
    struct i2c_msg msgs[2] = {
        {(uint8_t *)out_data, (uint32_t)out_len, I2C_MSG_WRITE},
        {in_data, (uint32_t)in_len, I2C_MSG_READ | I2C_MSG_RESTART | I2C_MSG_STOP},
    };
    return map_error(i2c_transfer(self->i2c_device, msgs, 2, addr));
}
