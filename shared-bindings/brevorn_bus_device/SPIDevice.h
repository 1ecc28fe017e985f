// brevorn_bus_device.spi_device.SPIDevice: the implementation layer.
#pragma once

#include "shared-module/brevorn_bus_device/I2CDevice.h"

extern const ov_obj_type_t brevorn_bus_device_spidevice_type;

void common_hal_brevorn_bus_device_spidevice_construct(brevorn_bus_device_spidevice_obj_t *self, ov_obj_t spi,
                                                       ov_obj_t cs, bool cs_active_value, uint32_t baudrate,
                                                       uint8_t polarity, uint8_t phase, uint32_t extra_clocks);
// Locks the bus (a pending exception is raised instead of waiting on),
// configures it, selects the chip; returns the bus.
ov_obj_t common_hal_brevorn_bus_device_spidevice_enter(brevorn_bus_device_spidevice_obj_t *self);
// Deselects, sends the extra clocks, unlocks.
void common_hal_brevorn_bus_device_spidevice_exit(brevorn_bus_device_spidevice_obj_t *self);
