// The simulated NOR flash chip: 2 MiB in 4 KiB erase pages, kept in a mapped
// file or in memory; the flash driver on it and the board's fixed partitions.
// A byte can be programmed once after its page was erased; programming it
// again is refused. The chip notes in a small file (when given one) which
// page it is erasing and programming again, so that kills in that window can
// be counted. With the part's real timing an erase or a program takes as
// long as on the board, with the chip busy; a process killed meanwhile
// leaves the cells half done, as a power cut does. Tests can also cut the
// power at a chosen operation.
// The host's error numbers are not used: the platform header replaces them.
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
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
uint32_t page_erases[sim::flash_chip_size / sim::flash_page_size];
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

// The board's partition table. The journal page, the last of the space the
// firmware image may fill, notes the page replacements staged in the
// drive's scratch page.
const flash_area areas[] = {
    {0, 0x000000, 0x100, "second_stage_bootloader", &sim_device_flash0},
    {1, 0x000100, 0x17ef00, "code-partition", &sim_device_flash0},
    {2, 0x180000, 0x1000, "nvm", &sim_device_flash0},
    {3, 0x181000, 0x7f000, "tazmel", &sim_device_flash0},
    {4, 0x17f000, 0x1000, "flash-journal", &sim_device_flash0},
};

// The part's datasheet figures: a 4 KiB sector erase and a 256-byte page
// program, typical values.
constexpr uint64_t erase_ns = 45'000'000;
constexpr uint64_t program_ns = 400'000;
constexpr size_t program_page = 256;
sim::FlashTiming timing = sim::FlashTiming::instant;

// Operations (erases and programs) left before the power goes; the one that
// meets 0 is cut off half done. Negative: no cut planned.
long ops_until_cut = -1;
bool powered = true;
uint32_t noise_state = 0x2545f491;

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

// Bits that a half-done erase has already raised, or that a half-done
// program has not yet cleared.
uint8_t noise() {
    noise_state ^= noise_state << 13;
    noise_state ^= noise_state >> 17;
    noise_state ^= noise_state << 5;
    return (uint8_t)noise_state;
}

void half_erase(uint8_t *dst, size_t len) {
    for (size_t i = 0; i < len; i++) {
        dst[i] |= noise();
    }
}

void half_program(uint8_t *dst, const uint8_t *src, size_t len) {
    for (size_t i = 0; i < len; i++) {
        dst[i] &= (uint8_t)(src[i] | noise());
    }
}

void busy(uint64_t ns) {
    stats.busy_ns += ns;
    if (timing == sim::FlashTiming::real) {
        timespec ts = {(time_t)(ns / 1'000'000'000), (long)(ns % 1'000'000'000)};
        while (nanosleep(&ts, &ts) != 0) {
        }
    }
}

// Called with the chip lock held before an erase or a program: false when
// the power is off, or goes now (the operation then stops half done).
bool power_holds() {
    if (!powered) {
        return false;
    }
    if (ops_until_cut >= 0 && ops_until_cut-- == 0) {
        powered = false;
        return false;
    }
    return true;
}

size_t program_pages(off_t offset, size_t len) {
    if (len == 0) {
        return 0;
    }
    return (size_t)((offset + (off_t)len - 1) / (off_t)program_page - offset / (off_t)program_page) + 1;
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
    memset(page_erases, 0, sizeof(page_erases));
    memset(fail_count, 0, sizeof(fail_count));
    ops_until_cut = -1;
    powered = true;
}

FlashStats flash_stats() {
    ChipLock lock;
    return stats;
}

void flash_reset_stats() {
    ChipLock lock;
    stats = FlashStats{};
    memset(page_erases, 0, sizeof(page_erases));
}

uint32_t flash_page_erases(size_t chip_offset) {
    ChipLock lock;
    return chip_offset < flash_chip_size ? page_erases[chip_offset / flash_page_size] : 0;
}

void flash_fail_next(FlashOp op, unsigned count) {
    ChipLock lock;
    fail_count[(int)op] = count;
}

void flash_set_timing(FlashTiming t) {
    ChipLock lock;
    timing = t;
}

void flash_cut_power_after(long ops) {
    ChipLock lock;
    ops_until_cut = ops;
    powered = true;
}

bool flash_power_is_on() {
    ChipLock lock;
    return powered;
}

void flash_restore_power() {
    ChipLock lock;
    ops_until_cut = -1;
    powered = true;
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
    if (!powered || !ensure_chip() || take_failure(sim::FlashOp::read)) {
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
    if (!powered || !ensure_chip() || take_failure(sim::FlashOp::write)) {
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
    // Until the program ends, its bits are only partly cleared.
    bool holds = power_holds();
    if (!holds || timing == sim::FlashTiming::real) {
        half_program(dst, src, len);
    }
    if (!holds) {
        return -EIO;
    }
    busy(program_pages(offset, len) * program_ns);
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
    if (!powered || !ensure_chip() || take_failure(sim::FlashOp::erase)) {
        return -EIO;
    }
    // From here until the page is programmed again its old data exist only
    // elsewhere: in the drive's memory, or staged on the chip.
    if (window && size == sim::flash_page_size) {
        window->page = (int32_t)offset;
    }
    // Until the erase ends, the cells hold neither the old data nor the
    // erased value.
    bool holds = power_holds();
    if (!holds || timing == sim::FlashTiming::real) {
        half_erase(chip + offset, size);
    }
    if (!holds) {
        return -EIO;
    }
    busy(size / sim::flash_page_size * erase_ns);
    memset(chip + offset, sim::flash_erase_value, size);
    stats.erases += size / sim::flash_page_size;
    for (size_t p = 0; p < size / sim::flash_page_size; p++) {
        page_erases[(size_t)offset / sim::flash_page_size + p]++;
    }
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
