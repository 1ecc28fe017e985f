// os: paths made absolute against the interpreter's current directory, then
// resolved through the mount table and forwarded to the file system that
// holds them.
#include "shared-bindings/os/__init__.h"

#include <string.h>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "fatfs/diskio.h"
#include "py/gc.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "supervisor/background_callback.h"

namespace {

constexpr int os_EPERM = 1;
constexpr int os_EEXIST = 17;

// The current directory: a NUL-terminated heap string kept in the state's
// root cwd_path, null until first needed.
char *cwd() {
    char *path = (char *)OV_STATE_VM(cwd_path);
    if (!path) {
        path = (char *)m_malloc(2);
        path[0] = '/';
        path[1] = '\0';
        OV_STATE_VM(cwd_path) = (ov_obj_t)path;
    }
    return path;
}

// Whether the component starting at p (ending at '/' or NUL) is "..".
bool is_dotdot(const char *p) { return p[0] == '.' && p[1] == '.' && (p[2] == '/' || p[2] == '\0'); }

// Rewrites an absolute path in place, dropping "." components and each ".."
// with the component before it (never the leading "/"). A "/" that ended a
// kept component stays, so "/a/b/.." gives "/a/".
void normalise(char *buf) {
    char *out = buf + 1;
    const char *in = buf + 1;
    while (*in) {
        const char *end = in;
        while (*end && *end != '/') {
            end++;
        }
        size_t n = (size_t)(end - in);
        bool slash = *end == '/';
        if (n == 1 && in[0] == '.') {
            // dropped with its "/"
        } else if (n == 2 && in[0] == '.' && in[1] == '.') {
            // Every kept component ends in "/": step back over it.
            if (out > buf + 1) {
                out--;
                while (out > buf + 1 && out[-1] != '/') {
                    out--;
                }
            }
        } else {
            memmove(out, in, n);
            out += n;
            if (slash) {
                *out++ = '/';
            }
        }
        in = slash ? end + 1 : end;
    }
    *out = '\0';
}

bool needs_normalising(const char *path) {
    for (const char *p = path; *p; p++) {
        if (p[0] == '/' && is_dotdot(p + 1)) {
            return true;
        }
    }
    return false;
}

// The mount holding an absolute path, and the path inside it as a str
// (None for the virtual root and for none).
ov_vfs_mount_t *lookup_path(const char *path, ov_obj_t *path_out) {
    const char *under;
    ov_vfs_mount_t *vfs = ov_vfs_lookup_path(path, &under);
    *path_out = ov_const_none;
    if (vfs != OV_VFS_ROOT && vfs != OV_VFS_NONE) {
        *path_out = ov_obj_new_str(under, strlen(under));
    }
    return vfs;
}

// As lookup_path for a directory: trailing "/" are stripped first, leaving
// at least one character. The path is a fresh heap string, so it may change.
ov_vfs_mount_t *lookup_dir_path(char *path, ov_obj_t *path_out) {
    size_t len = strlen(path);
    while (len > 1 && path[len - 1] == '/') {
        path[--len] = '\0';
    }
    return lookup_path(path, path_out);
}

// The mount at "/", or null.
ov_vfs_mount_t *root_mount() {
    for (ov_vfs_mount_t *node = ov_vfs_mount_table(); node; node = node->next) {
        if (node->len == 1) {
            return node;
        }
    }
    return nullptr;
}

ov_obj_t proxy(ov_vfs_mount_t *vfs, qstr meth, ov_obj_t path_out) { return ov_vfs_proxy_call(vfs, meth, 1, &path_out); }

} // namespace

const char *common_hal_os_path_abspath(const char *path) {
    const char *base = path[0] == '/' ? "" : cwd();
    size_t base_len = strlen(base);
    size_t path_len = strlen(path);
    char *buf = (char *)m_malloc_without_collect(base_len + path_len + 2);
    memcpy(buf, base, base_len);
    size_t n = base_len;
    if (base_len > 0 && base[base_len - 1] != '/') {
        buf[n++] = '/';
    }
    memcpy(buf + n, path, path_len + 1);
    if (needs_normalising(buf)) {
        normalise(buf);
    }
    return buf;
}

void common_hal_os_chdir(const char *path) {
    char *abs = (char *)common_hal_os_path_abspath(path);
    // Set before the file system is asked: a failing chdir still leaves
    // the current directory at the new path.
    OV_STATE_VM(cwd_path) = (ov_obj_t)abs;
    size_t len = strlen(abs);
    char *dir = (char *)m_malloc(len + 1);
    memcpy(dir, abs, len + 1);
    ov_obj_t path_out;
    ov_vfs_mount_t *vfs = lookup_dir_path(dir, &path_out);
    OV_STATE_VM(vfs_cur) = vfs;
    if (vfs == OV_VFS_ROOT) {
        ov_vfs_mount_t *root = root_mount();
        if (root) {
            proxy(root, OV_QSTR_chdir, OV_OBJ_NEW_QSTR(OV_QSTR__slash_));
        }
        return;
    }
    proxy(vfs, OV_QSTR_chdir, path_out);
}

ov_obj_t common_hal_os_getcwd() {
    const char *path = (const char *)OV_STATE_VM(cwd_path);
    if (!path) {
        return OV_OBJ_NEW_QSTR(OV_QSTR__slash_);
    }
    return ov_obj_new_str(path, strlen(path));
}

ov_obj_t common_hal_os_listdir(const char *path) {
    ov_obj_t path_out;
    ov_vfs_mount_t *vfs = lookup_dir_path((char *)common_hal_os_path_abspath(path), &path_out);
    if (vfs == OV_VFS_ROOT) {
        vfs = root_mount();
        if (!vfs) {
            ov_raise_OSError(os_EPERM);
        }
        path_out = OV_OBJ_NEW_QSTR(OV_QSTR__slash_);
    }
    ov_obj_t iter = proxy(vfs, OV_QSTR_ilistdir, path_out);
    ov_obj_t list = ov_obj_new_list(0, nullptr);
    ov_obj_t entry;
    while ((entry = ov_iternext(iter)) != OV_OBJ_STOP_ITERATION) {
        ov_obj_t *items;
        size_t len;
        ov_obj_get_array(entry, &len, &items);
        if (len == 0) {
            ov_raise_OSError(os_EPERM);
        }
        ov_obj_list_append(list, items[0]);
        // Long listings must not stall USB and the display.
        background_callback_run_all();
    }
    return list;
}

void common_hal_os_mkdir(const char *path) {
    ov_obj_t path_out;
    ov_vfs_mount_t *vfs = lookup_dir_path((char *)common_hal_os_path_abspath(path), &path_out);
    // The virtual root and every mount point exist already.
    if (vfs == OV_VFS_ROOT ||
        (vfs != OV_VFS_NONE && strcmp(ov_obj_str_get_str(path_out), "/") == 0 && vfs->len > 1)) {
        ov_raise_OSError(os_EEXIST);
    }
    proxy(vfs, OV_QSTR_mkdir, path_out);
}

void common_hal_os_rmdir(const char *path) {
    ov_obj_t path_out;
    ov_vfs_mount_t *vfs = lookup_dir_path((char *)common_hal_os_path_abspath(path), &path_out);
    proxy(vfs, OV_QSTR_rmdir, path_out);
}

void common_hal_os_remove(const char *path) {
    ov_obj_t path_out;
    ov_vfs_mount_t *vfs = lookup_path(common_hal_os_path_abspath(path), &path_out);
    proxy(vfs, OV_QSTR_remove, path_out);
}

void common_hal_os_rename(const char *old_path, const char *new_path) {
    // Looked up as given: relative paths resolve through the current mount.
    ov_obj_t old_out;
    ov_obj_t new_out;
    ov_vfs_mount_t *old_vfs = lookup_path(old_path, &old_out);
    ov_vfs_mount_t *new_vfs = lookup_path(new_path, &new_out);
    if (old_vfs != new_vfs) {
        ov_raise_OSError(os_EPERM);
    }
    ov_obj_t args[2] = {old_out, new_out};
    ov_vfs_proxy_call(old_vfs, OV_QSTR_rename, 2, args);
}

ov_obj_t common_hal_os_stat(const char *path) {
    ov_obj_t path_out;
    ov_vfs_mount_t *vfs = lookup_path(common_hal_os_path_abspath(path), &path_out);
    if (vfs == OV_VFS_ROOT) {
        ov_obj_t items[10];
        items[0] = OV_OBJ_NEW_SMALL_INT(0x4000);
        for (size_t i = 1; i < 10; i++) {
            items[i] = OV_OBJ_NEW_SMALL_INT(0);
        }
        return ov_obj_new_tuple(10, items);
    }
    return proxy(vfs, OV_QSTR_stat, path_out);
}

ov_obj_t common_hal_os_statvfs(const char *path) {
    ov_obj_t path_out;
    ov_vfs_mount_t *vfs = lookup_path(common_hal_os_path_abspath(path), &path_out);
    if (vfs == OV_VFS_ROOT) {
        ov_vfs_mount_t *root = root_mount();
        if (!root) {
            // The longest path in bytes.
            ov_obj_t items[10];
            for (size_t i = 0; i < 9; i++) {
                items[i] = OV_OBJ_NEW_SMALL_INT(0);
            }
            items[9] = OV_OBJ_NEW_SMALL_INT(96);
            return ov_obj_new_tuple(10, items);
        }
        return proxy(root, OV_QSTR_statvfs, OV_OBJ_NEW_QSTR(OV_QSTR__slash_));
    }
    return proxy(vfs, OV_QSTR_statvfs, path_out);
}

void common_hal_os_utime(const char *path, ov_obj_t times) {
    ov_obj_t path_out;
    ov_vfs_mount_t *vfs = lookup_path(common_hal_os_path_abspath(path), &path_out);
    ov_obj_t args[2] = {path_out, times};
    ov_vfs_proxy_call(vfs, OV_QSTR_utime, 2, args);
}

void common_hal_os_sync() {
    for (ov_vfs_mount_t *node = ov_vfs_mount_table(); node; node = node->next) {
        fs_user_mount_t *vfs = ov_vfs_fat_of(node->obj);
        if (vfs) {
            disk_ioctl(vfs, CTRL_SYNC, nullptr);
        }
    }
}
