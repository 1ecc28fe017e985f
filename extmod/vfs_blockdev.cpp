// Block devices of FAT mounts: native devices (the internal flash) called
// directly, Python objects through their readblocks, writeblocks and ioctl
// (or sync and count) methods, and the flag word shared with the USB side.
#include <string.h>

#include "extmod/vfs_fat.h"
#include "py/binary.h"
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

// Calls a prepared block method with the block number and a bytearray over
// the caller's buffer. The bytearray lives on this stack frame: no heap is
// needed, so the call also works while the heap is locked (a file closed by
// its finaliser writes its last blocks).
int call_block_method(ov_obj_t *call, size_t block_num, size_t len, uint8_t *buf) {
    ov_obj_array_t view = {};
    view.base.type = &ov_type_bytearray;
    view.typecode = (size_t)OV_BYTEARRAY_TYPECODE | OV_OBJ_ARRAY_TYPECODE_FLAG_SHARED;
    view.len = len;
    view.items = buf;
    call[2] = ov_obj_new_int_from_uint(block_num);
    call[3] = OV_OBJ_FROM_PTR(&view);
    ov_obj_t ret = ov_call_method_n_kw(2, 0, call);
    call[3] = OV_OBJ_NULL;
    return call_result(ret);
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
    return call_block_method(self->readblocks, block_num, num_blocks * self->block_size, buf);
}

int ov_vfs_blockdev_write(ov_vfs_blockdev_t *self, size_t block_num, size_t num_blocks, const uint8_t *buf) {
    if (self->writeblocks[0] == OV_OBJ_NULL) {
        return -bdev_EROFS;
    }
    if (self->flags & BDEV_NATIVE) {
        ov_vfs_native_writeblocks_t f = (ov_vfs_native_writeblocks_t)self->writeblocks[2];
        return f(self->writeblocks[1], buf, (uint32_t)block_num, (uint32_t)num_blocks) == 0 ? 0 : -bdev_EIO;
    }
    // The device sees a bytearray; it is not meant to change the data.
    return call_block_method(self->writeblocks, block_num, num_blocks * self->block_size, (uint8_t *)buf);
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
        self->u.ioctl[2] = OV_OBJ_NEW_SMALL_INT(cmd);
        self->u.ioctl[3] = ov_obj_new_int_from_uint(arg);
        return ov_call_method_n_kw(2, 0, self->u.ioctl);
    }
    switch (cmd) {
        case BDEV_IOCTL_SYNC:
            if (self->u.old.sync[0] != OV_OBJ_NULL) {
                ov_call_method_n_kw(0, 0, self->u.old.sync);
            }
            return ov_const_none;
        case BDEV_IOCTL_BLOCK_COUNT:
            return ov_call_method_n_kw(0, 0, self->u.old.count);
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
