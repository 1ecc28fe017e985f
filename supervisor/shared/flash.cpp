// The internal drive as a disk: block 0 is a boot record made up on every
// read, naming one FAT partition over all flash blocks; block n >= 1 is flash
// block n - 1. Writes mark the drive dirty, which keeps the supervisor tick
// running until the next flush.
#include "supervisor/flash.h"

#include <string.h>

#include "extmod/vfs_fat.h"
#include "supervisor/shared/tick.h"

namespace {

// Set by the first write after a flush; changed inside the critical section
// because the USB mass-storage thread writes too.
bool filesystem_dirty;

void build_boot_record(uint8_t *dest) {
    uint32_t count = supervisor_flash_get_block_count();
    memset(dest, 0, FILESYSTEM_BLOCK_SIZE);
    uint8_t *entry = dest + 446;
    entry[0] = 0x00; // not bootable
    if (count > 0) {
        // First and last sector in CHS form: beyond what CHS can address.
        entry[1] = entry[2] = entry[3] = 0xff;
        entry[5] = entry[6] = entry[7] = 0xff;
    }
    entry[4] = 0x06; // FAT16 partition type
    const uint32_t first = 1;
    for (int i = 0; i < 4; i++) {
        entry[8 + i] = (uint8_t)(first >> (8 * i));
        entry[12 + i] = (uint8_t)(count >> (8 * i));
    }
    dest[510] = 0x55;
    dest[511] = 0xaa;
}

void mark_dirty() {
    ov_uint_t atomic = OV_BEGIN_ATOMIC_SECTION();
    if (!filesystem_dirty) {
        filesystem_dirty = true;
        supervisor_enable_tick();
    }
    OV_END_ATOMIC_SECTION(atomic);
}

} // namespace

ov_uint_t flash_read_blocks(ov_obj_t, uint8_t *dest, uint32_t block_num, uint32_t num_blocks) {
    if (num_blocks == 0) {
        return 0;
    }
    if (block_num == 0) {
        build_boot_record(dest);
        if (num_blocks == 1) {
            return 0;
        }
        return supervisor_flash_read_blocks(dest + FILESYSTEM_BLOCK_SIZE, 0, num_blocks - 1);
    }
    return supervisor_flash_read_blocks(dest, block_num - 1, num_blocks);
}

ov_uint_t flash_write_blocks(ov_obj_t, const uint8_t *src, uint32_t block_num, uint32_t num_blocks) {
    if (block_num == 0) {
        // The boot record is made up: a write of it alone changes nothing; a
        // write that also covers flash blocks is refused whole.
        return num_blocks > 1 ? 1 : 0;
    }
    ov_uint_t result = supervisor_flash_write_blocks(src, block_num - 1, num_blocks);
    // Marked after the write: a flush between the two leaves the drive dirty
    // rather than a cached block unflushed.
    mark_dirty();
    return result;
}

bool flash_ioctl(ov_obj_t, size_t cmd, size_t, ov_uint_t *out_value) {
    *out_value = 0;
    switch (cmd) {
        case BDEV_IOCTL_INIT:
            supervisor_flash_init();
            return true;
        case BDEV_IOCTL_DEINIT:
        case BDEV_IOCTL_SYNC:
            supervisor_flash_flush();
            return true;
        case BDEV_IOCTL_BLOCK_COUNT:
            *out_value = supervisor_flash_get_block_count() + 1;
            return true;
        case BDEV_IOCTL_BLOCK_SIZE:
            *out_value = supervisor_flash_get_block_size();
            return true;
        default:
            return false;
    }
}

void supervisor_flash_init_vfs(fs_user_mount_t *vfs) {
    vfs->base.type = &ov_fat_vfs_type;
    ov_vfs_blockdev_change_flags(&vfs->blockdev, BDEV_NATIVE | BDEV_HAS_IOCTL, 0);
    vfs->blockdev.block_size = FILESYSTEM_BLOCK_SIZE;
    vfs->fatfs.drv = vfs;
    vfs->fatfs.part = 1;
    vfs->blockdev.readblocks[0] = OV_OBJ_FROM_PTR(vfs);
    vfs->blockdev.readblocks[1] = OV_OBJ_FROM_PTR(vfs);
    vfs->blockdev.readblocks[2] = (ov_obj_t)(uintptr_t)flash_read_blocks;
    vfs->blockdev.writeblocks[0] = OV_OBJ_FROM_PTR(vfs);
    vfs->blockdev.writeblocks[1] = OV_OBJ_FROM_PTR(vfs);
    vfs->blockdev.writeblocks[2] = (ov_obj_t)(uintptr_t)flash_write_blocks;
    vfs->blockdev.u.ioctl[0] = OV_OBJ_FROM_PTR(vfs);
    vfs->blockdev.u.ioctl[1] = OV_OBJ_FROM_PTR(vfs);
    vfs->blockdev.u.ioctl[2] = (ov_obj_t)(uintptr_t)flash_ioctl;
}

void supervisor_flash_flush() {
    port_internal_flash_flush();
    ov_uint_t atomic = OV_BEGIN_ATOMIC_SECTION();
    if (filesystem_dirty) {
        filesystem_dirty = false;
        supervisor_disable_tick();
    }
    OV_END_ATOMIC_SECTION(atomic);
}

bool supervisor_flash_dirty() { return filesystem_dirty; }
