// The UART engine record on the emulated board: its one APB UART, with a
// receive ring filled from the receiver's interrupt.
#pragma once

#include <stdint.h>

#include "py/obj.h"

typedef struct {
    ov_obj_base_t base;
    uint8_t *ring;
    uint16_t ring_size;
    volatile uint16_t head;  // next byte to read
    volatile uint16_t count; // bytes waiting
} busio_uart_obj_t;
