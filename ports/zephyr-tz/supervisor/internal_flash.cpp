// The drive's flash layer: 512-byte blocks over the "tazmel" partition, with
// one erase page cached in RAM (or, without RAM for it, in the scratch page
// at the partition's end) so that a page is erased and rewritten once per
// flush instead of once per block. Every operation holds _mutex: the USB
// mass-storage thread reads and writes blocks beside the main thread.
#include "internal_flash.h"

#include <string.h>
#include <zephyr/drivers/flash.h>
#include <zephyr/kernel.h>

#include "supervisor/port.h"

namespace {

constexpr uint32_t block_size = FILESYSTEM_BLOCK_SIZE;
constexpr int32_t no_page = -1;

// Row flags, one byte per block of the cached page.
constexpr uint8_t ROW_LOADED = 0x01; // the block's content is in its cache buffer (or scratch row)
constexpr uint8_t ROW_DIRTY = 0x02;  // written since the last flush
constexpr uint8_t ROW_ERASED = 0x04; // holds only the erased value: not programmed when the page is rewritten

const struct flash_area *_area;
uint8_t _erase_value;
uint32_t _page_size;
uint32_t _blocks_per_page;
uint32_t _page_mask;
// The last erase page of the partition, relative to its start; no block
// lives there.
uint32_t _scratch_page_address;
int32_t _current_page_address = no_page;
uint8_t *_row_flags;
// One 512-byte buffer per row, or null: then the scratch page stands in.
uint8_t **flash_cache_table;
struct k_mutex _mutex;

uint32_t block_count() { return _area ? _scratch_page_address / block_size : 0; }

bool scratch_mode() { return flash_cache_table == nullptr; }

void lock() { k_mutex_lock(&_mutex, K_FOREVER); }
void unlock() { k_mutex_unlock(&_mutex); }

bool area_read(uint32_t address, void *dst, size_t len) {
    int rc = flash_area_read(_area, (off_t)address, dst, len);
    if (rc != 0) {
        printk("flash read failed: %d\n", rc);
        printk("  address %x length %d\n", (unsigned)address, (int)len);
        return false;
    }
    return true;
}

bool area_write(uint32_t address, const void *src, size_t len) {
    int rc = flash_area_write(_area, (off_t)address, src, len);
    if (rc != 0) {
        printk("flash write failed: %d\n", rc);
        printk("  address %x length %d\n", (unsigned)address, (int)len);
        return false;
    }
    return true;
}

bool area_erase_page(uint32_t address) {
    int rc = flash_area_erase(_area, (off_t)address, _page_size);
    if (rc != 0) {
        printk("Erase of %d failed: %d\n", (int)address, rc);
        return false;
    }
    return true;
}

bool holds_only(const uint8_t *buf, size_t len, uint8_t value) {
    for (size_t i = 0; i < len; i++) {
        if (buf[i] != value) {
            return false;
        }
    }
    return true;
}

// Whether the block at address reads as erased in flash: most blocks that
// are not show it in their first bytes.
bool block_is_erased(uint32_t address) {
    uint8_t head[4];
    if (!area_read(address, head, sizeof(head)) || !holds_only(head, sizeof(head), _erase_value)) {
        return false;
    }
    uint8_t buf[block_size];
    return area_read(address, buf, sizeof(buf)) && holds_only(buf, sizeof(buf), _erase_value);
}

void clear_row_flags() { memset(_row_flags, 0, _blocks_per_page); }

void free_cache_table() {
    for (uint32_t row = 0; row < _blocks_per_page; row++) {
        port_free(flash_cache_table[row]);
    }
    port_free(flash_cache_table);
    flash_cache_table = nullptr;
}

bool allocate_cache_table() {
    uint8_t **table = (uint8_t **)port_malloc(_blocks_per_page * sizeof(uint8_t *), false);
    if (!table) {
        printk("Unable to allocate ram cache table\n");
        return false;
    }
    for (uint32_t row = 0; row < _blocks_per_page; row++) {
        table[row] = (uint8_t *)port_malloc(block_size, false);
        if (!table[row]) {
            printk("Unable to allocate ram cache pages\n");
            for (uint32_t i = 0; i < row; i++) {
                port_free(table[i]);
            }
            port_free(table);
            return false;
        }
    }
    flash_cache_table = table;
    return true;
}

// Copies one row of a page to the same row of another through RAM.
bool copy_row(uint32_t from_page, uint32_t to_page, uint32_t row) {
    uint8_t buf[block_size];
    return area_read(from_page + row * block_size, buf, sizeof(buf)) &&
           area_write(to_page + row * block_size, buf, sizeof(buf));
}

// Writes the cached page back to flash. On any failure the cache (or the
// scratch page) still holds every block and the flags say what remains to
// do, so a later flush tries again and nothing is lost.
bool write_back_cached_page() {
    if (_current_page_address == no_page) {
        return true;
    }
    uint32_t page = (uint32_t)_current_page_address;
    if (scratch_mode()) {
        // The rows not written since the page was taken complete the copy in
        // the scratch page; then the page is rewritten from it.
        for (uint32_t row = 0; row < _blocks_per_page; row++) {
            if (!(_row_flags[row] & ROW_LOADED)) {
                if (!copy_row(page, _scratch_page_address, row)) {
                    return false;
                }
                _row_flags[row] |= ROW_LOADED;
            }
        }
        if (!area_erase_page(page)) {
            return false;
        }
        for (uint32_t row = 0; row < _blocks_per_page; row++) {
            if (!copy_row(_scratch_page_address, page, row)) {
                return false;
            }
        }
        // The scratch page is used up: each of its rows can be programmed once.
        _current_page_address = no_page;
        clear_row_flags();
        return true;
    }
    bool dirty = false;
    for (uint32_t row = 0; row < _blocks_per_page; row++) {
        dirty |= (_row_flags[row] & ROW_DIRTY) != 0;
    }
    if (!dirty) {
        return true;
    }
    for (uint32_t row = 0; row < _blocks_per_page; row++) {
        if (!(_row_flags[row] & ROW_LOADED)) {
            if (!area_read(page + row * block_size, flash_cache_table[row], block_size)) {
                return false;
            }
            _row_flags[row] |= ROW_LOADED;
            if (holds_only(flash_cache_table[row], block_size, _erase_value)) {
                _row_flags[row] |= ROW_ERASED;
            }
        }
    }
    if (!area_erase_page(page)) {
        return false;
    }
    for (uint32_t row = 0; row < _blocks_per_page; row++) {
        if (!(_row_flags[row] & ROW_ERASED) && !area_write(page + row * block_size, flash_cache_table[row], block_size)) {
            return false;
        }
    }
    for (uint32_t row = 0; row < _blocks_per_page; row++) {
        _row_flags[row] &= (uint8_t)~ROW_DIRTY;
    }
    return true;
}

void flush_keep_cache(bool keep_cache) {
    if (!_area) {
        return;
    }
    lock();
    // A page that could not be written back stays cached whatever was asked.
    if (write_back_cached_page() && !keep_cache) {
        if (flash_cache_table) {
            free_cache_table();
        }
        _current_page_address = no_page;
        clear_row_flags();
    }
    unlock();
}

// Writes the cached page back and makes `page` the cached page, with no row
// loaded: in the RAM cache when it can be had, else in the erased scratch page.
bool take_page(uint32_t page) {
    if (!write_back_cached_page()) {
        return false;
    }
    if (!flash_cache_table && !allocate_cache_table() && !area_erase_page(_scratch_page_address)) {
        return false;
    }
    _current_page_address = (int32_t)page;
    clear_row_flags();
    return true;
}

bool write_block(const uint8_t *src, uint32_t block) {
    uint32_t address = block * block_size;
    uint32_t page = address & _page_mask;
    uint32_t row = (address - page) / block_size;
    if ((int32_t)page != _current_page_address) {
        // Filling free space needs neither the cache nor an erase.
        if (block_is_erased(address)) {
            return area_write(address, src, block_size);
        }
        if (!take_page(page)) {
            return false;
        }
    } else if (scratch_mode() && (_row_flags[row] & ROW_LOADED)) {
        // A scratch row already holds data and cannot be programmed again:
        // write the page back and start over with a fresh scratch page.
        if (!take_page(page)) {
            return false;
        }
    }
    if (scratch_mode()) {
        if (!area_write(_scratch_page_address + row * block_size, src, block_size)) {
            return false;
        }
    } else {
        memcpy(flash_cache_table[row], src, block_size);
    }
    _row_flags[row] = ROW_LOADED | ROW_DIRTY;
    return true;
}

bool read_block(uint8_t *dest, uint32_t block) {
    uint32_t address = block * block_size;
    uint32_t page = address & _page_mask;
    uint32_t row = (address - page) / block_size;
    if ((int32_t)page == _current_page_address && (_row_flags[row] & ROW_LOADED)) {
        if (scratch_mode()) {
            return area_read(_scratch_page_address + row * block_size, dest, block_size);
        }
        memcpy(dest, flash_cache_table[row], block_size);
        return true;
    }
    return area_read(address, dest, block_size);
}

} // namespace

void supervisor_flash_init() {
    if (_area) {
        return;
    }
    k_mutex_init(&_mutex);
    const struct flash_area *area = nullptr;
    int rc = flash_area_open(TAZMEL_FLASH_AREA_ID, &area);
    if (rc != 0) {
        printk("Unable to open TAZMEL flash area: %d\n", rc);
        area = nullptr;
    }
    const struct device *dev = area ? flash_area_get_device(area) : nullptr;
    const struct flash_parameters *params = dev ? flash_get_parameters(dev) : nullptr;
    struct flash_pages_info first_page;
    struct flash_pages_info last_page;
    if (!params || area->fa_size < 2 * block_size ||
        flash_get_page_info_by_offs(dev, area->fa_off, &first_page) != 0 ||
        flash_get_page_info_by_offs(dev, area->fa_off + (off_t)area->fa_size - (off_t)block_size, &last_page) != 0) {
        printk("no flash found for filesystem\n");
        return;
    }
    _erase_value = params->erase_value;
    _page_size = first_page.size < block_size ? block_size : (uint32_t)first_page.size;
    _blocks_per_page = _page_size / block_size;
    _page_mask = (uint32_t)-_page_size;
    printk("  erase page size %d\n", (int)_page_size);
    printk("  blocks per page %d\n", (int)_blocks_per_page);
    _row_flags = (uint8_t *)port_malloc(_blocks_per_page, false);
    if (!_row_flags) {
        printk("Unable to allocate row flags (%d bytes)\n", (int)_blocks_per_page);
        return;
    }
    clear_row_flags();
    _scratch_page_address = (uint32_t)(last_page.start_offset - area->fa_off);
    _current_page_address = no_page;
    _area = area;
}

uint32_t supervisor_flash_get_block_size() { return block_size; }

uint32_t supervisor_flash_get_block_count() { return block_count(); }

ov_uint_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t num_blocks) {
    if (!_area) {
        printk("error reading block %04d\n", (int)block);
        return 1;
    }
    lock();
    for (uint32_t i = 0; i < num_blocks; i++) {
        uint32_t b = block + i;
        if (b >= block_count() || !read_block(dest + i * block_size, b)) {
            printk("error reading block %04d\n", (int)b);
            unlock();
            return 1;
        }
    }
    unlock();
    return 0;
}

ov_uint_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t num_blocks) {
    if (!_area) {
        printk("error writing block %04d\n", (int)block);
        return 1;
    }
    lock();
    for (uint32_t i = 0; i < num_blocks; i++) {
        uint32_t b = block + i;
        if (b >= block_count() || !write_block(src + i * block_size, b)) {
            printk("error writing block %04d\n", (int)b);
            unlock();
            return 1;
        }
    }
    unlock();
    return 0;
}

void port_internal_flash_flush() { flush_keep_cache(true); }

void supervisor_flash_release_cache() { flush_keep_cache(false); }
