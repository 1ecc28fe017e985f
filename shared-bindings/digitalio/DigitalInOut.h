// digitalio.DigitalInOut: the implementation layer, and the digital I/O
// protocol that display buses and the status LED use.
#pragma once

#include "common-hal/digitalio/DigitalInOut.h"
#include "shared-bindings/digitalio/__init__.h"

extern const ov_obj_type_t digitalio_digitalinout_type;

typedef enum {
    DIGITALINOUT_OK = 0,
    DIGITALINOUT_PIN_BUSY = 1,
    DIGITALINOUT_INVALID_PULL = 2,
} digitalinout_result_t;

// The pin argument of the constructor: a free Pin (argument name `pin`).
const mcu_pin_obj_t *common_hal_digitalio_validate_pin(ov_obj_t obj);
digitalinout_result_t common_hal_digitalio_digitalinout_construct(digitalio_digitalinout_obj_t *self,
                                                                  const mcu_pin_obj_t *pin);
void common_hal_digitalio_digitalinout_deinit(digitalio_digitalinout_obj_t *self);
bool common_hal_digitalio_digitalinout_deinited(digitalio_digitalinout_obj_t *self);
digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_input(digitalio_digitalinout_obj_t *self,
                                                                        digitalio_pull_t pull);
digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_output(digitalio_digitalinout_obj_t *self,
                                                                         bool value,
                                                                         digitalio_drive_mode_t drive_mode);
digitalio_direction_t common_hal_digitalio_digitalinout_get_direction(digitalio_digitalinout_obj_t *self);
void common_hal_digitalio_digitalinout_set_value(digitalio_digitalinout_obj_t *self, bool value);
bool common_hal_digitalio_digitalinout_get_value(digitalio_digitalinout_obj_t *self);
digitalinout_result_t common_hal_digitalio_digitalinout_set_drive_mode(digitalio_digitalinout_obj_t *self,
                                                                       digitalio_drive_mode_t drive_mode);
digitalio_drive_mode_t common_hal_digitalio_digitalinout_get_drive_mode(digitalio_digitalinout_obj_t *self);
digitalinout_result_t common_hal_digitalio_digitalinout_set_pull(digitalio_digitalinout_obj_t *self,
                                                                 digitalio_pull_t pull);
digitalio_pull_t common_hal_digitalio_digitalinout_get_pull(digitalio_digitalinout_obj_t *self);

// A DigitalInOut on pin_or_none for other modules: None (with allow_none)
// gives None; the pin must be free; with use_port_allocation the object
// lives in the port's pool and survives the heap. *out_owns_pin tells
// whether an object was made. ValueError "%q init failed" naming arg_name
// when the pin cannot be set up.
ov_obj_t digitalinout_protocol_from_pin(ov_obj_t pin_or_none, qstr arg_name, bool allow_none,
                                        bool use_port_allocation, bool *out_owns_pin);
void digitalinout_deinit(ov_obj_t obj);
digitalinout_result_t digitalinout_switch_to_output(ov_obj_t obj, bool value, digitalio_drive_mode_t drive_mode);
void digitalinout_set_value(ov_obj_t obj, bool value);
