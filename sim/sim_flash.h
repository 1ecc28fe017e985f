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
    // Time the chip spent busy with erases and programs at the part's real
    // timing, whether or not the simulation waits for it.
    uint64_t busy_ns;
};
FlashStats flash_stats();
void flash_reset_stats();
// Erases of the page holding this chip offset since the counters were reset.
uint32_t flash_page_erases(size_t chip_offset);
// Makes the next `count` operations of this kind fail with -EIO, changing nothing.
void flash_fail_next(FlashOp op, unsigned count);

// instant: erases and programs take no time (the default). real: each takes
// the part's time (45 ms per 4 KiB sector erase, 0.4 ms per 256-byte page
// program) with the chip busy, the cells half done meanwhile.
enum class FlashTiming { instant, real };
void flash_set_timing(FlashTiming timing);

// A power cut: after `ops` more erases and programs, the next one stops half
// done and the chip goes dead (every operation fails with -EIO, changing
// nothing) until flash_restore_power().
void flash_cut_power_after(long ops);
bool flash_power_is_on();
void flash_restore_power();

} // namespace sim
