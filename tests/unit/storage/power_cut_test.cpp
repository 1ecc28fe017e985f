// Power cuts while flash pages are replaced: the power goes at every erase
// and program in turn (that operation left half done), the board starts
// again, and each page must hold its old content or its new one, never a
// mixture; the drive's flushes (the path of the FAT library and of the USB
// host's writes) and nvm's page replacements alike, with the journal full
// and erased, in RAM and in scratch mode.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <vector>

#include <zephyr/storage/flash_map.h>
#include <zephyr/sys/errno.h>

#include "extmod/vfs_fat.h"
#include "storage_support.h"
#include "supervisor/port.h"

namespace {

constexpr uint32_t BS = 512;
constexpr uint32_t PAGE = 4096;
constexpr uint8_t nvm_id = 2;
constexpr uint8_t drive_id = 3;

using Bytes = std::vector<uint8_t>;

const flash_area *area(uint8_t id) {
    const flash_area *a = nullptr;
    EXPECT_EQ(flash_area_open(id, &a), 0);
    return a;
}

Bytes chip_read(uint8_t id, uint32_t offset, size_t len) {
    Bytes out(len);
    EXPECT_EQ(flash_area_read(area(id), (off_t)offset, out.data(), len), 0);
    return out;
}

void chip_write(uint8_t id, uint32_t offset, const Bytes &data) {
    ASSERT_EQ(flash_area_write(area(id), (off_t)offset, data.data(), data.size()), 0);
}

// A page of pattern bytes; rows listed in `erased` hold only 0xFF.
Bytes pattern_page(uint8_t seed, std::initializer_list<int> erased = {}) {
    Bytes p(PAGE);
    for (uint32_t i = 0; i < PAGE; i++) {
        p[i] = (uint8_t)(seed * 31 + i * 7 + (i >> 9));
    }
    for (int row : erased) {
        memset(p.data() + row * BS, 0xff, BS);
    }
    return p;
}

// The board starting again after the power came back: RAM is gone and
// bring-up reads the journal.
void restart() {
    sim::flash_restore_power();
    port_internal_flash_forget();
    supervisor_flash_init();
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

struct Outcomes {
    int old_page = 0, new_page = 0, cuts = 0;
};

// Runs `work` with the power cut after 0, 1, 2, ... operations until it
// runs to its end uncut; after each cut and restart `check` sees the chip.
// `setup` prepares a fresh chip each time.
void cut_everywhere(const std::function<void()> &setup, const std::function<void()> &work,
                    const std::function<void(long)> &check) {
    for (long n = 0;; n++) {
        fresh_chip();
        setup();
        sim::flash_cut_power_after(n);
        work();
        bool cut = !sim::flash_power_is_on();
        restart();
        check(n);
        EXPECT_EQ(sim::flash_stats().refused, 0u) << "a byte programmed twice, cut after " << n;
        if (!cut) {
            EXPECT_GT(n, 10) << "the work took fewer operations than a staged replacement";
            break;
        }
        ASSERT_LT(n, 2000);
    }
    sim::flash_restore_power();
}

void expect_old_or_new(const Bytes &got, const Bytes &old_page, const Bytes &new_page, long n, Outcomes &out) {
    out.cuts++;
    if (got == old_page) {
        out.old_page++;
    } else if (got == new_page) {
        out.new_page++;
    } else {
        ADD_FAILURE() << "cut after " << n << " operations left a page that is neither the old nor the new";
    }
}

// The drive's page 1 (blocks 8..15) holds `before`; blocks 8 and 11 are
// rewritten through the disk (as the FAT library and the USB host write)
// and the disk is synced.
void drive_flush_case(const Bytes &before, bool short_of_ram) {
    Bytes after = before;
    Bytes a(BS, 0x5a), b(BS, 0xa5);
    memcpy(after.data() + 0 * BS, a.data(), BS);
    memcpy(after.data() + 3 * BS, b.data(), BS);
    Bytes neighbour = pattern_page(99);
    Outcomes out;
    cut_everywhere(
        [&] {
            chip_write(drive_id, 1 * PAGE, before);
            chip_write(drive_id, 2 * PAGE, neighbour);
            sim::flash_reset_stats();
        },
        [&] {
            PoolHog *hog = short_of_ram ? new PoolHog : nullptr;
            // Disk block n is flash block n - 1.
            flash_write_blocks(OV_OBJ_NULL, a.data(), 8 + 1, 1);
            flash_write_blocks(OV_OBJ_NULL, b.data(), 11 + 1, 1);
            ov_uint_t unused;
            flash_ioctl(OV_OBJ_NULL, BDEV_IOCTL_SYNC, 0, &unused);
            delete hog;
        },
        [&](long n) {
            expect_old_or_new(chip_read(drive_id, 1 * PAGE, PAGE), before, after, n, out);
            EXPECT_EQ(chip_read(drive_id, 2 * PAGE, PAGE), neighbour) << n;
            // The drive works on after the restart.
            Bytes c(BS, 0x33);
            ASSERT_EQ(supervisor_flash_write_blocks(c.data(), 9, 1), 0u);
            supervisor_flash_flush();
            Bytes got(BS);
            ASSERT_EQ(supervisor_flash_read_blocks(got.data(), 9, 1), 0u);
            EXPECT_EQ(got, c);
            EXPECT_EQ(chip_read(drive_id, 9 * BS, BS), c);
        });
    EXPECT_GT(out.old_page, 0);
    EXPECT_GT(out.new_page, 0) << "no cut was finished by the restart";
}

TEST(PowerCut, EveryCutDuringADriveFlushLeavesTheOldPageOrTheNew) {
    drive_flush_case(pattern_page(1), false);                     // every row holds data
    drive_flush_case(pattern_page(2, {1, 2, 5, 6, 7}), false); // rows left erased are not programmed
}

TEST(PowerCut, EveryCutDuringAFlushInScratchModeLeavesTheOldPageOrTheNew) {
    drive_flush_case(pattern_page(3), true);
}

TEST(PowerCut, EveryCutDuringAnNvmReplacementLeavesTheOldPageOrTheNew) {
    Bytes before = pattern_page(4), after = pattern_page(5, {6});
    Bytes drive_block(BS, 0x44);
    Outcomes out;
    cut_everywhere(
        [&] {
            chip_write(nvm_id, 0, before);
            chip_write(drive_id, 40 * BS, Bytes(BS, 0x01));
            // A dirty drive page cached in RAM meanwhile stays out of the way.
            ASSERT_EQ(supervisor_flash_write_blocks(drive_block.data(), 40, 1), 0u);
        },
        [&] { supervisor_flash_replace_page(nvm_id, 0, after.data()); },
        [&](long n) {
            expect_old_or_new(chip_read(nvm_id, 0, PAGE), before, after, n, out);
            Bytes d = chip_read(drive_id, 40 * BS, BS);
            EXPECT_TRUE(d == Bytes(BS, 0x01) || d == drive_block) << n;
        });
    EXPECT_GT(out.old_page, 0);
    EXPECT_GT(out.new_page, 0);
}

TEST(PowerCut, CutsWhileTheFullJournalIsErased) {
    // 128 records fill the journal page; the next replacement erases it.
    Bytes last = pattern_page(200), next = pattern_page(201);
    Outcomes out;
    uint32_t journal_erases = 0;
    cut_everywhere(
        [&] {
            for (int i = 0; i < 128; i++) {
                Bytes img = pattern_page((uint8_t)i);
                img[0] = (uint8_t)i;
                ASSERT_EQ(supervisor_flash_replace_page(nvm_id, 0, i == 127 ? last.data() : img.data()), 0);
            }
            EXPECT_EQ(sim::flash_page_erases(journal_offset), 0u);
        },
        [&] { supervisor_flash_replace_page(nvm_id, 0, next.data()); },
        [&](long n) {
            journal_erases += sim::flash_page_erases(journal_offset);
            expect_old_or_new(chip_read(nvm_id, 0, PAGE), last, next, n, out);
            // Later replacements go on from whatever the cut left.
            Bytes again = pattern_page(202, {3});
            ASSERT_EQ(supervisor_flash_replace_page(nvm_id, 0, again.data()), 0);
            restart();
            EXPECT_EQ(chip_read(nvm_id, 0, PAGE), again) << n;
        });
    EXPECT_GT(journal_erases, 0u);
    EXPECT_GT(out.old_page, 0);
    EXPECT_GT(out.new_page, 0);
}

TEST(PowerCut, AnOldRecordBroughtBackByAHalfDoneJournalEraseIsNotReplayed) {
    // nvm gets image A (its last row left erased), and later a program of
    // that erased row. A second replacement with the same image is cut
    // while its record is written, and a half-done erase of the journal
    // then makes A's record read as not done again. The scratch page holds
    // A once more, but keyed for the later replacement: the restart must
    // not write A over the page.
    fresh_chip();
    Bytes a = pattern_page(7, {7});
    ASSERT_EQ(supervisor_flash_replace_page(nvm_id, 0, a.data()), 0);
    Bytes later(BS, 0x3c);
    chip_write(nvm_id, 7 * BS, later);
    Bytes with_later = a;
    memcpy(with_later.data() + 7 * BS, later.data(), BS);

    sim::flash_cut_power_after(1 + 8); // the scratch erase and its eight rows
    supervisor_flash_replace_page(nvm_id, 0, a.data());
    ASSERT_FALSE(sim::flash_power_is_on());
    sim::flash_restore_power();
    Bytes journal = chip_read(4, 0, 32);
    ASSERT_EQ(flash_area_erase(area(4), 0, PAGE), 0);
    memset(journal.data() + 24, 0xff, 4); // the done word reads erased again
    chip_write(4, 0, journal);

    restart();
    EXPECT_EQ(chip_read(nvm_id, 0, PAGE), with_later);
}

TEST(PowerCut, TheScratchPageWearsOncePerReplacementAndTheJournalOncePer128) {
    fresh_chip();
    for (int i = 0; i < 300; i++) {
        Bytes img = pattern_page((uint8_t)i);
        img[5] = (uint8_t)(i >> 8);
        ASSERT_EQ(supervisor_flash_replace_page(nvm_id, 0, img.data()), 0);
        if (i == 299) {
            restart();
            EXPECT_EQ(chip_read(nvm_id, 0, PAGE), img);
        }
    }
    EXPECT_EQ(sim::flash_page_erases(scratch_offset), 300u);
    EXPECT_EQ(sim::flash_page_erases(0x180000), 300u);
    EXPECT_EQ(sim::flash_page_erases(journal_offset), 2u);
}

TEST(PageReplacement, RefusesWhatItCannotReplace) {
    fresh_chip();
    Bytes img = pattern_page(9);
    struct Case {
        uint8_t id;
        uint32_t offset;
        const uint8_t *page;
        int rc;
    } cases[] = {
        {nvm_id, 0, img.data(), 0},
        {drive_id, 5 * PAGE, img.data(), 0},
        {nvm_id, 100, img.data(), -EINVAL},          // not page-aligned
        {nvm_id, PAGE, img.data(), -EINVAL},         // past the partition
        {drive_id, 0x7e000, img.data(), -EINVAL},    // the drive's scratch page
        {4, 0, img.data(), -EINVAL},                 // the journal
        {0, 0, img.data(), -EINVAL},                 // a partition smaller than a page
        {9, 0, img.data(), -EINVAL},                 // no such partition
        {nvm_id, 0, nullptr, -EINVAL},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(supervisor_flash_replace_page(c.id, c.offset, c.page), c.rc) << (int)c.id << " " << c.offset;
    }
    EXPECT_EQ(chip_read(nvm_id, 0, PAGE), img);
    EXPECT_EQ(chip_read(drive_id, 5 * PAGE, PAGE), img);
}

TEST(PageReplacement, TheDrivesCacheStaysTrue) {
    fresh_chip();
    // Replacing the drive page that is cached: reads see the new page, and
    // the cache does not write its old content back later.
    Bytes old_block(BS, 0x10);
    chip_write(drive_id, 16 * BS, old_block);
    chip_write(drive_id, 17 * BS, old_block);
    Bytes mine(BS, 0x20);
    ASSERT_EQ(supervisor_flash_write_blocks(mine.data(), 17, 1), 0u);
    Bytes img = pattern_page(11);
    ASSERT_EQ(supervisor_flash_replace_page(drive_id, 2 * PAGE, img.data()), 0);
    Bytes got(BS);
    ASSERT_EQ(supervisor_flash_read_blocks(got.data(), 17, 1), 0u);
    EXPECT_EQ(got, Bytes(img.begin() + BS, img.begin() + 2 * BS));
    supervisor_flash_release_cache();
    EXPECT_EQ(chip_read(drive_id, 2 * PAGE, PAGE), img);

    // In scratch mode an nvm replacement first writes the drive's page back.
    Bytes nv = pattern_page(12);
    chip_write(drive_id, 24 * BS, old_block);
    {
        PoolHog hog;
        ASSERT_EQ(supervisor_flash_write_blocks(mine.data(), 24, 1), 0u);
        ASSERT_EQ(supervisor_flash_replace_page(nvm_id, 0, nv.data()), 0);
        ASSERT_EQ(supervisor_flash_read_blocks(got.data(), 24, 1), 0u);
        EXPECT_EQ(got, mine);
        supervisor_flash_flush();
    }
    EXPECT_EQ(chip_read(drive_id, 24 * BS, BS), mine);
    EXPECT_EQ(chip_read(nvm_id, 0, PAGE), nv);
    EXPECT_EQ(sim::flash_stats().refused, 0u);
}

} // namespace
