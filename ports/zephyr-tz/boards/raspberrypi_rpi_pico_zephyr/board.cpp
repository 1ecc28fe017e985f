// Board hooks of the Raspberry Pi Pico and its device-tree buses: i2c0, spi0
// and uart0, each made once into static storage on first use and kept until
// the board restarts.
#include "supervisor/board.h"

#include <zephyr/device.h>

#include "shared-bindings/board/__init__.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/busio/UART.h"

namespace {

constexpr uint16_t uart_rx_buffer_size = 128;

busio_i2c_obj_t i2c_obj;
busio_spi_obj_t spi_obj;
busio_uart_obj_t uart_obj;
uint8_t uart_rx_buffer[uart_rx_buffer_size];
// Set once the bus exists; never cleared.
bool i2c_made;
bool spi_made;
bool uart_made;

} // namespace

ov_obj_t common_hal_board_create_i2c() {
    if (!i2c_made) {
        common_hal_busio_i2c_construct_from_device(&i2c_obj, DEVICE_DT_GET(DT_NODELABEL(i2c0)));
        i2c_made = true;
    }
    return OV_OBJ_FROM_PTR(&i2c_obj);
}

ov_obj_t common_hal_board_create_spi() {
    if (!spi_made) {
        common_hal_busio_spi_construct_from_device(&spi_obj, DEVICE_DT_GET(DT_NODELABEL(spi0)));
        spi_made = true;
    }
    return OV_OBJ_FROM_PTR(&spi_obj);
}

ov_obj_t common_hal_board_create_uart() {
    if (!uart_made) {
        uart_obj.base.type = &busio_uart_type;
        common_hal_busio_uart_construct_from_device(&uart_obj, DEVICE_DT_GET(DT_NODELABEL(uart0)),
                                                    uart_rx_buffer_size, uart_rx_buffer);
        uart_made = true;
    }
    return OV_OBJ_FROM_PTR(&uart_obj);
}

void board_init() {}

// After every run. The buses stay as they are, but a lock the program took
// and never gave back is released: the next program would otherwise find
// the bus taken until the board restarts.
void reset_board() {
    if (i2c_made) {
        common_hal_busio_i2c_unlock(&i2c_obj);
    }
    if (spi_made) {
        common_hal_busio_spi_unlock(&spi_obj);
    }
}
