// Internals shared by the FAT library's files: on-disk record layouts (FAT
// and exFAT), the sector window, cluster chains, names and the directory walker.
#pragma once

#include <string.h>

#include "fatfs/diskio.h"
#include "fatfs/ff.h"

namespace ff {

// Little-endian fields of sector images.
inline WORD ld16(const BYTE *p) { return WORD(p[0] | p[1] << 8); }
inline DWORD ld32(const BYTE *p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}
inline void st16(BYTE *p, WORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}
inline void st32(BYTE *p, DWORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
    p[3] = BYTE(v >> 24);
}
inline uint64_t ld64(const BYTE *p) { return uint64_t(ld32(p)) | uint64_t(ld32(p + 4)) << 32; }
inline void st64(BYTE *p, uint64_t v) {
    st32(p, DWORD(v));
    st32(p + 4, DWORD(v >> 32));
}

constexpr UINT SS = FF_MAX_SS;

// Boot sector: the common BPB, then the FAT12/16 or the FAT32 extension.
namespace bs {
constexpr UINT jump = 0, oem_name = 3, bytes_per_sec = 11, sec_per_clus = 13, rsvd_sec = 14, num_fats = 16,
               root_ent = 17, tot_sec16 = 19, media = 21, fat_sz16 = 22, sec_per_trk = 24, num_heads = 26,
               hidd_sec = 28, tot_sec32 = 32;
constexpr UINT drv_num = 36, boot_sig = 38, vol_id = 39, vol_lab = 43, fil_sys_type = 54, boot_code = 62;
constexpr UINT fat_sz32 = 36, ext_flags = 40, fs_ver = 42, root_clus = 44, fs_info = 48, bk_boot_sec = 50,
               drv_num32 = 64, boot_sig32 = 66, vol_id32 = 67, vol_lab32 = 71, fil_sys_type32 = 82,
               boot_code32 = 90;
constexpr UINT signature = 510;
} // namespace bs

// FSInfo record of FAT32 volumes.
namespace fsi {
constexpr UINT lead_sig = 0, struc_sig = 484, free_count = 488, nxt_free = 492, trail_sig = 508;
constexpr DWORD lead_value = 0x41615252, struc_value = 0x61417272, trail_value = 0xAA550000;
} // namespace fsi

// Partition table of a master boot record.
namespace mbr {
constexpr UINT table = 446, entry_size = 16;
constexpr UINT status = 0, chs_first = 1, type = 4, chs_last = 5, lba_first = 8, sectors = 12;
} // namespace mbr

// Directory entry (32 bytes).
namespace de {
constexpr UINT size = 32;
constexpr UINT name = 0, attr = 11, nt_res = 12, crt_tenth = 13, crt_time = 14, crt_date = 16, acc_date = 18,
               clus_hi = 20, wrt_time = 22, wrt_date = 24, clus_lo = 26, file_size = 28;
// Long-name entries reuse the layout: order, 13 UTF-16 units in three runs, checksum.
constexpr UINT lfn_ord = 0, lfn_type = 12, lfn_chksum = 13;
constexpr BYTE lfn_char_ofs[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
constexpr UINT lfn_chars = 13;
constexpr BYTE lfn_last = 0x40; // order flag of the entry holding the end of the name
} // namespace de

constexpr BYTE AM_VOL = 0x08;
constexpr BYTE AM_LFN = 0x0F;  // all four low bits: a long-name entry
constexpr BYTE AM_MASK = 0x3F;
constexpr BYTE DDEM = 0xE5;    // first name byte of a deleted entry
constexpr BYTE RDDEM = 0x05;   // stored instead of a leading 0xE5 character
constexpr BYTE NT_BODY_LOWER = 0x08, NT_EXT_LOWER = 0x10;

constexpr UINT max_dir_bytes = 0x200000; // 65536 entries: the format's limit per directory
constexpr LBA_t no_sector = LBA_t(-1);
constexpr DWORD end_of_chain = 0xFFFFFFFF;
constexpr DWORD unknown_count = 0xFFFFFFFF;

// Cluster-count limits of the types; counts at the boundaries are avoided
// by f_mkfs because readers disagree on them by one.
constexpr DWORD max_fat12 = 4084, max_fat16 = 65524, max_fat32 = 0x0FFFFFF5;

// exFAT boot sector (the common jump, signature and boot-code fields aside).
namespace xb {
constexpr UINT fs_name = 3, partition_offset = 64, volume_length = 72, fat_offset = 80, fat_length = 84,
               heap_offset = 88, cluster_count = 92, root_cluster = 96, serial = 100, revision = 104,
               volume_flags = 106, bytes_shift = 108, spc_shift = 109, num_fats = 110, drive_select = 111,
               percent_in_use = 112, boot_code = 120;
constexpr UINT region_sectors = 12; // boot sector, 8 extended, OEM parameters, reserved, checksum
} // namespace xb

// exFAT directory entries (32 bytes). The type byte: bit 7 in use, bit 6
// secondary, bit 5 benign, bits 0-4 the code.
namespace xe {
constexpr BYTE end = 0x00, bitmap = 0x81, upcase = 0x82, label = 0x83, file = 0x85, stream = 0xC0, name = 0xC1;
constexpr BYTE in_use = 0x80, secondary = 0x40, benign = 0x20;
// File entry.
constexpr UINT type = 0, sec_count = 1, set_sum = 2, attr = 4, crt_time = 8, mod_time = 12, acc_time = 16,
               crt_10ms = 20, mod_10ms = 21, crt_utc = 22, mod_utc = 23, acc_utc = 24;
// Stream extension entry.
constexpr UINT flags = 1, name_len = 3, name_hash = 4, valid_len = 8, first_clus = 20, data_len = 24;
constexpr BYTE flag_alloc = 0x01, flag_nofat = 0x02;
// File name entries: 15 UTF-16 units each from byte 2.
constexpr UINT name_chars = 2, chars_per_entry = 15;
// Allocation bitmap and up-case table entries.
constexpr UINT bitmap_flags = 1, upcase_sum = 4, sys_clus = 20, sys_len = 24;
// Volume label entry: up to 11 UTF-16 units from byte 2.
constexpr UINT label_len = 1, label_chars = 2, label_max = 11;
constexpr UINT max_set = 2 + (FF_MAX_LFN + chars_per_entry - 1) / chars_per_entry; // entries of the largest set
} // namespace xe

// FFOBJID::stat bit of an exFAT object stored as one run of clusters, without a FAT chain.
constexpr BYTE OBJ_CONTIG = 0x02;
// exFAT directories end by 256 MiB.
constexpr DWORD max_exfat_dir_bytes = 0x10000000;

// Open-mode state bits beyond the FA_* access bits.
constexpr BYTE FA_SEEKEND = 0x20;
constexpr BYTE FA_MODIFIED = 0x40;
constexpr BYTE FA_DIRTY = 0x80;

// ---- volume (ff_volume.cpp)

// The volume's lock for the length of one library call.
class volume_lock {
public:
    explicit volume_lock(const FATFS *fs) : drv_(fs ? fs->drv : nullptr) {
        if (drv_) {
            disk_lock(drv_);
        }
    }
    ~volume_lock() {
        if (drv_) {
            disk_unlock(drv_);
        }
    }
    volume_lock(const volume_lock &) = delete;
    volume_lock &operator=(const volume_lock &) = delete;

private:
    void *drv_;
};

FRESULT disk_result(DRESULT r);
FRESULT sync_window(FATFS *fs);
FRESULT move_window(FATFS *fs, LBA_t sect);
// Writes back the window, the FSInfo record and the device's cache.
FRESULT sync_fs(FATFS *fs);
// First sector of a cluster, 0 when the number is out of range.
LBA_t clst2sect(const FATFS *fs, DWORD clst);
// Next cluster of a chain: 0 free, end_of_chain, or a cluster number.
// Anything else (reserved and bad marks, out of range) is FR_INT_ERR.
FRESULT get_fat(FATFS *fs, DWORD clst, DWORD &next);
// Value end_of_chain stores the type's end mark.
FRESULT put_fat(FATFS *fs, DWORD clst, DWORD val);
// Allocates a cluster after `clst` (0: start a new chain) and returns it in
// `nclst`; when `clst` already has a successor, returns that. FR_DENIED when full.
FRESULT create_chain(FATFS *fs, DWORD clst, DWORD &nclst);
// Frees the chain from `clst`; when `pclst` is non-zero it becomes the end.
FRESULT remove_chain(FATFS *fs, DWORD clst, DWORD pclst);
// Ensures the volume is mounted (mounting again when needed) and, for
// `write`, that the device is not write-protected.
FRESULT check_volume(FATFS *fs, bool write);
// Checks that an open object still belongs to a mounted volume.
FRESULT validate(const FFOBJID *obj);
// Fills a cluster with zeros through the window.
FRESULT dir_clear(FATFS *fs, DWORD clst);
// The same for one object (a file or directory): exFAT objects without a FAT
// chain run on by cluster number while their size lasts; on FAT volumes these
// are the calls above.
FRESULT next_cluster(const FFOBJID *obj, DWORD clst, DWORD &next);
FRESULT create_chain(FFOBJID *obj, DWORD clst, DWORD &nclst);
FRESULT remove_chain(FFOBJID *obj, DWORD clst, DWORD pclst);
// Clusters an object holds: its size in whole clusters.
DWORD object_clusters(const FFOBJID *obj);

// ---- names (ff_name.cpp)

// Name flags of a parsed path segment.
enum : BYTE {
    NS_LOSS = 0x01,   // the short name lost information: it gets a ~N number
    NS_LFN = 0x02,    // a long-name entry must be written
    NS_LAST = 0x04,   // last segment of the path
    NS_BODY = 0x08,   // short name body is lower case (entry flag)
    NS_EXT = 0x10,    // short name extension is lower case (entry flag)
    NS_DOT = 0x20,    // "." or ".."
    NS_NOLFN = 0x40,  // match the short name only
    NS_NONAME = 0x80, // the path named the origin directory itself
};

struct name_t {
    WCHAR lfn[FF_MAX_LFN + 1];
    UINT len;     // UTF-16 units in lfn
    BYTE sfn[11]; // short name, space padded, as stored
    BYTE flags;   // NS_*
    WORD hash;    // exFAT: the hash of the name's up-case form
};

// Decodes one UTF-8 character; 0xFFFFFFFF for a malformed sequence.
DWORD utf8_decode(const char *&p);
// Appends a code point in UTF-8 when it fits before `end`; false otherwise.
bool utf8_put(char *&p, char *end, DWORD c);
// Case-insensitive key of a UTF-16 unit.
WCHAR wtoupper(WCHAR c);
// Code page 437: 0 when the character has no code.
BYTE uni2oem(DWORD c);
WCHAR oem2uni(BYTE c);
// Parses the next path segment into `name` and advances `path` past it and
// its separators.
FRESULT create_name(name_t &name, const char *&path);
// Short name number `seq` for a name whose short form lost information.
void gen_numname(BYTE dst[11], const BYTE src[11], const WCHAR *lfn, UINT len, UINT seq);
BYTE sum_sfn(const BYTE *sfn);
// Writes a short name as UTF-8 ("NAME.EXT"), applying the lower-case flags
// `nt` (0 keeps it as stored). False when it does not fit.
bool sfn_to_utf8(const BYTE *sfn, BYTE nt, char *dst, UINT size);
// Writes UTF-16 as UTF-8 with a NUL; false when it does not fit.
bool utf16_to_utf8(const WCHAR *src, UINT len, char *dst, UINT size);

// ---- directories (ff_dir.cpp)

inline BYTE *dir_entry(const FF_DIR *dp) { return dp->obj.fs->win + dp->dptr % SS; }
DWORD ld_clust(const FATFS *fs, const BYTE *ent);
void st_clust(const FATFS *fs, BYTE *ent, DWORD clst);
FRESULT dir_sdi(FF_DIR *dp, DWORD ofs);
// Loads the current entry's sector into the window.
FRESULT dir_load(FF_DIR *dp);
// Moves to the next entry: FR_NO_FILE (sect 0) at the end, unless `stretch`
// grows the directory by a zeroed cluster (FR_DENIED when the volume is full).
FRESULT dir_next(FF_DIR *dp, bool stretch);
// Resolves a path. FR_OK: the entry is current in dp (or NS_NONAME is set
// and dp is the origin directory at its start); FR_NO_FILE: the last segment
// is missing and dp is positioned in its directory to register it.
FRESULT follow_path(FF_DIR *dp, const char *path, name_t &name);
// Writes the entries for `name` in dp's directory; dp ends at the short entry.
FRESULT dir_register(FF_DIR *dp, name_t &name);
FRESULT dir_remove(FF_DIR *dp);
// Whether an entry of dp's directory other than dp's current one starts at
// cluster `clst`: the other name of a rename that a power cut stopped
// between writing the new entry and removing the old. Moves the window;
// `lfn` is scratch space.
FRESULT chain_named_twice(const FF_DIR *dp, DWORD clst, WCHAR *lfn, bool &twice);

// ---- open-object locks (ff_lock.cpp)

// What an open or a change wants of the file at dp's current entry.
enum class lock_use { read, write, change };
// FR_LOCKED when the file is open against that use (any open for a write
// or a change; a write-open for a read), FR_TOO_MANY_OPEN_FILES when it is
// not open and an open of it would find no slot.
FRESULT chk_lock(const FF_DIR *dp, lock_use use);
// Whether a new file could be opened: a slot is free.
bool lock_slot_free();
// Notes an open of the file at dp's current entry (for writing when
// `writer`, the file object, is given): its lock id, 0 when chk_lock would
// have refused it.
BYTE inc_lock(const FF_DIR *dp, FIL *writer);
// Ends the open of lock id `id` (0 does nothing).
void dec_lock(BYTE id);
// Forgets every open of the volume (it is mounted again or detached).
void clear_lock(const FATFS *fs);
// The file open for writing on the volume in slot i (0 to FF_FS_LOCK - 1),
// or null.
FIL *open_writer(const FATFS *fs, UINT i);

// ---- exFAT (ff_exfat.cpp)

bool exfat_is_boot(const BYTE *sector);
// Mounts the exFAT volume whose boot sector is at `bsect` (in the window).
FRESULT exfat_mount(FATFS *fs, LBA_t bsect);
FRESULT exfat_getfree(FATFS *fs, DWORD &nclst);
FRESULT exfat_create_chain(FFOBJID *obj, DWORD clst, DWORD &nclst);
FRESULT exfat_remove_chain(FFOBJID *obj, DWORD clst, DWORD pclst);
// A directory about to grow into `nclst` (a new zeroed cluster): its size
// and its entry in the directory holding it follow.
FRESULT exfat_stretch_dir(FF_DIR *dp, DWORD &nclst);
FRESULT exfat_dir_read(FF_DIR *dp, bool label, WCHAR *lfn, UINT &lfn_len);
// Writes the file's size, clusters, valid length and attributes into its entry set.
FRESULT exfat_sync_file(FIL *fp);
// The calls of the library on exFAT volumes (the volume is checked, and locked, by the caller).
FRESULT exfat_open(FATFS *fs, FIL *fp, const TCHAR *path, BYTE mode);
FRESULT exfat_opendir(FATFS *fs, FF_DIR *dp, const TCHAR *path);
FRESULT exfat_readdir(FF_DIR *dp, FILINFO *fno);
FRESULT exfat_stat(FATFS *fs, const TCHAR *path, FILINFO *fno);
FRESULT exfat_mkdir(FATFS *fs, const TCHAR *path);
FRESULT exfat_unlink(FATFS *fs, const TCHAR *path);
FRESULT exfat_rename(FATFS *fs, const TCHAR *path_old, const TCHAR *path_new);
FRESULT exfat_utime(FATFS *fs, const TCHAR *path, const FILINFO *fno);
FRESULT exfat_chmod(FATFS *fs, const TCHAR *path, BYTE attr, BYTE mask);
FRESULT exfat_chdir(FATFS *fs, const TCHAR *path);
FRESULT exfat_getcwd(FATFS *fs, TCHAR *buff, UINT len);
FRESULT exfat_getlabel(FATFS *fs, TCHAR *label, DWORD *vsn);
FRESULT exfat_setlabel(FATFS *fs, const TCHAR *label);
// Formats `sz_vol` sectors from `b_vol` as exFAT (`spc` sectors per cluster,
// 0 for the default; `blk` the erase block) with the work buffer.
FRESULT exfat_mkfs(void *drv, LBA_t b_vol, DWORD sz_vol, DWORD spc, DWORD blk, BYTE *buf, UINT nbuf);

} // namespace ff
