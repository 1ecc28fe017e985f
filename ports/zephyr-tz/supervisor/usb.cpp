// USB device bring-up on this board: the CDC-ACM serial channels. Each
// channel's object and its 128-byte receive buffer live in the port pool,
// so they outlive every program run.
#include "supervisor/usb.h"

#include <string.h>
#include <zephyr/drivers/uart.h>

#include "supervisor/port.h"

namespace {
bool usb_cdc_console_is_enabled = true;
bool usb_cdc_data_is_enabled;
busio_uart_obj_t *usb_cdc_console_obj;
busio_uart_obj_t *usb_cdc_data_obj;
bool usb_started;

constexpr uint16_t serial_rx_buffer_size = 128;

busio_uart_obj_t *make_serial(const struct device *dev) {
    busio_uart_obj_t *obj = (busio_uart_obj_t *)port_malloc(sizeof(busio_uart_obj_t), false);
    uint8_t *buf = (uint8_t *)port_malloc(serial_rx_buffer_size, false);
    if (!obj || !buf) {
        port_free(obj);
        port_free(buf);
        return nullptr;
    }
    memset(obj, 0, sizeof(*obj));
    common_hal_busio_uart_construct_from_device(obj, dev, serial_rx_buffer_size, buf);
    return obj;
}
} // namespace

void usb_cdc_set_defaults() {
    usb_cdc_console_is_enabled = true;
    usb_cdc_data_is_enabled = false;
}

bool usb_cdc_console_enabled() { return usb_cdc_console_is_enabled; }
bool usb_cdc_data_enabled() { return usb_cdc_data_is_enabled; }

bool usb_cdc_enable(bool console, bool data) {
    usb_cdc_console_is_enabled = console;
    usb_cdc_data_is_enabled = data;
    return true;
}

void usb_init() {
    if (usb_started) {
        return;
    }
    usb_started = true;
    printk("Initializing USB\n");
    if (usb_cdc_console_is_enabled) {
        usb_cdc_console_obj = make_serial(DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart0)));
        if (usb_cdc_console_obj) {
            usb_cdc_console_obj->takes_interrupt_char = true; // Ctrl-C interrupts only from the console
        }
    }
    if (usb_cdc_data_is_enabled) {
        usb_cdc_data_obj = make_serial(DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart1)));
    }
    printk("USB initialized\n");
}

void usb_set_defaults() { usb_cdc_set_defaults(); }
void usb_setup_with_vm() {}
bool usb_connected() { return false; }
void usb_disconnect() {}

busio_uart_obj_t *usb_cdc_serial_get_console() { return usb_cdc_console_is_enabled ? usb_cdc_console_obj : nullptr; }
busio_uart_obj_t *usb_cdc_serial_get_data() { return usb_cdc_data_is_enabled ? usb_cdc_data_obj : nullptr; }

bool usb_cdc_serial_connected(busio_uart_obj_t *serial) {
    uint32_t dtr = 0;
    return serial && uart_line_ctrl_get(serial->uart_device, UART_LINE_CTRL_DTR, &dtr) == 0 && dtr != 0;
}
