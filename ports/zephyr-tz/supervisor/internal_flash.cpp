// The drive's flash layer: 512-byte blocks over the "tazmel" partition, with
// one erase page cached in RAM (or, without RAM for it, in the scratch page
// at the partition's end) so that a page is erased and rewritten once per
// flush instead of once per block. Every operation holds _mutex: the USB
// mass-storage thread reads and writes blocks beside the main thread.
//
// A page is never erased while its new content exists only in RAM: the
// replacement is staged in the scratch page and noted in the flash journal
// first, so that a power cut at any moment leaves either the old or the new
// page, and the next start finishes a noted replacement. Pages of other
// partitions (nvm) are replaced the same way.
#include "internal_flash.h"

#include <string.h>
#include <zephyr/drivers/flash.h>
#include <zephyr/kernel.h>
#include <zephyr/sys/errno.h>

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
bool _mutex_ready;

uint32_t block_count() { return _area ? _scratch_page_address / block_size : 0; }

bool scratch_mode() { return flash_cache_table == nullptr; }

void lock() { k_mutex_lock(&_mutex, K_FOREVER); }
void unlock() { k_mutex_unlock(&_mutex); }

bool report(int rc, const char *what, uint32_t address, size_t len) {
    if (rc != 0) {
        printk("flash %s failed: %d\n", what, rc);
        printk("  address %x length %d\n", (unsigned)address, (int)len);
        return false;
    }
    return true;
}

bool read_at(const struct flash_area *area, uint32_t address, void *dst, size_t len) {
    return report(flash_area_read(area, (off_t)address, dst, len), "read", address, len);
}

bool write_at(const struct flash_area *area, uint32_t address, const void *src, size_t len) {
    return report(flash_area_write(area, (off_t)address, src, len), "write", address, len);
}

bool erase_at(const struct flash_area *area, uint32_t address) {
    int rc = flash_area_erase(area, (off_t)address, _page_size);
    if (rc != 0) {
        printk("Erase of %d failed: %d\n", (int)address, rc);
        return false;
    }
    return true;
}

bool area_read(uint32_t address, void *dst, size_t len) { return read_at(_area, address, dst, len); }
bool area_write(uint32_t address, const void *src, size_t len) { return write_at(_area, address, src, len); }
bool area_erase_page(uint32_t address) { return erase_at(_area, address); }

bool holds_only(const uint8_t *buf, size_t len, uint8_t value) {
    for (size_t i = 0; i < len; i++) {
        if (buf[i] != value) {
            return false;
        }
    }
    return true;
}

// ---- staged page replacement ----
//
// Replacing page P of a partition, each step finished before the next:
//  1. the scratch page is erased and programmed with P's new image, every
//     word XORed with a key drawn from the replacement's sequence number;
//  2. (a full journal page is erased now);
//  3. a record naming the partition, P's offset, the sequence number and
//     the image's CRC-32, with a CRC-32 of its own, is appended to the
//     journal;
//  4. P is erased and programmed with the image (rows holding only the
//     erased value are left erased);
//  5. the record's done word is programmed.
// At start-up the newest valid record, when not done and when the scratch
// page holds its image, has steps 4 and 5 done again. A cut within 1 or 3
// leaves P as it was; within 4 or 5 the start finishes it. The key makes
// the scratch page of one replacement unreadable as the image of any other:
// a half-done erase of the journal can bring back an old record whose done
// word reads erased again, and it must never match what the scratch page
// holds then.

struct journal_record {
    uint32_t magic;
    uint32_t seq;
    uint8_t area_id;
    uint8_t reserved[3]; // zero
    uint32_t offset;     // of the page within its partition
    uint32_t image_crc;
    uint32_t header_crc; // of the fields above
    uint32_t done;       // reads erased until the page holds the image
    uint32_t unused;     // left erased
};
static_assert(sizeof(journal_record) == 32, "journal records are 32 bytes");
static_assert(offsetof(journal_record, header_crc) == 20 && offsetof(journal_record, done) == 24,
              "the record's layout on the chip");

constexpr uint32_t journal_magic = 0x31475453; // "STG1"
constexpr uint32_t erased_word = 0xffffffff;

const struct flash_area *_journal;
uint32_t _journal_slots;
uint32_t _journal_next; // first slot after every programmed one
uint32_t _journal_seq;  // of the newest valid record, 0 for none
// Slots that are programmed but hold no valid record (left by a cut) make
// the page unfit for more records until it is erased.
bool _journal_clean;

// CRC-32 (polynomial 0xEDB88320), a byte at a time.
struct crc_table_t {
    uint32_t v[256];
};
constexpr crc_table_t make_crc_table() {
    crc_table_t t = {};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) {
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }
        t.v[i] = c;
    }
    return t;
}
constexpr crc_table_t crc_table = make_crc_table();

constexpr uint32_t crc32_update(uint32_t crc, const uint8_t *p, size_t n) {
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc = crc_table.v[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    }
    return ~crc;
}
constexpr uint8_t crc_check_text[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
static_assert(crc32_update(0, crc_check_text, 9) == 0xcbf43926, "the CRC-32 check value");

// XORs one row with the key stream of sequence number `seq`: turns an image
// row into its scratch form and back. Each row's stream starts from a mix of
// the number and the row, so that rows can be keyed one at a time.
void apply_key(uint8_t *row_data, uint32_t seq, uint32_t row) {
    uint32_t x = seq * 0x9e3779b1u ^ (row + 1) * 0x85ebca77u;
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x |= 1; // a xorshift state is never 0
    for (uint32_t w = 0; w < block_size / 4; w++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        row_data[w * 4] ^= (uint8_t)x;
        row_data[w * 4 + 1] ^= (uint8_t)(x >> 8);
        row_data[w * 4 + 2] ^= (uint8_t)(x >> 16);
        row_data[w * 4 + 3] ^= (uint8_t)(x >> 24);
    }
}

bool scratch_program_row(uint32_t row, const uint8_t *image_row, uint32_t seq) {
    uint8_t buf[block_size];
    memcpy(buf, image_row, block_size);
    apply_key(buf, seq, row);
    return area_write(_scratch_page_address + row * block_size, buf, block_size);
}

bool scratch_read_row(uint32_t row, uint8_t *image_row, uint32_t seq) {
    if (!area_read(_scratch_page_address + row * block_size, image_row, block_size)) {
        return false;
    }
    apply_key(image_row, seq, row);
    return true;
}

// Where the rows of a new page image come from: a pointer to the row's 512
// bytes (buf may be used to hold them), or null when they cannot be had.
struct row_source {
    const uint8_t *(*row)(const row_source *self, uint32_t row, uint8_t *buf);
    const uint8_t *const *rows; // the image's rows in RAM
    const uint8_t *image;       // or the image in one piece
    uint32_t seq;               // or the key of the scratch page holding it
};

const uint8_t *table_row(const row_source *self, uint32_t row, uint8_t *) { return self->rows[row]; }

const uint8_t *image_row(const row_source *self, uint32_t row, uint8_t *) { return self->image + row * block_size; }

const uint8_t *scratch_row(const row_source *self, uint32_t row, uint8_t *buf) {
    return scratch_read_row(row, buf, self->seq) ? buf : nullptr;
}

uint32_t record_header_crc(const journal_record &r) {
    return crc32_update(0, (const uint8_t *)&r, offsetof(journal_record, header_crc));
}

bool record_valid(const journal_record &r) {
    return r.magic == journal_magic && r.header_crc == record_header_crc(r);
}

// Erases page `offset` of `area` and programs it from the source.
bool program_page(const struct flash_area *area, uint32_t offset, const row_source &src) {
    if (!erase_at(area, offset)) {
        return false;
    }
    uint8_t buf[block_size];
    for (uint32_t row = 0; row < _blocks_per_page; row++) {
        const uint8_t *data = src.row(&src, row, buf);
        if (!data) {
            return false;
        }
        if (!holds_only(data, block_size, _erase_value) && !write_at(area, offset + row * block_size, data, block_size)) {
            return false;
        }
    }
    return true;
}

// Steps 2 to 5, once the scratch page holds the image keyed with
// _journal_seq + 1.
bool commit_staged(const struct flash_area *area, uint32_t offset, uint32_t image_crc, const row_source &src) {
    if (_journal_next >= _journal_slots || !_journal_clean) {
        if (!erase_at(_journal, 0)) {
            return false;
        }
        _journal_next = 0;
        _journal_clean = true;
    }
    journal_record r;
    memset(&r, 0xff, sizeof(r));
    r.magic = journal_magic;
    r.seq = _journal_seq + 1;
    r.area_id = area->fa_id;
    memset(r.reserved, 0, sizeof(r.reserved));
    r.offset = offset;
    r.image_crc = image_crc;
    r.header_crc = record_header_crc(r);
    uint32_t slot = _journal_next++;
    if (!write_at(_journal, slot * sizeof(r), &r, sizeof(r))) {
        _journal_clean = false;
        return false;
    }
    _journal_seq = r.seq;
    if (!program_page(area, offset, src)) {
        return false;
    }
    const uint32_t done = 0;
    return write_at(_journal, slot * sizeof(r) + offsetof(journal_record, done), &done, sizeof(done));
}

// Replaces page `offset` of `area` with an image in RAM, staged through the
// scratch page. The caller holds _mutex and has nothing of its own in the
// scratch page.
bool replace_page(const struct flash_area *area, uint32_t offset, const row_source &src) {
    if (!_journal) {
        return program_page(area, offset, src); // no journal on this board: not staged
    }
    uint32_t seq = _journal_seq + 1;
    if (!area_erase_page(_scratch_page_address)) {
        return false;
    }
    uint32_t crc = 0;
    for (uint32_t row = 0; row < _blocks_per_page; row++) {
        const uint8_t *data = src.row(&src, row, nullptr);
        crc = crc32_update(crc, data, block_size);
        if (!scratch_program_row(row, data, seq)) {
            return false;
        }
    }
    return commit_staged(area, offset, crc, src);
}

// Replaces page `offset` of the drive with the image that the scratch page
// holds, keyed with _journal_seq + 1 (scratch mode).
bool replace_page_from_scratch(uint32_t offset) {
    uint32_t seq = _journal_seq + 1;
    row_source src = {scratch_row, nullptr, nullptr, seq};
    uint8_t buf[block_size];
    uint32_t crc = 0;
    for (uint32_t row = 0; row < _blocks_per_page; row++) {
        if (!scratch_read_row(row, buf, seq)) {
            return false;
        }
        crc = crc32_update(crc, buf, block_size);
    }
    if (!_journal) {
        return program_page(_area, offset, src);
    }
    return commit_staged(_area, offset, crc, src);
}

// Whether `offset` names a whole erase page of `area` that may be replaced:
// not the scratch page or the journal.
bool replaceable(const struct flash_area *area, uint32_t offset) {
    const struct device *dev = flash_area_get_device(area);
    struct flash_pages_info info;
    if (!dev || offset % _page_size != 0 || offset >= area->fa_size || area->fa_size - offset < _page_size ||
        flash_get_page_info_by_offs(dev, area->fa_off + (off_t)offset, &info) != 0 || info.size != _page_size) {
        return false;
    }
    if (area == _journal || (area == _area && offset == _scratch_page_address)) {
        return false;
    }
    return true;
}

// Reads the journal and finishes the replacement its newest record notes
// when that one is not done. Runs once, at the first init.
void finish_staged_replacement() {
    journal_record newest;
    memset(&newest, 0, sizeof(newest));
    uint32_t newest_slot = 0;
    bool found = false;
    _journal_next = 0;
    _journal_clean = true;
    for (uint32_t slot = 0; slot < _journal_slots; slot++) {
        journal_record r;
        if (!read_at(_journal, slot * sizeof(r), &r, sizeof(r))) {
            _journal_clean = false;
            continue;
        }
        if (holds_only((const uint8_t *)&r, sizeof(r), 0xff)) {
            continue;
        }
        _journal_next = slot + 1;
        if (!record_valid(r)) {
            _journal_clean = false;
        } else if (!found || r.seq >= newest.seq) {
            newest = r;
            newest_slot = slot;
            found = true;
        }
    }
    _journal_seq = found ? newest.seq : 0;
    if (!found || newest.done != erased_word) {
        return;
    }
    const struct flash_area *area = nullptr;
    if (flash_area_open(newest.area_id, &area) != 0 || !replaceable(area, newest.offset)) {
        printk("flash: journal names no page: partition %d offset %x\n", newest.area_id, (unsigned)newest.offset);
        return;
    }
    // The scratch page must hold the image the record was written for.
    uint8_t buf[block_size];
    uint32_t crc = 0;
    for (uint32_t row = 0; row < _blocks_per_page; row++) {
        if (!scratch_read_row(row, buf, newest.seq)) {
            return;
        }
        crc = crc32_update(crc, buf, block_size);
    }
    if (crc != newest.image_crc) {
        printk("flash: staged page of partition %d offset %x does not match its record\n", newest.area_id,
               (unsigned)newest.offset);
        return;
    }
    row_source src = {scratch_row, nullptr, nullptr, newest.seq};
    const uint32_t done = 0;
    if (program_page(area, newest.offset, src) &&
        write_at(_journal, newest_slot * sizeof(newest) + offsetof(journal_record, done), &done, sizeof(done))) {
        printk("flash: finished the staged replacement of partition %d offset %x\n", newest.area_id,
               (unsigned)newest.offset);
    }
}

void open_journal() {
    const struct flash_area *journal = nullptr;
    if (flash_area_open(TAZMEL_JOURNAL_AREA_ID, &journal) != 0 || journal->fa_size < _page_size) {
        printk("no flash journal: pages are replaced unstaged\n");
        return;
    }
    _journal = journal;
    _journal_slots = _page_size / sizeof(journal_record);
    finish_staged_replacement();
}

// ---- the page cache ----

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

// Writes the cached page back to flash. On any failure the cache (or the
// scratch page) still holds every block and the flags say what remains to
// do, so a later flush tries again and nothing is lost.
bool write_back_cached_page() {
    if (_current_page_address == no_page) {
        return true;
    }
    uint32_t page = (uint32_t)_current_page_address;
    if (scratch_mode()) {
        // The rows not written since the page was taken complete the image
        // in the scratch page; then the page is replaced from it.
        uint32_t seq = _journal_seq + 1;
        uint8_t buf[block_size];
        for (uint32_t row = 0; row < _blocks_per_page; row++) {
            if (!(_row_flags[row] & ROW_LOADED)) {
                if (!area_read(page + row * block_size, buf, block_size) || !scratch_program_row(row, buf, seq)) {
                    return false;
                }
                _row_flags[row] |= ROW_LOADED;
            }
        }
        if (!replace_page_from_scratch(page)) {
            return false;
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
    row_source src = {table_row, flash_cache_table, nullptr, 0};
    if (!replace_page(_area, page, src)) {
        return false;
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
        if (!scratch_program_row(row, src, _journal_seq + 1)) {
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
            return scratch_read_row(row, dest, _journal_seq + 1);
        }
        memcpy(dest, flash_cache_table[row], block_size);
        return true;
    }
    return area_read(address, dest, block_size);
}

} // namespace

void supervisor_flash_init() {
    if (!_mutex_ready) {
        k_mutex_init(&_mutex);
        _mutex_ready = true;
    }
    if (_area) {
        return;
    }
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
    lock();
    open_journal();
    unlock();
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

int supervisor_flash_replace_page(uint8_t area_id, uint32_t offset, const uint8_t *page) {
    supervisor_flash_init();
    if (!_area) {
        return -ENODEV;
    }
    const struct flash_area *area = nullptr;
    if (flash_area_open(area_id, &area) != 0 || !replaceable(area, offset) || page == nullptr) {
        return -EINVAL;
    }
    lock();
    int rc = 0;
    // The scratch page must be free, and a cached copy of the page would
    // later write its old content back.
    bool cached_here = area == _area && (int32_t)offset == _current_page_address;
    if ((scratch_mode() || cached_here) && !write_back_cached_page()) {
        rc = -EIO;
    } else {
        if (cached_here) {
            _current_page_address = no_page;
            clear_row_flags();
        }
        row_source src = {image_row, nullptr, page, 0};
        if (!replace_page(area, offset, src)) {
            rc = -EIO;
        }
    }
    unlock();
    return rc;
}

void port_internal_flash_forget() {
    if (!_area) {
        return;
    }
    lock();
    if (flash_cache_table) {
        free_cache_table();
    }
    port_free(_row_flags);
    _row_flags = nullptr;
    _current_page_address = no_page;
    _area = nullptr;
    _journal = nullptr;
    unlock();
}
