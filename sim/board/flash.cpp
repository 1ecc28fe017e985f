// The simulated NOR flash chip: 2 MiB in 4 KiB erase pages, kept in a mapped
// file or in memory; the flash driver on it and the board's fixed partitions.
// A byte can be programmed once after its page was erased; programming it
// again is refused. The chip notes in a small file (when given one) which
// page it is erasing and programming again, so that a kill in that window,
// the one time a power cut loses data on the chip itself, can be told.
// The host's error numbers are not used: the platform header replaces them.
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zephyr/drivers/flash.h>
#include <zephyr/kernel.h>
#include <zephyr/storage/flash_map.h>
#include <zephyr/sys/errno.h>

#include "sim/sim.h"
#include "sim/sim_flash.h"

namespace {

pthread_mutex_t chip_mutex = PTHREAD_MUTEX_INITIALIZER;
uint8_t *chip;   // flash_chip_size bytes, or null until attached
bool chip_is_file;
sim::FlashStats stats;
unsigned fail_count[3];

// The window file: the page being erased and programmed again, or none. It
// is a shared mapping, so what is written stays when the process is killed.
struct Window {
    uint32_t magic;
    int32_t page; // chip offset of the page, or -1
};
constexpr uint32_t window_magic = 0x57494e44;
Window *window;
// The scratch page of the drive partition: the drive reads it while it
// programs a page back from it.
constexpr off_t drive_scratch_page = 0x181000 + 0x7e000;

constexpr flash_parameters parameters = {1, sim::flash_erase_value};

// The board's partition table.
const flash_area areas[] = {
    {0, 0x000000, 0x100, "second_stage_bootloader", &sim_device_flash0},
    {1, 0x000100, 0x17ff00, "code-partition", &sim_device_flash0},
    {2, 0x180000, 0x1000, "nvm", &sim_device_flash0},
    {3, 0x181000, 0x7f000, "tazmel", &sim_device_flash0},
};

struct ChipLock {
    ChipLock() { pthread_mutex_lock(&chip_mutex); }
    ~ChipLock() { pthread_mutex_unlock(&chip_mutex); }
};

void release_chip() {
    if (chip) {
        munmap(chip, sim::flash_chip_size);
        chip = nullptr;
    }
}

uint8_t *anonymous_chip() {
    void *p = mmap(nullptr, sim::flash_chip_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    memset(p, sim::flash_erase_value, sim::flash_chip_size);
    return (uint8_t *)p;
}

// Called with the chip lock held. A chip nobody attached is a new one.
bool ensure_chip() {
    if (!chip) {
        chip = anonymous_chip();
        chip_is_file = false;
    }
    return chip != nullptr;
}

off_t page_of(off_t offset) { return offset - offset % (off_t)sim::flash_page_size; }

// Called with the chip lock held, before each operation: any operation but
// the programming of the open page (or a read of the scratch page it is
// programmed from) shows that the page's rewrite is over.
void window_before(sim::FlashOp op, off_t offset, size_t len) {
    if (!window || window->page < 0) {
        return;
    }
    off_t page = window->page;
    bool inside = offset >= page && offset + (off_t)len <= page + (off_t)sim::flash_page_size;
    bool continues = (op == sim::FlashOp::write && inside) ||
                     (op == sim::FlashOp::read && (inside || page_of(offset) == drive_scratch_page));
    if (!continues) {
        window->page = -1;
    }
}

void window_after_write(off_t offset, size_t len) {
    if (window && window->page >= 0 && offset + (off_t)len == window->page + (off_t)sim::flash_page_size) {
        window->page = -1;
    }
}

bool in_chip(off_t offset, size_t len) {
    return offset >= 0 && (size_t)offset <= sim::flash_chip_size && len <= sim::flash_chip_size - (size_t)offset;
}

bool take_failure(sim::FlashOp op) {
    unsigned &n = fail_count[(int)op];
    if (n > 0) {
        n--;
        return true;
    }
    return false;
}

const flash_area *area_of(const flash_area *area) {
    for (const flash_area &a : areas) {
        if (&a == area) {
            return &a;
        }
    }
    return nullptr;
}

bool in_area(const flash_area *area, off_t off, size_t len) {
    return area_of(area) && off >= 0 && (size_t)off <= area->fa_size && len <= area->fa_size - (size_t)off;
}

} // namespace

namespace sim {

bool flash_attach_file(const char *path) {
    int fd = open(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return false;
    }
    // A short image is a chip whose missing part was never written.
    if ((size_t)st.st_size < flash_chip_size) {
        size_t missing = flash_chip_size - (size_t)st.st_size;
        uint8_t *erased = new uint8_t[missing];
        memset(erased, flash_erase_value, missing);
        ssize_t n = pwrite(fd, erased, missing, st.st_size);
        delete[] erased;
        if (n != (ssize_t)missing) {
            close(fd);
            return false;
        }
    }
    void *p = mmap(nullptr, flash_chip_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) {
        return false;
    }
    ChipLock lock;
    release_chip();
    chip = (uint8_t *)p;
    chip_is_file = true;
    return true;
}

bool flash_watch_file(const char *path) {
    int fd = open(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = ftruncate(fd, sizeof(Window)) == 0;
    void *p = ok ? mmap(nullptr, sizeof(Window), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    if (p == MAP_FAILED) {
        return false;
    }
    ChipLock lock;
    window = (Window *)p;
    if (window->magic == window_magic && window->page >= 0) {
        stats.window_kills++;
        sim::log_line("flash: the last run stopped inside the erase and programming of page 0x%06lx",
                      (unsigned long)window->page);
    }
    window->magic = window_magic;
    window->page = -1;
    return true;
}

void flash_attach_memory() {
    ChipLock lock;
    if (chip && !chip_is_file) {
        memset(chip, flash_erase_value, flash_chip_size);
    } else {
        release_chip();
        chip = anonymous_chip();
        chip_is_file = false;
    }
    stats = FlashStats{};
    memset(fail_count, 0, sizeof(fail_count));
}

FlashStats flash_stats() {
    ChipLock lock;
    return stats;
}

void flash_reset_stats() {
    ChipLock lock;
    stats = FlashStats{};
}

void flash_fail_next(FlashOp op, unsigned count) {
    ChipLock lock;
    fail_count[(int)op] = count;
}

} // namespace sim

extern "C" {

const struct device sim_device_flash0 = {"flash0", nullptr, nullptr};

int flash_read(const struct device *dev, off_t offset, void *data, size_t len) {
    if (dev != &sim_device_flash0 || !in_chip(offset, len)) {
        return -EINVAL;
    }
    ChipLock lock;
    window_before(sim::FlashOp::read, offset, len);
    if (!ensure_chip() || take_failure(sim::FlashOp::read)) {
        return -EIO;
    }
    memcpy(data, chip + offset, len);
    stats.reads++;
    return 0;
}

int flash_write(const struct device *dev, off_t offset, const void *data, size_t len) {
    if (dev != &sim_device_flash0 || !in_chip(offset, len)) {
        return -EINVAL;
    }
    ChipLock lock;
    window_before(sim::FlashOp::write, offset, len);
    if (!ensure_chip() || take_failure(sim::FlashOp::write)) {
        return -EIO;
    }
    const uint8_t *src = (const uint8_t *)data;
    uint8_t *dst = chip + offset;
    // Each byte can be programmed once after an erase: a write over a byte
    // that no longer reads erased is refused whole.
    for (size_t i = 0; i < len; i++) {
        if (dst[i] != sim::flash_erase_value) {
            stats.refused++;
            sim::log_line("flash: refused to program 0x%06lx: byte 0x%06lx was programmed since its page was erased",
                          (unsigned long)offset, (unsigned long)(offset + (off_t)i));
            return -EIO;
        }
    }
    memcpy(dst, src, len);
    stats.writes++;
    stats.bytes_written += len;
    window_after_write(offset, len);
    return 0;
}

int flash_erase(const struct device *dev, off_t offset, size_t size) {
    if (dev != &sim_device_flash0 || !in_chip(offset, size) || offset % sim::flash_page_size != 0 ||
        size % sim::flash_page_size != 0) {
        return -EINVAL;
    }
    ChipLock lock;
    window_before(sim::FlashOp::erase, offset, size);
    if (!ensure_chip() || take_failure(sim::FlashOp::erase)) {
        return -EIO;
    }
    // From here until the page is programmed again its old data exist only
    // in the drive's memory.
    if (window && size == sim::flash_page_size) {
        window->page = (int32_t)offset;
    }
    memset(chip + offset, sim::flash_erase_value, size);
    stats.erases += size / sim::flash_page_size;
    return 0;
}

const struct flash_parameters *flash_get_parameters(const struct device *dev) {
    return dev == &sim_device_flash0 ? &parameters : nullptr;
}

int flash_get_page_info_by_offs(const struct device *dev, off_t offset, struct flash_pages_info *info) {
    if (dev != &sim_device_flash0 || offset < 0 || (size_t)offset >= sim::flash_chip_size) {
        return -EINVAL;
    }
    info->index = (uint32_t)((size_t)offset / sim::flash_page_size);
    info->start_offset = (off_t)(info->index * sim::flash_page_size);
    info->size = sim::flash_page_size;
    return 0;
}

size_t flash_get_page_count(const struct device *dev) {
    return dev == &sim_device_flash0 ? sim::flash_chip_size / sim::flash_page_size : 0;
}

int flash_area_open(uint8_t id, const struct flash_area **area) {
    for (const flash_area &a : areas) {
        if (a.fa_id == id) {
            *area = &a;
            return 0;
        }
    }
    return -ENOENT;
}

void flash_area_close(const struct flash_area *) {}

const struct device *flash_area_get_device(const struct flash_area *area) {
    return area_of(area) ? area->fa_dev : nullptr;
}

int flash_area_read(const struct flash_area *area, off_t off, void *dst, size_t len) {
    if (!in_area(area, off, len)) {
        return -EINVAL;
    }
    return flash_read(area->fa_dev, area->fa_off + off, dst, len);
}

int flash_area_write(const struct flash_area *area, off_t off, const void *src, size_t len) {
    if (!in_area(area, off, len)) {
        return -EINVAL;
    }
    return flash_write(area->fa_dev, area->fa_off + off, src, len);
}

int flash_area_erase(const struct flash_area *area, off_t off, size_t len) {
    if (!in_area(area, off, len)) {
        return -EINVAL;
    }
    return flash_erase(area->fa_dev, area->fa_off + off, len);
}

} // extern "C"
