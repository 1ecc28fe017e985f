// The rotary encoder record: two pins whose edges interrupt, the last
// quadrature state and the counts.
#pragma once

#include <zephyr/drivers/gpio.h>

#include "common-hal/microcontroller/Pin.h"
#include "py/obj.h"

struct rotaryio_incrementalencoder_obj_t;

// The platform's callback record first: the handler gets a pointer to it.
typedef struct {
    struct gpio_callback callback;
    struct rotaryio_incrementalencoder_obj_t *encoder;
} rotaryio_incrementalencoder_gpio_callback_t;

typedef struct rotaryio_incrementalencoder_obj_t {
    ov_obj_base_t base;
    const mcu_pin_obj_t *pin_a; // null once released
    const mcu_pin_obj_t *pin_b;
    rotaryio_incrementalencoder_gpio_callback_t callback_a;
    rotaryio_incrementalencoder_gpio_callback_t callback_b;
    uint8_t state;     // bit 1: level of A, bit 0: level of B
    int8_t sub_count;  // quarter steps since the last whole step
    int8_t divisor;    // quarter steps per whole step, 1..127
    volatile ov_int_t position;
} rotaryio_incrementalencoder_obj_t;
