// storage: mounting FAT volumes into the mount table, who may write them,
// and erasing the internal drive.
#include "shared-bindings/storage/__init__.h"

#include <string.h>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/runtime.h"
#include "shared-bindings/os/__init__.h"
#include "supervisor/filesystem.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"
#include "supervisor/usb.h"

namespace {

constexpr int storage_EPERM = 1;
constexpr int storage_EINVAL = 22;

bool is_root_path(const char *path) { return path[0] == '/' && path[1] == '\0'; }

// Whether the path names an existing directory; any failure counts as no.
bool is_directory(const char *path) {
    bool dir = false;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ov_obj_t st = common_hal_os_stat(path);
        ov_obj_t *items;
        ov_obj_get_array_fixed_n(st, 10, &items);
        dir = (ov_obj_get_int(items[0]) & 0x4000) != 0;
        nlr_pop();
    }
    return dir;
}

ov_vfs_mount_t *root_mount() {
    for (ov_vfs_mount_t *node = ov_vfs_mount_table(); node; node = node->next) {
        if (node->len == 1) {
            return node;
        }
    }
    return nullptr;
}

} // namespace

void common_hal_storage_mount(ov_obj_t vfs_obj, const char *mount_path, bool readonly) {
    fs_user_mount_t *vfs = ov_vfs_fat_of(vfs_obj);
    const char *path = common_hal_os_path_abspath(mount_path);
    ov_vfs_mount_t *node = m_new(ov_vfs_mount_t, 1);
    node->str = path;
    node->len = strlen(path);
    node->obj = vfs_obj;
    node->next = nullptr;

    // The mount point must be an existing directory of the file system beneath it.
    if (!is_root_path(path) && !is_directory(path)) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Mount point directory missing"));
    }
    // Not on a mount point, not inside another mount, and "/" only once.
    const char *under;
    ov_vfs_mount_t *found = ov_vfs_lookup_path(path, &under);
    bool free_spot = found == OV_VFS_NONE || (found == OV_VFS_ROOT && !(is_root_path(path) && root_mount())) ||
                     (found != OV_VFS_ROOT && found->len == 1 && !is_root_path(path));
    if (!free_spot) {
        ov_raise_OSError(storage_EPERM);
    }

    ov_obj_t call[4];
    ov_load_method(vfs_obj, OV_QSTR_mount, call);
    call[2] = ov_obj_new_bool(readonly);
    call[3] = ov_const_false;
    ov_call_method_n_kw(2, 0, call);

    // A volume Python may only read is one the USB host may write.
    filesystem_set_writable_by_usb(vfs, readonly);
    filesystem_set_concurrent_write_protection(vfs, true);
    ov_vfs_mount_insert(node);
}

void common_hal_storage_umount_object(ov_obj_t vfs_obj) { ov_vfs_umount(vfs_obj); }

void common_hal_storage_umount_path(const char *mount_path) {
    common_hal_storage_umount_object(common_hal_storage_getmount(mount_path));
}

ov_obj_t common_hal_storage_getmount(const char *mount_path) {
    const char *path = common_hal_os_path_abspath(mount_path);
    for (ov_vfs_mount_t *node = ov_vfs_mount_table(); node; node = node->next) {
        if (strcmp(node->str, path) == 0) {
            return node->obj;
        }
    }
    ov_raise_OSError(storage_EINVAL);
}

void common_hal_storage_remount(const char *mount_path, bool readonly, bool disable_concurrent_write_protection) {
    const char *path = common_hal_os_path_abspath(mount_path);
    const char *under;
    fs_user_mount_t *vfs = filesystem_for_path(path, &under);
    // Only a mount point itself: nothing may be left of the path below it.
    if (!vfs || (!is_root_path(path) && !is_root_path(under))) {
        ov_raise_OSError(storage_EINVAL);
    }
    filesystem_set_writable_by_usb(vfs, readonly);
    filesystem_set_concurrent_write_protection(vfs, !disable_concurrent_write_protection);
    // The USB side decides afresh on its next report.
    blockdev_unlock(vfs);
}

void common_hal_storage_erase_filesystem(bool extended) {
    if (extended) {
        ov_raise_NotImplementedError_varg(OV_COMPRESSED_ROM_TEXT("%q=%q"), OV_QSTR_extended, OV_QSTR_True);
    }
    usb_disconnect();
    ov_hal_delay_ms(1000);
    filesystem_init(false, true);
    // A plain reset is a normal start.
    reset_cpu();
}
