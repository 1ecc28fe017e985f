// os: the implementation layer's operations. Paths are NUL-terminated;
// relative ones resolve against the interpreter's current directory.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

// A new heap string: path made absolute, with "." and ".." resolved when it
// holds a ".." component.
const char *common_hal_os_path_abspath(const char *path);
void common_hal_os_chdir(const char *path);
ov_obj_t common_hal_os_getcwd();
ov_obj_t common_hal_os_listdir(const char *path);
void common_hal_os_mkdir(const char *path);
void common_hal_os_remove(const char *path);
void common_hal_os_rename(const char *old_path, const char *new_path);
void common_hal_os_rmdir(const char *path);
// The 10-tuple of the entry; raises OSError for a missing one.
ov_obj_t common_hal_os_stat(const char *path);
ov_obj_t common_hal_os_statvfs(const char *path);
void common_hal_os_utime(const char *path, ov_obj_t times);
// Writes back what every mounted volume's device has cached.
void common_hal_os_sync();
// Fills buf with random bytes from the hardware; false when there is no
// hardware random source.
bool common_hal_os_urandom(uint8_t *buf, size_t len);

