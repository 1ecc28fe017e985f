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
// Reads up to len bytes, each within the read timeout; fewer when it
// passes or an exception becomes pending (Ctrl-C, an automatic reload).
size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len);
// Writes up to len bytes; fewer when the write timeout passes before the
// device has taken them all or an exception becomes pending. Returns the
// count written.
size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len);
// Seconds; a negative value means forever (and reads back as -1.0).
void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, float seconds);
float common_hal_busio_uart_get_timeout(busio_uart_obj_t *self);
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, float seconds);
float common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self);
// 0 when the device cannot tell.
uint32_t common_hal_busio_uart_get_baudrate(busio_uart_obj_t *self);
bool common_hal_busio_uart_set_baudrate(busio_uart_obj_t *self, uint32_t baudrate);
uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self);
void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self);
