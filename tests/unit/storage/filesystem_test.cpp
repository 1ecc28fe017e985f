// The drive's bring-up: the volume and its default files made on an erased
// chip (and only when allowed), the mount at "/", the background flush's
// countdown, who may write (Python or the USB host), and the FAT library's
// timestamp and serial number.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <thread>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "storage_support.h"
#include "supervisor/filesystem.h"
#include "supervisor/shared/tick.h"

namespace {

std::string read_file(FATFS *fs, const char *path) {
    FIL f;
    if (f_open(fs, &f, path, FA_READ) != FR_OK) {
        return "<missing>";
    }
    std::string out(f_size(&f), '\0');
    UINT n = 0;
    f_read(&f, out.data(), (UINT)out.size(), &n);
    f_close(&f);
    out.resize(n);
    return out;
}

struct Drive : ::testing::Test {
    void SetUp() override { fresh_chip(); }
    void TearDown() override {
        filesystem_flush();
        EXPECT_EQ(sim::flash_stats().refused, 0u) << "a byte was programmed twice";
    }
};

TEST_F(Drive, AnErasedChipGetsTheVolumeOnlyWhenAllowed) {
    EXPECT_FALSE(filesystem_init(false, false));
    EXPECT_FALSE(filesystem_present());
    EXPECT_EQ(filesystem_tazmel(), nullptr);

    ASSERT_TRUE(filesystem_init(true, false));
    fs_user_mount_t *vfs = filesystem_tazmel();
    ASSERT_NE(vfs, nullptr);
    FATFS *fs = &vfs->fatfs;
    char label[FF_LABEL_BUF];
    ASSERT_EQ(f_getlabel(fs, label, nullptr), FR_OK);
    EXPECT_STREQ(label, "TAZMEL");
    struct Entry {
        const char *path;
        const char *content; // null for a directory
    } entries[] = {
        {"/code.py", "print(\"Hello World!\")\n"},
        {"/settings.toml", ""},
        {"/sd/placeholder.txt", "SD cards mounted at /sd will hide this file from Python.\n"},
        {"/.fseventsd/no_log", ""},
        {"/.metadata_never_index", ""},
        {"/.Trashes", ""},
        {"/.Trash-1000", ""},
        {"/lib", nullptr},
        {"/sd", nullptr},
        {"/.fseventsd", nullptr},
    };
    for (const Entry &e : entries) {
        FILINFO fno;
        ASSERT_EQ(f_stat(fs, e.path, &fno), FR_OK) << e.path;
        EXPECT_EQ((fno.fattrib & AM_DIR) != 0, e.content == nullptr) << e.path;
        // Made at the board's fixed time, 2016-09-01 16:43:34.
        EXPECT_EQ((DWORD)fno.fdate << 16 | fno.ftime, 0x49218571u) << e.path;
        if (e.content) {
            EXPECT_EQ(read_file(fs, e.path), e.content) << e.path;
        }
    }
    // A new volume's serial number is the chip's id.
    uint8_t uid[common_hal_mcu_processor_uid_length];
    common_hal_mcu_processor_get_uid(uid);
    DWORD vsn = 0;
    ASSERT_EQ(f_getlabel(fs, nullptr, &vsn), FR_OK);
    EXPECT_EQ(vsn, (DWORD)uid[0] | (DWORD)uid[1] << 8 | (DWORD)uid[2] << 16 | (DWORD)uid[3] << 24);

    // The mount at "/" is the mount table.
    const char *under;
    ov_vfs_mount_t *node = ov_vfs_lookup_path("/code.py", &under);
    ASSERT_NE(node, OV_VFS_NONE);
    ASSERT_NE(node, OV_VFS_ROOT);
    EXPECT_EQ(node->len, 1u);
    EXPECT_STREQ(under, "/code.py");
    EXPECT_EQ(ov_vfs_import_stat("/code.py"), OV_IMPORT_STAT_FILE);
    EXPECT_EQ(ov_vfs_import_stat("/lib"), OV_IMPORT_STAT_DIR);
    EXPECT_EQ(ov_vfs_import_stat("/nothing.py"), OV_IMPORT_STAT_NO_EXIST);
    EXPECT_EQ(ov_vfs_import_stat("/"), OV_IMPORT_STAT_NO_EXIST);
}

TEST_F(Drive, AnExistingVolumeIsMountedAsItIsOrMadeAgainWhenForced) {
    ASSERT_TRUE(filesystem_init(true, false));
    FATFS *fs = &filesystem_tazmel()->fatfs;
    FIL f;
    ASSERT_EQ(f_open(fs, &f, "/mine.txt", FA_WRITE | FA_CREATE_NEW), FR_OK);
    UINT n;
    ASSERT_EQ(f_write(&f, "keep", 4, &n), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    filesystem_flush();

    ASSERT_TRUE(filesystem_init(false, false));
    EXPECT_EQ(read_file(&filesystem_tazmel()->fatfs, "/mine.txt"), "keep");
    ASSERT_TRUE(filesystem_init(false, true));
    EXPECT_EQ(read_file(&filesystem_tazmel()->fatfs, "/mine.txt"), "<missing>");
    EXPECT_EQ(read_file(&filesystem_tazmel()->fatfs, "/code.py"), "print(\"Hello World!\")\n");
}

TEST_F(Drive, TheBackgroundFlushComesAThousandTicksAfterTheFirstWrite) {
    ASSERT_TRUE(filesystem_init(true, false));
    filesystem_flush();
    EXPECT_FALSE(supervisor_flash_dirty());
    FATFS *fs = &filesystem_tazmel()->fatfs;
    FIL f;
    // Writes into a used page stay in the cache.
    ASSERT_EQ(f_open(fs, &f, "/code.py", FA_WRITE | FA_OPEN_EXISTING), FR_OK);
    UINT n;
    ASSERT_EQ(f_write(&f, "#", 1, &n), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK); // syncs: the device writes its cache back
    EXPECT_FALSE(supervisor_flash_dirty());

    uint8_t block[512];
    ASSERT_EQ(flash_read_blocks(OV_OBJ_NULL, block, 1, 1), 0u);
    ASSERT_EQ(flash_write_blocks(OV_OBJ_NULL, block, 1, 1), 0u); // the boot sector, unchanged
    EXPECT_TRUE(supervisor_flash_dirty());
    // The write started the 1 ms tick; the test counts the ticks itself from
    // here (the few the timer gave meanwhile are within the margins).
    supervisor_disable_tick();
    sim::flash_reset_stats();
    for (int i = 0; i < 980; i++) {
        filesystem_tick();
        filesystem_background();
    }
    EXPECT_TRUE(supervisor_flash_dirty()) << "not yet";
    EXPECT_EQ(sim::flash_stats().erases, 0u);
    for (int i = 0; i < 40; i++) {
        filesystem_tick();
        filesystem_background();
    }
    EXPECT_FALSE(supervisor_flash_dirty());
    EXPECT_EQ(drive_page_erases(0), 1u);
}

TEST(WriteProtection, WhoMayWriteFollowsTheThreeFlags) {
    struct Case {
        uint16_t flags;
        bool python, usb;
    } cases[] = {
        {0, true, true},
        {BDEV_USB_WRITABLE, true, true},
        {BDEV_CONCURRENT_WRITE_PROTECTED, true, false},
        {BDEV_CONCURRENT_WRITE_PROTECTED | BDEV_USB_WRITABLE, false, true},
        {BDEV_CONCURRENT_WRITE_PROTECTED | BDEV_IGNORE_WRITE_PROTECTION, true, true},
        {BDEV_CONCURRENT_WRITE_PROTECTED | BDEV_USB_WRITABLE | BDEV_IGNORE_WRITE_PROTECTION, true, true},
    };
    fs_user_mount_t vfs = {};
    for (const Case &c : cases) {
        vfs.blockdev.flags = c.flags;
        EXPECT_EQ(filesystem_is_writable_by_python(&vfs), c.python) << c.flags;
        EXPECT_EQ(filesystem_is_writable_by_usb(&vfs), c.usb) << c.flags;
    }
    // The setters touch only their own bit, and the USB side's claim.
    vfs.blockdev.flags = BDEV_NATIVE;
    filesystem_set_concurrent_write_protection(&vfs, true);
    filesystem_set_writable_by_usb(&vfs, true);
    EXPECT_FALSE(filesystem_is_writable_by_python(&vfs));
    filesystem_set_ignore_write_protection(&vfs, true);
    EXPECT_TRUE(filesystem_is_writable_by_python(&vfs));
    filesystem_set_ignore_write_protection(&vfs, false);
    filesystem_set_writable_by_usb(&vfs, false);
    EXPECT_TRUE(filesystem_is_writable_by_python(&vfs));
    EXPECT_FALSE(filesystem_is_writable_by_usb(&vfs));
    EXPECT_TRUE(blockdev_lock(&vfs));
    EXPECT_FALSE(blockdev_lock(&vfs));
    blockdev_unlock(&vfs);
    EXPECT_TRUE(blockdev_lock(&vfs));
    EXPECT_EQ(vfs.blockdev.flags, BDEV_NATIVE | BDEV_CONCURRENT_WRITE_PROTECTED | BDEV_LOCKED);
}

TEST(WriteProtection, FlagsChangedByTheUsbThreadAreNotLost) {
    // The main thread flips its flags while the USB thread claims and drops
    // the volume: no update of either may be lost.
    fs_user_mount_t vfs = {};
    std::thread usb([&] {
        for (int i = 0; i < 20000; i++) {
            blockdev_lock(&vfs);
            blockdev_unlock(&vfs);
        }
        blockdev_lock(&vfs);
    });
    for (int i = 0; i < 20000; i++) {
        filesystem_set_writable_by_usb(&vfs, i & 1);
    }
    filesystem_set_writable_by_usb(&vfs, true);
    usb.join();
    EXPECT_EQ(vfs.blockdev.flags, BDEV_USB_WRITABLE | BDEV_LOCKED);
}

TEST(FatTime, TheBoardsFixedTime) { EXPECT_EQ(get_fattime(), 0x49218571u); }

} // namespace
