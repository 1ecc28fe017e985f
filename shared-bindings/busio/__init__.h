// busio: the bus classes' shared helpers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

// The bytes of buffer[start:end], counted in the buffer's items: negative
// bounds count from the end, an end past the buffer is its end, and bounds
// still outside it after that are clamped to it, so the slice never reaches
// outside; an end before the start gives no bytes. flags: OV_BUFFER_READ
// or OV_BUFFER_WRITE.
void busio_buffer_slice(ov_obj_t buffer, ov_int_t start, ov_int_t end, ov_uint_t flags, uint8_t **data,
                        size_t *len);
// RuntimeError "Function requires lock" unless has_lock.
void busio_check_lock(bool has_lock);
