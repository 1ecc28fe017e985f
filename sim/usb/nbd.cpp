// The mass-storage function's host side: an NBD server on a Unix socket
// (fixed newstyle handshake; read, write, flush and disconnect with simple
// replies). Any NBD client is the USB host: its reads and writes become the
// disk's read and write operations, its flush the host's sync. The server
// runs on a thread of its own, as the mass-storage class does on the board,
// and reaches the firmware only through the disk's operations.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <zephyr/storage/disk_access.h>

#include "sim/sim.h"
#include "sim/usb/usb.h"

namespace {

// Serves one disk to one NBD client at a time. nbd_start opens the socket and starts
// server_thread, which accepts a client and passes it to serve; that runs handshake to agree on
// the export, then answers requests one by one until the client leaves. Byte ranges from the wire
// become sector operations in disk_read and disk_write. A Server lives as long as its thread, and
// its initialised flag carries over from one client to the next. Each step must consume exactly
// the bytes the client sent, or the next header would be read from the wrong place.
constexpr uint64_t nbd_magic = 0x4e42444d41474943ull;   // "NBDMAGIC"
constexpr uint64_t opt_magic = 0x49484156454f5054ull;   // "IHAVEOPT"
constexpr uint64_t reply_magic = 0x3e889045565a9ull;
constexpr uint32_t request_magic = 0x25609513;
constexpr uint32_t simple_reply_magic = 0x67446698;

constexpr uint16_t flag_fixed_newstyle = 1, flag_no_zeroes = 2;
constexpr uint16_t tflag_has_flags = 1, tflag_read_only = 2, tflag_send_flush = 4;

constexpr uint32_t opt_export_name = 1, opt_abort = 2, opt_list = 3, opt_info = 6, opt_go = 7;
constexpr uint32_t rep_ack = 1, rep_server = 2, rep_info = 3;
constexpr uint32_t rep_err_unsup = 0x80000001, rep_err_policy = 0x80000002, rep_err_invalid = 0x80000003,
                   rep_err_unknown = 0x80000006;
constexpr uint16_t info_export = 0, info_block_size = 3;

constexpr uint16_t cmd_read = 0, cmd_write = 1, cmd_disc = 2, cmd_flush = 3;
constexpr uint32_t err_perm = 1, err_io = 5, err_inval = 22;

// disk_bytes and the range arithmetic in disk_read and disk_write take the disk's sectors to be
// this long.
constexpr uint32_t sector = 512;
// Announced to clients in handshake as the largest block and enforced in serve; both use this
// constant, so they agree.
constexpr uint32_t max_request = 32u << 20;

struct Server {
    std::string path;
    disk_info *disk;
    int listen_fd;
    bool initialised;
};

// ---- wire helpers (big-endian) ----

bool read_all(int fd, void *buf, size_t len) {
    uint8_t *p = (uint8_t *)buf;
    while (len > 0) {
        ssize_t n = read(fd, p, len);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the peer closed the connection. It counts as a failure even after some bytes
        // have come, so a caller never works on a cut-off message.
        if (n <= 0) {
            return false;
        }
        p += n;
        len -= (size_t)n;
    }
    return true;
}

bool write_all(int fd, const void *buf, size_t len) {
    const uint8_t *p = (const uint8_t *)buf;
    while (len > 0) {
        // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE.
        ssize_t n = send(fd, p, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        len -= (size_t)n;
    }
    return true;
}

void put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back((uint8_t)(v >> 8));
    out.push_back((uint8_t)v);
}
void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, (uint16_t)(v >> 16));
    put16(out, (uint16_t)v);
}
void put64(std::vector<uint8_t> &out, uint64_t v) {
    put32(out, (uint32_t)(v >> 32));
    put32(out, (uint32_t)v);
}
uint16_t get16(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }
uint32_t get32(const uint8_t *p) { return (uint32_t)get16(p) << 16 | get16(p + 2); }
uint64_t get64(const uint8_t *p) { return (uint64_t)get32(p) << 32 | get32(p + 4); }

// Sends a 20-byte header (magic 8, option 4, type 4, length 4) and then the data. False means that
// the client is gone, and callers give up on the handshake.
bool option_reply(int fd, uint32_t option, uint32_t type, const std::vector<uint8_t> &data = {}) {
    std::vector<uint8_t> out;
    put64(out, reply_magic);
    put32(out, option);
    put32(out, type);
    put32(out, (uint32_t)data.size());
    out.insert(out.end(), data.begin(), data.end());
    return write_all(fd, out.data(), out.size());
}

// ---- the disk ----

uint64_t disk_bytes(Server *s) {
    uint32_t count = 0;
    // A failed query gives size 0, which handshake treats as having no medium.
    if (s->disk->ops->ioctl(s->disk, DISK_IOCTL_GET_SECTOR_COUNT, &count) != 0) {
        return 0;
    }
    return (uint64_t)count * sector;
}

// Asks the disk afresh each time, so disk_write notices protection that began after the handshake.
bool write_protected(Server *s) { return (s->disk->ops->status(s->disk) & DISK_STATUS_WR_PROTECT) != 0; }

uint32_t error_of(int r) {
    if (r == 0) {
        return 0;
    }
    // The platform's numbers: EPERM 1, EACCES 13, EROFS 30 mean the medium is protected.
    return (r == -1 || r == -13 || r == -30) ? err_perm : err_io;
}

// Byte ranges on a disk of sectors: whole sectors go straight through, the
// partial ones at either end are read, changed and written back.
uint32_t disk_read(Server *s, uint64_t offset, uint32_t len, uint8_t *out) {
    // last is one past the final sector touched, rounded up. Offset 700 and length 1000 give first
    // 1 and last (1700 + 511) / 512 = 4: three sectors are read, and the wanted bytes begin at 700
    // - 512 = 188 in the buffer.
    uint64_t first = offset / sector, last = (offset + len + sector - 1) / sector;
    std::vector<uint8_t> buf((size_t)(last - first) * sector);
    int r = s->disk->ops->read(s->disk, buf.data(), (uint32_t)first, (uint32_t)(last - first));
    if (r != 0) {
        return error_of(r);
    }
    memcpy(out, buf.data() + (offset - first * sector), len);
    return 0;
}

uint32_t disk_write(Server *s, uint64_t offset, uint32_t len, const uint8_t *data) {
    if (write_protected(s)) {
        return err_perm;
    }
    uint64_t first = offset / sector, last = (offset + len + sector - 1) / sector;
    uint32_t count = (uint32_t)(last - first);
    // Both ends lie on sector borders, so there is nothing to preserve and the read can be
    // skipped.
    if (offset % sector == 0 && len % sector == 0) {
        return error_of(s->disk->ops->write(s->disk, data, (uint32_t)first, count));
    }
    std::vector<uint8_t> buf((size_t)count * sector);
    int r = s->disk->ops->read(s->disk, buf.data(), (uint32_t)first, count);
    if (r != 0) {
        return error_of(r);
    }
    // Only the client's bytes change; the rest of the buffer is what the read returned. Offset 700
    // and length 100 replace bytes 188 to 287 of sector 1, and the whole sector is written back.
    memcpy(buf.data() + (offset - first * sector), data, len);
    return error_of(s->disk->ops->write(s->disk, buf.data(), (uint32_t)first, count));
}

uint32_t disk_sync(Server *s) { return error_of(s->disk->ops->ioctl(s->disk, DISK_IOCTL_CTRL_SYNC, nullptr)); }

// ---- one client ----

// Option haggling; true when the client moved on to transmission.
bool handshake(Server *s, int fd, uint16_t *tflags, uint64_t *size) {
    std::vector<uint8_t> hello;
    put64(hello, nbd_magic);
    put64(hello, opt_magic);
    put16(hello, flag_fixed_newstyle | flag_no_zeroes);
    uint8_t cflags_buf[4];
    if (!write_all(fd, hello.data(), hello.size()) || !read_all(fd, cflags_buf, 4)) {
        return false;
    }
    uint32_t cflags = get32(cflags_buf);
    // The option replies below follow the fixed newstyle rules, so a client that does not confirm
    // them is dropped.
    if (!(cflags & flag_fixed_newstyle)) {
        return false;
    }
    for (;;) {
        uint8_t head[16];
        if (!read_all(fd, head, sizeof(head)) || get64(head) != opt_magic) {
            return false;
        }
        uint32_t option = get32(head + 8), len = get32(head + 12);
        // The length comes from the client and sizes the buffer below, so it is limited before
        // anything is allocated.
        if (len > 4096) {
            return false;
        }
        std::vector<uint8_t> data(len);
        // The data is read even for options that are then refused; otherwise the next header would
        // be taken from the middle of it.
        if (len && !read_all(fd, data.data(), len)) {
            return false;
        }
        if (option == opt_abort) {
            option_reply(fd, option, rep_ack);
            return false;
        }
        if (option == opt_list) {
            std::vector<uint8_t> name;
            put32(name, 6);
            name.insert(name.end(), {'T', 'A', 'Z', 'M', 'E', 'L'});
            if (!option_reply(fd, option, rep_server, name) || !option_reply(fd, option, rep_ack)) {
                return false;
            }
            continue;
        }
        if (option != opt_export_name && option != opt_info && option != opt_go) {
            if (!option_reply(fd, option, rep_err_unsup)) {
                return false;
            }
            continue;
        }
        // The one export answers to any name (libnbd's default is "").
        if (option != opt_export_name && (len < 6 || get32(data.data()) > len - 6)) {
            // The data holds a 4-byte name length, the name and a 2-byte request count, so 6 bytes
            // is the least. The len < 6 test comes first because len - 6 would wrap around
            // otherwise. With len 6, name length 0 passes and 1 is refused.
            if (!option_reply(fd, option, rep_err_invalid)) {
                return false;
            }
            continue;
        }
        // The disk is initialised when a client first asks for the export, and once for all
        // clients. The status read next decides whether it worked.
        if (!s->initialised) {
            s->disk->ops->init(s->disk);
            s->initialised = true;
        }
        int status = s->disk->ops->status(s->disk);
        *size = disk_bytes(s);
        if ((status & (DISK_STATUS_NOMEDIA | DISK_STATUS_UNINIT)) || *size == 0) {
            // This option has no error reply in the protocol, so closing the connection is the
            // only way to refuse. The other two get an error and may try again.
            if (option == opt_export_name) {
                return false;
            }
            if (!option_reply(fd, option, rep_err_unknown)) {
                return false;
            }
            continue;
        }
        *tflags = tflag_has_flags | tflag_send_flush | ((status & DISK_STATUS_WR_PROTECT) ? tflag_read_only : 0);
        if (option == opt_export_name) {
            std::vector<uint8_t> out;
            put64(out, *size);
            put16(out, *tflags);
            // The reply is 8 bytes of size and 2 of flags, without the option header; clients that
            // did not opt out also expect 124 zero bytes, 134 in all.
            if (!(cflags & flag_no_zeroes)) {
                out.resize(out.size() + 124, 0);
            }
            return write_all(fd, out.data(), out.size());
        }
        std::vector<uint8_t> info;
        put16(info, info_export);
        put64(info, *size);
        put16(info, *tflags);
        std::vector<uint8_t> sizes;
        put16(sizes, info_block_size);
        // Minimum, preferred and maximum block size. A minimum of 1 is possible because disk_read
        // and disk_write handle partial sectors.
        put32(sizes, 1);
        put32(sizes, 4096);
        put32(sizes, max_request);
        if (!option_reply(fd, option, rep_info, info) || !option_reply(fd, option, rep_info, sizes) ||
            !option_reply(fd, option, rep_ack)) {
            return false;
        }
        // opt_info only asks, so the haggling goes on; opt_go ends it and starts transmission.
        if (option == opt_go) {
            return true;
        }
    }
    (void)rep_err_policy;
}

void serve(Server *s, int fd) {
    uint16_t tflags = 0;
    uint64_t size = 0;
    if (!handshake(s, fd, &tflags, &size)) {
        return;
    }
    sim::log_line("usb: drive host connected (%s)", (tflags & tflag_read_only) ? "write-protected" : "writable");
    bool unsynced = false; // writes since the last flush
    std::vector<uint8_t> buf;
    for (;;) {
        uint8_t req[28];
        // A request is 28 bytes: magic at 0, command flags at 4, type at 6, handle at 8, offset at
        // 16, length at 24. After a wrong magic the position in the stream is unknown, so the
        // connection ends.
        if (!read_all(fd, req, sizeof(req)) || get32(req) != request_magic) {
            break;
        }
        uint16_t type = get16(req + 6);
        uint64_t handle = get64(req + 8), offset = get64(req + 16);
        uint32_t len = get32(req + 24);
        if (type == cmd_disc) {
            break;
        }
        // Written with size - offset because offset + len could wrap around in 64 bits; offset <=
        // size is tested first, so the subtraction cannot. With size 1024 and offset 1000, length
        // 24 passes and 25 does not.
        bool in_range = len <= max_request && offset <= size && len <= size - offset;
        if (type == cmd_write && len > max_request) {
            break; // its data cannot be skipped sensibly
        }
        uint32_t error = 0;
        buf.assign(type == cmd_read || type == cmd_write ? len : 0, 0);
        // A write's data is taken off the socket before its range or protection is judged, so a
        // refused write still leaves the next request in place.
        if (type == cmd_write && len && !read_all(fd, buf.data(), len)) {
            break;
        }
        if (type == cmd_read) {
            error = in_range ? disk_read(s, offset, len, buf.data()) : err_inval;
        } else if (type == cmd_write) {
            error = !in_range ? err_inval : (tflags & tflag_read_only) ? err_perm : disk_write(s, offset, len, buf.data());
            unsynced = unsynced || error == 0;
        } else if (type == cmd_flush) {
            error = disk_sync(s);
            unsynced = false;
        } else {
            error = err_inval;
        }
        std::vector<uint8_t> reply;
        put32(reply, simple_reply_magic);
        put32(reply, error);
        put64(reply, handle);
        // A failed read is answered by the header alone; the client expects data only when the
        // error is 0.
        if (type == cmd_read && error == 0) {
            reply.insert(reply.end(), buf.begin(), buf.end());
        }
        if (!write_all(fd, reply.data(), reply.size())) {
            break;
        }
    }
    // A host that goes away after writing (ejected, or its cable pulled)
    // has its writes committed, as a desktop syncs a drive before removal.
    if (unsynced) {
        disk_sync(s);
    }
    sim::log_line("usb: drive host disconnected");
}

void *server_thread(void *arg) {
    Server *s = (Server *)arg;
    for (;;) {
        // While serve runs, nothing is accepted, so further clients wait in the listen queue.
        // SOCK_CLOEXEC makes a reboot's execv close the connection, which the host sees as a
        // disconnect.
        int fd = accept4(s->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            sim::log_line("usb: drive socket: %s", strerror(errno));
            return nullptr;
        }
        serve(s, fd);
        close(fd);
    }
}

} // namespace

namespace sim {

void nbd_start(const char *path, disk_info *disk) {
    Server *s = new Server{path, disk, -1, false};
    sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    // The test uses >= because the terminating zero must fit in sun_path as well.
    if (strlen(path) >= sizeof(addr.sun_path)) {
        sim::log_line("usb: drive socket path too long: %s", path);
        return;
    }
    strcpy(addr.sun_path, path);
    // A reset closes the old listener with the old program image.
    s->listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // bind fails when the name already exists, and a socket file stays behind after its listener
    // is gone.
    unlink(path);
    if (s->listen_fd < 0 || bind(s->listen_fd, (sockaddr *)&addr, sizeof(addr)) != 0 || listen(s->listen_fd, 4) != 0) {
        sim::log_line("usb: cannot serve the drive on %s: %s", path, strerror(errno));
        return;
    }
    sim::log_line("usb: drive TAZMEL served over NBD on %s", path);
    pthread_t thread;
    // The thread takes over the Server and uses it for as long as it accepts clients.
    pthread_create(&thread, nullptr, server_thread, s);
    pthread_detach(thread);
}

} // namespace sim
