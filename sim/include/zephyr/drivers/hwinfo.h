// Hardware information: the chip's unique device id.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// Copies up to `length` bytes of the id; returns the number copied.
ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length);

#ifdef __cplusplus
}
#endif
