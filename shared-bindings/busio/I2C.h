// busio.I2C: the type and the implementation layer's operations.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common-hal/busio/I2C.h"
#include "common-hal/microcontroller/Pin.h"

// Declares what the busio.I2C methods call to reach the hardware: setup from pins or from a
// device, release, a lock, and transfers. The operations share the busio_i2c_obj_t passed first,
// and write, read and write_read report failure through an int for the caller to turn into an
// exception.
extern const ov_obj_type_t busio_i2c_type;

// Raises NotImplementedError: buses come from the device tree.
void common_hal_busio_i2c_construct(busio_i2c_obj_t *self, const mcu_pin_obj_t *scl, const mcu_pin_obj_t *sda,
                                    uint32_t frequency, uint32_t timeout);
void common_hal_busio_i2c_construct_from_device(busio_i2c_obj_t *self, const struct device *device);
void common_hal_busio_i2c_deinit(busio_i2c_obj_t *self);
bool common_hal_busio_i2c_deinited(busio_i2c_obj_t *self);
void common_hal_busio_i2c_mark_deinit(busio_i2c_obj_t *self);
void common_hal_busio_i2c_never_reset(busio_i2c_obj_t *self);
bool common_hal_busio_i2c_try_lock(busio_i2c_obj_t *self);
bool common_hal_busio_i2c_has_lock(busio_i2c_obj_t *self);
void common_hal_busio_i2c_unlock(busio_i2c_obj_t *self);
// addr is 8 bits wide here but 16 in the transfers, so a value above 255 is cut before the probe:
// 0x150 arrives as 0x50.
bool common_hal_busio_i2c_probe(busio_i2c_obj_t *self, uint8_t addr);
// 0, or -16 (busy), -95 (not supported) or -5 (any other failure).
int common_hal_busio_i2c_write(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *data, size_t len);
int common_hal_busio_i2c_read(busio_i2c_obj_t *self, uint16_t addr, uint8_t *data, size_t len);
int common_hal_busio_i2c_write_read(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *out_data, size_t out_len,
                                    uint8_t *in_data, size_t in_len);
