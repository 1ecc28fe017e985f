// The bus device helpers' records.
#pragma once

#include <stdint.h>

#include "py/obj.h"

typedef struct {
    ov_obj_base_t base;
    ov_obj_t i2c;            // any object with the I2C bus methods
    uint16_t device_address; // 7-bit
    bool locked;             // this helper holds the bus's lock
} brevorn_bus_device_i2cdevice_obj_t;

typedef struct {
    ov_obj_base_t base;
    ov_obj_t spi;            // any object with the SPI bus methods
    uint32_t baudrate;
    uint8_t polarity;
    uint8_t phase;
    uint32_t extra_clocks;
    ov_obj_t chip_select;    // a DigitalInOut or None
    bool cs_active_value;
} brevorn_bus_device_spidevice_obj_t;
