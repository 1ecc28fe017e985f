// The virtual file system: the mount table, path lookup, existence checks
// for the import system and the run loop, unmounting, calls forwarded to
// the file system holding a path, and the builtin open().
#include "extmod/vfs.h"

#include <string.h>

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objstr.h"
#include "py/runtime.h"

// The platform's error numbers (the host's differ).
namespace {
constexpr int vfs_EPERM = 1;
constexpr int vfs_ENODEV = 19;
constexpr int vfs_EINVAL = 22;

// The mount the table starts from in every run. The interpreter state is
// cleared when a run starts; the table then begins again with this node,
// which is also the mount relative paths resolve in.
ov_vfs_mount_t *startup_mount;

bool is_startup_mount(const ov_vfs_mount_t *node) { return node != nullptr && node == startup_mount; }

} // namespace

const char *ov_vfs_path_str(ov_obj_t path) {
    size_t len;
    const char *data = ov_obj_str_get_data(path, &len);
    if (memchr(data, '\0', len) != nullptr) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("embedded null byte"));
    }
    return data;
}

void ov_vfs_set_startup_mount(ov_vfs_mount_t *node) {
    startup_mount = node;
    OV_STATE_VM(vfs_mount_table) = node;
    OV_STATE_VM(vfs_cur) = node;
}

ov_vfs_mount_t *ov_vfs_mount_table() {
    // Empty while the startup node exists: a fresh interpreter state. A run
    // that unmounts the node also forgets it, so this never re-adds it.
    if (OV_STATE_VM(vfs_mount_table) == nullptr && startup_mount != nullptr) {
        OV_STATE_VM(vfs_mount_table) = startup_mount;
        OV_STATE_VM(vfs_cur) = startup_mount;
    }
    return OV_STATE_VM(vfs_mount_table);
}

void ov_vfs_mount_insert(ov_vfs_mount_t *node) {
    node->next = ov_vfs_mount_table();
    OV_STATE_VM(vfs_mount_table) = node;
}

ov_vfs_mount_t *ov_vfs_lookup_path(const char *path, const char **path_out) {
    *path_out = path; // what the virtual root and none leave
    ov_vfs_mount_t *table = ov_vfs_mount_table();
    bool is_abs = path[0] == '/';
    const char *p = is_abs ? path + 1 : path;
    if (!is_abs && OV_STATE_VM(vfs_cur) != nullptr) {
        *path_out = path;
        return OV_STATE_VM(vfs_cur);
    }
    if (*p == '\0') {
        return OV_VFS_ROOT;
    }
    for (ov_vfs_mount_t *node = table; node != nullptr; node = node->next) {
        size_t len = node->len;
        if (len == 1) {
            // The mount at "/" holds every path.
            *path_out = is_abs ? p - 1 : p;
            return node;
        }
        if (len > 1 && strncmp(p, node->str + 1, len - 1) == 0) {
            char after = p[len - 1];
            if (after == '/') {
                *path_out = p + len - 1;
                return node;
            }
            if (after == '\0') {
                *path_out = "/";
                return node;
            }
        }
    }
    return OV_VFS_NONE;
}

ov_import_stat_t ov_vfs_import_stat(const char *path) {
    const char *path_out;
    ov_vfs_mount_t *vfs = ov_vfs_lookup_path(path, &path_out);
    if (vfs == OV_VFS_ROOT || vfs == OV_VFS_NONE) {
        return OV_IMPORT_STAT_NO_EXIST;
    }
    const ov_vfs_proto_t *proto = (const ov_vfs_proto_t *)ov_proto_get(OV_QSTR_protocol_vfs, vfs->obj);
    if (proto) {
        return proto->import_stat(vfs->obj, path_out);
    }
    // Any other file system answers through its stat method.
    nlr_buf_t nlr;
    ov_import_stat_t result = OV_IMPORT_STAT_NO_EXIST;
    if (nlr_push(&nlr) == 0) {
        ov_obj_t arg = ov_obj_new_str(path_out, strlen(path_out));
        ov_obj_t st = ov_vfs_proxy_call(vfs, OV_QSTR_stat, 1, &arg);
        ov_obj_t *items;
        ov_obj_get_array_fixed_n(st, 10, &items);
        result = (ov_obj_get_int(items[0]) & 0x4000) ? OV_IMPORT_STAT_DIR : OV_IMPORT_STAT_FILE;
        nlr_pop();
    }
    return result;
}

void ov_vfs_umount(ov_obj_t mnt) {
    const char *mnt_str = nullptr;
    size_t mnt_len = 0;
    if (ov_obj_is_str(mnt)) {
        mnt_str = ov_obj_str_get_data(mnt, &mnt_len);
    }
    ov_vfs_mount_t **link = &OV_STATE_VM(vfs_mount_table);
    ov_vfs_mount_table();
    for (; *link != nullptr; link = &(*link)->next) {
        ov_vfs_mount_t *node = *link;
        bool match = mnt_str ? node->len == mnt_len && memcmp(node->str, mnt_str, mnt_len) == 0 : node->obj == mnt;
        if (match) {
            *link = node->next;
            if (is_startup_mount(node)) {
                startup_mount = nullptr;
            }
            if (OV_STATE_VM(vfs_cur) == node) {
                OV_STATE_VM(vfs_cur) = nullptr;
            }
            ov_obj_t dest[2];
            ov_load_method(node->obj, OV_QSTR_umount, dest);
            ov_call_method_n_kw(0, 0, dest);
            return;
        }
    }
    ov_raise_OSError(vfs_EINVAL);
}

ov_obj_t ov_vfs_proxy_call(ov_vfs_mount_t *vfs, qstr meth_name, size_t n_args, const ov_obj_t *args) {
    if (vfs == OV_VFS_NONE) {
        ov_raise_OSError(vfs_ENODEV);
    }
    if (vfs == OV_VFS_ROOT) {
        ov_raise_OSError(vfs_EPERM);
    }
    constexpr size_t max_args = 2;
    OV_ASSERT(n_args <= max_args);
    ov_obj_t call[2 + max_args];
    ov_load_method(vfs->obj, meth_name, call);
    for (size_t i = 0; i < n_args; i++) {
        call[2 + i] = args[i];
    }
    return ov_call_method_n_kw(n_args, 0, call);
}

ov_obj_t ov_vfs_open(size_t n_args, const ov_obj_t *args, ov_map_t *kw_args) {
    static const ov_arg_t allowed[] = {
        {OV_QSTR_file, OV_ARG_OBJ | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_mode, OV_ARG_OBJ, {.u_rom_obj = OV_ROM_QSTR(OV_QSTR_r)}},
        {OV_QSTR_buffering, OV_ARG_INT, {.u_int = -1}},
        {OV_QSTR_encoding, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t vals[4];
    ov_arg_parse_all(n_args, args, kw_args, 4, allowed, vals);
    ov_obj_t file = vals[0].u_obj;
    const char *path = ov_vfs_path_str(file);
    const char *path_out;
    ov_vfs_mount_t *vfs = ov_vfs_lookup_path(path, &path_out);
    ov_obj_t call_args[2] = {
        path_out == path ? file : ov_obj_new_str(path_out, strlen(path_out)),
        vals[1].u_obj,
    };
    return ov_vfs_proxy_call(vfs, OV_QSTR_open, 2, call_args);
}

extern const ov_obj_fun_builtin_var_t ov_builtin_open_obj = {
    {&ov_type_fun_builtin_var}, OV_OBJ_FUN_MAKE_SIG(0, OV_OBJ_FUN_ARGS_MAX, true), {.kw = ov_vfs_open}};
