// Test support for the FAT library: a sparse RAM disk behind the disk_*
// callbacks, file and directory helpers, and running the host's FAT tools.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fatfs/ff.h"

namespace fatfs_test {

// A block device of 512-byte sectors. Only written sectors take memory;
// the others read as `fill`.
struct RamDisk {
    explicit RamDisk(uint32_t sectors, uint8_t fill = 0) : sectors(sectors), fill(fill) {}
    uint32_t sectors;
    uint8_t fill;
    std::map<uint32_t, std::array<uint8_t, 512>> data;
    bool protect = false;      // status reports write protection
    bool noinit = false;       // initialisation fails
    long fail_writes_after = -1; // writes left before every write fails (-1: never)
    bool fail_reads = false;
    uint32_t block_size = 1;   // GET_BLOCK_SIZE answer
    unsigned reads = 0, writes = 0, syncs = 0;

    void read(uint32_t sect, uint8_t *out) const;
    void write(uint32_t sect, const uint8_t *in);
    // Whole-disk image files for the host tools.
    bool save(const std::string &path) const;
    bool save_range(const std::string &path, uint32_t first, uint32_t count) const;
    static bool load(const std::string &path, RamDisk &disk);
};

// The timestamp get_fattime answers (2016-09-01 16:43:34) and the serial
// number make_volid answers.
constexpr DWORD test_fattime = 0x49218571;
constexpr DWORD test_volid = 0x1234ABCD;

// A RAM disk with a volume object bound to it.
struct Volume {
    explicit Volume(uint32_t sectors, uint8_t fill = 0) : disk(sectors, fill) { fs.drv = &disk; }
    Volume(const Volume &) = delete;
    RamDisk disk;
    FATFS fs{};
    FRESULT mkfs(BYTE opt, DWORD au = 0, UINT work_len = 512);
    FRESULT mount() { return f_mount(&fs); }
    // A fresh volume object on the same disk, as after a reboot.
    FRESULT remount();
};

FRESULT write_file(FATFS *fs, const std::string &path, const std::string &content, BYTE mode = FA_WRITE | FA_CREATE_ALWAYS);
// Content of a file; sets *res (FR_OK when read whole).
std::string read_file(FATFS *fs, const std::string &path, FRESULT *res = nullptr);
// Names in a directory, in directory order.
std::vector<std::string> list_dir(FATFS *fs, const std::string &path, FRESULT *res = nullptr);
// Every file and directory under `path` (recursively): path -> content, directories as "<dir>".
std::map<std::string, std::string> tree(FATFS *fs, const std::string &path = "");
// Compares two trees, reporting only the paths that differ.
testing::AssertionResult same_tree(const std::map<std::string, std::string> &expect,
                                   const std::map<std::string, std::string> &actual);
// Deterministic test data.
std::string pattern(size_t n, unsigned seed);

// Host tools: whether a program is on PATH (or in /sbin, /usr/sbin), and
// running a command with its output and exit status.
bool have_tool(const std::string &name);
struct CommandResult {
    int status;
    std::string output;
};
CommandResult run(const std::string &command);
std::string temp_path(const std::string &name);

} // namespace fatfs_test
