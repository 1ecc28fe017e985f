// FAT volumes in the virtual file system: the mounted-volume record with its
// block device, the VfsFat type, its file objects and the FAT result codes
// as error numbers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fatfs/ff.h"
#include "py/obj.h"

// Block-device flags (ov_vfs_blockdev_t::flags).
enum : uint16_t {
    BDEV_NATIVE = 0x01,                     // read, write and ioctl are native functions with a native context
    BDEV_FREE_OBJ = 0x02,                   // the mount object was created by Python
    BDEV_HAS_IOCTL = 0x04,                  // the device offers the ioctl operation
    BDEV_NO_FILESYSTEM = 0x08,              // mounting found no FAT file system
    BDEV_USB_WRITABLE = 0x10,               // the USB host may write
    BDEV_CONCURRENT_WRITE_PROTECTED = 0x20, // USB host and Python may not both write
    BDEV_LOCKED = 0x40,                     // the USB host has claimed the volume
    BDEV_IGNORE_WRITE_PROTECTION = 0x80,    // the firmware writes regardless of the two protection flags
};

// Block-device ioctl operations; also the numbers of the Python protocol.
enum : uint8_t {
    BDEV_IOCTL_INIT = 1,
    BDEV_IOCTL_DEINIT = 2,
    BDEV_IOCTL_SYNC = 3,
    BDEV_IOCTL_BLOCK_COUNT = 4,
    BDEV_IOCTL_BLOCK_SIZE = 5,
};

// Native block-device functions: 0 for success, anything else a failure.
// The ioctl answers whether it handled the operation, its value in *out_value.
typedef ov_uint_t (*ov_vfs_native_readblocks_t)(ov_obj_t self, uint8_t *dest, uint32_t block_num,
                                                uint32_t num_blocks);
typedef ov_uint_t (*ov_vfs_native_writeblocks_t)(ov_obj_t self, const uint8_t *src, uint32_t block_num,
                                                 uint32_t num_blocks);
typedef bool (*ov_vfs_native_ioctl_t)(ov_obj_t self, size_t cmd, size_t arg, ov_uint_t *out_value);

// A block device whose type carries this record as its protocol (an SD
// card) is bound by VfsFat to these functions, with the object as their
// context, instead of to its Python methods.
typedef struct {
    uint16_t name; // OV_QSTR_protocol_blockdev
    ov_vfs_native_readblocks_t readblocks;
    ov_vfs_native_writeblocks_t writeblocks;
    ov_vfs_native_ioctl_t ioctl;
} ov_vfs_blockdev_proto_t;

// The block device of a FAT mount. Each call array is a prepared method call:
// callable, self, then argument slots. For a native device (BDEV_NATIVE)
// slot 1 is the native context and slot 2 the native function.
typedef struct {
    volatile uint16_t flags; // also changed by the USB mass-storage thread: see ov_vfs_blockdev_change_flags
    size_t block_size;
    ov_obj_t readblocks[5];
    ov_obj_t writeblocks[5]; // slot 0 null: the device cannot write
    union {
        ov_obj_t ioctl[4];
        struct {
            ov_obj_t sync[2];  // slot 0 null: no sync method
            ov_obj_t count[2];
        } old;
    } u;
} ov_vfs_blockdev_t;

// A mounted FAT volume: the VfsFat object. fatfs.drv points back here.
typedef struct fs_user_mount_t {
    ov_obj_base_t base;
    ov_vfs_blockdev_t blockdev;
    FATFS fatfs;
    int8_t lock_count;
} fs_user_mount_t;

extern const ov_obj_type_t ov_fat_vfs_type;
extern const ov_obj_type_t ov_type_vfs_fat_fileio;
extern const ov_obj_type_t ov_type_vfs_fat_textio;

// ---- block devices (vfs_blockdev.cpp) ----

// Binds a Python object with the block-device protocol (readblocks, and
// writeblocks, ioctl or sync and count); AttributeError when readblocks or
// (without ioctl) count is missing.
void ov_vfs_blockdev_init(ov_vfs_blockdev_t *self, ov_obj_t bdev);
// 0, or a negative error number (-EIO for a device that answered False).
int ov_vfs_blockdev_read(ov_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, uint8_t *buf);
// 0, or a negative error number; -EROFS for a device that cannot write.
int ov_vfs_blockdev_write(ov_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, const uint8_t *buf);
// The device's answer as an object: a small integer, or None when it did not
// handle the operation.
ov_obj_t ov_vfs_blockdev_ioctl(ov_vfs_blockdev_t *self, uintptr_t cmd, uintptr_t arg);
// Sets then clears bits of the flag word in one step that no other context
// can interleave with (the USB mass-storage thread changes BDEV_LOCKED).
void ov_vfs_blockdev_change_flags(ov_vfs_blockdev_t *self, uint16_t set, uint16_t clear);
// Sets the bits and returns true when none of them was set before.
bool ov_vfs_blockdev_claim_flags(ov_vfs_blockdev_t *self, uint16_t bits);

// ---- the volume (vfs_fat.cpp) ----

// Whether Python code may write the volume, and whether the USB host may.
bool ov_vfs_fat_writable_by_python(const fs_user_mount_t *vfs);
bool ov_vfs_fat_writable_by_usb(const fs_user_mount_t *vfs);
// The error number of a FAT library result.
int ov_vfs_fat_errno(FRESULT res);
// OSError with the error number of res (res is not FR_OK).
OV_NORETURN void ov_vfs_fat_raise(FRESULT res);
// Closes the files that nothing refers to any more (their finalisers run).
void ov_vfs_fat_collect_files();
// Runs a FAT call that refuses open files; when it is refused (FR_LOCKED,
// FR_TOO_MANY_OPEN_FILES), the unreferenced files are closed and the call
// is made once more.
template <typename F> FRESULT ov_vfs_fat_retry_unreferenced(F call) {
    FRESULT res = call();
    if (res == FR_LOCKED || res == FR_TOO_MANY_OPEN_FILES) {
        ov_vfs_fat_collect_files();
        res = call();
    }
    return res;
}
// The VfsFat object of a mount, or null when obj is something else.
fs_user_mount_t *ov_vfs_fat_of(ov_obj_t obj);

// ---- files (vfs_fat_file.cpp) ----

// VfsFat.open: a FileIO or TextIOWrapper over path on the volume.
ov_obj_t ov_vfs_fat_file_open(fs_user_mount_t *vfs, ov_obj_t path, ov_obj_t mode);
