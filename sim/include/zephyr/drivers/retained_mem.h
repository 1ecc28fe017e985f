// Retained memory: bytes a device keeps across a warm reset. On this board
// the watchdog block's eight 32-bit scratch registers, which a watchdog or
// software reset leaves alone and a chip-level reset (power-on, brown-out,
// the RUN pin) clears.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <zephyr/device.h>

#ifdef __cplusplus
extern "C" {
#endif

// The size in bytes, or a negative error number.
ssize_t retained_mem_size(const struct device *dev);
// 0, or -EINVAL for a range outside the memory.
int retained_mem_read(const struct device *dev, off_t offset, uint8_t *buffer, size_t size);
int retained_mem_write(const struct device *dev, off_t offset, const uint8_t *buffer, size_t size);
int retained_mem_clear(const struct device *dev);

#ifdef __cplusplus
}
#endif
