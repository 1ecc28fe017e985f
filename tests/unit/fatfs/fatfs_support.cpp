// The RAM disk behind the FAT library's callbacks, and helpers shared by
// the FAT tests.
// Images pass 4 GiB: 64-bit file offsets in this 32-bit program.
#define _FILE_OFFSET_BITS 64
#include "fatfs/fatfs_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fatfs/diskio.h"

namespace fatfs_test {

// Keeps disk contents as a map from sector number to 512 bytes, with the library's disk callbacks
// on one side and image files for the host tools on the other. A sector absent from the map reads
// as the fill byte, so reading never adds an entry, while the first write to a sector does. The
// tree helpers go through the library's file calls, which reach the same map through disk_read and
// disk_write. A volume needs its drv pointer set to the RamDisk before any of this works, because
// the callbacks get the disk only through it.
void RamDisk::read(uint32_t sect, uint8_t *out) const {
    auto it = data.find(sect);
    if (it == data.end()) {
        memset(out, fill, 512);
    } else {
        memcpy(out, it->second.data(), 512);
    }
}

void RamDisk::write(uint32_t sect, const uint8_t *in) { memcpy(data[sect].data(), in, 512); }

// Sector `first` lands at offset 0 of the image: with first = 100, sector 120 is written at 20 *
// 512 = 10240.
bool RamDisk::save_range(const std::string &path, uint32_t first, uint32_t count) const {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    bool ok = true;
    if (fill == 0) {
        // Sparse: only written sectors, the rest is the file's holes.
        ok = ftruncate(fileno(f), off_t(count) * 512) == 0;
        for (auto it = data.lower_bound(first); ok && it != data.end() && it->first < first + count; ++it) {
            ok = fseeko(f, off_t(it->first - first) * 512, SEEK_SET) == 0 && fwrite(it->second.data(), 512, 1, f) == 1;
        }
    } else {
        uint8_t buf[512];
        // Holes in a file read as zeros, so with a nonzero fill unwritten sectors must be written
        // out too.
        for (uint32_t s = 0; ok && s < count; s++) {
            read(first + s, buf);
            ok = fwrite(buf, 512, 1, f) == 1;
        }
    }
    // fclose comes first so that it runs even after a failure; it also reports errors from
    // flushing buffered data.
    return fclose(f) == 0 && ok;
}

bool RamDisk::save(const std::string &path) const { return save_range(path, 0, sectors); }

// Replaces the disk's sectors and size with the image's but keeps its fill. Returns false if the
// file cannot be opened or is shorter than one sector.
bool RamDisk::load(const std::string &path, RamDisk &disk) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    uint8_t buf[512];
    disk.data.clear();
    off_t size = lseek(fileno(f), 0, SEEK_END);
    // Only the file's data is read: the holes of a sparse image read as zeros.
    off_t pos = 0;
    while (pos < size) {
        // SEEK_DATA fails when no data follows pos, which ends the loop at a trailing hole.
        off_t data = lseek(fileno(f), pos, SEEK_DATA);
        if (data < 0) {
            break;
        }
        off_t hole = lseek(fileno(f), data, SEEK_HOLE);
        if (hole < 0) {
            hole = size;
        }
        // Data may start inside a sector, so the start is rounded down to a sector boundary: 4196
        // becomes 4096.
        for (off_t at = data & ~off_t(511); at < hole; at += 512) {
            if (fseeko(f, at, SEEK_SET) != 0 || fread(buf, 512, 1, f) != 1) {
                break;
            }
            bool zero = true;
            for (uint8_t b : buf) {
                zero = zero && b == 0;
            }
            // With a zero fill, a zero sector reads the same without an entry, so the map stays
            // small.
            if (!zero || disk.fill != 0) {
                disk.write(uint32_t(at / 512), buf);
            }
        }
        pos = hole;
    }
    fclose(f);
    disk.sectors = uint32_t(size / 512);
    if (disk.fill != 0) {
        // Holes read as zeros, not as the fill.
        uint8_t zero[512] = {};
        for (uint32_t s = 0; s < disk.sectors; s++) {
            if (!disk.data.count(s)) {
                disk.write(s, zero);
            }
        }
    }
    return disk.sectors > 0;
}

FRESULT Volume::mkfs(BYTE opt, DWORD au, UINT work_len) {
    std::vector<BYTE> work(work_len);
    return f_mkfs(&fs, opt, au, work.data(), work_len);
}

// Clearing the object drops everything the library held in memory, so later reads must come from
// the disk. The drive pointer and partition choice are put back because the mount needs them.
FRESULT Volume::remount() {
    BYTE part = fs.part;
    fs = FATFS{};
    fs.drv = &disk;
    fs.part = part;
    return f_mount(&fs);
}

// The file is closed even when the write failed, and the first error is the one returned.
FRESULT write_file(FATFS *fs, const std::string &path, const std::string &content, BYTE mode) {
    FIL f;
    FRESULT res = f_open(fs, &f, path.c_str(), mode);
    if (res != FR_OK) {
        return res;
    }
    UINT bw = 0;
    res = f_write(&f, content.data(), UINT(content.size()), &bw);
    FRESULT cres = f_close(&f);
    // A full volume makes f_write return FR_OK with a short count, so the count is checked as
    // well.
    if (res == FR_OK && bw != content.size()) {
        res = FR_DENIED;
    }
    return res != FR_OK ? res : cres;
}

std::string read_file(FATFS *fs, const std::string &path, FRESULT *res_out) {
    FIL f;
    std::string out;
    FRESULT res = f_open(fs, &f, path.c_str(), FA_READ);
    if (res == FR_OK) {
        char buf[1000];
        UINT br;
        // Success with zero bytes marks the end of the file. On an error, the bytes read so far
        // are still returned.
        while ((res = f_read(&f, buf, sizeof buf, &br)) == FR_OK && br > 0) {
            out.append(buf, br);
        }
        FRESULT cres = f_close(&f);
        if (res == FR_OK) {
            res = cres;
        }
    }
    if (res_out) {
        *res_out = res;
    }
    return out;
}

std::vector<std::string> list_dir(FATFS *fs, const std::string &path, FRESULT *res_out) {
    std::vector<std::string> names;
    DIR d;
    FRESULT res = f_opendir(fs, &d, path.c_str());
    if (res == FR_OK) {
        FILINFO fno;
        // An empty name marks the end of the directory.
        while ((res = f_readdir(&d, &fno)) == FR_OK && fno.fname[0]) {
            names.push_back(fno.fname);
        }
        f_closedir(&d);
    }
    if (res_out) {
        *res_out = res;
    }
    return names;
}

// The root is passed as an empty string so that child paths become "/name" and not "//name". A
// directory that cannot be opened adds the key "<error>", which cannot clash with a real path
// because those start with a slash.
std::map<std::string, std::string> tree(FATFS *fs, const std::string &path) {
    std::map<std::string, std::string> out;
    DIR d;
    if (f_opendir(fs, &d, path.empty() ? "/" : path.c_str()) != FR_OK) {
        out["<error>"] = path;
        return out;
    }
    std::vector<std::pair<std::string, bool>> entries;
    FILINFO fno;
    while (f_readdir(&d, &fno) == FR_OK && fno.fname[0]) {
        entries.emplace_back(fno.fname, (fno.fattrib & AM_DIR) != 0);
    }
    // Entries are collected and the directory closed before recursing, so open directories do not
    // pile up with depth.
    f_closedir(&d);
    for (auto &[name, is_dir] : entries) {
        std::string full = path + "/" + name;
        if (is_dir) {
            out[full] = "<dir>";
            auto sub = tree(fs, full);
            out.insert(sub.begin(), sub.end());
        } else {
            out[full] = read_file(fs, full);
        }
    }
    return out;
}

testing::AssertionResult same_tree(const std::map<std::string, std::string> &expect,
                                   const std::map<std::string, std::string> &actual) {
    std::string diff;
    auto show = [](const std::string &v) {
        return v == "<dir>" ? v : std::to_string(v.size()) + " bytes";
    };
    for (auto &[path, content] : expect) {
        auto it = actual.find(path);
        if (it == actual.end()) {
            diff += "  missing: " + path + " (" + show(content) + ")\n";
        } else if (it->second != content) {
            size_t at = 0;
            // Stops at the shorter length, so "abc" against "abcd" reports a difference at 3.
            while (at < content.size() && at < it->second.size() && content[at] == it->second[at]) {
                at++;
            }
            diff += "  differs: " + path + " (expected " + show(content) + ", got " + show(it->second) +
                    ", first difference at " + std::to_string(at) + ")\n";
        }
    }
    for (auto &[path, content] : actual) {
        if (!expect.count(path)) {
            diff += "  unexpected: " + path + " (" + show(content) + ")\n";
        }
    }
    if (diff.empty()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "trees differ:\n" << diff;
}

std::string pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        // The low bits of this generator repeat after short periods, so bits 16 to 23 are used.
        // Seed 0 starts at x = 1, steps to 1103527590 and gives 0xC6 as the first byte.
        s[i] = char(x >> 16);
    }
    return s;
}

bool have_tool(const std::string &name) {
    std::string dirs = getenv("PATH") ? getenv("PATH") : "";
    dirs += ":/sbin:/usr/sbin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        // An empty entry is skipped; otherwise an unset PATH would make the first candidate "/"
        // plus the name.
        if (end > start && access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The command goes through a shell, so callers must quote paths. Status is -1 when the shell
// cannot be started or does not exit normally.
CommandResult run(const std::string &command) {
    // The sbin folders hold fsck.fat and mkfs.fat but are not always on PATH.
    std::string full = "PATH=\"$PATH:/sbin:/usr/sbin\" MTOOLS_SKIP_CHECK=1 " + command + " 2>&1";
    CommandResult r{-1, {}};
    FILE *p = popen(full.c_str(), "r");
    if (!p) {
        return r;
    }
    char buf[4096];
    size_t n;
    // Output is drained before pclose, so the child cannot stall on a full pipe.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        r.output.append(buf, n);
    }
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The process id keeps test processes running side by side apart; within one process, equal names
// give the same path.
std::string temp_path(const std::string &name) {
    const char *dir = getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/fatfs_test_" + std::to_string(getpid()) + "_" + name;
}

} // namespace fatfs_test

using fatfs_test::RamDisk;

// The library's callbacks: pdrv is the RamDisk.

DSTATUS disk_initialize(void *pdrv) { return disk_status(pdrv); }

DSTATUS disk_status(void *pdrv) {
    auto *d = static_cast<RamDisk *>(pdrv);
    if (!d || d->noinit) {
        return STA_NOINIT;
    }
    return d->protect ? STA_PROTECT : 0;
}

DRESULT disk_read(void *pdrv, BYTE *buff, LBA_t sector, UINT count) {
    auto *d = static_cast<RamDisk *>(pdrv);
    if (!d) {
        return RES_PARERR;
    }
    // The second comparison catches a sum that wraps around and would otherwise look small. On 100
    // sectors, reading 2 from sector 98 passes and 3 fails.
    if (d->fail_reads || sector + count > d->sectors || sector + count < sector) {
        return RES_ERROR;
    }
    for (UINT i = 0; i < count; i++) {
        d->read(sector + i, buff + i * 512);
    }
    d->reads += count;
    return RES_OK;
}

DRESULT disk_write(void *pdrv, const BYTE *buff, LBA_t sector, UINT count) {
    auto *d = static_cast<RamDisk *>(pdrv);
    if (!d) {
        return RES_PARERR;
    }
    if (d->protect) {
        return RES_WRPRT;
    }
    if (sector + count > d->sectors || sector + count < sector) {
        return RES_ERROR;
    }
    for (UINT i = 0; i < count; i++) {
        // The budget counts sectors, not calls: with 3 left, a 5-sector write stores three and
        // then fails. The counter stays at 0, so later writes fail too, while a negative value
        // never runs out.
        if (d->fail_writes_after == 0) {
            return RES_ERROR;
        }
        if (d->fail_writes_after > 0) {
            d->fail_writes_after--;
        }
        d->write(sector + i, buff + i * 512);
    }
    // Counts sectors of fully successful calls only.
    d->writes += count;
    return RES_OK;
}

DRESULT disk_ioctl(void *pdrv, BYTE cmd, void *buff) {
    auto *d = static_cast<RamDisk *>(pdrv);
    if (!d) {
        return RES_PARERR;
    }
    switch (cmd) {
    case CTRL_SYNC:
        // Writes go straight to the map, so there is nothing to flush and the call is only
        // counted.
        d->syncs++;
        return RES_OK;
    case GET_SECTOR_COUNT:
        *static_cast<LBA_t *>(buff) = d->sectors;
        return RES_OK;
    case GET_SECTOR_SIZE:
        *static_cast<WORD *>(buff) = 512;
        return RES_OK;
    case GET_BLOCK_SIZE:
        *static_cast<DWORD *>(buff) = d->block_size;
        return RES_OK;
    default:
        return RES_PARERR;
    }
}

// A constant time makes the timestamps in directory entries predictable for the tests.
DWORD get_fattime() { return fatfs_test::test_fattime; }

DWORD make_volid() { return fatfs_test::test_volid; }
