// os: the implementation layer's operations.
#pragma once

#include <stddef.h>
#include <stdint.h>

void common_hal_os_chdir(const char *path);
// Fills buf with random bytes from the hardware; false when there is no
// hardware random source.
bool common_hal_os_urandom(uint8_t *buf, size_t len);
