// The internal flash drive's block device: the port's flash layer (512-byte
// blocks over the drive partition, with a one-page write-back cache) and the
// disk the FAT library and the USB host see (a synthetic boot record in
// block 0, then the flash blocks).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"

typedef struct fs_user_mount_t fs_user_mount_t;

constexpr uint32_t FILESYSTEM_BLOCK_SIZE = 512;

// ---- the port's flash layer ----

// Once: opens the partition, reads its geometry, allocates the row flags,
// and finishes a page replacement that a power cut interrupted (of any
// partition). The run loop calls it, through the drive's mount, before the
// drive or nvm are used; calling it again does nothing.
void supervisor_flash_init();
uint32_t supervisor_flash_get_block_size();
// Blocks before the scratch page; 0 when no partition is open.
uint32_t supervisor_flash_get_block_count();
// 0 for success, 1 for failure.
ov_uint_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t num_blocks);
ov_uint_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t num_blocks);
// Writes the cached page back and keeps the cache.
void port_internal_flash_flush();
// Writes the cached page back and returns the cache's memory to the pool.
void supervisor_flash_release_cache();
// Replaces one erase page (4096 bytes) of a flash-map partition so that a
// power cut at any moment leaves either the old or the new content: the
// image is staged in the drive's scratch page and noted in the flash
// journal before the page is erased. area_id: a partition such as nvm or the
// drive's; offset: page-aligned, within the partition. Takes the block
// device's lock. 0, or a negative error number: -EINVAL for a partition,
// offset or page that cannot be replaced, -ENODEV without the drive's
// partition, -EIO when the chip failed.
int supervisor_flash_replace_page(uint8_t area_id, uint32_t offset, const uint8_t *page);

// ---- the disk ----

ov_uint_t flash_read_blocks(ov_obj_t self, uint8_t *dest, uint32_t block_num, uint32_t num_blocks);
ov_uint_t flash_write_blocks(ov_obj_t self, const uint8_t *src, uint32_t block_num, uint32_t num_blocks);
bool flash_ioctl(ov_obj_t self, size_t cmd, size_t arg, ov_uint_t *out_value);
// Makes vfs a FAT mount over this disk, using partition 1 of the boot record.
void supervisor_flash_init_vfs(fs_user_mount_t *vfs);
// Writes the cached page back; the drive is clean afterwards.
void supervisor_flash_flush();
// Whether blocks were written since the last flush.
bool supervisor_flash_dirty();
