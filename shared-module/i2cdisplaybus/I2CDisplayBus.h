// I2CDisplayBus: a display bus over I2C, commands and data framed by the
// controller's control bytes.
#pragma once

#include "common-hal/digitalio/DigitalInOut.h"
#include "py/obj.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-module/displayio/display_core.h"

typedef struct {
    ov_obj_base_t base;
    busio_i2c_obj_t *bus;
    busio_i2c_obj_t inline_bus;
    digitalio_digitalinout_obj_t reset; // its type is None's when there is no reset pin
    uint16_t address;
} i2cdisplaybus_i2cdisplaybus_obj_t;

extern const ov_obj_type_t i2cdisplaybus_i2cdisplaybus_type;

// False when no device answers at the address (the bus is left released).
bool common_hal_i2cdisplaybus_i2cdisplaybus_construct(i2cdisplaybus_i2cdisplaybus_obj_t *self, busio_i2c_obj_t *i2c,
                                                      uint16_t device_address, const mcu_pin_obj_t *reset);
void common_hal_i2cdisplaybus_i2cdisplaybus_deinit(i2cdisplaybus_i2cdisplaybus_obj_t *self);
bool common_hal_i2cdisplaybus_i2cdisplaybus_reset(ov_obj_t self);
bool common_hal_i2cdisplaybus_i2cdisplaybus_bus_free(ov_obj_t self);
bool common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(ov_obj_t self);
void common_hal_i2cdisplaybus_i2cdisplaybus_send(ov_obj_t self, display_byte_type_t byte_type,
                                                 display_chip_select_behavior_t chip_select, const uint8_t *data,
                                                 uint32_t data_length);
void common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(ov_obj_t self);
void i2cdisplaybus_i2cdisplaybus_reset(i2cdisplaybus_i2cdisplaybus_obj_t *self);
void i2cdisplaybus_i2cdisplaybus_collect_ptrs(ov_obj_t self);

extern const displayio_display_bus_protocol_t i2cdisplaybus_display_bus_protocol;
