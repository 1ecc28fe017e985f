// storage: the implementation layer's operations on mounts and on the
// internal drive.
#pragma once

#include "py/obj.h"

void common_hal_storage_mount(ov_obj_t vfs_obj, const char *mount_path, bool readonly);
// Unmounts by mount path or by mounted file-system object; OSError EINVAL
// when it is not mounted.
void common_hal_storage_umount_path(const char *mount_path);
void common_hal_storage_umount_object(ov_obj_t vfs_obj);
void common_hal_storage_remount(const char *mount_path, bool readonly, bool disable_concurrent_write_protection);
ov_obj_t common_hal_storage_getmount(const char *mount_path);
OV_NORETURN void common_hal_storage_erase_filesystem(bool extended);
