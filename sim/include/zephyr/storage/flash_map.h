// Flash partitions of the board (the devicetree's fixed partitions), opened
// by number; offsets of the area operations are relative to the area.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <zephyr/device.h>

// Partition numbers by devicetree label: FIXED_PARTITION_ID(tazmel_partition).
#define FIXED_PARTITION_ID(label) SIM_PARTITION_ID_##label
#define SIM_PARTITION_ID_second_stage_bootloader 0
#define SIM_PARTITION_ID_code_partition 1
#define SIM_PARTITION_ID_nvm_partition 2
#define SIM_PARTITION_ID_tazmel_partition 3
#define SIM_PARTITION_ID_journal_partition 4

struct flash_area {
    uint8_t fa_id;
    off_t fa_off;     // start within the chip
    size_t fa_size;
    const char *fa_label;
    const struct device *fa_dev;
};

#ifdef __cplusplus
extern "C" {
#endif

// 0 and *area set, or -ENOENT for an unknown partition.
int flash_area_open(uint8_t id, const struct flash_area **area);
void flash_area_close(const struct flash_area *area);
const struct device *flash_area_get_device(const struct flash_area *area);
// Return 0 or a negative error number; -EINVAL when the range leaves the area.
int flash_area_read(const struct flash_area *area, off_t off, void *dst, size_t len);
int flash_area_write(const struct flash_area *area, off_t off, const void *src, size_t len);
int flash_area_erase(const struct flash_area *area, off_t off, size_t len);

#ifdef __cplusplus
}
#endif
