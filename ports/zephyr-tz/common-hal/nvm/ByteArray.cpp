// nvm on the flash map's nvm partition (4 KiB). Each page a write touches is
// read, changed in RAM and put back whole with the flash layer's page
// replacement, which stages the new image elsewhere first: a power cut at
// any moment leaves the page's old bytes or its new ones, never a mix.
#include "shared-bindings/nvm/ByteArray.h"

#include <string.h>
#include <zephyr/drivers/flash.h>
#include <zephyr/storage/flash_map.h>

#include "py/gc.h"
#include "supervisor/flash.h"

const nvm_bytearray_obj_t common_hal_mcu_nvm_obj = {{&nvm_bytearray_type}};

namespace {

const struct flash_area *nvm_area;
uint32_t nvm_erase_size;

// Opens the partition on first use; a failure is tried again next time.
bool ensure_nvm_open() {
    if (nvm_area) {
        return true;
    }
    const struct flash_area *area;
    if (flash_area_open(FIXED_PARTITION_ID(nvm_partition), &area) != 0) {
        return false;
    }
    struct flash_pages_info info;
    if (flash_get_page_info_by_offs(flash_area_get_device(area), area->fa_off, &info) != 0) {
        flash_area_close(area);
        return false;
    }
    nvm_erase_size = (uint32_t)info.size;
    nvm_area = area;
    return true;
}

} // namespace

uint32_t common_hal_nvm_bytearray_get_length(const nvm_bytearray_obj_t *) {
    return ensure_nvm_open() ? (uint32_t)nvm_area->fa_size : 0;
}

void common_hal_nvm_bytearray_get_bytes(const nvm_bytearray_obj_t *, uint32_t start_index, uint32_t len,
                                        uint8_t *values) {
    if (ensure_nvm_open()) {
        flash_area_read(nvm_area, start_index, values, len);
    }
}

bool common_hal_nvm_bytearray_set_bytes(const nvm_bytearray_obj_t *, uint32_t start_index, const uint8_t *values,
                                        uint32_t len) {
    if (!ensure_nvm_open()) {
        return false;
    }
    while (len > 0) {
        uint32_t page_offset = start_index % nvm_erase_size;
        uint32_t page_start = start_index - page_offset;
        uint32_t chunk = nvm_erase_size - page_offset < len ? nvm_erase_size - page_offset : len;
        uint8_t *page = (uint8_t *)m_malloc_maybe(nvm_erase_size);
        if (!page) {
            return false;
        }
        if (flash_area_read(nvm_area, page_start, page, nvm_erase_size) != 0) {
            m_free(page);
            return false;
        }
        memcpy(page + page_offset, values, chunk);
        int err = supervisor_flash_replace_page(nvm_area->fa_id, page_start, page);
        m_free(page);
        if (err != 0) {
            return false;
        }
        start_index += chunk;
        values += chunk;
        len -= chunk;
    }
    return true;
}
