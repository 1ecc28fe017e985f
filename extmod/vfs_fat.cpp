// VfsFat: a FAT volume on a block device as a file-system object of the
// virtual file system (mounting, formatting, directories, status, times,
// label), its native existence check, and FAT results as error numbers.
#include "extmod/vfs_fat.h"

#include <string.h>

#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"

namespace {

// These three are raised directly by the code below; the other error numbers come from a FAT
// result through the table that follows.
constexpr int fat_ENOTDIR = 20;
constexpr int fat_EISDIR = 21;
constexpr int fat_EROFS = 30;

// Indexed by FRESULT.
constexpr uint8_t fresult_to_errno_table[] = {
    0,  // FR_OK
    5,  // FR_DISK_ERR: EIO
    5,  // FR_INT_ERR: EIO
    16, // FR_NOT_READY: EBUSY
    2,  // FR_NO_FILE: ENOENT
    2,  // FR_NO_PATH: ENOENT
    22, // FR_INVALID_NAME: EINVAL
    13, // FR_DENIED: EACCES
    17, // FR_EXIST: EEXIST
    22, // FR_INVALID_OBJECT: EINVAL
    30, // FR_WRITE_PROTECTED: EROFS
    19, // FR_INVALID_DRIVE: ENODEV
    19, // FR_NOT_ENABLED: ENODEV
    19, // FR_NO_FILESYSTEM: ENODEV
    5,  // FR_MKFS_ABORTED: EIO
    5,  // FR_TIMEOUT: EIO
    5,  // FR_LOCKED: EIO
    12, // FR_NOT_ENOUGH_CORE: ENOMEM
    24, // FR_TOO_MANY_OPEN_FILES: EMFILE
    22, // FR_INVALID_PARAMETER: EINVAL
};
// The table is indexed by the enum value, so a result code added or dropped without its entry
// stops the build here. A wrong order would not be noticed.
static_assert(sizeof(fresult_to_errno_table) == FR_INVALID_PARAMETER + 1, "one error number per FAT result");

// FAT timestamps against seconds since 1970 (UTC, no leap seconds). FAT
// dates run from 1980-01-01 to 2107-12-31.
constexpr int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day at its very end: January and
    // February belong to the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so a negative year is
    // shifted by 399 to round down instead.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = (unsigned)(y - era * 400);
    // Day of the March-based year, from 0. March becomes month 0 and February month 11; adding -3
    // to the unsigned month wraps round to the right value. For 1 January the month is 10, and
    // (153 * 10 + 2) / 5 + 1 - 1 = 306.
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the distance from day 0 of era 0 to 1970-01-01. That date gives era 4 and doe
    // 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + (int64_t)doe - 719468;
}
static_assert(days_from_civil(1970, 1, 1) == 0 && days_from_civil(2000, 1, 1) == 10957, "the civil calendar");

// Unpacks year since 1980, month and day (7, 4 and 5 bits), then hours, minutes and two-second
// units (5, 6 and 5 bits). 0x4921 splits into 36, 9, 1 for 2016-09-01, and 0x8571 into 16, 43, 17
// for 16:43:34.
constexpr int64_t fat_time_to_seconds(WORD fdate, WORD ftime) {
    int64_t days = days_from_civil(1980 + (fdate >> 9), (fdate >> 5) & 15, fdate & 31);
    return days * 86400 + (ftime >> 11) * 3600 + ((ftime >> 5) & 63) * 60 + (ftime & 31) * 2;
}
static_assert(fat_time_to_seconds(0x4921, 0x8571) == 1472748214, "2016-09-01 16:43:34");

constexpr int64_t fat_epoch_first = days_from_civil(1980, 1, 1) * 86400;
// The last moment is 23:59:58, not 23:59:59, because FAT counts seconds in steps of two.
constexpr int64_t fat_epoch_last = days_from_civil(2107, 12, 31) * 86400 + 86398;

// A time outside the FAT range is stored as the nearest date FAT can hold.
constexpr void seconds_to_fat_time(int64_t t, WORD *fdate, WORD *ftime) {
    // The limit also keeps the arithmetic below simple: t is positive, so plain division rounds
    // the right way, and the year minus 1980 stays within 0 to 127, which fits its seven bits.
    t = t < fat_epoch_first ? fat_epoch_first : t > fat_epoch_last ? fat_epoch_last : t;
    int64_t days = t / 86400;
    int64_t secs = t % 86400;
    // Civil date from days since 1970.
    int64_t z = days + 719468;
    // The reverse of days_from_civil. For 1472748214, days is 17045 and z is 736513, which gives
    // era 5 and doe 6028.
    int64_t era = z / 146097;
    unsigned doe = (unsigned)(z - era * 146097);
    // Takes out the leap days gathered so far before dividing by 365, so that the last day of a
    // leap year does not count as the next year. With doe 6028: (6028 - 4) / 365 = 16.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month and day from the March-based day of the year. For doy 184, mp is 922 / 153 = 6, d is
    // 184 - 184 + 1 = 1 and m is 9: the first of September.
    unsigned mp = (5 * doy + 2) / 153;
    unsigned d = doy - (153 * mp + 2) / 5 + 1;
    unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the civil year that follows their March-based year.
    int64_t y = (int64_t)yoe + era * 400 + (m <= 2);
    *fdate = (WORD)(((y - 1980) << 9) | (m << 5) | d);
    *ftime = (WORD)(((secs / 3600) << 11) | (((secs / 60) % 60) << 5) | ((secs % 60) / 2));
}
// Holds only for an even number of seconds within the FAT range: an odd second is rounded down,
// and a time outside the range is moved to its edge.
constexpr bool round_trips(int64_t t) {
    WORD d = 0, tm = 0;
    seconds_to_fat_time(t, &d, &tm);
    return fat_time_to_seconds(d, tm) == t;
}
static_assert(round_trips(1472748214) && round_trips(fat_epoch_first) && round_trips(fat_epoch_last),
              "FAT timestamps convert both ways");

// The empty path and "/" name the root, which has no entry of its own.
constexpr WORD root_fdate = (2000 - 1980) << 9 | 1 << 5 | 1;

// A bare cast without a type check. For an object of unknown type use ov_vfs_fat_of, which finds
// the native base first.
fs_user_mount_t *self_of(ov_obj_t self_in) { return (fs_user_mount_t *)OV_OBJ_TO_PTR(self_in); }

// Returns only on FR_OK; otherwise it leaves by an exception. Anything that must be released has
// to be released before the call.
void check_result(FRESULT res) {
    if (res != FR_OK) {
        ov_vfs_fat_raise(res);
    }
}

// Methods that change directory entries or the label call this before they touch the volume, so
// that a refusal leaves everything as it was.
void check_writable(fs_user_mount_t *vfs) {
    if (!ov_vfs_fat_writable_by_python(vfs)) {
        ov_raise_OSError(fat_EROFS);
    }
}

const char *path_of(ov_obj_t path) { return ov_vfs_path_str(path); }

// Compares the text only and resolves nothing: "//" or "/." does not count as the root here.
bool is_root(const char *path) { return path[0] == '\0' || (path[0] == '/' && path[1] == '\0'); }

// Formats the volume as VfsFat.mkfs does: plain FAT over the whole device,
// FAT32 when the device is too large for that.
void format(fs_user_mount_t *vfs) {
    // One sector of scratch space for the FAT library, on the stack for the length of the call.
    uint8_t work[FF_MAX_SS];
    FRESULT res = f_mkfs(&vfs->fatfs, FM_FAT | FM_SFD, 0, work, sizeof(work));
    // Only an abort leads to the second attempt; a disk error or write protection is reported at
    // once. If FAT32 is aborted too, the caller gets EIO.
    if (res == FR_MKFS_ABORTED) {
        res = f_mkfs(&vfs->fatfs, FM_FAT32, 0, work, sizeof(work));
    }
    check_result(res);
}

// A device with native block functions (an SD card) is called directly;
// any other through its Python methods.
void bind_device(ov_vfs_blockdev_t *bdev, ov_obj_t device) {
    const ov_vfs_blockdev_proto_t *native =
        (const ov_vfs_blockdev_proto_t *)ov_proto_get(OV_QSTR_protocol_blockdev, device);
    if (!native) {
        ov_vfs_blockdev_init(bdev, device);
        return;
    }
    // The block device functions test these bits to decide how to read the slots filled below, so
    // bits and slots must agree.
    ov_vfs_blockdev_change_flags(bdev, BDEV_NATIVE | BDEV_HAS_IOCTL, 0);
    // For a native device the slots hold no loaded Python method: slot 0 being non-null says the
    // function is there, slot 1 is the object passed as its first argument, and slot 2 is the C
    // function, which the block device code casts back before calling.
    bdev->readblocks[0] = device;
    bdev->readblocks[1] = device;
    bdev->readblocks[2] = (ov_obj_t)(uintptr_t)native->readblocks;
    bdev->writeblocks[0] = device; // the device can write
    bdev->writeblocks[1] = device;
    bdev->writeblocks[2] = (ov_obj_t)(uintptr_t)native->writeblocks;
    bdev->u.ioctl[0] = device;
    bdev->u.ioctl[1] = device;
    bdev->u.ioctl[2] = (ov_obj_t)(uintptr_t)native->ioctl;
}

ov_obj_t vfs_fat_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(1, 1, false));
    fs_user_mount_t *vfs = ov_obj_malloc(fs_user_mount_t, type);
    // Both parts are cleared before anything can use them, so slots that bind_device leaves alone
    // are null. A null writeblocks slot is what makes a write answer EROFS.
    memset(&vfs->blockdev, 0, sizeof(vfs->blockdev));
    memset(&vfs->fatfs, 0, sizeof(vfs->fatfs));
    vfs->lock_count = 0;
    // Must come before bind_device, which adds its own bits to the flags; a plain assignment after
    // it would wipe them out.
    vfs->blockdev.flags = BDEV_FREE_OBJ;
    // Has to be set before f_mount reads its first sector: for a Python device the transfer code
    // divides by the block size.
    vfs->blockdev.block_size = FF_MAX_SS;
    // The way back from the FAT library's volume to this object, and so to its block device.
    vfs->fatfs.drv = vfs;
    vfs->fatfs.part = 0; // the whole device or its first FAT partition
    bind_device(&vfs->blockdev, args[0]);
    FRESULT res = f_mount(&vfs->fatfs);
    // A blank device is no error yet, because mkfs and mount(mkfs=True) need an object to format
    // through. The flag passes the decision on to mount; any other failure raises here.
    if (res == FR_NO_FILESYSTEM) {
        ov_vfs_blockdev_change_flags(&vfs->blockdev, BDEV_NO_FILESYSTEM, 0);
    } else {
        check_result(res);
    }
    return OV_OBJ_FROM_PTR(vfs);
}

ov_obj_t vfs_fat_mkfs(ov_obj_t bdev_in) {
    // The constructor accepts a device without a file system, so a blank one can be formatted. The
    // object serves only this call and is not handed to the caller.
    ov_obj_t vfs_obj = vfs_fat_make_new(&ov_fat_vfs_type, 1, 0, &bdev_in);
    format(self_of(vfs_obj));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(vfs_fat_mkfs_fun_obj, vfs_fat_mkfs);
// Wrapped as a static method so that VfsFat.mkfs(device) receives the device as its argument, with
// no instance in front.
const ov_obj_static_class_method_t vfs_fat_mkfs_obj = {{&ov_type_staticmethod}, OV_ROM_PTR(&vfs_fat_mkfs_fun_obj)};

ov_obj_t vfs_fat_mount(ov_obj_t self_in, ov_obj_t readonly, ov_obj_t mkfs) {
    fs_user_mount_t *vfs = self_of(self_in);
    // A volume Python may only read is one the USB host may write.
    if (ov_obj_is_true(readonly)) {
        // This bit alone does not stop Python from writing: ov_vfs_fat_writable_by_python refuses
        // only when BDEV_CONCURRENT_WRITE_PROTECTED is set as well.
        ov_vfs_blockdev_change_flags(&vfs->blockdev, BDEV_USB_WRITABLE, 0);
    } else {
        ov_vfs_blockdev_change_flags(&vfs->blockdev, 0, BDEV_USB_WRITABLE);
    }
    // Set by the constructor when it found no file system. Without mkfs the mount then fails with
    // ENODEV.
    if (vfs->blockdev.flags & BDEV_NO_FILESYSTEM) {
        if (!ov_obj_is_true(mkfs)) {
            ov_vfs_fat_raise(FR_NO_FILESYSTEM);
        }
        format(vfs);
        // Cleared only once the format has succeeded. If format raises, the flag stays and a later
        // mount can try again.
        ov_vfs_blockdev_change_flags(&vfs->blockdev, 0, BDEV_NO_FILESYSTEM);
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_3(vfs_fat_mount_obj, vfs_fat_mount);

// What the volume still holds (files open for writing, the cached sector,
// the free-space record) goes to the device, the device writes back its own
// cache, and the volume is detached: its open files are invalid from here
// on. A later use mounts it again.
ov_obj_t vfs_fat_umount(ov_obj_t self_in) {
    check_result(f_umount(&self_of(self_in)->fatfs));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(vfs_fat_umount_obj, vfs_fat_umount);

ov_obj_t vfs_fat_open(ov_obj_t self_in, ov_obj_t path, ov_obj_t mode) {
    return ov_vfs_fat_file_open(self_of(self_in), path, mode);
}
OV_DEFINE_CONST_FUN_OBJ_3(vfs_fat_open_obj, vfs_fat_open);

// ---- directory listing ----

typedef struct {
    ov_obj_base_t base;
    bool is_str;  // names as str; else as bytes
    bool is_open; // dir still needs closing
    ov_obj_t vfs; // keeps the volume alive while listing
    FF_DIR dir;
} ilistdir_it_t;

// May be called repeatedly: the end of the listing, a read error and the finaliser all come here,
// and the flag lets only the first one close the directory.
void ilistdir_close(ilistdir_it_t *it) {
    if (it->is_open) {
        it->is_open = false;
        f_closedir(&it->dir);
    }
}

ov_obj_t ilistdir_iternext(ov_obj_t self_in) {
    ilistdir_it_t *it = (ilistdir_it_t *)OV_OBJ_TO_PTR(self_in);
    // Once finished or failed, the iterator keeps answering that it is exhausted and does not
    // touch the closed directory.
    if (!it->is_open) {
        return OV_OBJ_STOP_ITERATION;
    }
    FILINFO fno;
    FRESULT res = f_readdir(&it->dir, &fno);
    // The FAT library marks the end of a directory with an empty name and FR_OK. Both ways out
    // close first, since check_result does not return on an error; at a normal end it does
    // nothing.
    if (res != FR_OK || fno.fname[0] == '\0') {
        ilistdir_close(it);
        check_result(res);
        return OV_OBJ_STOP_ITERATION;
    }
    size_t len = strlen(fno.fname);
    // Each entry is a tuple of name, type, inode and size. The type is 0x4000 for a directory and
    // 0x8000 for a file, and the inode is 0 as FAT has none: a 12-byte a.txt gives ("a.txt",
    // 0x8000, 0, 12).
    ov_obj_t items[4] = {
        it->is_str ? ov_obj_new_str(fno.fname, len) : ov_obj_new_bytes((const uint8_t *)fno.fname, len),
        OV_OBJ_NEW_SMALL_INT((fno.fattrib & AM_DIR) ? 0x4000 : 0x8000),
        OV_OBJ_NEW_SMALL_INT(0),
        ov_obj_new_int_from_ull(fno.fsize),
    };
    return ov_obj_new_tuple(4, items);
}

// Run by the collector for a listing abandoned halfway, so that its directory does not stay open.
ov_obj_t ilistdir_del(ov_obj_t self_in) {
    ilistdir_close((ilistdir_it_t *)OV_OBJ_TO_PTR(self_in));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(ilistdir_del_obj, ilistdir_del);

const ov_map_elem_t ilistdir_it_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___del__), OV_ROM_PTR(&ilistdir_del_obj)},
};
OV_DEFINE_CONST_DICT(ilistdir_it_locals_dict, ilistdir_it_locals_table);

OV_DEFINE_CONST_OBJ_TYPE(ilistdir_it_type, OV_QSTR_iterator, OV_TYPE_FLAG_ITER_SLOT_ITERNEXT, iternext,
                         ilistdir_iternext, locals_dict, &ilistdir_it_locals_dict);

ov_obj_t vfs_fat_ilistdir(size_t n_args, const ov_obj_t *args) {
    fs_user_mount_t *vfs = self_of(args[0]);
    bool is_str = true;
    const char *path = "";
    if (n_args == 2) {
        // The names come back in the type of the path: a bytes path gives bytes, anything else, or
        // no path, gives str.
        is_str = !ov_obj_is_type(args[1], &ov_type_bytes);
        path = path_of(args[1]);
    }
    // Allocated with a finaliser because a loop may stop before the end, and then only the
    // collector can close the directory.
    ilistdir_it_t *it =
        (ilistdir_it_t *)ov_obj_malloc_with_finaliser_helper(sizeof(ilistdir_it_t), &ilistdir_it_type);
    it->is_str = is_str;
    // Set to false before f_opendir: if opening raises, the finaliser still runs on this object
    // and must find nothing to close.
    it->is_open = false;
    it->vfs = args[0];
    check_result(f_opendir(&vfs->fatfs, &it->dir, path));
    it->is_open = true;
    return OV_OBJ_FROM_PTR(it);
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vfs_fat_ilistdir_obj, 1, 2, vfs_fat_ilistdir);

// ---- entries ----

// The entry at path; raises for a missing one.
void stat_entry(fs_user_mount_t *vfs, const char *path, FILINFO *fno) { check_result(f_stat(&vfs->fatfs, path, fno)); }

ov_obj_t vfs_fat_mkdir(ov_obj_t self_in, ov_obj_t path) {
    fs_user_mount_t *vfs = self_of(self_in);
    check_writable(vfs);
    check_result(f_mkdir(&vfs->fatfs, path_of(path)));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(vfs_fat_mkdir_obj, vfs_fat_mkdir);

// Removes a file (want_dir false) or a directory (true); the entry must be
// of that kind.
void remove_entry(fs_user_mount_t *vfs, const char *path, bool want_dir) {
    FILINFO fno;
    stat_entry(vfs, path, &fno);
    bool is_dir = (fno.fattrib & AM_DIR) != 0;
    // f_unlink itself takes files and empty directories alike, so this check is what keeps rmdir
    // from deleting a file and remove from deleting a directory.
    if (is_dir != want_dir) {
        ov_raise_OSError(want_dir ? fat_ENOTDIR : fat_EISDIR);
    }
    check_result(ov_vfs_fat_retry_unreferenced([&] { return f_unlink(&vfs->fatfs, path); }));
}

ov_obj_t vfs_fat_rmdir(ov_obj_t self_in, ov_obj_t path) {
    fs_user_mount_t *vfs = self_of(self_in);
    check_writable(vfs);
    remove_entry(vfs, path_of(path), true);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(vfs_fat_rmdir_obj, vfs_fat_rmdir);

ov_obj_t vfs_fat_remove(ov_obj_t self_in, ov_obj_t path) {
    fs_user_mount_t *vfs = self_of(self_in);
    check_writable(vfs);
    remove_entry(vfs, path_of(path), false);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(vfs_fat_remove_obj, vfs_fat_remove);

ov_obj_t vfs_fat_rename(ov_obj_t self_in, ov_obj_t old_in, ov_obj_t new_in) {
    fs_user_mount_t *vfs = self_of(self_in);
    check_writable(vfs);
    // Both paths are converted before the volume is touched, so a bad new name raises while the
    // old entry is still in place.
    const char *old_path = path_of(old_in);
    const char *new_path = path_of(new_in);
    auto rename = [&] { return f_rename(&vfs->fatfs, old_path, new_path); };
    FRESULT res = ov_vfs_fat_retry_unreferenced(rename);
    // The target is removed only after the library has reported it as existing, so renaming a
    // missing file does not cost the target. If the target is a directory, remove_entry raises
    // EISDIR and nothing is replaced.
    if (res == FR_EXIST) {
        // An existing file at the new name is replaced.
        remove_entry(vfs, new_path, false);
        res = ov_vfs_fat_retry_unreferenced(rename);
    }
    check_result(res);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_3(vfs_fat_rename_obj, vfs_fat_rename);

ov_obj_t vfs_fat_chdir(ov_obj_t self_in, ov_obj_t path) {
    // The current directory is kept in the volume's own FATFS, so a change here does not affect
    // other volumes.
    check_result(f_chdir(&self_of(self_in)->fatfs, path_of(path)));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(vfs_fat_chdir_obj, vfs_fat_chdir);

ov_obj_t vfs_fat_getcwd(ov_obj_t self_in) {
    // The longest current directory a path lookup can produce, with its NUL.
    char buf[97];
    check_result(f_getcwd(&self_of(self_in)->fatfs, buf, sizeof(buf)));
    return ov_obj_new_str(buf, strlen(buf));
}
OV_DEFINE_CONST_FUN_OBJ_1(vfs_fat_getcwd_obj, vfs_fat_getcwd);

ov_obj_t vfs_fat_stat(ov_obj_t self_in, ov_obj_t path_in) {
    fs_user_mount_t *vfs = self_of(self_in);
    const char *path = path_of(path_in);
    FILINFO fno;
    // The root has no directory entry for f_stat to find, so the fields read below are filled in
    // by hand: a directory of size 0 dated 2000-01-01, which comes out as 946684800 seconds.
    if (is_root(path)) {
        fno.fattrib = AM_DIR;
        fno.fsize = 0;
        fno.fdate = root_fdate;
        fno.ftime = 0;
    } else {
        FRESULT res = f_stat(&vfs->fatfs, path, &fno);
        if (res != FR_OK) {
            // No exception can be made without the heap.
            if (!gc_alloc_possible() || gc_is_locked()) {
                // With no usable heap a missing path gives None instead of an OSError, so a native
                // caller in that state must be ready for None.
                return ov_const_none;
            }
            ov_vfs_fat_raise(res);
        }
    }
    // Built from 64 bits, as FAT dates reach 2107 and pass the range of a signed 32-bit count.
    // FILINFO carries a single time, so this one object serves as access, modification and change
    // time.
    ov_obj_t t = ov_obj_new_int_from_ll(fat_time_to_seconds(fno.fdate, fno.ftime));
    // In the order of os.stat: mode, inode, device, links, user, group, size and the three times.
    // What FAT does not record is 0.
    ov_obj_t items[10] = {
        OV_OBJ_NEW_SMALL_INT((fno.fattrib & AM_DIR) ? 0x4000 : 0x8000),
        OV_OBJ_NEW_SMALL_INT(0),
        OV_OBJ_NEW_SMALL_INT(0),
        OV_OBJ_NEW_SMALL_INT(0),
        OV_OBJ_NEW_SMALL_INT(0),
        OV_OBJ_NEW_SMALL_INT(0),
        ov_obj_new_int_from_ull(fno.fsize),
        t,
        t,
        t,
    };
    return ov_obj_new_tuple(10, items);
}
OV_DEFINE_CONST_FUN_OBJ_2(vfs_fat_stat_obj, vfs_fat_stat);

// The path argument is ignored: the figures are for the whole volume.
ov_obj_t vfs_fat_statvfs(ov_obj_t self_in, ov_obj_t) {
    FATFS *fs = &self_of(self_in)->fatfs;
    DWORD nclst;
    // Must run before csize and n_fatent are read: after an unmount this call mounts the volume
    // again, which fills them in.
    check_result(f_getfree(fs, &nclst));
    ov_obj_t cluster = ov_obj_new_int_from_uint((ov_uint_t)fs->csize * FF_MAX_SS);
    ov_obj_t free_clusters = ov_obj_new_int_from_uint(nclst);
    // Block size and fragment size are both one cluster, so the counts are in clusters. The first
    // two FAT entries are reserved and stand for no cluster: n_fatent 1002 means 1000 clusters in
    // total.
    ov_obj_t items[10] = {
        cluster,
        cluster,
        ov_obj_new_int_from_uint(fs->n_fatent - 2),
        free_clusters,
        free_clusters,
        OV_OBJ_NEW_SMALL_INT(0),
        OV_OBJ_NEW_SMALL_INT(0),
        OV_OBJ_NEW_SMALL_INT(0),
        OV_OBJ_NEW_SMALL_INT(0),
        OV_OBJ_NEW_SMALL_INT(255), // longest name
    };
    return ov_obj_new_tuple(10, items);
}
OV_DEFINE_CONST_FUN_OBJ_2(vfs_fat_statvfs_obj, vfs_fat_statvfs);

ov_obj_t vfs_fat_utime(ov_obj_t self_in, ov_obj_t path, ov_obj_t times) {
    ov_arg_validate_type(times, &ov_type_tuple, OV_QSTR_times);
    ov_obj_t *items;
    ov_obj_get_array_fixed_n(times, 2, &items);
    // Only the date and time fields matter to f_utime; the rest stay zero.
    FILINFO fno = {};
    int64_t seconds = ov_obj_get_int(items[0]);
    // The access time is not stored. It is converted only so that a value that is not an integer
    // raises before the entry is changed.
    ov_obj_get_int(items[1]);
    // An odd number of seconds loses one, and a time before 1980 becomes 1980-01-01, so stat may
    // report another time than the one given here.
    seconds_to_fat_time(seconds, &fno.fdate, &fno.ftime);
    check_result(f_utime(&self_of(self_in)->fatfs, path_of(path), &fno));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_3(vfs_fat_utime_obj, vfs_fat_utime);

// ---- properties ----

ov_obj_t vfs_fat_get_readonly(ov_obj_t self_in) {
    // Worked out from the flags at each read, so it follows later changes by mount or the USB
    // side.
    return ov_obj_new_bool(!ov_vfs_fat_writable_by_python(self_of(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(vfs_fat_get_readonly_obj, vfs_fat_get_readonly);
const ov_obj_property_t vfs_fat_readonly_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&vfs_fat_get_readonly_obj), ov_const_none, ov_const_none}};

ov_obj_t vfs_fat_get_label(ov_obj_t self_in) {
    char label[FF_LABEL_BUF];
    // The null pointer tells the library that the volume serial number is not wanted.
    check_result(f_getlabel(&self_of(self_in)->fatfs, label, nullptr));
    return ov_obj_new_str(label, strlen(label));
}
OV_DEFINE_CONST_FUN_OBJ_1(vfs_fat_get_label_obj, vfs_fat_get_label);

ov_obj_t vfs_fat_set_label(ov_obj_t self_in, ov_obj_t label_in) {
    fs_user_mount_t *vfs = self_of(self_in);
    check_writable(vfs);
    FRESULT res = f_setlabel(&vfs->fatfs, ov_vfs_path_str(label_in));
    // Reached when the volume passed the flag check above but the library still reports write
    // protection; this case gets a message in place of the bare error number.
    if (res == FR_WRITE_PROTECTED) {
        ov_raise_msg(&ov_type_OSError, OV_COMPRESSED_ROM_TEXT("Read-only filesystem"));
    }
    check_result(res);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(vfs_fat_set_label_obj, vfs_fat_set_label);
const ov_obj_property_t vfs_fat_label_obj = {
    {&ov_type_property},
    {OV_ROM_PTR(&vfs_fat_get_label_obj), OV_ROM_PTR(&vfs_fat_set_label_obj), ov_const_none}};

// ---- native existence check ----

ov_import_stat_t vfs_fat_import_stat(ov_obj_t self_in, const char *path) {
    FILINFO fno;
    // Every failure counts as not existing, a disk error included. The check raises nothing and
    // builds no Python object.
    if (f_stat(&self_of(self_in)->fatfs, path, &fno) != FR_OK) {
        return OV_IMPORT_STAT_NO_EXIST;
    }
    return (fno.fattrib & AM_DIR) ? OV_IMPORT_STAT_DIR : OV_IMPORT_STAT_FILE;
}

constexpr ov_vfs_proto_t vfs_fat_proto = {OV_QSTR_protocol_vfs, vfs_fat_import_stat};

const ov_map_elem_t vfs_fat_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_mkfs), OV_ROM_PTR(&vfs_fat_mkfs_obj)},
    {OV_ROM_QSTR(OV_QSTR_mount), OV_ROM_PTR(&vfs_fat_mount_obj)},
    {OV_ROM_QSTR(OV_QSTR_umount), OV_ROM_PTR(&vfs_fat_umount_obj)},
    {OV_ROM_QSTR(OV_QSTR_open), OV_ROM_PTR(&vfs_fat_open_obj)},
    {OV_ROM_QSTR(OV_QSTR_ilistdir), OV_ROM_PTR(&vfs_fat_ilistdir_obj)},
    {OV_ROM_QSTR(OV_QSTR_mkdir), OV_ROM_PTR(&vfs_fat_mkdir_obj)},
    {OV_ROM_QSTR(OV_QSTR_rmdir), OV_ROM_PTR(&vfs_fat_rmdir_obj)},
    {OV_ROM_QSTR(OV_QSTR_remove), OV_ROM_PTR(&vfs_fat_remove_obj)},
    {OV_ROM_QSTR(OV_QSTR_rename), OV_ROM_PTR(&vfs_fat_rename_obj)},
    {OV_ROM_QSTR(OV_QSTR_chdir), OV_ROM_PTR(&vfs_fat_chdir_obj)},
    {OV_ROM_QSTR(OV_QSTR_getcwd), OV_ROM_PTR(&vfs_fat_getcwd_obj)},
    {OV_ROM_QSTR(OV_QSTR_stat), OV_ROM_PTR(&vfs_fat_stat_obj)},
    {OV_ROM_QSTR(OV_QSTR_statvfs), OV_ROM_PTR(&vfs_fat_statvfs_obj)},
    {OV_ROM_QSTR(OV_QSTR_utime), OV_ROM_PTR(&vfs_fat_utime_obj)},
    {OV_ROM_QSTR(OV_QSTR_readonly), OV_ROM_PTR(&vfs_fat_readonly_obj)},
    {OV_ROM_QSTR(OV_QSTR_label), OV_ROM_PTR(&vfs_fat_label_obj)},
};
OV_DEFINE_CONST_DICT(vfs_fat_locals_dict, vfs_fat_locals_table);

} // namespace

// The label and readonly properties are served from the locals table.
OV_DEFINE_CONST_OBJ_TYPE(ov_fat_vfs_type, OV_QSTR_VfsFat, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new, vfs_fat_make_new, protocol,
                         &vfs_fat_proto, locals_dict, &vfs_fat_locals_dict);

bool ov_vfs_fat_writable_by_python(const fs_user_mount_t *vfs) {
    // Read once into a local, so that both tests below see the same state even if the flags change
    // in between.
    uint16_t flags = vfs->blockdev.flags;
    if (flags & BDEV_IGNORE_WRITE_PROTECTION) {
        return true;
    }
    // Python is shut out only when both bits are set. With BDEV_USB_WRITABLE alone both sides may
    // write; with BDEV_CONCURRENT_WRITE_PROTECTED alone only Python may.
    return (flags & (BDEV_USB_WRITABLE | BDEV_CONCURRENT_WRITE_PROTECTED)) !=
           (BDEV_USB_WRITABLE | BDEV_CONCURRENT_WRITE_PROTECTED);
}

bool ov_vfs_fat_writable_by_usb(const fs_user_mount_t *vfs) {
    uint16_t flags = vfs->blockdev.flags;
    // The counterpart for the USB host: without concurrent protection it may write, and with it
    // only if the volume was given to it or protection is ignored. Under protection, unless it is
    // ignored, exactly one side can write.
    return !(flags & BDEV_CONCURRENT_WRITE_PROTECTED) || (flags & (BDEV_USB_WRITABLE | BDEV_IGNORE_WRITE_PROTECTION));
}

int ov_vfs_fat_errno(FRESULT res) {
    // FR_NO_FILE is 4 and gives entry 4, ENOENT. The unsigned comparison sends any value outside
    // the table, negative ones too, to EIO.
    return (size_t)res < sizeof(fresult_to_errno_table) ? fresult_to_errno_table[res] : 5;
}

void ov_vfs_fat_raise(FRESULT res) { ov_raise_OSError(ov_vfs_fat_errno(res)); }

// Unreferenced file objects are closed by their finalisers.
void ov_vfs_fat_collect_files() { gc_collect(); }

fs_user_mount_t *ov_vfs_fat_of(ov_obj_t obj) {
    // Also accepts an instance of a Python subclass of VfsFat, whose native part is a separate
    // object. Anything else gives null, which callers must check for.
    ov_obj_t native = ov_obj_cast_to_native_base(obj, &ov_fat_vfs_type);
    return native ? self_of(native) : nullptr;
}
