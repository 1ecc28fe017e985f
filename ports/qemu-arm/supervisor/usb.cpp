// The emulated board has no USB device: the console channel is its UART0,
// always connected, and the data channel does not exist.
#include "supervisor/usb.h"

#include <string.h>

#include "supervisor/port.h"

namespace {
bool console_enabled = true;
busio_uart_obj_t *console_obj;

constexpr uint16_t serial_rx_buffer_size = 128;
} // namespace

void usb_cdc_set_defaults() { console_enabled = true; }
bool usb_cdc_console_enabled() { return console_enabled; }
bool usb_cdc_data_enabled() { return false; }

bool usb_cdc_enable(bool console, bool data) {
    if (data) {
        return false;
    }
    console_enabled = console;
    return true;
}

// The console's object and its receive ring live in the port pool, so they
// outlive every program run.
void usb_init() {
    if (console_obj) {
        return;
    }
    busio_uart_obj_t *obj = (busio_uart_obj_t *)port_malloc(sizeof(busio_uart_obj_t), false);
    uint8_t *buf = (uint8_t *)port_malloc(serial_rx_buffer_size, false);
    if (!obj || !buf) {
        port_free(obj);
        port_free(buf);
        return;
    }
    memset(obj, 0, sizeof(*obj));
    common_hal_busio_uart_construct_from_device(obj, nullptr, serial_rx_buffer_size, buf);
    console_obj = obj;
}

void usb_set_defaults() { usb_cdc_set_defaults(); }
void usb_setup_with_vm() {}
bool usb_connected() { return false; }
void usb_disconnect() {}

busio_uart_obj_t *usb_cdc_serial_get_console() { return console_enabled ? console_obj : nullptr; }
busio_uart_obj_t *usb_cdc_serial_get_data() { return nullptr; }
bool usb_cdc_serial_connected(busio_uart_obj_t *serial) { return serial != nullptr; }
