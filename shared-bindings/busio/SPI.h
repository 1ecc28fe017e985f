// busio.SPI: the type and the implementation layer's operations.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common-hal/busio/SPI.h"
#include "common-hal/microcontroller/Pin.h"

extern const ov_obj_type_t busio_spi_type;

// Raises NotImplementedError: buses come from the device tree.
void common_hal_busio_spi_construct(busio_spi_obj_t *self, const mcu_pin_obj_t *clock, const mcu_pin_obj_t *mosi,
                                    const mcu_pin_obj_t *miso, bool half_duplex);
void common_hal_busio_spi_construct_from_device(busio_spi_obj_t *self, const struct device *device);
void common_hal_busio_spi_deinit(busio_spi_obj_t *self);
bool common_hal_busio_spi_deinited(busio_spi_obj_t *self);
void common_hal_busio_spi_mark_deinit(busio_spi_obj_t *self);
void common_hal_busio_spi_never_reset(busio_spi_obj_t *self);
bool common_hal_busio_spi_configure(busio_spi_obj_t *self, uint32_t baudrate, uint8_t polarity, uint8_t phase,
                                    uint8_t bits);
bool common_hal_busio_spi_try_lock(busio_spi_obj_t *self);
bool common_hal_busio_spi_has_lock(busio_spi_obj_t *self);
void common_hal_busio_spi_unlock(busio_spi_obj_t *self);
// False for a driver error or a transfer ended by a pending exception. Words
// of 9 bits take two bytes each.
bool common_hal_busio_spi_write(busio_spi_obj_t *self, const uint8_t *data, size_t len);
bool common_hal_busio_spi_read(busio_spi_obj_t *self, uint8_t *data, size_t len, uint8_t write_value);
bool common_hal_busio_spi_transfer(busio_spi_obj_t *self, const uint8_t *data_out, uint8_t *data_in, size_t len);
uint32_t common_hal_busio_spi_get_frequency(busio_spi_obj_t *self);
// Tries to lock until timeout_ms passes or an exception is pending.
bool common_hal_busio_spi_wait_for_lock(busio_spi_obj_t *self, uint32_t timeout_ms);
