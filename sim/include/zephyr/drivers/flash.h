// Flash driver interface of the simulated board: the 2 MiB NOR chip behind
// the RP2040, DEVICE_DT_GET(DT_NODELABEL(flash0)). Erased bytes read as the
// erase value; programming only clears bits; erasing works on whole pages.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <zephyr/device.h>

struct flash_parameters {
    size_t write_block_size; // smallest unit a write must be aligned to
    uint8_t erase_value;     // what every byte of an erased page reads
};

struct flash_pages_info {
    off_t start_offset; // of the page holding the asked offset
    size_t size;
    uint32_t index;
};

#ifdef __cplusplus
extern "C" {
#endif

DEVICE_DT_DECLARE(flash0);

// Return 0 or a negative platform error number (-EINVAL outside the chip or,
// for erase, not on page boundaries; -EIO when the chip fails).
int flash_read(const struct device *dev, off_t offset, void *data, size_t len);
int flash_write(const struct device *dev, off_t offset, const void *data, size_t len);
int flash_erase(const struct device *dev, off_t offset, size_t size);
const struct flash_parameters *flash_get_parameters(const struct device *dev);
int flash_get_page_info_by_offs(const struct device *dev, off_t offset, struct flash_pages_info *info);
size_t flash_get_page_count(const struct device *dev);

#ifdef __cplusplus
}
#endif
