// FAT files: reading and writing across sector and cluster boundaries,
// seeking (through the FAT and through a cluster map), truncation, open
// modes, a full volume, and when data becomes durable.
#include <gtest/gtest.h>

#include <random>

#include "fatfs/fatfs_support.h"

using namespace fatfs_test;

namespace {

// Volume sizes here are counted in 512-byte sectors, not bytes: 2048 * 512 is one mebibyte, so 16
// * MiB is a volume of 32768 sectors.
constexpr uint32_t MiB = 2048;

// One way to format a volume. The opt and au fields go straight to mkfs as the format flags and
// the cluster size in bytes; an au of 0 leaves the cluster size to mkfs.
struct Geometry {
    const char *what;
    uint32_t sectors;
    BYTE opt;
    DWORD au;
};

// Names the case in test output.
void PrintTo(const Geometry &c, std::ostream *os) { *os << c.what; }

// The FAT type depends on the cluster count, so sizes and cluster sizes must be changed together.
// 4000 sectors stay under the FAT12 limit of 4085 clusters, 32768 sectors in 4-sector clusters
// give about 8000 (FAT16), and 81920 one-sector clusters exceed the 65525 that FAT32 needs.
const Geometry geometries[] = {
    {"FAT12 512-byte clusters", 4000, FM_ANY | FM_SFD, 0},
    {"FAT16 2 KiB clusters", 16 * MiB, FM_ANY | FM_SFD, 2048},
    {"FAT32 512-byte clusters", 40 * MiB, FM_FAT32 | FM_SFD, 0},
};

// GoogleTest rejects spaces and punctuation in parameter names, so each such character becomes an
// underscore: "FAT12 512-byte clusters" turns into FAT12_512_byte_clusters. Names must also be
// unique, so two labels may not differ in punctuation alone.
std::string geometry_name(const testing::TestParamInfo<Geometry> &info) {
    std::string n = info.param.what;
    for (char &ch : n) {
        ch = isalnum((unsigned char)ch) ? ch : '_';
    }
    return n;
}

class FileIO : public testing::TestWithParam<Geometry> {
protected:
    // A failed ASSERT here keeps the test body from running. The cluster size in bytes is taken
    // from the mounted volume, so the tests derive their boundary sizes from the real geometry:
    // 512 for one sector per cluster, 2048 for four.
    void SetUp() override {
        const Geometry &g = GetParam();
        v = std::make_unique<Volume>(g.sectors);
        ASSERT_EQ(v->mkfs(g.opt, g.au, 4096), FR_OK);
        ASSERT_EQ(v->mount(), FR_OK);
        cluster = v->fs.csize * 512;
    }
    std::unique_ptr<Volume> v;
    UINT cluster = 0;
    FATFS *fs() { return &v->fs; }
};

// Writes each size in chunks of one length, remounts, and reads it back in chunks of another, so
// an error that cancels out when both sides split the data alike still shows.
TEST_P(FileIO, ChunkedWritesAndReadsAgreeAcrossBoundaries) {
    // Sizes around sector and cluster edges, chunk sizes that straddle them.
    const size_t sizes[] = {0, 1, 511, 512, 513, cluster - 1, cluster, cluster + 1, 3 * cluster + 700, 40000};
    const UINT chunks[] = {1, 7, 511, 512, 513, 1500, 4096, 65536};
    unsigned seed = 0;
    for (size_t size : sizes) {
        // The list of two write chunks is built once per size, before seed moves on, while the
        // read chunk follows the current seed. For size 0 the writes use 1 and then 512 bytes, the
        // reads 1500 and then 4096; size 1 starts at seed 2 with write chunks 511 and 1500.
        for (UINT wchunk : {chunks[seed % 8], chunks[(seed + 3) % 8]}) {
            UINT rchunk = chunks[(seed + 5) % 8];
            seed++;
            SCOPED_TRACE("size " + std::to_string(size) + " write " + std::to_string(wchunk) + " read " +
                         std::to_string(rchunk));
            std::string data = pattern(size, seed);
            FIL f;
            ASSERT_EQ(f_open(fs(), &f, "/data.bin", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
            // The last chunk is cut to what is left: 513 bytes in chunks of 512 go out as 512 and
            // 1. For size 0 nothing is written, so opening and closing alone must leave an empty
            // file.
            for (size_t at = 0; at < size; at += wchunk) {
                UINT n = UINT(std::min<size_t>(wchunk, size - at)), bw;
                ASSERT_EQ(f_write(&f, data.data() + at, n, &bw), FR_OK);
                ASSERT_EQ(bw, n);
                ASSERT_EQ(f_tell(&f), at + n);
            }
            EXPECT_EQ(f_size(&f), size);
            ASSERT_EQ(f_close(&f), FR_OK);
            ASSERT_EQ(v->remount(), FR_OK);
            ASSERT_EQ(f_open(fs(), &f, "/data.bin", FA_READ), FR_OK);
            std::string back;
            std::vector<char> buf(rchunk);
            UINT br;
            // A short read marks the end of the file. When the size is a multiple of the chunk,
            // one more read returns 0 bytes with FR_OK: 512 bytes in chunks of 512 take two reads.
            // An empty file still needs its one read, hence the test at the bottom.
            do {
                ASSERT_EQ(f_read(&f, buf.data(), rchunk, &br), FR_OK);
                back.append(buf.data(), br);
            } while (br == rchunk);
            EXPECT_TRUE(f_eof(&f));
            ASSERT_EQ(f_close(&f), FR_OK);
            // Compared as a bool, so a mismatch does not print up to 40000 bytes of binary data.
            EXPECT_TRUE(back == data);
        }
    }
}

// Runs the same random seeks, reads and writes on the file and on a string that models it, and
// compares position, size and data at each step. The generator has a fixed seed, so a failing step
// number can be reproduced.
TEST_P(FileIO, SeeksOverwritesAndExtendsLikeAnArray) {
    std::mt19937 rng(7);
    std::string model = pattern(5 * cluster + 123, 1);
    ASSERT_EQ(write_file(fs(), "/s.bin", model), FR_OK);
    FIL f;
    ASSERT_EQ(f_open(fs(), &f, "/s.bin", FA_READ | FA_WRITE), FR_OK);
    for (int step = 0; step < 300; step++) {
        SCOPED_TRACE(step);
        // The offset lies at most cluster - 1 bytes past the end and a patch is shorter than two
        // clusters, so a step adds less than three clusters. With 512-byte clusters 300 steps add
        // under 461 KB, which the 4000-sector volume can hold; more steps or longer patches could
        // fill it and break the full-write checks.
        size_t at = rng() % (model.size() + cluster); // sometimes past the end
        ASSERT_EQ(f_lseek(&f, FSIZE_t(at)), FR_OK);
        ASSERT_EQ(f_tell(&f), at);
        if (at > model.size()) {
            model.resize(at, '\0'); // the gap reads as zeros
        }
        // With write access the seek itself extends the file, so the size must already match the
        // grown model before anything is written.
        ASSERT_EQ(f_size(&f), model.size());
        if (rng() % 2) {
            // The length can be 0; such a write must succeed and report 0 bytes.
            std::string patch = pattern(rng() % (2 * cluster), step);
            UINT bw;
            ASSERT_EQ(f_write(&f, patch.data(), UINT(patch.size()), &bw), FR_OK);
            ASSERT_EQ(bw, patch.size());
            if (at + patch.size() > model.size()) {
                model.resize(at + patch.size());
            }
            model.replace(at, patch.size(), patch);
        } else {
            std::string got(rng() % (2 * cluster), '\0');
            UINT br;
            ASSERT_EQ(f_read(&f, got.data(), UINT(got.size()), &br), FR_OK);
            // The model was grown to at least this offset above, so the subtraction cannot wrap.
            // At the exact end it gives 0, and the read must return no bytes rather than an error.
            size_t expect = std::min(got.size(), model.size() - at);
            ASSERT_EQ(br, expect);
            ASSERT_TRUE(got.compare(0, br, model, at, br) == 0);
        }
    }
    ASSERT_EQ(f_close(&f), FR_OK);
    ASSERT_EQ(v->remount(), FR_OK);
    EXPECT_TRUE(read_file(fs(), "/s.bin") == model);
    // Opened for reading only, a seek past the end stops at the end.
    ASSERT_EQ(f_open(fs(), &f, "/s.bin", FA_READ), FR_OK);
    ASSERT_EQ(f_lseek(&f, FSIZE_t(model.size() + 5000)), FR_OK);
    EXPECT_EQ(f_tell(&f), model.size());
    EXPECT_EQ(f_size(&f), model.size());
    EXPECT_EQ(f_rewind(&f), FR_OK);
    EXPECT_EQ(f_tell(&f), 0u);
    ASSERT_EQ(f_close(&f), FR_OK);
}

// Cuts a file of five clusters at sector and cluster edges, writes three bytes at the cut, and
// checks both the content and the number of free clusters. A chain left too long shows up in the
// count even when the content is right.
TEST_P(FileIO, TruncationCutsTheFileAndFreesItsClusters) {
    const size_t full = 4 * cluster + 100;
    const size_t cuts[] = {0, 1, 511, 512, cluster, cluster + 1, 3 * cluster - 1, full - 1, full};
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        std::string data = pattern(full, unsigned(cut));
        ASSERT_EQ(write_file(fs(), "/t.bin", data), FR_OK);
        DWORD before, after;
        // Taken while the full-length file is on the volume, so its five clusters are already
        // missing from this count.
        ASSERT_EQ(f_getfree(fs(), &before), FR_OK);
        FIL f;
        ASSERT_EQ(f_open(fs(), &f, "/t.bin", FA_READ | FA_WRITE), FR_OK);
        ASSERT_EQ(f_lseek(&f, FSIZE_t(cut)), FR_OK);
        ASSERT_EQ(f_truncate(&f), FR_OK);
        EXPECT_EQ(f_size(&f), cut);
        // Writing on after the cut continues the file from there.
        UINT bw;
        ASSERT_EQ(f_write(&f, "END", 3, &bw), FR_OK);
        ASSERT_EQ(f_close(&f), FR_OK);
        ASSERT_EQ(v->remount(), FR_OK);
        EXPECT_TRUE(read_file(fs(), "/t.bin") == data.substr(0, cut) + "END");
        ASSERT_EQ(f_getfree(fs(), &after), FR_OK);
        auto clusters = [&](size_t n) { return DWORD((n + cluster - 1) / cluster); };
        // With 512-byte clusters the file has 2148 bytes in 5 clusters. A cut at 0 leaves 3 bytes
        // in 1 cluster, so 4 more are free; a cut at 511 leaves 514 bytes in 2, so 3 more are
        // free; a cut at the full length changes nothing. Adding before subtracting keeps the
        // unsigned sum from wrapping.
        EXPECT_EQ(after, before + clusters(full) - clusters(cut + 3));
    }
    // Not on a file opened for reading.
    FIL f;
    ASSERT_EQ(f_open(fs(), &f, "/t.bin", FA_READ), FR_OK);
    EXPECT_EQ(f_truncate(&f), FR_DENIED);
    ASSERT_EQ(f_close(&f), FR_OK);
}

INSTANTIATE_TEST_SUITE_P(fatfs, FileIO, testing::ValuesIn(geometries), geometry_name);

// Gives each test its own freshly formatted small volume, so no files or locks carry over. Several
// tests count on its 512-byte clusters when they work out fragments and cluster counts.
class fatfsFile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(v.mkfs(FM_ANY | FM_SFD), FR_OK);
        ASSERT_EQ(v.mount(), FR_OK);
    }
    Volume v{4000};
    FATFS *fs() { return &v.fs; }
};

// Each row starts from a missing file or from "old content", opens it with one mode, and checks
// the result and what is on the volume afterwards. The content is read after refused opens too, so
// a refusal that had truncated or created the file would show.
TEST_F(fatfsFile, OpenModesCreateTruncateAppendAndRefuse) {
    struct Case {
        const char *what;
        BYTE mode;
        bool exists;
        FRESULT res;
        const char *write; // written after opening, if the open succeeded
        const char *after; // content afterwards, nullptr: no such file
    } cases[] = {
        {"read a missing file", FA_READ, false, FR_NO_FILE, nullptr, nullptr},
        {"write a missing file", FA_WRITE, false, FR_NO_FILE, nullptr, nullptr},
        {"read an existing file", FA_READ, true, FR_OK, nullptr, "old content"},
        {"overwrite in place", FA_WRITE, true, FR_OK, "NEW", "NEW content"},
        {"create always, missing", FA_WRITE | FA_CREATE_ALWAYS, false, FR_OK, "fresh", "fresh"},
        {"create always truncates", FA_WRITE | FA_CREATE_ALWAYS, true, FR_OK, "x", "x"},
        {"create new, missing", FA_WRITE | FA_CREATE_NEW, false, FR_OK, "made", "made"},
        {"create new, existing", FA_WRITE | FA_CREATE_NEW, true, FR_EXIST, nullptr, "old content"},
        {"open always, missing", FA_WRITE | FA_OPEN_ALWAYS, false, FR_OK, "new", "new"},
        {"open always keeps", FA_WRITE | FA_OPEN_ALWAYS, true, FR_OK, "OLD", "OLD content"},
        {"append, existing", FA_WRITE | FA_OPEN_APPEND, true, FR_OK, "+more", "old content+more"},
        {"append, missing", FA_WRITE | FA_OPEN_APPEND, false, FR_OK, "first", "first"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The result is ignored because the file may not exist, as in the first row and after rows
        // that create nothing.
        f_unlink(fs(), "/m.txt");
        if (c.exists) {
            ASSERT_EQ(write_file(fs(), "/m.txt", "old content"), FR_OK);
        }
        FIL f;
        ASSERT_EQ(f_open(fs(), &f, "/m.txt", c.mode), c.res);
        if (c.res == FR_OK) {
            UINT bw;
            if (c.write) {
                ASSERT_EQ(f_write(&f, c.write, UINT(strlen(c.write)), &bw), FR_OK);
            }
            // The close must come before the content check: a write-open excludes readers, so
            // read_file would otherwise be refused.
            ASSERT_EQ(f_close(&f), FR_OK);
        }
        FRESULT res;
        std::string content = read_file(fs(), "/m.txt", &res);
        if (c.after) {
            EXPECT_EQ(res, FR_OK);
            EXPECT_EQ(content, c.after);
        } else {
            EXPECT_EQ(res, FR_NO_FILE);
        }
    }
}

// Checks refusals at three levels: the path or directory entry, the access mode of an open handle,
// and a handle that is no longer open.
TEST_F(fatfsFile, RefusesWhatTheHandleOrEntryDoesNotAllow) {
    ASSERT_EQ(write_file(fs(), "/ro.txt", "locked"), FR_OK);
    // The last argument selects which attribute bits change and the one before it gives their new
    // values. This call sets the read-only bit; the later call with 0 and the same mask clears it.
    ASSERT_EQ(f_chmod(fs(), "/ro.txt", AM_RDO, AM_RDO), FR_OK);
    ASSERT_EQ(f_mkdir(fs(), "/dir"), FR_OK);
    FIL f;
    // The error tells where a path failed. A directory opened for reading gives FR_NO_FILE, while
    // creating over it gives FR_DENIED because the name is taken. A missing directory, or a file
    // used as one, in the middle of a path gives FR_NO_PATH.
    struct {
        const char *path;
        BYTE mode;
        FRESULT res;
    } refused[] = {
        {"/ro.txt", FA_WRITE, FR_DENIED},
        {"/ro.txt", FA_WRITE | FA_CREATE_ALWAYS, FR_DENIED},
        {"/dir", FA_READ, FR_NO_FILE},
        {"/dir", FA_WRITE | FA_CREATE_ALWAYS, FR_DENIED},
        {"/", FA_READ, FR_INVALID_NAME},
        {"/nodir/x.txt", FA_WRITE | FA_CREATE_ALWAYS, FR_NO_PATH},
        {"/ro.txt/x", FA_READ, FR_NO_PATH},
        {"/bad?name", FA_WRITE | FA_CREATE_ALWAYS, FR_INVALID_NAME},
    };
    for (auto &r : refused) {
        EXPECT_EQ(f_open(fs(), &f, r.path, r.mode), r.res) << r.path;
        // The handle is never initialised by the test, so this holds from the first row on only if
        // a failing f_open itself marks the handle invalid.
        EXPECT_EQ(f_close(&f), FR_INVALID_OBJECT) << "a failed open leaves nothing open";
    }
    // The refused FA_CREATE_ALWAYS must not have emptied the file before noticing the read-only
    // bit.
    EXPECT_EQ(read_file(fs(), "/ro.txt"), "locked");
    EXPECT_EQ(f_unlink(fs(), "/ro.txt"), FR_DENIED);
    ASSERT_EQ(f_chmod(fs(), "/ro.txt", 0, AM_RDO), FR_OK);
    EXPECT_EQ(write_file(fs(), "/ro.txt", "free"), FR_OK);
    // The handle's own access.
    ASSERT_EQ(f_open(fs(), &f, "/ro.txt", FA_READ), FR_OK);
    UINT n;
    EXPECT_EQ(f_write(&f, "x", 1, &n), FR_DENIED);
    ASSERT_EQ(f_close(&f), FR_OK);
    ASSERT_EQ(f_open(fs(), &f, "/ro.txt", FA_WRITE), FR_OK);
    char c;
    EXPECT_EQ(f_read(&f, &c, 1, &n), FR_DENIED);
    ASSERT_EQ(f_close(&f), FR_OK);
    // A closed handle is refused everywhere.
    EXPECT_EQ(f_read(&f, &c, 1, &n), FR_INVALID_OBJECT);
    EXPECT_EQ(f_lseek(&f, 0), FR_INVALID_OBJECT);
    EXPECT_EQ(f_sync(&f), FR_INVALID_OBJECT);
    EXPECT_EQ(f_close(&f), FR_INVALID_OBJECT);
}

// Checks the sharing rule of many readers or a single writer, and that unlink and rename count as
// changes and wait for the last close.
TEST_F(fatfsFile, OpenFilesAreLockedAgainstChangesAndASecondWriter) {
    ASSERT_EQ(write_file(fs(), "/a.txt", "alpha"), FR_OK);
    ASSERT_EQ(write_file(fs(), "/b.txt", "beta"), FR_OK);
    FIL r1, r2, w, other;
    // Read-opens are shared; while any is open the file is not written,
    // removed or renamed, and other files are not held up.
    ASSERT_EQ(f_open(fs(), &r1, "/a.txt", FA_READ), FR_OK);
    ASSERT_EQ(f_open(fs(), &r2, "/a.txt", FA_READ), FR_OK);
    struct {
        const char *path;
        BYTE mode;
    } writes[] = {{"/a.txt", FA_WRITE}, {"/a.txt", FA_WRITE | FA_CREATE_ALWAYS}, {"/a.txt", FA_READ | FA_WRITE},
                  {"/A.TXT", FA_WRITE | FA_OPEN_APPEND}};
    // The upper-case path in the last row must hit the same lock: FAT names ignore case, so a lock
    // belongs to the directory entry and not to the spelling used to open it.
    for (auto &m : writes) {
        EXPECT_EQ(f_open(fs(), &w, m.path, m.mode), FR_LOCKED) << m.path << " " << int(m.mode);
    }
    EXPECT_EQ(f_unlink(fs(), "/a.txt"), FR_LOCKED);
    EXPECT_EQ(f_rename(fs(), "/a.txt", "/c.txt"), FR_LOCKED);
    ASSERT_EQ(f_open(fs(), &other, "/b.txt", FA_WRITE), FR_OK);
    ASSERT_EQ(f_close(&other), FR_OK);
    ASSERT_EQ(f_close(&r1), FR_OK);
    EXPECT_EQ(f_unlink(fs(), "/a.txt"), FR_LOCKED) << "one reader is left";
    ASSERT_EQ(f_close(&r2), FR_OK);

    // One write-open, and nothing else beside it.
    ASSERT_EQ(f_open(fs(), &w, "/a.txt", FA_WRITE), FR_OK);
    EXPECT_EQ(f_open(fs(), &r1, "/a.txt", FA_READ), FR_LOCKED);
    EXPECT_EQ(f_open(fs(), &r1, "/a.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_LOCKED);
    EXPECT_EQ(f_unlink(fs(), "/a.txt"), FR_LOCKED);
    EXPECT_EQ(f_rename(fs(), "/a.txt", "/c.txt"), FR_LOCKED);
    UINT n;
    ASSERT_EQ(f_write(&w, "ALPHA", 5, &n), FR_OK);
    ASSERT_EQ(f_close(&w), FR_OK);
    EXPECT_EQ(read_file(fs(), "/a.txt"), "ALPHA");

    // Closed, the file may change again.
    ASSERT_EQ(f_rename(fs(), "/a.txt", "/c.txt"), FR_OK);
    ASSERT_EQ(f_unlink(fs(), "/c.txt"), FR_OK);
    // Only the untouched file is left, so neither the rename nor the refused attempts before it
    // left an extra entry behind.
    EXPECT_EQ(list_dir(fs(), "/"), std::vector<std::string>{"b.txt"});
}

// Fills the lock table with different files, checks what is still possible, then frees one slot.
// The count comes from FF_FS_LOCK, so the loops follow the configured table size.
TEST_F(fatfsFile, TheLockTableHasRoomForSixteenOpenFiles) {
    std::vector<FIL> files(FF_FS_LOCK);
    for (unsigned i = 0; i < FF_FS_LOCK; i++) {
        std::string p = "/f" + std::to_string(i);
        ASSERT_EQ(f_open(fs(), &files[i], p.c_str(), FA_WRITE | FA_CREATE_ALWAYS), FR_OK) << i;
    }
    FIL more;
    ASSERT_EQ(write_file(fs(), "/keep", "k", FA_WRITE | FA_CREATE_NEW), FR_TOO_MANY_OPEN_FILES);
    EXPECT_EQ(f_open(fs(), &more, "/new", FA_WRITE | FA_CREATE_ALWAYS), FR_TOO_MANY_OPEN_FILES);
    EXPECT_EQ(list_dir(fs(), "/").size(), FF_FS_LOCK) << "a refused open creates nothing";
    // An open file can still be opened as it is (it holds a slot); a
    // change of a closed file needs no slot.
    EXPECT_EQ(f_open(fs(), &more, "/f0", FA_READ), FR_LOCKED);
    // Frees one slot, which the reopening under the new name takes again. The close is also what
    // allows the rename, since an open file may not be renamed.
    ASSERT_EQ(f_close(&files[0]), FR_OK);
    EXPECT_EQ(f_rename(fs(), "/f0", "/g0"), FR_OK);
    ASSERT_EQ(f_open(fs(), &more, "/g0", FA_READ), FR_OK);
    ASSERT_EQ(f_close(&more), FR_OK);
    // Starts at 1 because the first handle was closed above; closing it again would return
    // FR_INVALID_OBJECT.
    for (unsigned i = 1; i < FF_FS_LOCK; i++) {
        ASSERT_EQ(f_close(&files[i]), FR_OK);
    }
}

// Mounts while a writer is still open. The mount has to drop that writer's lock, or the file could
// not be opened again, and the old handle must no longer count as open.
TEST_F(fatfsFile, MountingAgainReleasesTheLocksOfHandlesItInvalidates) {
    ASSERT_EQ(write_file(fs(), "/a.txt", "alpha"), FR_OK);
    FIL stale, w;
    ASSERT_EQ(f_open(fs(), &stale, "/a.txt", FA_WRITE), FR_OK);
    ASSERT_EQ(f_mount(fs()), FR_OK);
    ASSERT_EQ(f_open(fs(), &w, "/a.txt", FA_WRITE), FR_OK);
    // The stale handle's close releases nothing of the new open.
    EXPECT_EQ(f_close(&stale), FR_INVALID_OBJECT);
    // Shows that the new lock survived: had the stale close released it, this unlink would
    // succeed.
    EXPECT_EQ(f_unlink(fs(), "/a.txt"), FR_LOCKED);
    ASSERT_EQ(f_close(&w), FR_OK);
    EXPECT_EQ(f_unlink(fs(), "/a.txt"), FR_OK);
}

// Looks at the disk through a second file system object after each step, to tell what has reached
// it from what the first object still holds in memory.
TEST_F(fatfsFile, DataIsDurableAfterSyncAndClose) {
    FIL f;
    ASSERT_EQ(f_open(fs(), &f, "/log.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    UINT bw;
    ASSERT_EQ(f_write(&f, "first", 5, &bw), FR_OK);
    // A second view of the same disk sees only what was synced.
    auto other_size = [&]() {
        // The size given here does not matter, because the disk is replaced on the next line. The
        // drive pointer must then be set to this object's own disk. Its file system shares no
        // cached sector with the first one, so f_stat sees only what was written out. A result of
        // -1 means no such file, as distinct from size 0.
        Volume other(1);
        other.disk = v.disk;
        other.fs.drv = &other.disk;
        FILINFO fno;
        return f_stat(&other.fs, "/log.txt", &fno) == FR_OK ? long(fno.fsize) : -1L;
    };
    EXPECT_EQ(other_size(), 0) << "the entry is out (allocating moved the window) but its size waits for a sync";
    ASSERT_EQ(f_sync(&f), FR_OK);
    EXPECT_EQ(other_size(), 5);
    // Taken after the first real sync, as the base for two checks: syncing again with nothing
    // changed leaves the counter alone, and closing after a further write raises it.
    unsigned syncs = v.disk.syncs;
    ASSERT_EQ(f_sync(&f), FR_OK);
    EXPECT_EQ(v.disk.syncs, syncs) << "nothing changed: no device sync";
    ASSERT_EQ(f_write(&f, " second", 7, &bw), FR_OK);
    EXPECT_EQ(other_size(), 5);
    ASSERT_EQ(f_close(&f), FR_OK);
    // The 5 synced bytes plus the 7 that the close had to flush.
    EXPECT_EQ(other_size(), 12);
    EXPECT_GT(v.disk.syncs, syncs) << "closing asks the device to sync";
    FILINFO fno;
    ASSERT_EQ(f_stat(fs(), "/log.txt", &fno), FR_OK);
    // The packed timestamp holds the date in its upper 16 bits and the time in its lower 16.
    EXPECT_EQ(fno.fdate, test_fattime >> 16);
    EXPECT_EQ(fno.ftime, test_fattime & 0xFFFF);
    EXPECT_EQ(fno.fattrib, AM_ARC);
}

TEST(fatfsFiles, FilesWrittenInTurnKeepTheirOwnData) {
    // Four-sector clusters and three-sector chunks: writes start mid-cluster
    // and must stop at its end, because the next cluster on the disk belongs
    // to the other file.
    Volume v(16 * MiB);
    ASSERT_EQ(v.mkfs(FM_ANY | FM_SFD, 2048), FR_OK);
    FATFS *fs = &v.fs;
    FIL a, b;
    ASSERT_EQ(f_open(fs, &a, "/a.bin", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    ASSERT_EQ(f_open(fs, &b, "/b.bin", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    std::string da = pattern(30 * 1536, 1), db = pattern(30 * 1536, 2);
    // The first chunk fills three of the four sectors in a cluster of the first file, and the
    // second file then takes the next cluster. The following three-sector write must therefore
    // split: one sector ends the old cluster and two go to a new one further on. Writing all three
    // in a row would overwrite the other file.
    for (size_t at = 0; at < da.size(); at += 1536) {
        UINT bw;
        ASSERT_EQ(f_write(&a, da.data() + at, 1536, &bw), FR_OK);
        ASSERT_EQ(f_write(&b, db.data() + at, 1536, &bw), FR_OK);
    }
    ASSERT_EQ(f_close(&a), FR_OK);
    ASSERT_EQ(f_close(&b), FR_OK);
    ASSERT_EQ(v.remount(), FR_OK);
    EXPECT_TRUE(read_file(fs, "/a.bin") == da);
    EXPECT_TRUE(read_file(fs, "/b.bin") == db);
}

// The cluster map as the file binding uses it: a 2-word table to learn the
// size, then (size + 1) * 8 bytes.
std::vector<DWORD> build_map(FIL *f, FRESULT *first = nullptr) {
    // The first word tells the library how many words the table has. After the call it holds the
    // number needed, also when the call fails with FR_NOT_ENOUGH_CORE, and that is what sizes the
    // real table.
    DWORD probe[2] = {2, 0};
    f->cltbl = probe;
    FRESULT r = f_lseek(f, CREATE_LINKMAP);
    if (first) {
        *first = r;
    }
    // The needed size counts 4-byte words, so this allocates more than twice the minimum: a need
    // of 42 gives 86 words. The second request then overwrites the first word with the 42 in use.
    std::vector<DWORD> map((probe[0] + 1) * 2);
    map[0] = DWORD(map.size());
    // The handle keeps this bare pointer. Returning the vector keeps its buffer in place, but the
    // caller must hold on to it for as long as the file is read, written or moved through the map.
    f->cltbl = map.data();
    EXPECT_EQ(f_lseek(f, CREATE_LINKMAP), FR_OK);
    return map;
}

TEST_F(fatfsFile, FastSeekReadsThroughTheClusterMapWithoutTheFat) {
    // Two files written in turn: each chain has many fragments.
    std::string da = pattern(40 * 512, 5), db = pattern(40 * 512, 6);
    FIL a, b;
    ASSERT_EQ(f_open(fs(), &a, "/frag.bin", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    ASSERT_EQ(f_open(fs(), &b, "/other.bin", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    UINT bw;
    // Each 1024-byte write takes two 512-byte clusters, and the other file takes the next two. The
    // 20480 bytes thus end up as 20 separate runs of two clusters.
    for (size_t at = 0; at < da.size(); at += 1024) {
        ASSERT_EQ(f_write(&a, da.data() + at, 1024, &bw), FR_OK);
        ASSERT_EQ(f_write(&b, db.data() + at, 1024, &bw), FR_OK);
    }
    ASSERT_EQ(f_close(&a), FR_OK);
    ASSERT_EQ(f_close(&b), FR_OK);

    FIL f;
    ASSERT_EQ(f_open(fs(), &f, "/frag.bin", FA_READ), FR_OK);
    FRESULT first;
    std::vector<DWORD> map = build_map(&f, &first);
    EXPECT_EQ(first, FR_NOT_ENOUGH_CORE) << "20 fragments do not fit in 2 words";
    EXPECT_EQ(map[0], 2u + 2 * 20) << "the needed size: 2 words per fragment, the length and the end";
    // A zero word ends the list of fragments. With 42 words in use it is at index 41.
    EXPECT_EQ(map[map[0] - 1], 0u);
    std::mt19937 rng(3);
    for (int i = 0; i < 200; i++) {
        size_t at = rng() % da.size();
        ASSERT_EQ(f_lseek(&f, FSIZE_t(at)), FR_OK);
        // The window holds the last FAT or directory sector that was loaded. Following the chain
        // through the FAT would load another sector into it in many of these rounds, so an
        // unchanged number shows that the map was used.
        LBA_t win = v.fs.winsect;
        unsigned reads = v.disk.reads;
        char buf[600];
        UINT br;
        ASSERT_EQ(f_read(&f, buf, sizeof buf, &br), FR_OK);
        size_t expect = std::min(sizeof buf, da.size() - at);
        ASSERT_EQ(br, expect);
        ASSERT_EQ(memcmp(buf, da.data() + at, br), 0) << at;
        EXPECT_EQ(v.fs.winsect, win) << "no FAT sector was needed";
        // 600 bytes touch at most three sectors: from offset 511 of a sector they take 1 byte,
        // then 512, then 87.
        EXPECT_LE(v.disk.reads - reads, 3u);
    }
    ASSERT_EQ(f_lseek(&f, FSIZE_t(da.size() + 10)), FR_OK);
    EXPECT_EQ(f_tell(&f), da.size()) << "the map never goes past the end";
    ASSERT_EQ(f_close(&f), FR_OK);

    // An empty file needs no more than the 2-word table; a contiguous one 4 words.
    ASSERT_EQ(write_file(fs(), "/empty", ""), FR_OK);
    ASSERT_EQ(f_open(fs(), &f, "/empty", FA_READ), FR_OK);
    build_map(&f, &first);
    EXPECT_EQ(first, FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    ASSERT_EQ(write_file(fs(), "/one.bin", pattern(5000, 1)), FR_OK);
    ASSERT_EQ(f_open(fs(), &f, "/one.bin", FA_READ), FR_OK);
    // A table for one run has four words: its size, the number of clusters in the run, the first
    // cluster, and the closing zero. 5000 bytes need ten 512-byte clusters.
    map = build_map(&f);
    EXPECT_EQ(map[1], 10u) << "one run of ten clusters";
    EXPECT_EQ(map[3], 0u);
    ASSERT_EQ(f_close(&f), FR_OK);
}

// The map covers only the two clusters present when it was built. A write that needs more must
// allocate through the FAT, and the library clears the table pointer rather than keep a map that
// is too short.
TEST_F(fatfsFile, WritingPastAMappedEndDropsTheMap) {
    ASSERT_EQ(write_file(fs(), "/w.bin", pattern(1024, 1)), FR_OK);
    FIL f;
    ASSERT_EQ(f_open(fs(), &f, "/w.bin", FA_READ | FA_WRITE), FR_OK);
    std::vector<DWORD> map = build_map(&f);
    ASSERT_EQ(f_lseek(&f, 1024), FR_OK);
    std::string more = pattern(3000, 2);
    UINT bw;
    ASSERT_EQ(f_write(&f, more.data(), UINT(more.size()), &bw), FR_OK);
    EXPECT_EQ(bw, more.size());
    EXPECT_EQ(f.cltbl, nullptr);
    ASSERT_EQ(f_close(&f), FR_OK);
    EXPECT_TRUE(read_file(fs(), "/w.bin") == pattern(1024, 1) + more);
    // Without a table, the map request is refused rather than taken as an offset.
    ASSERT_EQ(f_open(fs(), &f, "/w.bin", FA_READ | FA_WRITE), FR_OK);
    EXPECT_EQ(f_lseek(&f, CREATE_LINKMAP), FR_INVALID_PARAMETER);
    ASSERT_EQ(f_close(&f), FR_OK);
}

// Fills the volume with one file, then tries each operation that needs a further cluster: writing,
// making a directory, growing a directory and extending by a seek. Freeing the file must make
// these work again.
TEST(fatfsFull, AFullVolumeGivesShortWritesAndRefusesNewSpace) {
    Volume v(300);
    ASSERT_EQ(v.mkfs(FM_ANY | FM_SFD), FR_OK);
    FATFS *fs = &v.fs;
    DWORD total;
    // Counted before the directory is made. That directory takes one cluster, which is why the
    // file gets total - 1.
    ASSERT_EQ(f_getfree(fs, &total), FR_OK);
    ASSERT_EQ(f_mkdir(fs, "/sub"), FR_OK);
    // Fill: the write stops at the last free cluster and reports how much fit.
    FIL f;
    ASSERT_EQ(f_open(fs, &f, "/fill.bin", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    std::string big = pattern(total * 512 + 5000, 1);
    UINT bw;
    // A full volume is not an error result here: the call returns FR_OK with a short count, so a
    // caller must compare the count with what it asked for. The next write returns 0 bytes in the
    // same way.
    ASSERT_EQ(f_write(&f, big.data(), UINT(big.size()), &bw), FR_OK);
    EXPECT_EQ(bw, (total - 1) * 512);
    ASSERT_EQ(f_write(&f, "x", 1, &bw), FR_OK);
    EXPECT_EQ(bw, 0u);
    ASSERT_EQ(f_close(&f), FR_OK);
    DWORD nfree;
    ASSERT_EQ(f_getfree(fs, &nfree), FR_OK);
    EXPECT_EQ(nfree, 0u);
    EXPECT_EQ(f_mkdir(fs, "/more"), FR_DENIED);
    // The sub-directory's single cluster holds 16 entries, then it cannot grow.
    FRESULT res = FR_OK;
    int made = 0;
    // Empty files take a directory entry but no cluster, so the first refusal comes from the
    // directory, which cannot get a second cluster.
    while ((res = write_file(fs, "/sub/f" + std::to_string(made), "")) == FR_OK) {
        made++;
    }
    EXPECT_EQ(res, FR_DENIED);
    EXPECT_EQ(made, 14) << "16 entries less the dot entries";
    // Extending by seeking needs space too.
    ASSERT_EQ(f_open(fs, &f, "/sub/f0", FA_WRITE), FR_OK);
    EXPECT_EQ(f_lseek(&f, 10000), FR_DENIED);
    ASSERT_EQ(f_close(&f), FR_OK);
    // Nothing was damaged, and the space comes back.
    ASSERT_EQ(v.remount(), FR_OK);
    EXPECT_TRUE(read_file(fs, "/fill.bin") == big.substr(0, (total - 1) * 512));
    ASSERT_EQ(f_unlink(fs, "/fill.bin"), FR_OK);
    // Needs a free cluster for the new directory, and the file after it needs another one, because
    // the first cluster of /sub is full.
    EXPECT_EQ(f_mkdir(fs, "/more"), FR_OK);
    EXPECT_EQ(write_file(fs, "/sub/grows", ""), FR_OK);
}

TEST(fatfsFull, ASeekPastTheEndThatDoesNotFitLeavesTheFileAsItWas) {
    Volume v(300);
    ASSERT_EQ(v.mkfs(FM_ANY | FM_SFD), FR_OK);
    FATFS *fs = &v.fs;
    const std::string head = pattern(700, 4);
    ASSERT_EQ(write_file(fs, "/f.bin", head), FR_OK);
    DWORD total;
    ASSERT_EQ(f_getfree(fs, &total), FR_OK);
    // Everything but five clusters taken.
    FIL fill;
    ASSERT_EQ(f_open(fs, &fill, "/fill.bin", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    // The free count was taken with the 700-byte file already in place, and entries in the fixed
    // root directory take no clusters, so exactly five stay free.
    std::string big = pattern((total - 5) * 512, 2);
    UINT bw;
    ASSERT_EQ(f_write(&fill, big.data(), UINT(big.size()), &bw), FR_OK);
    ASSERT_EQ(f_close(&fill), FR_OK);
    DWORD before;
    ASSERT_EQ(f_getfree(fs, &before), FR_OK);
    ASSERT_EQ(before, 5u);

    FIL f;
    ASSERT_EQ(f_open(fs, &f, "/f.bin", FA_READ | FA_WRITE), FR_OK);
    ASSERT_EQ(f_lseek(&f, 100), FR_OK);
    // Seven more clusters are needed and five are free: nothing changes.
    EXPECT_EQ(f_lseek(&f, 700 + 7 * 512), FR_DENIED);
    // The target of 4284 bytes needs nine clusters and the file has two. Position, size and free
    // count must all stay as they were; taking the five free clusters before giving up would show
    // in the count.
    EXPECT_EQ(f_tell(&f), 100u);
    EXPECT_EQ(f_size(&f), 700u);
    DWORD after;
    ASSERT_EQ(f_getfree(fs, &after), FR_OK);
    EXPECT_EQ(after, before);
    // The handle works on, and a seek that fits extends the file with zeros.
    char c;
    UINT n;
    ASSERT_EQ(f_read(&f, &c, 1, &n), FR_OK);
    EXPECT_EQ(c, head[100]);
    ASSERT_EQ(f_lseek(&f, 2000), FR_OK);
    EXPECT_EQ(f_size(&f), 2000u);
    ASSERT_EQ(f_close(&f), FR_OK);
    ASSERT_EQ(v.remount(), FR_OK);
    EXPECT_TRUE(read_file(fs, "/f.bin") == head + std::string(1300, '\0'));
    ASSERT_EQ(f_getfree(fs, &after), FR_OK);
    // 2000 bytes need four clusters, two more than the file had, so the free count falls from 5 to
    // 3.
    EXPECT_EQ(after, before - 2);
}

// On FAT12 and FAT16 the root directory has a fixed number of entries and cannot grow. The files
// are empty and take no clusters, so the refusals come from the missing entries and not from a
// full volume.
TEST(fatfsFull, TheFixedRootDirectoryFillsUp) {
    Volume v(2000);
    ASSERT_EQ(v.mkfs(FM_ANY | FM_SFD), FR_OK);
    ASSERT_EQ(v.mount(), FR_OK);
    ASSERT_EQ(v.fs.n_rootdir, 512);
    for (int i = 0; i < 512; i++) {
        char name[16];
        // Upper-case names in 8.3 form take one entry each, so 512 files fill the 512 entries
        // exactly; a long name would take more and end the loop early.
        snprintf(name, sizeof name, "/F%03d", i);
        ASSERT_EQ(write_file(&v.fs, name, ""), FR_OK) << name;
    }
    EXPECT_EQ(write_file(&v.fs, "/ONEMORE", ""), FR_DENIED);
    EXPECT_EQ(f_mkdir(&v.fs, "/D"), FR_DENIED);
    // Frees a single entry in the middle of the directory, which the next file must find and
    // reuse.
    ASSERT_EQ(f_unlink(&v.fs, "/F100"), FR_OK);
    EXPECT_EQ(write_file(&v.fs, "/ONEMORE", ""), FR_OK);
    EXPECT_EQ(write_file(&v.fs, "/Two entries", ""), FR_DENIED) << "a long name needs two free entries in a row";
}

} // namespace
