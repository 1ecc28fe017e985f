// The Pin type, the pin validators every hardware constructor uses, and the
// port's pin bookkeeping hooks.
#pragma once

#include "common-hal/microcontroller/Pin.h"
#include "py/obj.h"

extern const ov_obj_type_t mcu_pin_type;

// obj must be a Pin (TypeError naming arg_name otherwise).
const mcu_pin_obj_t *validate_obj_is_pin(ov_obj_t obj, qstr arg_name);
const mcu_pin_obj_t *validate_obj_is_free_pin(ov_obj_t obj, qstr arg_name);
// None gives null.
const mcu_pin_obj_t *validate_obj_is_free_pin_or_none(ov_obj_t obj, qstr arg_name);
// ValueError "%q in use" with the pin's name when the port reports it busy.
void assert_pin_free(const mcu_pin_obj_t *pin);
// The key of the pin in the board table, else in microcontroller.pin; with
// *in_board telling which (either may be null).
qstr common_hal_mcu_pin_name(const mcu_pin_obj_t *pin, bool *in_board);
void shared_bindings_microcontroller_pin_print(const ov_print_t *print, ov_obj_t self_in, ov_print_kind_t kind);

// The port's hooks.
void claim_pin(const mcu_pin_obj_t *pin);
void reset_pin(const mcu_pin_obj_t *pin);
void common_hal_reset_pin(const mcu_pin_obj_t *pin);
void common_hal_never_reset_pin(const mcu_pin_obj_t *pin);
bool common_hal_mcu_pin_is_free(const mcu_pin_obj_t *pin);
