// rotaryio.IncrementalEncoder: the implementation layer.
#pragma once

#include "common-hal/rotaryio/IncrementalEncoder.h"

// Declared ahead of its definition because the constructor and the module table already refer to
// the type.
extern const ov_obj_type_t rotaryio_incrementalencoder_type;

// Quarter steps per whole step accepted by the divisor.
constexpr ov_int_t rotaryio_divisor_min = 1;
// The largest value that a signed 8-bit count can hold.
constexpr ov_int_t rotaryio_divisor_max = 127;

// self is memory the caller has already allocated, and the caller has checked that both pins are
// free.
void common_hal_rotaryio_incrementalencoder_construct(rotaryio_incrementalencoder_obj_t *self,
                                                      const mcu_pin_obj_t *pin_a, const mcu_pin_obj_t *pin_b);
void common_hal_rotaryio_incrementalencoder_deinit(rotaryio_incrementalencoder_obj_t *self);
// The bindings ask this before each position or divisor call, but not before deinit.
bool common_hal_rotaryio_incrementalencoder_deinited(rotaryio_incrementalencoder_obj_t *self);
ov_int_t common_hal_rotaryio_incrementalencoder_get_position(rotaryio_incrementalencoder_obj_t *self);
void common_hal_rotaryio_incrementalencoder_set_position(rotaryio_incrementalencoder_obj_t *self, ov_int_t position);
ov_int_t common_hal_rotaryio_incrementalencoder_get_divisor(rotaryio_incrementalencoder_obj_t *self);
// divisor within rotaryio_divisor_min..max.
void common_hal_rotaryio_incrementalencoder_set_divisor(rotaryio_incrementalencoder_obj_t *self, ov_int_t divisor);
