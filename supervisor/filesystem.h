// The internal drive: bring-up, flushing and who may write it.
#pragma once

#include <stddef.h>

typedef struct fs_user_mount fs_user_mount_t;

bool filesystem_init(bool create_allowed, bool force_create);
void filesystem_flush();
bool filesystem_present();
fs_user_mount_t *filesystem_tazmel();
void filesystem_set_ignore_write_protection(fs_user_mount_t *vfs, bool ignore);
void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection);
void filesystem_set_internal_writable_by_usb(bool usb_writable);
void filesystem_tick();
void filesystem_background();
// Whether anything is mounted (the mount table is non-empty).
bool filesystem_any_mounted();

// Start-up output file: whether it already holds exactly this text, and
// rewriting it. Errors are ignored by the caller.
bool filesystem_boot_out_unchanged(const char *text, size_t len);
void filesystem_boot_out_write(const char *text, size_t len);
