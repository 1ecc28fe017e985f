// The non-volatile byte array: the flash chip's nvm partition.
#pragma once

#include "py/obj.h"

typedef struct {
    ov_obj_base_t base;
} nvm_bytearray_obj_t;
