// USB device bring-up and its serial channels.
#pragma once

#include "shared-bindings/busio/UART.h"

void usb_init();
void usb_set_defaults();
void usb_setup_with_vm();
bool usb_connected();
void usb_disconnect();

void usb_cdc_set_defaults();
bool usb_cdc_console_enabled();
bool usb_cdc_data_enabled();
bool usb_cdc_enable(bool console, bool data);
// The console channel's serial object once USB is up and the channel is
// enabled, else null.
busio_uart_obj_t *usb_cdc_serial_get_console();
busio_uart_obj_t *usb_cdc_serial_get_data();
// A terminal on the host has the channel open.
bool usb_cdc_serial_connected(busio_uart_obj_t *serial);
