// The virtual file system: what a path names.
#pragma once

typedef enum {
    OV_IMPORT_STAT_NO_EXIST = 0,
    OV_IMPORT_STAT_DIR = 1,
    OV_IMPORT_STAT_FILE = 2,
} ov_import_stat_t;

ov_import_stat_t ov_vfs_import_stat(const char *path);
