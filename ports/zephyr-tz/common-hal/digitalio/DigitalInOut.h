// The digital I/O record: one pin driven through the platform's GPIO driver.
#pragma once

#include "common-hal/microcontroller/Pin.h"
#include "py/obj.h"

typedef struct {
    ov_obj_base_t base;
    const mcu_pin_obj_t *pin; // null once released
    uint8_t direction;        // digitalio_direction_t
    bool value;               // last value written
    uint8_t drive_mode;       // digitalio_drive_mode_t
    uint8_t pull;             // digitalio_pull_t
} digitalio_digitalinout_obj_t;
