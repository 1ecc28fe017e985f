// The UART engine record: a platform UART (or USB CDC-ACM) device with a
// receive queue filled from its interrupt.
#pragma once

#include <zephyr/device.h>
#include <zephyr/kernel.h>

#include "py/obj.h"

typedef struct {
    ov_obj_base_t base;
    const struct device *uart_device;
    struct k_msgq msgq;
    k_timeout_t timeout;       // per byte when reading
    k_timeout_t write_timeout; // longest wait for the device to take a byte
    volatile bool rx_paused;   // the queue filled: bytes wait in the device
    bool takes_interrupt_char; // the console channel: the interrupt character there interrupts the program
} busio_uart_obj_t;
