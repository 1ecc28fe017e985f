// brevorn_bus_device.i2c_device.I2CDevice: the implementation layer.
#pragma once

#include "shared-module/brevorn_bus_device/I2CDevice.h"

extern const ov_obj_type_t brevorn_bus_device_i2cdevice_type;

void common_hal_brevorn_bus_device_i2cdevice_construct(brevorn_bus_device_i2cdevice_obj_t *self, ov_obj_t i2c,
                                                       uint16_t device_address);
// Waits for the bus's lock; a pending exception is raised instead.
void common_hal_brevorn_bus_device_i2cdevice_lock(brevorn_bus_device_i2cdevice_obj_t *self);
// Releases the lock when this device took it.
void common_hal_brevorn_bus_device_i2cdevice_unlock(brevorn_bus_device_i2cdevice_obj_t *self);
// ValueError "No I2C device at address: 0x%x" when nothing acknowledges.
void common_hal_brevorn_bus_device_i2cdevice_probe_for_device(brevorn_bus_device_i2cdevice_obj_t *self);
