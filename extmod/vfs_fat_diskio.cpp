// The FAT library's device callbacks: pdrv is the mount (fs_user_mount_t)
// whose block device serves the sectors.
#include "extmod/vfs_fat.h"
#include "fatfs/diskio.h"
#include "py/runtime.h"

namespace {

// Serves the FAT library's sector requests by handing them to the block device of a mount and
// turning its answers into the library's result codes. A null mount gives RES_PARERR from reads,
// writes and ioctls, and STA_NOINIT from the two status calls. Initialisation and status both pass
// through disk_ioctl, which has status_of work out the status byte.
constexpr int diskio_EROFS = 30;

fs_user_mount_t *mount_of(void *pdrv) { return (fs_user_mount_t *)pdrv; }

// The status byte: write-protected while Python may not write the volume or
// the device cannot write at all; not initialised when the device's init
// answered anything but None or 0.
DSTATUS status_of(fs_user_mount_t *vfs, ov_obj_t init_answer) {
    if (init_answer != ov_const_none && init_answer != OV_OBJ_NEW_SMALL_INT(0)) {
        return STA_NOINIT;
    }
    if (!ov_vfs_fat_writable_by_python(vfs) || vfs->blockdev.writeblocks[0] == OV_OBJ_NULL) {
        return STA_PROTECT;
    }
    return 0;
}

} // namespace

DRESULT disk_read(void *pdrv, BYTE *buff, LBA_t sector, UINT count) {
    fs_user_mount_t *vfs = mount_of(pdrv);
    if (!vfs) {
        return RES_PARERR;
    }
    return ov_vfs_blockdev_read(&vfs->blockdev, sector, count, buff) == 0 ? RES_OK : RES_ERROR;
}

DRESULT disk_write(void *pdrv, const BYTE *buff, LBA_t sector, UINT count) {
    fs_user_mount_t *vfs = mount_of(pdrv);
    if (!vfs) {
        return RES_PARERR;
    }
    int ret = ov_vfs_blockdev_write(&vfs->blockdev, sector, count, buff);
    // Only this error number is told apart: -30 becomes RES_WRPRT, so the library can report write
    // protection instead of a general device failure.
    if (ret == -diskio_EROFS) {
        return RES_WRPRT;
    }
    return ret == 0 ? RES_OK : RES_ERROR;
}

DRESULT disk_ioctl(void *pdrv, BYTE cmd, void *buff) {
    fs_user_mount_t *vfs = mount_of(pdrv);
    if (!vfs) {
        return RES_PARERR;
    }
    ov_vfs_blockdev_t *bdev = &vfs->blockdev;
    switch (cmd) {
        case CTRL_SYNC:
            ov_vfs_blockdev_ioctl(bdev, BDEV_IOCTL_SYNC, 0);
            return RES_OK;
        case GET_SECTOR_COUNT: {
            ov_obj_t ret = ov_vfs_blockdev_ioctl(bdev, BDEV_IOCTL_BLOCK_COUNT, 0);
            if (ret == ov_const_none) {
                return RES_ERROR;
            }
            *(LBA_t *)buff = (LBA_t)ov_obj_get_int(ret);
            return RES_OK;
        }
        case GET_SECTOR_SIZE: {
            ov_obj_t ret = ov_vfs_blockdev_ioctl(bdev, BDEV_IOCTL_BLOCK_SIZE, 0);
            // A device that answers None gets 512-byte sectors.
            size_t size = ret == ov_const_none ? 512 : (size_t)ov_obj_get_int(ret);
            // The size is also kept in the mount's block device, so this command changes state
            // there besides filling buff.
            bdev->block_size = size;
            *(WORD *)buff = (WORD)size;
            return RES_OK;
        }
        case GET_BLOCK_SIZE:
            *(DWORD *)buff = 1;
            return RES_OK;
        case IOCTL_INIT:
            *(DSTATUS *)buff = status_of(vfs, ov_vfs_blockdev_ioctl(bdev, BDEV_IOCTL_INIT, 0));
            return RES_OK;
        // None stands in for an init answer and passes the first test of status_of, so the device
        // is not initialised again and only write protection is looked at.
        case IOCTL_STATUS:
            *(DSTATUS *)buff = status_of(vfs, ov_const_none);
            return RES_OK;
        default:
            return RES_PARERR;
    }
}

DSTATUS disk_initialize(void *pdrv) {
    // A command that fails leaves the volume marked as not initialised.
    DSTATUS stat = STA_NOINIT;
    if (disk_ioctl(pdrv, IOCTL_INIT, &stat) != RES_OK) {
        return STA_NOINIT;
    }
    return stat;
}

DSTATUS disk_status(void *pdrv) {
    DSTATUS stat = STA_NOINIT;
    if (disk_ioctl(pdrv, IOCTL_STATUS, &stat) != RES_OK) {
        return STA_NOINIT;
    }
    return stat;
}
