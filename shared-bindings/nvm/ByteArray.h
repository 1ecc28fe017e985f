// nvm.ByteArray: the one non-volatile byte array, microcontroller.nvm.
#pragma once

#include <stdint.h>

#include "common-hal/nvm/ByteArray.h"

extern const ov_obj_type_t nvm_bytearray_type;
extern const nvm_bytearray_obj_t common_hal_mcu_nvm_obj;

// The partition's size; 0 when it cannot be opened.
uint32_t common_hal_nvm_bytearray_get_length(const nvm_bytearray_obj_t *self);
void common_hal_nvm_bytearray_get_bytes(const nvm_bytearray_obj_t *self, uint32_t start_index, uint32_t len,
                                        uint8_t *values);
// True when every byte was written.
bool common_hal_nvm_bytearray_set_bytes(const nvm_bytearray_obj_t *self, uint32_t start_index,
                                        const uint8_t *values, uint32_t len);
