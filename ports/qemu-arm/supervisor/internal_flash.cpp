// The drive's flash layer on the emulated board: 512-byte blocks in RAM of
// the emulator's second bank (where the board has its flash), as many as
// the board's drive partition holds before its scratch page. Nothing needs
// writing back, and the drive starts empty at every start of the emulator.
#include <string.h>

#include "supervisor/flash.h"

namespace {

// The board's partition: 0x7f000 bytes, of which the last erase page (4096
// bytes) is the scratch page.
constexpr uint32_t block_count = (0x7f000 - 0x1000) / FILESYSTEM_BLOCK_SIZE;

__attribute__((section(".flashram"))) uint8_t drive[block_count * FILESYSTEM_BLOCK_SIZE];

} // namespace

void supervisor_flash_init() {}
uint32_t supervisor_flash_get_block_size() { return FILESYSTEM_BLOCK_SIZE; }
uint32_t supervisor_flash_get_block_count() { return block_count; }

ov_uint_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t num_blocks) {
    if (block > block_count || num_blocks > block_count - block) {
        return 1;
    }
    memcpy(dest, drive + block * FILESYSTEM_BLOCK_SIZE, num_blocks * FILESYSTEM_BLOCK_SIZE);
    return 0;
}

ov_uint_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t num_blocks) {
    if (block > block_count || num_blocks > block_count - block) {
        return 1;
    }
    memcpy(drive + block * FILESYSTEM_BLOCK_SIZE, src, num_blocks * FILESYSTEM_BLOCK_SIZE);
    return 0;
}

void port_internal_flash_flush() {}
void supervisor_flash_release_cache() {}
