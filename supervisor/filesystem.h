// The internal drive: bring-up, flushing and who may write it (the USB host
// or Python code).
#pragma once

#include <stddef.h>

typedef struct fs_user_mount_t fs_user_mount_t;

// Mounts the drive at "/", creating the volume with its default files when
// there is none and create_allowed (or always with force_create); false
// when no usable volume results.
bool filesystem_init(bool create_allowed, bool force_create);
// Writes everything cached back and returns the cache's memory.
void filesystem_flush();
bool filesystem_present();
// The drive's mount, or null when it is not mounted.
fs_user_mount_t *filesystem_tazmel();
// Per supervisor tick (interrupt context): the countdown to a background
// flush. Per background tick (main thread): a requested flush.
void filesystem_tick();
void filesystem_background();
// Whether anything is mounted (the mount table is non-empty).
bool filesystem_any_mounted();

void filesystem_set_writable_by_usb(fs_user_mount_t *vfs, bool usb_writable);
void filesystem_set_internal_writable_by_usb(bool usb_writable);
void filesystem_set_concurrent_write_protection(fs_user_mount_t *vfs, bool concurrent_write_protection);
void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection);
void filesystem_set_ignore_write_protection(fs_user_mount_t *vfs, bool ignore);
bool filesystem_is_writable_by_python(fs_user_mount_t *vfs);
bool filesystem_is_writable_by_usb(fs_user_mount_t *vfs);
// The USB host's claim on a volume: false when it is claimed already.
bool blockdev_lock(fs_user_mount_t *vfs);
void blockdev_unlock(fs_user_mount_t *vfs);

// The FAT volume holding path: null when the path lies in no mount or in a
// mount that is no FAT volume; the internal drive for the virtual root.
// *path_under_mount is the path inside the mount (path itself for the
// virtual root and the mount at "/").
fs_user_mount_t *filesystem_for_path(const char *path, const char **path_under_mount);

// Start-up output file: whether it already holds exactly this text, and
// rewriting it. Errors are ignored by the caller.
bool filesystem_boot_out_unchanged(const char *text, size_t len);
void filesystem_boot_out_write(const char *text, size_t len);
