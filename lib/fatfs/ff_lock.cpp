// Open-object locks: the files that are open, so that an open file cannot be
// removed, renamed or opened for writing once more (any number of read-opens,
// or one write-open and nothing else, as the common FAT libraries do).
// A stale handle would otherwise write its entry over a directory slot that
// another file took meanwhile.
#include "fatfs/ff_internal.h"

namespace ff {

namespace {

// A file is known by its directory (first cluster, 0 for the root) and the
// offset of its short entry there.
struct open_object {
    FATFS *fs; // null: a free slot
    DWORD dir_clust;
    DWORD ofs;
    WORD count; // read-opens, or write_open
    FIL *writer; // the file open for writing, so that a detach can write it back
};

constexpr WORD write_open = 0x100;
constexpr WORD max_read_opens = 0xFF;

constinit open_object objects[FF_FS_LOCK] = {};

open_object *find(const FF_DIR *dp) {
    for (open_object &o : objects) {
        if (o.fs == dp->obj.fs && o.dir_clust == dp->obj.sclust && o.ofs == dp->dptr) {
            return &o;
        }
    }
    return nullptr;
}

bool have_free_slot() {
    for (const open_object &o : objects) {
        if (!o.fs) {
            return true;
        }
    }
    return false;
}

} // namespace

FRESULT chk_lock(const FF_DIR *dp, lock_use use) {
    const open_object *o = find(dp);
    if (!o) {
        return use == lock_use::change || have_free_slot() ? FR_OK : FR_TOO_MANY_OPEN_FILES;
    }
    return use != lock_use::read || o->count == write_open || o->count >= max_read_opens ? FR_LOCKED : FR_OK;
}

bool lock_slot_free() { return have_free_slot(); }

BYTE inc_lock(const FF_DIR *dp, FIL *writer) {
    bool write = writer != nullptr;
    open_object *o = find(dp);
    if (!o) {
        for (open_object &f : objects) {
            if (!f.fs) {
                o = &f;
                *o = {dp->obj.fs, dp->obj.sclust, dp->dptr, 0, nullptr};
                break;
            }
        }
        if (!o) {
            return 0;
        }
    }
    if (write ? o->count != 0 : o->count == write_open || o->count >= max_read_opens) {
        return 0;
    }
    o->count = write ? write_open : WORD(o->count + 1);
    o->writer = writer;
    return BYTE(o - objects + 1);
}

void dec_lock(BYTE id) {
    if (id == 0 || id > FF_FS_LOCK) {
        return;
    }
    open_object &o = objects[id - 1];
    o.count = o.count == write_open || o.count <= 1 ? 0 : WORD(o.count - 1);
    if (o.count == 0) {
        o.fs = nullptr;
        o.writer = nullptr;
    }
}

FIL *open_writer(const FATFS *fs, UINT i) {
    if (i >= FF_FS_LOCK) {
        return nullptr;
    }
    const open_object &o = objects[i];
    return o.fs == fs && o.count == write_open ? o.writer : nullptr;
}

void clear_lock(const FATFS *fs) {
    for (open_object &o : objects) {
        if (o.fs == fs) {
            o.fs = nullptr;
            o.count = 0;
            o.writer = nullptr;
        }
    }
}

} // namespace ff
