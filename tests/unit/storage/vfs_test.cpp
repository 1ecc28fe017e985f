// The virtual file system over the drive: absolute paths against the current
// directory, path lookup through the mount table, the source reader over a
// file, and formatting a large Python block device as FAT32.
#include <gtest/gtest.h>

#include <string>

#include "extmod/vfs.h"
#include "py/objstr.h"
#include "shared-bindings/os/__init__.h"
#include "storage_support.h"
#include "supervisor/filesystem.h"

namespace {

struct Vfs : Interp {
    Vfs() { heap_size = 96 * 1024; }
    void SetUp() override {
        Interp::SetUp();
        fresh_chip();
        ASSERT_TRUE(filesystem_init(true, false));
    }
    void TearDown() override {
        Interp::TearDown();
        filesystem_flush();
    }
};

TEST_F(Vfs, AbsolutePathsResolveDotDotAgainstTheCurrentDirectory) {
    struct Case {
        const char *cwd, *path, *abs;
    } cases[] = {
        {"/", "x.py", "/x.py"},
        {"/lib", "x.py", "/lib/x.py"},
        {"/lib/", "x.py", "/lib/x.py"},
        {"/lib", "..", "/"},
        {"/lib", "/abs", "/abs"},
        {"/", "/a/./b", "/a/./b"}, // "." stays unless a ".." is there too
        {"/", "/a/b/..", "/a/"},
        {"/", "/a/b/../c", "/a/c"},
        {"/", "/a/./../b", "/b"},
        {"/", "/..", "/"},
        {"/", "/../../x", "/x"},
        {"/", "/a/..b/c", "/a/..b/c"},
        {"/", "/a/b../..", "/a/"},
        {"/lib", "../lib/./x/..", "/lib/"},
    };
    for (const Case &c : cases) {
        std::string got;
        ov_obj_t exc = catch_raise([&] {
            OV_STATE_VM(cwd_path) = (ov_obj_t)common_hal_os_path_abspath(c.cwd);
            got = common_hal_os_path_abspath(c.path);
        });
        ASSERT_EQ(exc, OV_OBJ_NULL);
        EXPECT_EQ(got, c.abs) << c.cwd << " + " << c.path;
    }
}

TEST_F(Vfs, LookupFindsTheNewestMountHoldingThePath) {
    // A second mount at /sd in front of the drive's mount at "/".
    ov_vfs_mount_t sd = {"/sd", 3, OV_OBJ_FROM_PTR(filesystem_tazmel()), nullptr};
    ov_vfs_mount_insert(&sd);
    ov_vfs_mount_t *drive = sd.next;
    ASSERT_NE(drive, nullptr);
    struct Case {
        const char *path;
        ov_vfs_mount_t *mount;
        const char *under;
    } cases[] = {
        {"/", OV_VFS_ROOT, "/"},
        {"", drive, ""}, // relative: in the current mount, the drive
        {"/sd", &sd, "/"},
        {"/sd/", &sd, "/"},
        {"/sd/a/b", &sd, "/a/b"},
        {"/sdcard", drive, "/sdcard"}, // not inside /sd
        {"/lib/x", drive, "/lib/x"},
    };
    for (const Case &c : cases) {
        const char *under = nullptr;
        ov_vfs_mount_t *got = ov_vfs_lookup_path(c.path, &under);
        EXPECT_EQ(got, c.mount) << c.path;
        EXPECT_STREQ(under, c.under) << c.path;
    }
    // Relative paths resolve in the current mount unchanged; without one,
    // as if absolute.
    const char *under;
    OV_STATE_VM(vfs_cur) = &sd;
    EXPECT_EQ(ov_vfs_lookup_path("a/b", &under), &sd);
    EXPECT_STREQ(under, "a/b");
    OV_STATE_VM(vfs_cur) = nullptr;
    EXPECT_EQ(ov_vfs_lookup_path("sd/a", &under), &sd);
    EXPECT_STREQ(under, "/a");

    // Without any mount a path lies in none.
    ASSERT_EQ(catch_raise([] { ov_vfs_umount(OV_OBJ_NEW_QSTR(qstr_from_str("/sd"))); }), OV_OBJ_NULL);
    ASSERT_EQ(catch_raise([] { ov_vfs_umount(OV_OBJ_NEW_QSTR(OV_QSTR__slash_)); }), OV_OBJ_NULL);
    EXPECT_EQ(ov_vfs_mount_table(), nullptr);
    EXPECT_EQ(ov_vfs_lookup_path("/x", &under), OV_VFS_NONE);
    EXPECT_EQ(run_python("open('/x')"), "OSError: [Errno 19] No such device");
    // The drive's mount comes back at the next bring-up.
    ASSERT_TRUE(filesystem_init(false, false));
    EXPECT_EQ(ov_vfs_lookup_path("/x", &under)->len, 1u);
}

TEST_F(Vfs, TheSourceReaderReadsAFileByteByByte) {
    std::string text;
    for (int i = 0; i < 300; i++) {
        text += (char)('a' + i % 26);
    }
    ASSERT_EQ(run_python("with open('/src.py', 'w') as f:\n    f.write('" + text + "')\n"), "");
    for (const char *name : {"/src.py", "src.py"}) {
        std::string got;
        ov_obj_t exc = catch_raise([&] {
            ov_reader_t reader;
            ov_reader_new_file(&reader, qstr_from_str(name));
            for (;;) {
                ov_uint_t b = reader.readbyte(reader.data);
                if (b == OV_READER_EOF) {
                    break;
                }
                got += (char)b;
            }
            EXPECT_EQ(reader.readbyte(reader.data), OV_READER_EOF) << "the end stays the end";
            reader.close(reader.data);
        });
        ASSERT_EQ(exc, OV_OBJ_NULL) << exception_text(exc);
        EXPECT_EQ(got, text) << name;
    }
    ov_obj_t exc = catch_raise([] {
        ov_reader_t reader;
        ov_reader_new_file(&reader, qstr_from_str("/missing.py"));
    });
    EXPECT_EQ(exception_text(exc), "OSError: [Errno 2] No such file/directory: /missing.py");
}

TEST_F(Vfs, ADeviceTooLargeForPlainFatIsFormattedAsFat32) {
    // A sparse device of 4.5 million blocks (2.3 GB) that keeps only blocks
    // holding something other than zeros.
    std::string src =
        "import storage\n"
        "class Sparse:\n"
        "    def __init__(self):\n"
        "        self.blocks = {}\n"
        "    def readblocks(self, n, buf):\n"
        "        for i in range(len(buf) // 512):\n"
        "            buf[i * 512:(i + 1) * 512] = self.blocks.get(n + i, ZERO)\n"
        "    def writeblocks(self, n, buf):\n"
        "        for i in range(len(buf) // 512):\n"
        "            b = bytes(buf[i * 512:(i + 1) * 512])\n"
        "            if b == ZERO:\n"
        "                self.blocks.pop(n + i, None)\n"
        "            else:\n"
        "                self.blocks[n + i] = b\n"
        "    def ioctl(self, op, arg):\n"
        "        return 4500000 if op == 4 else None\n"
        "ZERO = bytes(512)\n"
        "dev = Sparse()\n"
        "storage.VfsFat.mkfs(dev)\n"
        "fs = storage.VfsFat(dev)\n"
        "storage.mount(fs, '/sd')\n"
        "with open('/sd/big.txt', 'w') as f:\n"
        "    f.write('on FAT32')\n"
        "assert open('/sd/big.txt').read() == 'on FAT32'\n"
        // More clusters than FAT16 can count: FAT32.
        "assert fs.statvfs('/')[2] > 65525, fs.statvfs('/')\n";
    EXPECT_EQ(run_python(src), "");
}

} // namespace
