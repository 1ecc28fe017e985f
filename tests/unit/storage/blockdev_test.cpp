// Block devices written in Python as the FAT library's glue calls them: the
// buffer each method gets is a heap bytearray of its own, long transfers are
// split into pieces of at most 4 KB, and no Python runs while the heap is
// locked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extmod/vfs_fat.h"
#include "py/gc.h"
#include "py/objarray.h"
#include "storage_support.h"

namespace {

struct Blockdev : Interp {
    Blockdev() { heap_size = 64 * 1024; }
};

// A device whose block n holds bytes (n + i) & 0xff, logging each call as
// "r n len" or "w n len" and keeping every buffer it was given.
const char *const device_src =
    "class Dev:\n"
    "    def __init__(self, size):\n"
    "        self.size = size\n"
    "        self.log = []\n"
    "        self.kept = []\n"
    "        self.written = {}\n"
    "    def readblocks(self, n, buf):\n"
    "        self.log.append('r %d %d' % (n, len(buf)))\n"
    "        self.kept.append(buf)\n"
    "        for i in range(len(buf)):\n"
    "            buf[i] = (n + i // self.size + i % self.size) & 0xff\n"
    "    def writeblocks(self, n, buf):\n"
    "        self.log.append('w %d %d' % (n, len(buf)))\n"
    "        self.kept.append(buf)\n"
    "        self.written[n] = bytes(buf)\n"
    "    def ioctl(self, op, arg):\n"
    "        return self.size if op == 5 else None\n";

// Byte i of the blocks read from block `first` (as the device fills them).
uint8_t expected_byte(size_t first, size_t size, size_t i) { return (uint8_t)(first + i / size + i % size); }

std::string log_of(ov_obj_t dev) {
    ov_obj_t log = ov_load_attr(dev, qstr_from_str("log"));
    return print_to_string(log, PRINT_STR);
}

TEST_F(Blockdev, LongTransfersReachTheDeviceInPiecesOfTheirOwn) {
    struct Case {
        size_t block_size, first, count;
        const char *log;
    } cases[] = {
        {512, 3, 20, "['r 3 4096', 'r 11 4096', 'r 19 2048', 'w 3 4096', 'w 11 4096', 'w 19 2048']"},
        {512, 0, 1, "['r 0 512', 'w 0 512']"},
        {512, 7, 8, "['r 7 4096', 'w 7 4096']"},
        {4096, 2, 3, "['r 2 4096', 'r 3 4096', 'r 4 4096', 'w 2 4096', 'w 3 4096', 'w 4 4096']"},
        {8192, 5, 2, "['r 5 8192', 'r 6 8192', 'w 5 8192', 'w 6 8192']"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(run_python(std::string(device_src) + "dev = Dev(" + std::to_string(c.block_size) + ")\n"), "");
        ov_obj_t dev = ov_load_global(qstr_from_str("dev"));
        ov_vfs_blockdev_t bdev = {};
        bdev.block_size = c.block_size;
        std::vector<uint8_t> buf(c.block_size * c.count, 0xee);
        int read = -1, written = -1;
        ov_obj_t exc = catch_raise([&] {
            ov_vfs_blockdev_init(&bdev, dev);
            read = ov_vfs_blockdev_read(&bdev, c.first, c.count, buf.data());
            written = ov_vfs_blockdev_write(&bdev, c.first, c.count, buf.data());
        });
        ASSERT_EQ(exc, OV_OBJ_NULL) << exception_text(exc);
        EXPECT_EQ(read, 0);
        EXPECT_EQ(written, 0);
        EXPECT_EQ(log_of(dev), c.log) << c.block_size << " " << c.count;
        for (size_t i = 0; i < buf.size(); i++) {
            ASSERT_EQ(buf[i], expected_byte(c.first, c.block_size, i)) << "byte " << i;
        }
        // What was written reached the device whole, piece by piece.
        std::string check = "data = b''.join(dev.written[n] for n in sorted(dev.written))\n"
                            "assert len(data) == " +
                            std::to_string(buf.size()) +
                            ", len(data)\n"
                            // The kept buffers are heap bytearrays that stay usable.
                            "assert all(type(b) is bytearray and len(b) % dev.size == 0 for b in dev.kept)\n"
                            "for b in dev.kept:\n"
                            "    b[0] = b[0]\n";
        EXPECT_EQ(run_python(check), "");
        std::string data;
        ov_obj_t data_obj = ov_load_global(qstr_from_str("data"));
        ov_buffer_info_t info;
        ASSERT_TRUE(ov_get_buffer(data_obj, &info, OV_BUFFER_READ));
        EXPECT_EQ(memcmp(info.buf, buf.data(), buf.size()), 0);
    }
}

TEST_F(Blockdev, NoPythonRunsWhileTheHeapIsLocked) {
    ASSERT_EQ(run_python(std::string(device_src) + "dev = Dev(512)\n"), "");
    ov_obj_t dev = ov_load_global(qstr_from_str("dev"));
    ov_vfs_blockdev_t bdev = {};
    bdev.block_size = 512;
    uint8_t buf[512] = {};
    int read = 0, written = 0;
    ov_obj_t answer = OV_OBJ_NULL;
    ov_obj_t exc = catch_raise([&] {
        ov_vfs_blockdev_init(&bdev, dev);
        gc_lock();
        read = ov_vfs_blockdev_read(&bdev, 0, 1, buf);
        written = ov_vfs_blockdev_write(&bdev, 0, 1, buf);
        answer = ov_vfs_blockdev_ioctl(&bdev, BDEV_IOCTL_BLOCK_SIZE, 0);
        gc_unlock();
    });
    ASSERT_EQ(exc, OV_OBJ_NULL) << exception_text(exc);
    EXPECT_EQ(read, -5);
    EXPECT_EQ(written, -5);
    EXPECT_EQ(answer, ov_const_none);
    EXPECT_EQ(log_of(dev), "[]");
}

TEST_F(Blockdev, AnExceptionFromTheDeviceReachesTheCallerAndReleasesTheHold) {
    // After the exception, a collection that finds a file left open on a
    // Python device still writes it: nothing holds the put-off finalisers.
    std::string src = std::string(device_src) +
                      "class Failing(Dev):\n"
                      "    def readblocks(self, n, buf):\n"
                      "        raise ValueError('device fault')\n"
                      "dev = Failing(512)\n";
    ASSERT_EQ(run_python(src), "");
    ov_obj_t dev = ov_load_global(qstr_from_str("dev"));
    ov_vfs_blockdev_t bdev = {};
    bdev.block_size = 512;
    uint8_t buf[512] = {};
    ov_obj_t exc = catch_raise([&] {
        ov_vfs_blockdev_init(&bdev, dev);
        ov_vfs_blockdev_read(&bdev, 0, 1, buf);
    });
    EXPECT_EQ(exception_text(exc), "ValueError: device fault");
    std::string files = "import gc, storage\n"
                        "class Ram:\n"
                        "    def __init__(self):\n"
                        "        self.data = bytearray(512 * 64)\n"
                        "    def readblocks(self, n, buf):\n"
                        "        buf[:] = self.data[n * 512:n * 512 + len(buf)]\n"
                        "    def writeblocks(self, n, buf):\n"
                        "        self.data[n * 512:n * 512 + len(buf)] = bytes(buf)\n"
                        "    def ioctl(self, op, arg):\n"
                        "        return 64 if op == 4 else None\n"
                        "ram = Ram()\n"
                        "storage.VfsFat.mkfs(ram)\n"
                        "fs = storage.VfsFat(ram)\n"
                        "def leave():\n"
                        "    fs.open('/left.txt', 'w').write('left open' * 20)\n"
                        "leave()\n"
                        "gc.collect()\n"
                        "assert fs.stat('/left.txt')[6] == 180, fs.stat('/left.txt')\n";
    EXPECT_EQ(run_python(files), "");
}

} // namespace
