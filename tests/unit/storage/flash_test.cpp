// The drive's block device over the simulated chip: the synthetic boot
// record, the disk's ioctl answers, the one-page write-back cache (one erase
// per page and flush, erased blocks programmed directly, erased rows left
// alone), the scratch page when RAM is short, flash failures, and the USB
// thread writing beside the main thread.
#include <gtest/gtest.h>

#include <string.h>

#include <thread>
#include <vector>

#include <zephyr/storage/flash_map.h>

#include "extmod/vfs_fat.h"
#include "storage_support.h"
#include "supervisor/port.h"

namespace {

constexpr uint32_t BS = 512;
constexpr uint32_t drive_blocks = 1008;

std::vector<uint8_t> block_of(uint8_t fill) { return std::vector<uint8_t>(BS, fill); }

// What the chip holds at a drive block, past the cache.
std::vector<uint8_t> chip_block(uint32_t block) {
    const flash_area *area;
    EXPECT_EQ(flash_area_open(3, &area), 0);
    std::vector<uint8_t> out(BS);
    EXPECT_EQ(flash_area_read(area, (off_t)(block * BS), out.data(), BS), 0);
    return out;
}

// Puts data on the chip directly, as an earlier run would have left it.
void chip_program(uint32_t block, uint8_t fill) {
    const flash_area *area;
    ASSERT_EQ(flash_area_open(3, &area), 0);
    std::vector<uint8_t> data = block_of(fill);
    ASSERT_EQ(flash_area_write(area, (off_t)(block * BS), data.data(), BS), 0);
}

struct Flash : ::testing::Test {
    void SetUp() override { fresh_chip(); }
    void TearDown() override {
        supervisor_flash_release_cache();
        EXPECT_EQ(sim::flash_stats().refused, 0u) << "a byte was programmed twice";
    }
};

TEST_F(Flash, GeometryAndTheSyntheticBootRecord) {
    EXPECT_EQ(supervisor_flash_get_block_size(), BS);
    EXPECT_EQ(supervisor_flash_get_block_count(), drive_blocks);
    uint8_t mbr[BS];
    memset(mbr, 0xaa, sizeof(mbr));
    ASSERT_EQ(flash_read_blocks(OV_OBJ_NULL, mbr, 0, 1), 0u);
    for (int i = 0; i < 446; i++) {
        ASSERT_EQ(mbr[i], 0) << i;
    }
    const uint8_t entry[16] = {0x00, 0xff, 0xff, 0xff, 0x06, 0xff, 0xff, 0xff, 1, 0, 0, 0, 0xf0, 0x03, 0, 0};
    EXPECT_EQ(memcmp(mbr + 446, entry, 16), 0);
    for (int i = 462; i < 510; i++) {
        ASSERT_EQ(mbr[i], 0) << i;
    }
    EXPECT_EQ(mbr[510], 0x55);
    EXPECT_EQ(mbr[511], 0xaa);

    // Block n of the disk is flash block n - 1, also in a read that spans both.
    chip_program(0, 0x11);
    uint8_t two[2 * BS];
    ASSERT_EQ(flash_read_blocks(OV_OBJ_NULL, two, 0, 2), 0u);
    EXPECT_EQ(memcmp(two, mbr, BS), 0);
    EXPECT_EQ(std::vector<uint8_t>(two + BS, two + 2 * BS), block_of(0x11));

    // The disk's ioctl answers.
    struct Case {
        size_t cmd;
        bool handled;
        ov_uint_t value;
    } cases[] = {
        {BDEV_IOCTL_INIT, true, 0},       {BDEV_IOCTL_DEINIT, true, 0},      {BDEV_IOCTL_SYNC, true, 0},
        {BDEV_IOCTL_BLOCK_COUNT, true, 1009}, {BDEV_IOCTL_BLOCK_SIZE, true, 512}, {6, false, 0},
        {0, false, 0},
    };
    for (const Case &c : cases) {
        ov_uint_t out = 77;
        EXPECT_EQ(flash_ioctl(OV_OBJ_NULL, c.cmd, 0, &out), c.handled) << c.cmd;
        EXPECT_EQ(out, c.value) << c.cmd;
    }
}

TEST_F(Flash, TheBootRecordCannotBeWritten) {
    std::vector<uint8_t> two(2 * BS, 0x22);
    EXPECT_EQ(flash_write_blocks(OV_OBJ_NULL, two.data(), 0, 1), 0u); // accepted, discarded
    EXPECT_EQ(flash_write_blocks(OV_OBJ_NULL, two.data(), 0, 2), 1u); // refused whole
    supervisor_flash_flush();
    EXPECT_EQ(sim::flash_stats().writes, 0u);
    EXPECT_EQ(chip_block(0), block_of(0xff));
    uint8_t mbr[BS];
    flash_read_blocks(OV_OBJ_NULL, mbr, 0, 1);
    EXPECT_EQ(mbr[510], 0x55);
}

TEST_F(Flash, BlocksOutsideTheDriveFail) {
    std::vector<uint8_t> b = block_of(1);
    EXPECT_EQ(supervisor_flash_write_blocks(b.data(), drive_blocks, 1), 1u);
    EXPECT_EQ(supervisor_flash_read_blocks(b.data(), drive_blocks, 1), 1u);
    std::vector<uint8_t> two(2 * BS, 1);
    EXPECT_EQ(supervisor_flash_write_blocks(two.data(), drive_blocks - 1, 2), 1u);
    // The disk has one block more: the boot record.
    EXPECT_EQ(flash_read_blocks(OV_OBJ_NULL, b.data(), drive_blocks, 1), 0u);
    EXPECT_EQ(flash_read_blocks(OV_OBJ_NULL, b.data(), drive_blocks + 1, 1), 1u);
}

TEST_F(Flash, ErasedBlocksAreProgrammedWithoutTheCacheOrAnErase) {
    std::vector<uint8_t> b = block_of(0x33);
    ASSERT_EQ(supervisor_flash_write_blocks(b.data(), 5, 1), 0u);
    EXPECT_EQ(chip_block(5), b) << "on the chip at once";
    supervisor_flash_flush();
    EXPECT_EQ(sim::flash_stats().erases, 0u);
    EXPECT_EQ(sim::flash_stats().writes, 1u);
}

TEST_F(Flash, WritesToOnePageCostOneEraseAtTheFlush) {
    // Blocks 8..15 form the drive's second erase page; two of them hold data.
    chip_program(8, 0x40);
    chip_program(9, 0x41);
    sim::flash_reset_stats();
    std::vector<uint8_t> a = block_of(0x50), c = block_of(0x51);
    ASSERT_EQ(supervisor_flash_write_blocks(a.data(), 8, 1), 0u);
    ASSERT_EQ(supervisor_flash_write_blocks(c.data(), 9, 1), 0u);
    ASSERT_EQ(supervisor_flash_write_blocks(a.data(), 9, 1), 0u); // rewritten before the flush
    EXPECT_EQ(sim::flash_stats().erases, 0u) << "nothing reaches the chip before the flush";
    EXPECT_EQ(chip_block(9), block_of(0x41));
    // Reads see the cache.
    std::vector<uint8_t> got(BS);
    ASSERT_EQ(supervisor_flash_read_blocks(got.data(), 9, 1), 0u);
    EXPECT_EQ(got, a);

    supervisor_flash_flush();
    // The page once, and the scratch page it is staged in once.
    EXPECT_EQ(drive_page_erases(1), 1u);
    EXPECT_EQ(sim::flash_page_erases(scratch_offset), 1u);
    EXPECT_EQ(sim::flash_stats().erases, 2u);
    // Staging programs the eight scratch rows and the journal's record and
    // done mark; the six erased rows of the page are not programmed again.
    EXPECT_EQ(sim::flash_stats().writes, 8u + 2u + 2u);
    EXPECT_EQ(chip_block(8), a);
    EXPECT_EQ(chip_block(9), a);
    EXPECT_EQ(chip_block(10), block_of(0xff));

    // A flush with nothing dirty erases nothing; releasing the cache keeps the data.
    supervisor_flash_flush();
    supervisor_flash_release_cache();
    EXPECT_EQ(sim::flash_stats().erases, 2u);
    ASSERT_EQ(supervisor_flash_read_blocks(got.data(), 8, 1), 0u);
    EXPECT_EQ(got, a);
}

TEST_F(Flash, MovingToAnotherPageWritesTheCachedOneBack) {
    chip_program(0, 1);
    chip_program(8, 2);
    sim::flash_reset_stats();
    std::vector<uint8_t> x = block_of(0x70), y = block_of(0x71);
    supervisor_flash_write_blocks(x.data(), 0, 1);
    supervisor_flash_write_blocks(y.data(), 8, 1); // page 0 goes to the chip
    EXPECT_EQ(drive_page_erases(0), 1u);
    EXPECT_EQ(drive_page_erases(1), 0u);
    EXPECT_EQ(chip_block(0), x);
    supervisor_flash_flush();
    EXPECT_EQ(drive_page_erases(1), 1u);
    EXPECT_EQ(sim::flash_page_erases(scratch_offset), 2u);
    EXPECT_EQ(chip_block(8), y);
}

TEST_F(Flash, FlushFailuresKeepEverythingCached) {
    chip_program(16, 1);
    chip_program(17, 2);
    std::vector<uint8_t> d = block_of(0x60);
    supervisor_flash_write_blocks(d.data(), 16, 1);
    for (sim::FlashOp op : {sim::FlashOp::read, sim::FlashOp::erase, sim::FlashOp::write}) {
        sim::flash_fail_next(op, 1);
        supervisor_flash_flush();
        std::vector<uint8_t> got(BS);
        sim::flash_fail_next(op, 0);
        ASSERT_EQ(supervisor_flash_read_blocks(got.data(), 16, 1), 0u) << (int)op;
        EXPECT_EQ(got, d) << (int)op;
    }
    supervisor_flash_flush();
    EXPECT_EQ(chip_block(16), d);
    EXPECT_EQ(chip_block(17), block_of(2)) << "rows read back from the chip survive the retries";
}

// Takes the port pool until less than a cache buffer is left.
struct PoolHog {
    std::vector<void *> blocks;
    PoolHog() {
        for (size_t size = 64 * 1024; size >= 64; size /= 2) {
            while (void *p = port_malloc(size, false)) {
                blocks.push_back(p);
            }
        }
    }
    ~PoolHog() {
        for (void *p : blocks) {
            port_free(p);
        }
    }
};

TEST_F(Flash, WithoutRamTheScratchPageStandsInForTheCache) {
    chip_program(24, 1);
    chip_program(25, 2);
    chip_program(31, 3);
    sim::flash_reset_stats();
    std::vector<uint8_t> a = block_of(0xa0), b = block_of(0xa1), c = block_of(0xa2);
    {
        PoolHog hog;
        ASSERT_EQ(supervisor_flash_write_blocks(a.data(), 24, 1), 0u);
        // The same block a second time: its scratch row holds data already.
        ASSERT_EQ(supervisor_flash_write_blocks(b.data(), 24, 1), 0u);
        ASSERT_EQ(supervisor_flash_write_blocks(c.data(), 25, 1), 0u);
        std::vector<uint8_t> got(BS);
        ASSERT_EQ(supervisor_flash_read_blocks(got.data(), 24, 1), 0u);
        EXPECT_EQ(got, b);
        supervisor_flash_flush();
    }
    EXPECT_EQ(sim::flash_stats().refused, 0u);
    EXPECT_EQ(chip_block(24), b);
    EXPECT_EQ(chip_block(25), c);
    EXPECT_EQ(chip_block(31), block_of(3));
    EXPECT_EQ(chip_block(26), block_of(0xff));
}

TEST_F(Flash, TheUsbThreadWritesBesideTheMainThread) {
    // Both sides write blocks all over the drive, the other side's pages
    // in between, and every block ends up with its last content.
    auto writer = [](uint32_t first, uint8_t tag) {
        for (int round = 0; round < 4; round++) {
            for (uint32_t b = first; b < first + 200; b += 3) {
                std::vector<uint8_t> data = block_of((uint8_t)(tag + round));
                data[0] = (uint8_t)b;
                EXPECT_EQ(supervisor_flash_write_blocks(data.data(), b, 1), 0u);
            }
        }
    };
    std::thread usb(writer, 400, 0x80);
    writer(0, 0x10);
    usb.join();
    supervisor_flash_flush();
    for (uint32_t b = 0; b < 200; b += 3) {
        std::vector<uint8_t> want = block_of(0x13);
        want[0] = (uint8_t)b;
        ASSERT_EQ(chip_block(b), want) << b;
        want = block_of(0x83);
        want[0] = (uint8_t)(b + 400);
        ASSERT_EQ(chip_block(b + 400), want) << b + 400;
    }
}

} // namespace
