// The simulated flash chip behind the flash driver: what the program entry
// attaches it to, and the counters and faults the tests use. Firmware code
// never includes this header.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace sim {

constexpr size_t flash_chip_size = 2 * 1024 * 1024;
constexpr size_t flash_page_size = 4096;
constexpr uint8_t flash_erase_value = 0xff;

// The chip's contents live in this file (made 2 MiB long, the added part
// erased); changes reach the file as they happen, so they survive a reboot
// of the simulator and its end. False when the file cannot be opened.
bool flash_attach_file(const char *path);
// A chip of its own in memory, every byte erased; also resets the counters.
void flash_attach_memory();
// Keeps the erase-and-program window in this small file: the page being
// erased and programmed again, or none. A window found open when the file is
// taken means the last run was killed inside it (logged, and counted in
// window_kills). False when the file cannot be opened.
bool flash_watch_file(const char *path);

enum class FlashOp { read, write, erase };

struct FlashStats {
    uint64_t reads;
    uint64_t writes;
    uint64_t erases;         // pages erased
    uint64_t bytes_written;
    // Writes refused because a byte had been programmed since its page was
    // erased: a fault of the firmware.
    uint64_t refused;
    // Starts that found the window file open (flash_watch_file).
    uint64_t window_kills;
};
FlashStats flash_stats();
void flash_reset_stats();
// Makes the next `count` operations of this kind fail with -EIO, changing nothing.
void flash_fail_next(FlashOp op, unsigned count);

} // namespace sim
