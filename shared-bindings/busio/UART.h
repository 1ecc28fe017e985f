// busio.UART: the UART engine's operations (the board UART and the USB
// serial channels are built on it).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common-hal/busio/UART.h"

extern const ov_obj_type_t busio_uart_type;

// Binds the engine to a device; the caller sets the object's type.
void common_hal_busio_uart_construct_from_device(busio_uart_obj_t *self, const struct device *device,
                                                 uint16_t receiver_buffer_size, uint8_t *receiver_buffer);
bool common_hal_busio_uart_deinited(busio_uart_obj_t *self);
size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len);
size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len);
uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self);
void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self);
