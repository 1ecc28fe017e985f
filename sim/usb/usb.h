// Inside the simulated USB device: the mass-storage function's NBD server.
#pragma once

struct disk_info;

namespace sim {

// Serves `disk` over the NBD protocol on a Unix socket at `path`, on a
// thread of its own (the mass-storage class's thread).
void nbd_start(const char *path, disk_info *disk);

} // namespace sim
