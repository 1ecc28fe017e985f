// Block devices of FAT mounts: native devices (the internal flash) called
// directly, Python objects through their readblocks, writeblocks and ioctl
// (or sync and count) methods, and the flag word shared with the USB side.
#include <string.h>

#include "extmod/vfs_fat.h"
#include "py/binary.h"
#include "py/gc.h"
#include "py/objarray.h"
#include "py/objint.h"
#include "py/runtime.h"

namespace {

constexpr int bdev_EIO = 5;
constexpr int bdev_EINVAL = 22;
constexpr int bdev_EROFS = 30;

// A device method's answer: None or True succeed, False is an I/O error, a
// negative integer is itself the error, any other integer counts as invalid.
int call_result(ov_obj_t ret) {
    if (ret == ov_const_none || ret == ov_const_true) {
        return 0;
    }
    if (ret == ov_const_false) {
        return -bdev_EIO;
    }
    ov_int_t v = ov_obj_get_int(ret);
    if (v < 0) {
        return (int)v;
    }
    return v == 0 ? 0 : -bdev_EINVAL;
}

// The most a Python block method is handed in one call: longer transfers
// are split, so that the buffer it gets is a small heap allocation.
constexpr size_t bounce_max_bytes = 4096;

// Calls a Python method of the device with the put-off finalisers held: a
// collection made by the device's code (gc.collect() in writeblocks) must not
// run another file's close in the middle of the FAT library's work.
ov_obj_t call_device(size_t n_args, ov_obj_t *call) {
    gc_hold_deferred_finalisers();
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ov_obj_t ret = ov_call_method_n_kw(n_args, 0, call);
        nlr_pop();
        gc_release_deferred_finalisers();
        return ret;
    }
    gc_release_deferred_finalisers();
    nlr_jump(nlr.ret_val);
}

// Calls a prepared block method with the block number and a bytearray of
// its own on the heap, holding a copy of the blocks (written back for a
// read): the device may keep the buffer and use it later. Its length is
// fixed, so its storage cannot move under the copy. With the heap locked no
// Python code can run: an I/O error.
int call_block_method(ov_vfs_blockdev_t *self, ov_obj_t *call, size_t block_num, size_t num_blocks, uint8_t *buf,
                      bool read) {
    if (gc_is_locked()) {
        return -bdev_EIO;
    }
    size_t block_size = self->block_size;
    size_t per_call = block_size >= bounce_max_bytes ? 1 : bounce_max_bytes / block_size;
    while (num_blocks > 0) {
        size_t n = num_blocks < per_call ? num_blocks : per_call;
        size_t len = n * block_size;
        ov_obj_array_t *bounce = (ov_obj_array_t *)OV_OBJ_TO_PTR(ov_obj_new_bytearray(len, read ? nullptr : buf));
        bounce->typecode |= OV_OBJ_ARRAY_TYPECODE_FLAG_SHARED;
        call[2] = ov_obj_new_int_from_uint(block_num);
        call[3] = OV_OBJ_FROM_PTR(bounce);
        ov_obj_t ret = call_device(2, call);
        call[3] = OV_OBJ_NULL;
        int err = call_result(ret);
        if (err != 0) {
            return err;
        }
        if (read) {
            memcpy(buf, bounce->items, len);
        }
        buf += len;
        block_num += n;
        num_blocks -= n;
    }
    return 0;
}

// An optional method; an attribute set to None counts as absent.
void load_optional(ov_obj_t bdev, qstr name, ov_obj_t *dest) {
    ov_load_method_maybe(bdev, name, dest);
    if (dest[0] == ov_const_none) {
        dest[0] = OV_OBJ_NULL;
        dest[1] = OV_OBJ_NULL;
    }
}

} // namespace

void ov_vfs_blockdev_init(ov_vfs_blockdev_t *self, ov_obj_t bdev) {
    // Files on this device are closed by Python code: from now on the
    // collector looks for those left open.
    gc_note_unlocked_finaliser();
    ov_load_method(bdev, OV_QSTR_readblocks, self->readblocks);
    load_optional(bdev, OV_QSTR_writeblocks, self->writeblocks);
    load_optional(bdev, OV_QSTR_ioctl, self->u.ioctl);
    if (self->u.ioctl[0] != OV_OBJ_NULL) {
        ov_vfs_blockdev_change_flags(self, BDEV_HAS_IOCTL, 0);
    } else {
        load_optional(bdev, OV_QSTR_sync, self->u.old.sync);
        ov_load_method(bdev, OV_QSTR_count, self->u.old.count);
    }
}

int ov_vfs_blockdev_read(ov_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, uint8_t *buf) {
    if (self->flags & BDEV_NATIVE) {
        ov_vfs_native_readblocks_t f = (ov_vfs_native_readblocks_t)self->readblocks[2];
        return f(self->readblocks[1], buf, (uint32_t)block_num, (uint32_t)num_blocks) == 0 ? 0 : -bdev_EIO;
    }
    return call_block_method(self, self->readblocks, block_num, num_blocks, buf, true);
}

int ov_vfs_blockdev_write(ov_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, const uint8_t *buf) {
    if (self->writeblocks[0] == OV_OBJ_NULL) {
        return -bdev_EROFS;
    }
    if (self->flags & BDEV_NATIVE) {
        ov_vfs_native_writeblocks_t f = (ov_vfs_native_writeblocks_t)self->writeblocks[2];
        return f(self->writeblocks[1], buf, (uint32_t)block_num, (uint32_t)num_blocks) == 0 ? 0 : -bdev_EIO;
    }
    return call_block_method(self, self->writeblocks, block_num, num_blocks, (uint8_t *)buf, false);
}

ov_obj_t ov_vfs_blockdev_ioctl(ov_vfs_blockdev_t *self, uintptr_t cmd, uintptr_t arg) {
    if (self->flags & BDEV_HAS_IOCTL) {
        if (self->flags & BDEV_NATIVE) {
            ov_vfs_native_ioctl_t f = (ov_vfs_native_ioctl_t)self->u.ioctl[2];
            ov_uint_t out = 0;
            if (!f(self->u.ioctl[1], cmd, arg, &out)) {
                return ov_const_none;
            }
            return ov_obj_new_int_from_uint(out);
        }
        if (gc_is_locked()) {
            return ov_const_none;
        }
        self->u.ioctl[2] = OV_OBJ_NEW_SMALL_INT(cmd);
        self->u.ioctl[3] = ov_obj_new_int_from_uint(arg);
        return call_device(2, self->u.ioctl);
    }
    if (gc_is_locked()) {
        return ov_const_none;
    }
    switch (cmd) {
        case BDEV_IOCTL_SYNC:
            if (self->u.old.sync[0] != OV_OBJ_NULL) {
                call_device(0, self->u.old.sync);
            }
            return ov_const_none;
        case BDEV_IOCTL_BLOCK_COUNT:
            return call_device(0, self->u.old.count);
        default:
            return ov_const_none;
    }
}

void ov_vfs_blockdev_change_flags(ov_vfs_blockdev_t *self, uint16_t set, uint16_t clear) {
    ov_uint_t atomic = OV_BEGIN_ATOMIC_SECTION();
    self->flags = (uint16_t)((self->flags | set) & ~clear);
    OV_END_ATOMIC_SECTION(atomic);
}

bool ov_vfs_blockdev_claim_flags(ov_vfs_blockdev_t *self, uint16_t bits) {
    ov_uint_t atomic = OV_BEGIN_ATOMIC_SECTION();
    bool free = (self->flags & bits) == 0;
    self->flags = (uint16_t)(self->flags | bits);
    OV_END_ATOMIC_SECTION(atomic);
    return free;
}
