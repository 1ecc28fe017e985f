// FAT volumes: formatting by size and options, mounting (whole disk and
// partitions), free space, labels, remounting and device errors.
#include <gtest/gtest.h>

#include <random>

#include "fatfs/fatfs_support.h"

using namespace fatfs_test;

namespace {

constexpr uint32_t MiB = 2048; // sectors

uint32_t ld32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

struct FormatCase {
    const char *what;
    uint32_t sectors;
    BYTE opt;
    DWORD au;
    BYTE type;          // expected fs_type
    WORD csize;         // expected sectors per cluster, 0: not checked
    LBA_t volbase;      // expected first sector of the volume
};

// Names the case in test output.
void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.what; }

const FormatCase format_cases[] = {
    {"drive-sized FAT12", 1009, FM_ANY | FM_SFD, 0, FS_FAT12, 1, 0},
    {"FAT12 near its limit", 8400, FM_FAT | FM_SFD, 0, FS_FAT12, 4, 0},
    {"FAT16 just above", 8401, FM_FAT | FM_SFD, 0, FS_FAT16, 2, 0},
    {"FAT16 8 MiB", 8 * MiB, FM_ANY | FM_SFD, 0, FS_FAT16, 2, 0},
    {"FAT16 16 MiB", 16 * MiB, FM_ANY | FM_SFD, 0, FS_FAT16, 4, 0},
    {"FAT16 100 MiB", 100 * MiB, FM_ANY | FM_SFD, 0, FS_FAT16, 4, 0},
    {"FAT16 200 MiB", 200 * MiB, FM_ANY | FM_SFD, 0, FS_FAT16, 8, 0},
    {"FAT32 asked for", 40 * MiB, FM_FAT32 | FM_SFD, 0, FS_FAT32, 1, 0},
    {"FAT32 preferred when large", 600 * MiB, FM_ANY | FM_SFD, 0, FS_FAT32, 8, 0},
    {"FAT16 up to 2 GiB when only FAT", 1500 * MiB, FM_FAT | FM_SFD, 0, FS_FAT16, 64, 0},
    {"explicit cluster bytes", 16 * MiB, FM_ANY | FM_SFD, 4096, FS_FAT16, 8, 0},
    {"explicit cluster sectors", 1009, FM_ANY | FM_SFD, 4, FS_FAT12, 4, 0},
    {"partitioned small disk", 4 * MiB, FM_ANY, 0, FS_FAT12, 0, 63},
    {"partitioned large disk", 100 * MiB, FM_ANY, 0, FS_FAT16, 0, 2048},
};

class Format : public testing::TestWithParam<FormatCase> {};

TEST_P(Format, ChoosesTypeAndMountsEmpty) {
    const FormatCase &c = GetParam();
    Volume v(c.sectors, 0xA5); // never-written sectors hold garbage
    ASSERT_EQ(v.mkfs(c.opt, c.au, 4096), FR_OK);
    EXPECT_EQ(v.fs.fs_type, 0) << "formatting leaves the object unmounted";
    ASSERT_EQ(v.mount(), FR_OK);
    EXPECT_EQ(v.fs.fs_type, c.type);
    if (c.csize) {
        EXPECT_EQ(v.fs.csize, c.csize);
    }
    EXPECT_EQ(v.fs.volbase, c.volbase);
    // Every cluster but the FAT32 root directory's is free, the root is empty.
    DWORD nfree = 0;
    ASSERT_EQ(f_getfree(&v.fs, &nfree), FR_OK);
    EXPECT_EQ(nfree, v.fs.n_fatent - 2 - (c.type == FS_FAT32 ? 1 : 0));
    FRESULT res;
    EXPECT_TRUE(list_dir(&v.fs, "/", &res).empty());
    EXPECT_EQ(res, FR_OK);
    // The volume works: a file written now reads back after a remount.
    ASSERT_EQ(write_file(&v.fs, "/hello.txt", "hello"), FR_OK);
    ASSERT_EQ(v.remount(), FR_OK);
    EXPECT_EQ(read_file(&v.fs, "/hello.txt"), "hello");
    // The data area starts on a cluster of the declared size, inside the disk.
    EXPECT_LE(v.fs.database + LBA_t(v.fs.n_fatent - 2) * v.fs.csize, c.sectors);
}

INSTANTIATE_TEST_SUITE_P(fatfs, Format, testing::ValuesIn(format_cases),
                         [](const auto &info) {
                             std::string n = info.param.what;
                             for (char &ch : n) {
                                 ch = isalnum((unsigned char)ch) ? ch : '_';
                             }
                             return n;
                         });

TEST(fatfsFormat, ClusterCountsAvoidTypeBoundaries) {
    // Readers disagree by one on the type of a volume with 4085 or 65525
    // clusters: formatting never makes those counts. With one sector per
    // cluster these ranges of sizes sweep over both limits (the FAT12/16 one
    // with a FAT16 layout, the FAT16/32 one with both layouts).
    struct Sweep {
        uint32_t from, to;
        BYTE opt;
    } sweeps[] = {{4130, 4170, FM_FAT | FM_SFD}, {66050, 66100, FM_ANY | FM_SFD}, {66560, 66610, FM_FAT32 | FM_SFD}};
    int formatted = 0;
    for (auto &s : sweeps) {
        for (uint32_t sectors = s.from; sectors < s.to; sectors++) {
            Volume v(sectors);
            FRESULT res = v.mkfs(s.opt, 1);
            if (res == FR_MKFS_ABORTED) {
                continue; // no layout of that type fits without a boundary count
            }
            ASSERT_EQ(res, FR_OK) << sectors;
            ASSERT_EQ(v.mount(), FR_OK) << sectors;
            DWORD n = v.fs.n_fatent - 2;
            EXPECT_NE(n, 4085u) << sectors;
            EXPECT_NE(n, 65525u) << sectors;
            EXPECT_EQ(v.fs.fs_type, n <= 4084 ? FS_FAT12 : n <= 65524 ? FS_FAT16 : FS_FAT32) << sectors;
            formatted++;
        }
    }
    EXPECT_GT(formatted, 50);
}

TEST(fatfsFormat, RefusesWhatTheSizeDoesNotSuit) {
    // Plain FAT stops at 2 GiB; the caller then retries with FAT32.
    Volume big(4096 * MiB - 1);
    EXPECT_EQ(big.mkfs(FM_FAT | FM_SFD), FR_MKFS_ABORTED);
    ASSERT_EQ(big.mkfs(FM_FAT32), FR_OK);
    ASSERT_EQ(big.mount(), FR_OK);
    EXPECT_EQ(big.fs.fs_type, FS_FAT32);
    EXPECT_EQ(big.fs.csize, 8);
    // FAT32 needs 65526 clusters.
    Volume small(16 * MiB);
    EXPECT_EQ(small.mkfs(FM_FAT32 | FM_SFD), FR_MKFS_ABORTED);
    // Bad parameters.
    EXPECT_EQ(small.mkfs(FM_ANY | FM_SFD, 3), FR_INVALID_PARAMETER);
    EXPECT_EQ(small.mkfs(FM_ANY | FM_SFD, 1000), FR_INVALID_PARAMETER);
    EXPECT_EQ(small.mkfs(FM_ANY | FM_SFD, 0, 100), FR_NOT_ENOUGH_CORE);
    small.disk.protect = true;
    EXPECT_EQ(small.mkfs(FM_ANY | FM_SFD), FR_WRITE_PROTECTED);
    small.disk.protect = false;
    small.disk.noinit = true;
    EXPECT_EQ(small.mkfs(FM_ANY | FM_SFD), FR_NOT_READY);
}

TEST(fatfsFormat, DataAreaFollowsTheEraseBlock) {
    Volume v(64 * MiB);
    v.disk.block_size = 64;
    ASSERT_EQ(v.mkfs(FM_ANY), FR_OK);
    ASSERT_EQ(v.mount(), FR_OK);
    EXPECT_EQ(v.fs.volbase % 64, 0u);
    EXPECT_EQ(v.fs.database % 64, 0u);
}

// The drive's layout: a boot record whose first partition starts at sector
// 1, formatted in place with the volume object pointing at partition 1.
TEST(fatfsMount, FormatsAndMountsAnExistingPartition) {
    Volume v(1009);
    uint8_t mbr[512] = {};
    mbr[446 + 4] = 0x06;
    mbr[446 + 8] = 1;
    mbr[446 + 12] = 1008 & 0xFF;
    mbr[446 + 13] = 1008 >> 8;
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    v.disk.write(0, mbr);
    v.fs.part = 1;
    EXPECT_EQ(v.mount(), FR_NO_FILESYSTEM);
    ASSERT_EQ(v.mkfs(FM_ANY), FR_OK);
    uint8_t after[512];
    v.disk.read(0, after);
    EXPECT_EQ(memcmp(after, mbr, 512), 0) << "the partition table is left alone";
    ASSERT_EQ(v.mount(), FR_OK);
    EXPECT_EQ(v.fs.fs_type, FS_FAT12);
    EXPECT_EQ(v.fs.volbase, 1u);
    EXPECT_EQ(v.fs.fatbase, 2u);
    // Labelled as the drive is; the boot sector carries the volume's serial.
    ASSERT_EQ(f_setlabel(&v.fs, "TAZMEL"), FR_OK);
    char label[FF_LABEL_BUF];
    DWORD vsn = 0;
    ASSERT_EQ(f_getlabel(&v.fs, label, &vsn), FR_OK);
    EXPECT_STREQ(label, "TAZMEL");
    EXPECT_EQ(vsn, test_volid);
    // Partition 2 does not exist; part 0 finds partition 1 by itself.
    v.fs.part = 2;
    EXPECT_EQ(v.mount(), FR_NO_FILESYSTEM);
    v.fs.part = 0;
    ASSERT_EQ(v.mount(), FR_OK);
    EXPECT_EQ(v.fs.volbase, 1u);
    char cwd[8];
    EXPECT_EQ(f_getcwd(&v.fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/");
}

TEST(fatfsMount, RejectsWhatIsNotAVolume) {
    Volume blank(2048);
    EXPECT_EQ(blank.mount(), FR_NO_FILESYSTEM);
    ASSERT_EQ(blank.mkfs(FM_ANY | FM_SFD), FR_OK);
    ASSERT_EQ(blank.mount(), FR_OK);
    // A boot sector with another sector size is not ours.
    uint8_t bs[512];
    blank.disk.read(0, bs);
    bs[11] = 0;
    bs[12] = 16;
    blank.disk.write(0, bs);
    EXPECT_EQ(blank.mount(), FR_NO_FILESYSTEM);
    EXPECT_EQ(blank.fs.fs_type, 0);
    Volume v(2048);
    v.disk.noinit = true;
    EXPECT_EQ(v.mount(), FR_NOT_READY);
    v.disk.noinit = false;
    v.disk.fail_reads = true;
    EXPECT_EQ(v.mount(), FR_DISK_ERR);
}

TEST(fatfsMount, CallsRemountByThemselvesAfterMkfs) {
    Volume v(4096);
    ASSERT_EQ(v.mkfs(FM_ANY | FM_SFD), FR_OK);
    // No explicit f_mount: the first call mounts, as the drive bring-up relies on.
    ASSERT_EQ(f_setlabel(&v.fs, "TAZMEL"), FR_OK);
    ASSERT_EQ(f_mkdir(&v.fs, "/lib"), FR_OK);
    EXPECT_EQ(v.fs.fs_type, FS_FAT12);
    FIL f;
    ASSERT_EQ(f_open(&v.fs, &f, "/code.py", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    // Formatting again invalidates what was open.
    ASSERT_EQ(v.mkfs(FM_ANY | FM_SFD), FR_OK);
    UINT bw;
    EXPECT_EQ(f_write(&f, "x", 1, &bw), FR_INVALID_OBJECT);
    EXPECT_EQ(f_close(&f), FR_INVALID_OBJECT);
    EXPECT_TRUE(list_dir(&v.fs, "/").empty());
}

TEST(fatfsVolume, LabelsRoundTripAndFollowTheRules) {
    Volume v(16 * MiB);
    ASSERT_EQ(v.mkfs(FM_ANY | FM_SFD), FR_OK);
    char label[FF_LABEL_BUF];
    ASSERT_EQ(f_getlabel(&v.fs, label, nullptr), FR_OK);
    EXPECT_STREQ(label, "");
    struct {
        const char *set;
        FRESULT res;
        const char *get;
    } cases[] = {
        {"tazmel", FR_OK, "TAZMEL"},
        {"My Disk", FR_OK, "MY DISK"},
        {"ABCDEFGHIJK", FR_OK, "ABCDEFGHIJK"},
        {"ABCDEFGHIJKL", FR_INVALID_NAME, nullptr},
        {"caf\xc3\xa9", FR_OK, "CAF\xc3\x89"},  // é → É (code page 437)
        {"a.b", FR_INVALID_NAME, nullptr},
        {"a*b", FR_INVALID_NAME, nullptr},
        {" lead", FR_INVALID_NAME, nullptr},
        {"\xe2\x82\xac", FR_INVALID_NAME, nullptr}, // € has no code page 437 code
        {"", FR_OK, ""},                             // removes the label
    };
    for (auto &c : cases) {
        ASSERT_EQ(f_setlabel(&v.fs, c.set), c.res) << c.set;
        if (c.get) {
            ASSERT_EQ(v.remount(), FR_OK);
            ASSERT_EQ(f_getlabel(&v.fs, label, nullptr), FR_OK);
            EXPECT_STREQ(label, c.get) << c.set;
        }
    }
    // The label is no file.
    ASSERT_EQ(f_setlabel(&v.fs, "TAZMEL"), FR_OK);
    EXPECT_TRUE(list_dir(&v.fs, "/").empty());
    FILINFO fno;
    EXPECT_EQ(f_stat(&v.fs, "TAZMEL", &fno), FR_NO_FILE);
    // The boot sector's copy agrees.
    uint8_t bs[512];
    v.disk.read(0, bs);
    EXPECT_EQ(std::string((char *)bs + 43, 11), "TAZMEL     ");
}

TEST(fatfsVolume, FreeSpaceIsCountedAndKept) {
    for (BYTE opt : {BYTE(FM_FAT | FM_SFD), BYTE(FM_FAT32 | FM_SFD)}) {
        Volume v(opt & FM_FAT32 ? 40 * MiB : 8 * MiB);
        ASSERT_EQ(v.mkfs(opt), FR_OK);
        ASSERT_EQ(v.mount(), FR_OK);
        DWORD before, after, recount;
        ASSERT_EQ(f_getfree(&v.fs, &before), FR_OK);
        DWORD cluster_bytes = v.fs.csize * 512;
        ASSERT_EQ(write_file(&v.fs, "/a.bin", pattern(cluster_bytes * 3 + 1, 1)), FR_OK);
        ASSERT_EQ(f_mkdir(&v.fs, "/d"), FR_OK);
        ASSERT_EQ(f_getfree(&v.fs, &after), FR_OK);
        EXPECT_EQ(before - after, 5u);
        // A fresh mount counts from the FAT (or reads FSInfo on FAT32) and agrees.
        ASSERT_EQ(v.remount(), FR_OK);
        ASSERT_EQ(f_getfree(&v.fs, &recount), FR_OK);
        EXPECT_EQ(recount, after);
        ASSERT_EQ(f_unlink(&v.fs, "/a.bin"), FR_OK);
        ASSERT_EQ(f_unlink(&v.fs, "/d"), FR_OK);
        ASSERT_EQ(f_getfree(&v.fs, &after), FR_OK);
        EXPECT_EQ(after, before);
        if (v.fs.fs_type == FS_FAT32) {
            // FSInfo on the disk was brought up to date.
            uint8_t fsi[512];
            v.disk.read(v.fs.fsi_sect, fsi);
            EXPECT_EQ(ld32(fsi + 488), before);
        }
    }
}

TEST(fatfsVolume, WriteProtectionRefusesChangesButNotReads) {
    Volume v(4096);
    ASSERT_EQ(v.mkfs(FM_ANY | FM_SFD), FR_OK);
    ASSERT_EQ(write_file(&v.fs, "/keep.txt", "kept"), FR_OK);
    v.disk.protect = true;
    FIL f;
    EXPECT_EQ(f_open(&v.fs, &f, "/new.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_open(&v.fs, &f, "/keep.txt", FA_READ | FA_WRITE), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_mkdir(&v.fs, "/d"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_unlink(&v.fs, "/keep.txt"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_rename(&v.fs, "/keep.txt", "/x"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_setlabel(&v.fs, "X"), FR_WRITE_PROTECTED);
    FILINFO fno{};
    EXPECT_EQ(f_utime(&v.fs, "/keep.txt", &fno), FR_WRITE_PROTECTED);
    EXPECT_EQ(read_file(&v.fs, "/keep.txt"), "kept");
    EXPECT_EQ(list_dir(&v.fs, "/"), std::vector<std::string>{"keep.txt"});
}

TEST(fatfsVolume, WindowIsTheVolumeCacheOfOneSector) {
    Volume v(4096);
    ASSERT_EQ(v.mkfs(FM_ANY | FM_SFD), FR_OK);
    ASSERT_EQ(write_file(&v.fs, "/a.txt", "aaa"), FR_OK);
    // After a completed call the window matches the disk sector it names.
    uint8_t sect[512];
    v.disk.read(v.fs.winsect, sect);
    EXPECT_EQ(v.fs.wflag, 0);
    EXPECT_EQ(memcmp(sect, v.fs.win, 512), 0);
    // Someone else (the USB host) rewrites the root directory sector on the
    // device. The window is the library's view: until the glue patches it,
    // the old entry is what the library sees.
    FILINFO fno;
    ASSERT_EQ(f_stat(&v.fs, "/a.txt", &fno), FR_OK);
    LBA_t root = v.fs.dirbase;
    ASSERT_EQ(v.fs.winsect, root);
    v.disk.read(root, sect);
    memcpy(sect, "B       TXT", 11);
    v.disk.write(root, sect);
    EXPECT_EQ(f_stat(&v.fs, "/a.txt", &fno), FR_OK);
    memcpy(v.fs.win, sect, 512);
    EXPECT_EQ(f_stat(&v.fs, "/a.txt", &fno), FR_NO_FILE);
    ASSERT_EQ(f_stat(&v.fs, "/b.txt", &fno), FR_OK);
    EXPECT_STREQ(fno.fname, "b.txt") << "the lower-case flags stay with the entry";
    EXPECT_EQ(fno.fsize, 3u);
}

TEST(fatfsVolume, DiskErrorsSurfaceAndStick) {
    Volume v(4096);
    ASSERT_EQ(v.mkfs(FM_ANY | FM_SFD), FR_OK);
    ASSERT_EQ(v.mount(), FR_OK);
    FIL f;
    ASSERT_EQ(f_open(&v.fs, &f, "/f.bin", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    v.disk.fail_writes_after = 0;
    std::string data = pattern(3000, 2);
    UINT bw;
    EXPECT_EQ(f_write(&f, data.data(), UINT(data.size()), &bw), FR_DISK_ERR);
    EXPECT_EQ(f_error(&f), FR_DISK_ERR);
    v.disk.fail_writes_after = -1;
    EXPECT_EQ(f_write(&f, "x", 1, &bw), FR_DISK_ERR) << "the error sticks";
    EXPECT_EQ(f_close(&f), FR_DISK_ERR);
    EXPECT_EQ(f_close(&f), FR_INVALID_OBJECT) << "but the file is closed";
    v.disk.fail_reads = true;
    ASSERT_EQ(v.remount(), FR_DISK_ERR);
    EXPECT_EQ(f_mkdir(&v.fs, "/d"), FR_DISK_ERR);
}

// Walks whatever is on a damaged volume: every call must come back with
// a result, without crashing or looping (directory cycles included).
void walk(FATFS *fs, const std::string &path, int depth, int &calls) {
    DIR d;
    if (depth > 8 || f_opendir(fs, &d, path.c_str()) != FR_OK) {
        return;
    }
    FILINFO fno;
    std::vector<std::pair<std::string, bool>> entries;
    for (int n = 0; n < 200 && f_readdir(&d, &fno) == FR_OK && fno.fname[0]; n++) {
        entries.emplace_back(fno.fname, (fno.fattrib & AM_DIR) != 0);
    }
    f_closedir(&d);
    for (auto &[name, is_dir] : entries) {
        std::string full = path + "/" + name;
        calls++;
        if (is_dir) {
            walk(fs, full, depth + 1, calls);
            f_chdir(fs, full.c_str());
            char cwd[128];
            f_getcwd(fs, cwd, sizeof cwd);
        } else {
            FIL f;
            if (f_open(fs, &f, full.c_str(), FA_READ | FA_WRITE) == FR_OK) {
                char buf[700];
                UINT n;
                f_read(&f, buf, sizeof buf, &n);
                f_lseek(&f, f_size(&f) / 2);
                f_write(&f, "xyz", 3, &n);
                f_truncate(&f);
                f_close(&f);
            }
            f_rename(fs, full.c_str(), (path + "/renamed").c_str());
            f_unlink(fs, (path + "/renamed").c_str());
        }
    }
    f_mkdir(fs, (path + "/new dir").c_str());
    write_file(fs, path + "/new file.txt", pattern(3000, depth));
}

TEST(fatfsVolume, DamagedVolumesFailCleanly) {
    Volume base(3000);
    ASSERT_EQ(base.mkfs(FM_ANY | FM_SFD), FR_OK);
    for (const char *d : {"/a", "/a/b", "/c"}) {
        ASSERT_EQ(f_mkdir(&base.fs, d), FR_OK);
    }
    for (int i = 0; i < 12; i++) {
        ASSERT_EQ(write_file(&base.fs, (i % 2 ? "/a/b/file " : "/c/f") + std::to_string(i), pattern(900 * i, i)), FR_OK);
    }
    ASSERT_EQ(f_umount(&base.fs), FR_OK);
    // The sectors that describe the volume: boot sector, FATs, root directory
    // and the first data clusters (the directories).
    LBA_t meta = base.fs.database + 12;
    std::mt19937 rng(99);
    int calls = 0;
    for (int round = 0; round < 300; round++) {
        Volume v(3000);
        v.disk.data = base.disk.data;
        for (int n = 1 + int(rng() % 6); n-- > 0;) {
            uint8_t sect[512];
            LBA_t s = rng() % meta;
            v.disk.read(s, sect);
            int spot = int(rng() % 512);
            for (int k = 0; k < 1 + int(rng() % 4); k++) {
                sect[(spot + k) % 512] = uint8_t(rng());
            }
            v.disk.write(s, sect);
        }
        if (v.mount() != FR_OK) {
            continue;
        }
        walk(&v.fs, "", 0, calls);
        DWORD nfree;
        f_getfree(&v.fs, &nfree);
        f_setlabel(&v.fs, "DAMAGED");
    }
    EXPECT_GT(calls, 1000) << "most damaged volumes still mount and get walked";
}

TEST(fatfsVolume, UnmountWritesBackAndDetaches) {
    Volume v(4096);
    ASSERT_EQ(v.mkfs(FM_ANY | FM_SFD), FR_OK);
    ASSERT_EQ(write_file(&v.fs, "/r.txt", "read only"), FR_OK);
    FIL f, w, r;
    ASSERT_EQ(f_open(&v.fs, &f, "/u.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    // A file still open for writing, its last sector partly filled and its
    // entry not yet updated: the detach writes both back.
    ASSERT_EQ(f_open(&v.fs, &w, "/open.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    std::string text = pattern(1300, 7);
    UINT bw;
    ASSERT_EQ(f_write(&w, text.data(), UINT(text.size()), &bw), FR_OK);
    ASSERT_EQ(f_open(&v.fs, &r, "/r.txt", FA_READ), FR_OK);
    ASSERT_EQ(f_umount(&v.fs), FR_OK);
    EXPECT_EQ(v.fs.fs_type, 0);
    EXPECT_EQ(f_write(&f, "x", 1, &bw), FR_INVALID_OBJECT);
    EXPECT_EQ(f_close(&w), FR_INVALID_OBJECT);
    ASSERT_EQ(v.remount(), FR_OK);
    FILINFO fno;
    EXPECT_EQ(f_stat(&v.fs, "/u.txt", &fno), FR_OK) << "the new entry reached the disk";
    EXPECT_EQ(read_file(&v.fs, "/open.txt"), text);
    EXPECT_EQ(read_file(&v.fs, "/r.txt"), "read only");
    // The open-object table forgot the detached files: they can be opened again.
    ASSERT_EQ(f_open(&v.fs, &w, "/open.txt", FA_WRITE), FR_OK);
    EXPECT_EQ(f_close(&w), FR_OK);
}

} // namespace
