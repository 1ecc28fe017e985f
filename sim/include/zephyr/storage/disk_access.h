// Disk-access registry of the simulated board: a disk driver registers its
// operations under a name; the mass-storage class serves the disk of that
// name to the USB host.
#pragma once

#include <stdint.h>
#include <zephyr/device.h>

#define DISK_STATUS_OK 0x00
#define DISK_STATUS_UNINIT 0x01
#define DISK_STATUS_NOMEDIA 0x02
#define DISK_STATUS_WR_PROTECT 0x04

#define DISK_IOCTL_GET_SECTOR_COUNT 1
#define DISK_IOCTL_GET_SECTOR_SIZE 2
#define DISK_IOCTL_GET_ERASE_BLOCK_SZ 4
#define DISK_IOCTL_CTRL_SYNC 5
#define DISK_IOCTL_CTRL_INIT 6
#define DISK_IOCTL_CTRL_DEINIT 7

struct disk_info;

// Each returns 0 or a negative error number; status returns DISK_STATUS_* bits.
struct disk_operations {
    int (*init)(struct disk_info *disk);
    int (*status)(struct disk_info *disk);
    int (*read)(struct disk_info *disk, uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector);
    int (*write)(struct disk_info *disk, const uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector);
    int (*ioctl)(struct disk_info *disk, uint8_t cmd, void *buff);
};

struct disk_info {
    struct disk_info *next;
    const char *name;
    const struct disk_operations *ops;
    const struct device *dev;
};

#ifdef __cplusplus
extern "C" {
#endif

int disk_access_register(struct disk_info *disk);

#ifdef __cplusplus
}
#endif
