// The RP2040 watchdog block's scratch registers as retained memory. They keep
// their contents across sys_reboot, which restarts the firmware as the chip's
// software and watchdog resets do; the RUN pin and power-on clear them, as
// the chip's chip-level reset does.
#include <zephyr/drivers/retained_mem.h>
#include <zephyr/sys/errno.h>

#include <string.h>

#include "sim/sim.h"

namespace {

uint8_t scratch[sim::scratch_size];

bool in_range(off_t offset, size_t size) {
    return offset >= 0 && (size_t)offset <= sizeof(scratch) && size <= sizeof(scratch) - (size_t)offset;
}

} // namespace

const struct device sim_device_watchdog_scratch = {"watchdog_scratch", nullptr, scratch};

namespace sim {

void scratch_get(uint8_t out[scratch_size]) { memcpy(out, scratch, sizeof(scratch)); }
void scratch_set(const uint8_t in[scratch_size]) { memcpy(scratch, in, sizeof(scratch)); }

void scratch_clear() {
    memset(scratch, 0, sizeof(scratch));
    log_line("watchdog scratch registers cleared");
}

} // namespace sim

extern "C" {

ssize_t retained_mem_size(const struct device *dev) {
    return dev == &sim_device_watchdog_scratch ? (ssize_t)sizeof(scratch) : -ENODEV;
}

int retained_mem_read(const struct device *dev, off_t offset, uint8_t *buffer, size_t size) {
    if (dev != &sim_device_watchdog_scratch) {
        return -ENODEV;
    }
    if (!in_range(offset, size)) {
        return -EINVAL;
    }
    memcpy(buffer, scratch + offset, size);
    return 0;
}

int retained_mem_write(const struct device *dev, off_t offset, const uint8_t *buffer, size_t size) {
    if (dev != &sim_device_watchdog_scratch) {
        return -ENODEV;
    }
    if (!in_range(offset, size)) {
        return -EINVAL;
    }
    memcpy(scratch + offset, buffer, size);
    return 0;
}

int retained_mem_clear(const struct device *dev) {
    if (dev != &sim_device_watchdog_scratch) {
        return -ENODEV;
    }
    memset(scratch, 0, sizeof(scratch));
    return 0;
}

} // extern "C"
