// The internal drive: its mount record, bring-up (creating the volume with
// its default files), the background flush, the write-protection
// arbitration between the USB host and Python, the start-up output file, and
// the FAT library's timestamp and volume serial number.
#include "supervisor/filesystem.h"

#include <string.h>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "fatfs/diskio.h"
#include "py/ovconfig.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "shared-bindings/os/__init__.h"
#include "supervisor/flash.h"

namespace {

// Static, so both outlive every interpreter: the run loop unmounts only
// mounts that live on the heap.
fs_user_mount_t _tazmel_usermount;
ov_vfs_mount_t _tazmel_vfs;

// Supervisor ticks from a flush request to the next; 0 stops the countdown.
constexpr uint32_t flush_interval_ticks = 1000;
volatile uint32_t filesystem_flush_interval_ms = flush_interval_ticks;
volatile bool filesystem_flush_requested;

constexpr char drive_label[] = "TAZMEL";
constexpr char sd_placeholder[] = "SD cards mounted at /sd will hide this file from Python.\n";
constexpr char default_code_py[] = "print(\"Hello World!\")\n";

// Creates (or empties) a file with these bytes.
bool make_file(FATFS *fs, const char *path, const char *data, size_t len) {
    FIL fp;
    if (f_open(fs, &fp, path, FA_WRITE | FA_CREATE_ALWAYS) != FR_OK) {
        return false;
    }
    UINT written = 0;
    FRESULT res = len ? f_write(&fp, data, (UINT)len, &written) : FR_OK;
    FRESULT close_res = f_close(&fp);
    return res == FR_OK && written == len && close_res == FR_OK;
}

// A new, empty volume with the drive's default files.
bool create_volume(FATFS *fs) {
    uint8_t work[FF_MAX_SS];
    if (f_mkfs(fs, FM_ANY, 0, work, sizeof(work)) != FR_OK) {
        return false;
    }
    supervisor_flash_flush();
    if (f_setlabel(fs, drive_label) != FR_OK || f_mkdir(fs, "/.fseventsd") != FR_OK) {
        return false;
    }
    // Markers that keep desktop systems from indexing the drive or keeping
    // deleted files on it.
    make_file(fs, "/.fseventsd/no_log", nullptr, 0);
    make_file(fs, "/.metadata_never_index", nullptr, 0);
    make_file(fs, "/.Trashes", nullptr, 0);
    make_file(fs, "/.Trash-1000", nullptr, 0);
    f_mkdir(fs, "/sd");
    make_file(fs, "/sd/placeholder.txt", sd_placeholder, sizeof(sd_placeholder) - 1);
    make_file(fs, "/settings.toml", nullptr, 0);
    make_file(fs, "/code.py", default_code_py, sizeof(default_code_py) - 1);
    if (f_mkdir(fs, "/lib") != FR_OK) {
        return false;
    }
    supervisor_flash_flush();
    return true;
}

fs_user_mount_t *mounted_drive() { return _tazmel_vfs.len != 0 ? &_tazmel_usermount : nullptr; }

void change_flags(fs_user_mount_t *vfs, uint16_t bits, bool on) {
    if (vfs) {
        ov_vfs_blockdev_change_flags(&vfs->blockdev, on ? bits : 0, on ? 0 : bits);
    }
}

} // namespace

bool filesystem_init(bool create_allowed, bool force_create) {
    fs_user_mount_t *vfs = &_tazmel_usermount;
    ov_vfs_blockdev_change_flags(&vfs->blockdev, 0, 0xffff);
    supervisor_flash_init_vfs(vfs);
    _tazmel_vfs.len = 0;
    FRESULT res = f_mount(&vfs->fatfs);
    if (res == FR_NO_FILESYSTEM && !create_allowed && !force_create) {
        return false;
    }
    if (res != FR_OK && res != FR_NO_FILESYSTEM && !force_create) {
        return false;
    }
    if ((res != FR_OK || force_create) && !create_volume(&vfs->fatfs)) {
        return false;
    }
    _tazmel_vfs.str = "/";
    _tazmel_vfs.len = 1;
    _tazmel_vfs.obj = OV_OBJ_FROM_PTR(vfs);
    _tazmel_vfs.next = nullptr;
    ov_vfs_set_startup_mount(&_tazmel_vfs);
    return true;
}

void filesystem_flush() {
    filesystem_flush_interval_ms = flush_interval_ticks;
    supervisor_flash_flush();
    supervisor_flash_release_cache();
}

void filesystem_tick() {
    uint32_t left = filesystem_flush_interval_ms;
    if (left == 0) {
        return;
    }
    if (left == 1) {
        filesystem_flush_requested = true;
        filesystem_flush_interval_ms = flush_interval_ticks;
    } else {
        filesystem_flush_interval_ms = left - 1;
    }
}

void filesystem_background() {
    if (filesystem_flush_requested) {
        filesystem_flush_interval_ms = flush_interval_ticks;
        supervisor_flash_flush();
        filesystem_flush_requested = false;
    }
}

bool filesystem_present() { return mounted_drive() != nullptr; }

fs_user_mount_t *filesystem_tazmel() { return mounted_drive(); }

bool filesystem_any_mounted() { return ov_vfs_mount_table() != nullptr; }

void filesystem_set_writable_by_usb(fs_user_mount_t *vfs, bool usb_writable) {
    change_flags(vfs, BDEV_USB_WRITABLE, usb_writable);
}

void filesystem_set_internal_writable_by_usb(bool usb_writable) {
    filesystem_set_writable_by_usb(mounted_drive(), usb_writable);
}

void filesystem_set_concurrent_write_protection(fs_user_mount_t *vfs, bool concurrent_write_protection) {
    change_flags(vfs, BDEV_CONCURRENT_WRITE_PROTECTED, concurrent_write_protection);
}

void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection) {
    filesystem_set_concurrent_write_protection(mounted_drive(), concurrent_write_protection);
}

void filesystem_set_ignore_write_protection(fs_user_mount_t *vfs, bool ignore) {
    change_flags(vfs, BDEV_IGNORE_WRITE_PROTECTION, ignore);
}

bool filesystem_is_writable_by_python(fs_user_mount_t *vfs) { return ov_vfs_fat_writable_by_python(vfs); }

bool filesystem_is_writable_by_usb(fs_user_mount_t *vfs) { return ov_vfs_fat_writable_by_usb(vfs); }

bool blockdev_lock(fs_user_mount_t *vfs) { return ov_vfs_blockdev_claim_flags(&vfs->blockdev, BDEV_LOCKED); }

void blockdev_unlock(fs_user_mount_t *vfs) { ov_vfs_blockdev_change_flags(&vfs->blockdev, 0, BDEV_LOCKED); }

fs_user_mount_t *filesystem_for_path(const char *path, const char **path_under_mount) {
    ov_vfs_mount_t *vfs = ov_vfs_lookup_path(path, path_under_mount);
    if (vfs == OV_VFS_NONE) {
        return nullptr;
    }
    if (vfs == OV_VFS_ROOT) {
        *path_under_mount = path;
        return filesystem_tazmel();
    }
    if (vfs->len == 1) {
        *path_under_mount = path;
    }
    return ov_vfs_fat_of(vfs->obj);
}

bool filesystem_boot_out_unchanged(const char *text, size_t len) {
    fs_user_mount_t *vfs = mounted_drive();
    if (!vfs) {
        return false;
    }
    FIL fp;
    if (f_open(&vfs->fatfs, &fp, "/boot_out.txt", FA_READ) != FR_OK) {
        return false;
    }
    // Equal only when the file holds exactly these bytes: compared in steps,
    // then one more byte must not be there.
    bool same = f_size(&fp) == len;
    char buf[64];
    size_t done = 0;
    while (same && done < len) {
        size_t want = len - done < sizeof(buf) ? len - done : sizeof(buf);
        UINT got = 0;
        same = f_read(&fp, buf, (UINT)want, &got) == FR_OK && got == want && memcmp(buf, text + done, want) == 0;
        done += want;
    }
    if (same) {
        UINT got = 0;
        same = f_read(&fp, buf, 1, &got) == FR_OK && got == 0;
    }
    f_close(&fp);
    return same;
}

void filesystem_boot_out_write(const char *text, size_t len) {
    fs_user_mount_t *vfs = mounted_drive();
    if (vfs) {
        make_file(&vfs->fatfs, "/boot_out.txt", text, len);
    }
}

// 2016-09-01 16:43:34: a fixed time, as this board has no clock.
DWORD get_fattime() { return (DWORD)(36 << 25 | 9 << 21 | 1 << 16 | 16 << 11 | 43 << 5 | 34 / 2); }
static_assert((36u << 25 | 9u << 21 | 1u << 16 | 16u << 11 | 43u << 5 | 34u / 2) == 0x49218571, "the fixed time");

// This board has no working random source, so new volumes take their serial
// number from the chip's unique id.
DWORD make_volid() {
    uint8_t random[4];
    if (common_hal_os_urandom(random, sizeof(random))) {
        return (DWORD)random[0] | (DWORD)random[1] << 8 | (DWORD)random[2] << 16 | (DWORD)random[3] << 24;
    }
    uint8_t uid[common_hal_mcu_processor_uid_length];
    common_hal_mcu_processor_get_uid(uid);
    return (DWORD)uid[0] | (DWORD)uid[1] << 8 | (DWORD)uid[2] << 16 | (DWORD)uid[3] << 24;
}
