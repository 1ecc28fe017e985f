// The chip's pins: one constant record per GPIO of the RP2040, all on the
// single GPIO controller gpio0, numbered as the chip numbers them.
#pragma once

#include <zephyr/drivers/gpio.h>

#include "py/obj.h"

typedef struct {
    ov_obj_base_t base;
    const struct device *port;
    gpio_pin_t number;
} mcu_pin_obj_t;

// X(nn) for every pin, in the chip's order.
#define TZ_MCU_PINS(X)                                                                                             \
    X(00) X(01) X(02) X(03) X(04) X(05) X(06) X(07) X(08) X(09) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17)  \
    X(18) X(19) X(20) X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29)

#define TZ_MCU_PIN_DECLARE(nn) extern const mcu_pin_obj_t pin_P_##nn;
TZ_MCU_PINS(TZ_MCU_PIN_DECLARE)
#undef TZ_MCU_PIN_DECLARE

// The microcontroller.pin table (P_00 .. P_29).
extern const struct ov_obj_dict_t mcu_pin_globals;
