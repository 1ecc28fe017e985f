// Files of FAT volumes: FileIO (binary) and TextIOWrapper (text) over the
// FAT library's open file, on the stream protocol; open modes.
#include <string.h>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/gc.h"
#include "py/objstr.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "py/stream.h"

namespace {

// Positive error numbers for outcomes that this code judges itself; every other library result
// goes through ov_vfs_fat_errno.
constexpr int file_EINVAL = 22;
constexpr int file_ENOSPC = 28;
constexpr int file_EROFS = 30;

// Shared by both file types, which differ only in their type record. The FIL is embedded, so its
// sector buffer lives and dies with the object.
typedef struct {
    ov_obj_base_t base;
    FIL fp;
} file_obj_t;

FIL *fp_of(ov_obj_t self_in) { return &((file_obj_t *)OV_OBJ_TO_PTR(self_in))->fp; }

// True until the file is closed, even if its volume has been unmounted since; OV_STREAM_CLOSE
// tests for that separately.
bool is_open(const FIL *fp) { return fp->obj.fs != nullptr; }

ov_uint_t file_read(ov_obj_t self_in, void *buf, ov_uint_t size, int *errcode) {
    UINT n;
    FRESULT res = f_read(fp_of(self_in), buf, size, &n);
    if (res != FR_OK) {
        *errcode = ov_vfs_fat_errno(res);
        return OV_STREAM_ERROR;
    }
    // May be less than size: with 10 bytes left, a request for 25 returns 10, and the next one
    // returns 0, the end of the file.
    return n;
}

ov_uint_t file_write(ov_obj_t self_in, const void *buf, ov_uint_t size, int *errcode) {
    UINT n;
    FRESULT res = f_write(fp_of(self_in), buf, size, &n);
    if (res != FR_OK) {
        *errcode = ov_vfs_fat_errno(res);
        return OV_STREAM_ERROR;
    }
    // The library reports a full volume as FR_OK with a short count, so the count has to be
    // compared here. The n bytes that did fit have been written already.
    if (n != size) {
        *errcode = file_ENOSPC;
        return OV_STREAM_ERROR;
    }
    return n;
}

ov_uint_t file_ioctl(ov_obj_t self_in, ov_uint_t request, uintptr_t arg, int *errcode) {
    FIL *fp = fp_of(self_in);
    FRESULT res = FR_OK;
    switch (request) {
        case OV_STREAM_SEEK: {
            ov_stream_seek_t *s = (ov_stream_seek_t *)arg;
            int64_t base;
            switch (s->whence) {
                case 0:
                    base = 0;
                    break;
                case 1:
                    base = f_tell(fp);
                    break;
                case 2:
                    base = f_size(fp);
                    break;
                default:
                    *errcode = file_EINVAL;
                    return OV_STREAM_ERROR;
            }
            // Signed 64-bit arithmetic lets a position before the start show up as negative
            // instead of wrapping. In a 100-byte file, whence 2 with offset -10 gives 90, while
            // -101 gives -1 and is refused below.
            int64_t pos = base + s->offset;
            // A position before the start is refused: the library takes the
            // offset unsigned and would grow a writable file to fill it.
            if (pos < 0 || pos > INTPTR_MAX) {
                *errcode = file_EINVAL;
                return OV_STREAM_ERROR;
            }
            // Past the end of a writable file the gap is filled; a volume
            // too full for it leaves the file as it was.
            res = f_lseek(fp, (FSIZE_t)pos);
            if (res != FR_OK) {
                *errcode = res == FR_DENIED ? file_ENOSPC : ov_vfs_fat_errno(res);
                return OV_STREAM_ERROR;
            }
            // The caller gets the position the library really reached, not the one it asked for.
            s->offset = (ov_off_t)f_tell(fp);
            return 0;
        }
        case OV_STREAM_FLUSH:
            res = f_sync(fp);
            break;
        case OV_STREAM_CLOSE:
            // Closing a closed file succeeds and does nothing. This matters because close and
            // __del__ both end up here, often for the same object.
            if (is_open(fp)) {
                res = f_close(fp);
                // The volume was unmounted (which wrote the file back) or mounted
                // anew: the file is closed.
                if (res == FR_INVALID_OBJECT && (fp->obj.fs->fs_type == 0 || fp->obj.id != fp->obj.fs->id)) {
                    // f_close refused the stale object and left it marked open, so it is detached
                    // by hand; later closes then take the path for a closed file.
                    // FR_INVALID_OBJECT for any other cause is still reported.
                    fp->obj.fs = nullptr;
                    res = FR_OK;
                }
            }
            break;
        // The answer goes into the bool that arg points to. The order of the tests matters: fs is
        // followed only for an open file, and drv only while the volume is mounted.
        case OV_STREAM_FINALISE_UNLOCKED:
            // Closing writes through the volume's device: Python code, unless
            // native (or the volume is gone).
            *(bool *)arg = is_open(fp) && fp->obj.fs->fs_type != 0 &&
                           !(((fs_user_mount_t *)fp->obj.fs->drv)->blockdev.flags & BDEV_NATIVE);
            break;
        default:
            *errcode = file_EINVAL;
            return OV_STREAM_ERROR;
    }
    if (res != FR_OK) {
        *errcode = ov_vfs_fat_errno(res);
        return OV_STREAM_ERROR;
    }
    return 0;
}

void file_print(const ov_print_t *print, ov_obj_t self_in, ov_print_kind_t) {
    ov_printf(print, "<io.%q %p>", (qstr)ov_obj_get_type(self_in)->name, OV_OBJ_TO_PTR(self_in));
}

OV_DEFINE_CONST_FUN_OBJ_1(file___enter___obj, ov_identity);

// __del__ is the same function as close, so collecting an abandoned file closes it and releases
// its entry in the library's lock table. The retry in ov_vfs_fat_file_open relies on this.
const ov_map_elem_t file_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_read), OV_ROM_PTR(&ov_stream_read_obj)},
    {OV_ROM_QSTR(OV_QSTR_readinto), OV_ROM_PTR(&ov_stream_readinto_obj)},
    {OV_ROM_QSTR(OV_QSTR_readline), OV_ROM_PTR(&ov_stream_unbuffered_readline_obj)},
    {OV_ROM_QSTR(OV_QSTR_readlines), OV_ROM_PTR(&ov_stream_unbuffered_readlines_obj)},
    {OV_ROM_QSTR(OV_QSTR_write), OV_ROM_PTR(&ov_stream_write_obj)},
    {OV_ROM_QSTR(OV_QSTR_flush), OV_ROM_PTR(&ov_stream_flush_obj)},
    {OV_ROM_QSTR(OV_QSTR_close), OV_ROM_PTR(&ov_stream_close_obj)},
    {OV_ROM_QSTR(OV_QSTR_seek), OV_ROM_PTR(&ov_stream_seek_obj)},
    {OV_ROM_QSTR(OV_QSTR_tell), OV_ROM_PTR(&ov_stream_tell_obj)},
    {OV_ROM_QSTR(OV_QSTR___del__), OV_ROM_PTR(&ov_stream_close_obj)},
    {OV_ROM_QSTR(OV_QSTR___enter__), OV_ROM_PTR(&file___enter___obj)},
    {OV_ROM_QSTR(OV_QSTR___exit__), OV_ROM_PTR(&ov_stream___exit___obj)},
};
OV_DEFINE_CONST_DICT(file_locals_dict, file_locals_table);

// The two protocols differ only in the last field, 0 for binary and 1 for text. Both use the same
// functions, which pass bytes through unchanged.
constexpr ov_stream_p_t fileio_stream_p = {OV_QSTR_protocol_stream, file_read, file_write, file_ioctl, 0};
constexpr ov_stream_p_t textio_stream_p = {OV_QSTR_protocol_stream, file_read, file_write, file_ioctl, 1};

// The cluster map that makes seeking in a file opened only for reading
// independent of the cluster chain; the file works without one.
void attach_cluster_map(FIL *fp) {
    // A first pass with a two-word table only measures: when the map needs more room, the library
    // answers FR_NOT_ENOUGH_CORE and leaves the required number of words in probe[0].
    DWORD probe[2] = {2, 0};
    fp->cltbl = probe;
    FRESULT res = f_lseek(fp, CREATE_LINKMAP);
    // probe is on this stack frame, so it must be detached before any return.
    fp->cltbl = nullptr;
    if (res != FR_NOT_ENOUGH_CORE) {
        return; // an empty file, or a chain the map cannot describe
    }
    DWORD words = probe[0];
    // This allocator returns null instead of raising, so a shortage of memory costs only the map
    // and not the open file.
    DWORD *map = (DWORD *)m_malloc_maybe(words * sizeof(DWORD));
    if (!map) {
        return;
    }
    // The second pass reads the table's capacity from its first word, so this must be set before
    // the call. Afterwards fp->cltbl is the only lasting reference to the map.
    map[0] = words;
    fp->cltbl = map;
    if (f_lseek(fp, CREATE_LINKMAP) != FR_OK) {
        fp->cltbl = nullptr;
        m_free(map);
    }
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_vfs_fat_fileio, OV_QSTR_FileIO,
                         OV_TYPE_FLAG_ITER_SLOT_STREAM | OV_TYPE_FLAG_FINALISE_UNLOCKED, print, file_print,
                         protocol, &fileio_stream_p, locals_dict, &file_locals_dict);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_vfs_fat_textio, OV_QSTR_TextIOWrapper,
                         OV_TYPE_FLAG_ITER_SLOT_STREAM | OV_TYPE_FLAG_FINALISE_UNLOCKED, print, file_print,
                         protocol, &textio_stream_p, locals_dict, &file_locals_dict);

// Parses the whole mode before touching the volume, then checks write permission, allocates the
// object and opens the file in it. Text is the default, so "r" gives a TextIOWrapper and "rb" a
// FileIO.
ov_obj_t ov_vfs_fat_file_open(fs_user_mount_t *vfs, ov_obj_t path_in, ov_obj_t mode_in) {
    size_t mode_len;
    const char *mode_str = ov_obj_str_get_data(mode_in, &mode_len);
    BYTE mode = 0;
    unsigned access = 0, kind = 0, plus = 0;
    bool invalid = false;
    bool append = false;
    const ov_obj_type_t *type = &ov_type_vfs_fat_textio;
    for (size_t i = 0; i < mode_len; i++) {
        switch (mode_str[i]) {
            case 'r':
                access++;
                mode |= FA_READ;
                break;
            case 'w':
                access++;
                mode |= FA_WRITE | FA_CREATE_ALWAYS;
                break;
            case 'x':
                access++;
                mode |= FA_WRITE | FA_CREATE_NEW;
                break;
            case 'a':
                access++;
                append = true;
                mode |= FA_WRITE | FA_OPEN_ALWAYS;
                break;
            case '+':
                plus++;
                mode |= FA_READ | FA_WRITE;
                break;
            case 'b':
                kind++;
                type = &ov_type_vfs_fat_fileio;
                break;
            case 't':
                kind++;
                type = &ov_type_vfs_fat_textio;
                break;
            default:
                invalid = true;
                break;
        }
    }
    // Exactly one of r, w, x and a is required, with at most one of b and t and at most one plus,
    // in any order. "r+b" and "rb+" both pass; "rw" counts two accesses and "b" none, so both
    // fail.
    if (access != 1 || kind > 1 || plus > 1 || invalid) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Invalid %q"), OV_QSTR_mode);
    }
    const char *path = ov_vfs_path_str(path_in);
    // Must come before f_open, since FA_CREATE_ALWAYS would already empty an existing file. A plus
    // sets FA_WRITE too, so "r+" is refused on such a volume while "r" still works.
    if ((mode & FA_WRITE) && !ov_vfs_fat_writable_by_python(vfs)) {
        ov_raise_OSError(file_EROFS);
    }
    ov_set_stream_iternext(ov_stream_unbuffered_iter);
    file_obj_t *o = (file_obj_t *)ov_obj_malloc_with_finaliser_helper(sizeof(file_obj_t), type);
    // The object already has a finaliser, which looks at obj.fs. Zeroing makes it count as closed
    // if f_open fails or a collection comes first.
    memset(&o->fp, 0, sizeof(o->fp));
    // A file dropped without close still holds its lock, so reopening it for writing first gives
    // FR_LOCKED; the helper collects such files and tries once more.
    FRESULT res = ov_vfs_fat_retry_unreferenced([&] { return f_open(&vfs->fatfs, &o->fp, path, mode); });
    if (res != FR_OK) {
        m_free(o);
        ov_raise_OSError_errno_str(ov_vfs_fat_errno(res), path_in);
    }
    // The map describes a fixed cluster chain, which writing could extend. A file open for reading
    // cannot be open for writing elsewhere, so the chain stays as mapped.
    if (!(mode & FA_WRITE)) {
        attach_cluster_map(&o->fp);
    }
    // FA_OPEN_ALWAYS keeps the existing contents but does not position at their end, so the move
    // happens here, once, at opening.
    if (append) {
        f_lseek(&o->fp, f_size(&o->fp));
    }
    return OV_OBJ_FROM_PTR(o);
}
