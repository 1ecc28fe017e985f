// Quadrature decoding shared by the encoder implementations.
#pragma once

#include <stdint.h>

#include "common-hal/rotaryio/IncrementalEncoder.h"

// One new state of the two channels (bit 1 A, bit 0 B): counts quarter steps
// and whole steps of `divisor` quarter steps.
void shared_module_softencoder_state_update(rotaryio_incrementalencoder_obj_t *self, uint8_t new_state);
