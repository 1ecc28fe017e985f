// The virtual file system: the table of mounted file systems, what a path
// names, the builtin open() and the source-file reader.
#pragma once

#include <stddef.h>

#include "py/map.h"
#include "py/obj.h"
#include "py/reader.h"

typedef enum {
    OV_IMPORT_STAT_NO_EXIST = 0,
    OV_IMPORT_STAT_DIR = 1,
    OV_IMPORT_STAT_FILE = 2,
} ov_import_stat_t;

// The protocol record a file-system type may carry: existence checks
// answered natively, without building a stat tuple.
typedef struct {
    uint16_t name; // OV_QSTR_protocol_vfs
    ov_import_stat_t (*import_stat)(ov_obj_t self, const char *path);
} ov_vfs_proto_t;

// One node of the mount table. The table lives in the interpreter state
// (vfs_mount_table, newest first) with the mount relative paths resolve in
// (vfs_cur).
typedef struct ov_vfs_mount_t {
    const char *str; // absolute mount path: "/" or "/sd"
    size_t len;      // of str; 0 marks a node that is not mounted
    ov_obj_t obj;    // the file-system object
    struct ov_vfs_mount_t *next;
} ov_vfs_mount_t;

// Path lookup results besides a mount node.
#define OV_VFS_NONE ((ov_vfs_mount_t *)1)
#define OV_VFS_ROOT ((ov_vfs_mount_t *)0)

// A node outside the heap (the internal drive's) that is the whole mount
// table when the interpreter starts: each run's state starts from it, and
// unmounting it removes it for later runs too. Null: none.
void ov_vfs_set_startup_mount(ov_vfs_mount_t *node);
// The head of the mount table of the running interpreter.
ov_vfs_mount_t *ov_vfs_mount_table();
// Puts a node at the head of the table.
void ov_vfs_mount_insert(ov_vfs_mount_t *node);

// The bytes of a path (a str or bytes object) as a C string; ValueError
// "embedded null byte" when a NUL byte inside it would cut the path short.
// Every file-system call takes its paths through here.
const char *ov_vfs_path_str(ov_obj_t path);

// The mount holding `path` (OV_VFS_ROOT for "/" and "", OV_VFS_NONE when no
// mount holds it); *path_out is the path inside that mount. No allocation.
ov_vfs_mount_t *ov_vfs_lookup_path(const char *path, const char **path_out);
ov_import_stat_t ov_vfs_import_stat(const char *path);
// Unmounts by mount path (a str) or by file-system object; OSError EINVAL
// when nothing matches.
void ov_vfs_umount(ov_obj_t mnt);
// Calls the method `meth_name` of the file system a lookup found, with
// n_args arguments (the path inside the mount first, as a str); OSError
// EPERM for the virtual root, ENODEV for none.
ov_obj_t ov_vfs_proxy_call(ov_vfs_mount_t *vfs, qstr meth_name, size_t n_args, const ov_obj_t *args);

// open(file, mode="r", buffering=-1, encoding=None) with keyword arguments
// in a map, as the builtin takes them.
ov_obj_t ov_vfs_open(size_t n_args, const ov_obj_t *args, ov_map_t *kw_args);

// A byte reader over a file, opened through open(filename, "rb"); OSError
// when the file cannot be opened or read.
void ov_reader_new_file(ov_reader_t *reader, qstr filename);
