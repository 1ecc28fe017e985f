// FAT file-system library: FAT12, FAT16 and FAT32 volumes with long names in
// UTF-8 and code page 437 short names, and exFAT volumes (allocation bitmap,
// up-case table, entry sets, contiguous files, files over 4 GiB), over the
// callbacks of diskio.h.
#pragma once

#include <stddef.h>

#include "fatfs/diskio.h"
#include "fatfs/ffconf.h"

typedef uint16_t WCHAR;
typedef char TCHAR;

typedef enum {
    FR_OK = 0,
    FR_DISK_ERR,            // a device read or write failed
    FR_INT_ERR,             // the volume's structures are inconsistent
    FR_NOT_READY,           // the device did not initialise
    FR_NO_FILE,             // no such file
    FR_NO_PATH,             // a directory of the path is missing
    FR_INVALID_NAME,        // the path is malformed or names nothing
    FR_DENIED,              // not allowed: read-only, not empty, or no space left
    FR_EXIST,               // the name is taken
    FR_INVALID_OBJECT,      // the file or directory object is not open on a mounted volume
    FR_WRITE_PROTECTED,     // the device is write-protected
    FR_INVALID_DRIVE,       // reserved for drive numbers; not produced
    FR_NOT_ENABLED,         // reserved; not produced
    FR_NO_FILESYSTEM,       // no FAT volume on the device
    FR_MKFS_ABORTED,        // f_mkfs: the device does not suit the requested format
    FR_TIMEOUT,             // reserved; not produced
    FR_LOCKED,              // the file is open: it cannot be removed, renamed or opened so
    FR_NOT_ENOUGH_CORE,     // a caller buffer is too small
    FR_TOO_MANY_OPEN_FILES, // every slot of the open-object lock table is taken
    FR_INVALID_PARAMETER,   // an argument is out of range
} FRESULT;

// Volume types (FATFS::fs_type).
constexpr BYTE FS_FAT12 = 1;
constexpr BYTE FS_FAT16 = 2;
constexpr BYTE FS_FAT32 = 3;
constexpr BYTE FS_EXFAT = 4;

// One mounted volume. The caller sets `drv` (and `part`) before f_mount; the
// rest belongs to the library. `win` is the volume's only cached sector
// (sector `winsect`, absolute on the device); code outside the library that
// writes that sector on the device must also copy the data into `win`.
struct FATFS {
    void *drv;       // passed to the disk_* callbacks as pdrv
    BYTE part;       // partition of the boot record to use: 1-4, 0 = whole disk or first FAT partition
    BYTE fs_type;    // FS_FAT12/16/32 or FS_EXFAT, 0 while not mounted
    BYTE n_fats;     // copies of the FAT that are kept in step
    BYTE wflag;      // win holds changes not yet written
    BYTE fsi_flag;   // bit 0: FSInfo needs writing; bit 7: the volume has no usable FSInfo
    WORD id;         // changes at every mount; open objects carry the id they were opened under
    WORD n_rootdir;  // entries of the fixed root directory (FAT12/16), 0 on FAT32 and exFAT
    WORD csize;      // sectors per cluster
    DWORD last_clst; // where the next cluster search starts
    DWORD free_clst; // free clusters, 0xFFFFFFFF while unknown
    DWORD cdir;      // first cluster of the current directory, 0 = root
    DWORD n_fatent;  // FAT entries: clusters + 2
    DWORD fsize;     // sectors per FAT
    LBA_t volbase;   // first sector of the volume (its boot sector)
    LBA_t fatbase;   // first sector of the (first) FAT
    LBA_t dirbase;   // first sector of the root directory (FAT12/16) or its first cluster (FAT32, exFAT)
    LBA_t database;  // first sector of cluster 2
    LBA_t fsi_sect;  // sector of the FSInfo record (FAT32)
    LBA_t winsect;   // sector held in win, 0xFFFFFFFF for none
    // exFAT only.
    LBA_t bitbase;      // first sector of the allocation bitmap (contiguous)
    DWORD upcase_clst;  // first cluster of the up-case table
    DWORD upcase_size;  // its bytes
    BYTE cdir_stat;     // the current directory's object flags (contiguous or not)
    BYTE cdc_stat;      // and those of the directory holding it
    FSIZE_t cdir_size;  // the current directory's size
    DWORD cdc_scl;      // the directory holding its entry set: first cluster (0: the current directory is the root),
    DWORD cdc_size;     // size,
    DWORD cdc_ofs;      // and the set's offset there
    char cdir_path[FF_CDIR_BUF]; // the current directory's absolute path: exFAT has no ".." entries
    alignas(4) BYTE win[FF_MAX_SS];
};

// Identity of an open file or directory.
struct FFOBJID {
    FATFS *fs;       // volume, null while closed
    WORD id;         // fs->id when opened
    BYTE attr;       // entry attributes
    BYTE stat;       // exFAT: bit 1 set for a contiguous object (no FAT chain); unused on FAT volumes
    BYTE lockid;     // slot of the open-object lock table + 1, 0 for none
    BYTE c_stat;     // exFAT: stat of the directory holding the object's entry set
    DWORD sclust;    // first cluster, 0 for none (or the root directory)
    FSIZE_t objsize; // size in bytes (files; exFAT directories too)
    DWORD c_scl;     // exFAT: the directory holding the entry set: first cluster (0: none, the root),
    DWORD c_size;    // its size,
    DWORD c_ofs;     // and the set's offset in it
};

// Open-file state. Set `cltbl` (with cltbl[0] = its length in words) and call
// f_lseek(fp, CREATE_LINKMAP) to seek through a cluster map instead of the FAT.
struct FIL {
    FFOBJID obj;
    BYTE flag;      // open mode and state bits
    BYTE err;       // sticky error: once set, every call fails with it
    FSIZE_t fptr;   // read/write position
    DWORD clust;    // cluster holding fptr - 1 (the current cluster), 0 before the first
    LBA_t sect;     // sector held in buf, 0 for none
    LBA_t dir_sect; // sector of the file's directory entry
    WORD dir_ofs;   // byte offset of the entry in that sector
    DWORD *cltbl;   // cluster map for fast seeking, or null
    FSIZE_t valid;  // exFAT: bytes holding written data; past them the file reads as zeros
    alignas(4) BYTE buf[FF_MAX_SS];
};

// Open-directory state.
struct FF_DIR {
    FFOBJID obj;   // sclust: first cluster of the directory, 0 = root
    DWORD dptr;    // byte offset of the current entry
    DWORD clust;   // cluster of the current entry (0 in a fixed root directory)
    LBA_t sect;    // sector of the current entry, 0 at the end
    DWORD blk_ofs; // offset of the first long-name entry of the current item (exFAT: of its entry set)
    // exFAT: the current item's stream extension, read with its entry set.
    DWORD item_clust;
    FSIZE_t item_size;
    FSIZE_t item_valid;
    BYTE item_stat;
};
#ifndef FF_NO_DIR_ALIAS
// The conventional name; define FF_NO_DIR_ALIAS where it meets the system's <dirent.h>.
typedef FF_DIR DIR;
#endif

// Facts about a file or directory.
struct FILINFO {
    FSIZE_t fsize;                 // size in bytes
    WORD fdate;                    // modification date: bits 15-9 year since 1980, 8-5 month, 4-0 day
    WORD ftime;                    // modification time: bits 15-11 hour, 10-5 minute, 4-0 seconds / 2
    BYTE fattrib;                  // AM_* bits
    TCHAR altname[FF_SFN_BUF + 1]; // short name in UTF-8 as stored (upper case)
    TCHAR fname[FF_LFN_BUF + 1];   // long name in UTF-8, or the short name with its case flags applied
};

// f_open modes.
constexpr BYTE FA_READ = 0x01;
constexpr BYTE FA_WRITE = 0x02;
constexpr BYTE FA_OPEN_EXISTING = 0x00;
constexpr BYTE FA_CREATE_NEW = 0x04;
constexpr BYTE FA_CREATE_ALWAYS = 0x08;
constexpr BYTE FA_OPEN_ALWAYS = 0x10;
constexpr BYTE FA_OPEN_APPEND = 0x30;

// Attribute bits.
constexpr BYTE AM_RDO = 0x01;
constexpr BYTE AM_HID = 0x02;
constexpr BYTE AM_SYS = 0x04;
constexpr BYTE AM_DIR = 0x10;
constexpr BYTE AM_ARC = 0x20;

// f_mkfs format options: allowed types (at least one; none means all), and
// FM_SFD for a volume over the whole device without a partition table.
// exFAT is chosen for volumes over 32 GiB when allowed, or when it is the
// only type allowed.
constexpr BYTE FM_FAT = 0x01;
constexpr BYTE FM_FAT32 = 0x02;
constexpr BYTE FM_EXFAT = 0x04;
constexpr BYTE FM_ANY = 0x07;
constexpr BYTE FM_SFD = 0x08;

// f_lseek offset that builds the cluster map of a file instead of seeking.
constexpr FSIZE_t CREATE_LINKMAP = FSIZE_t(0) - 1;

// Mounting. f_mount reads the device now and reports what it found. Every
// other call mounts again by itself when the device was re-initialised or
// the volume was formatted since.
FRESULT f_mount(FATFS *fs);
// Writes back what is cached, the files still open for writing included,
// and detaches the volume; open objects become invalid.
FRESULT f_umount(FATFS *fs);
// Formats the device of fs->drv (partition fs->part when non-zero). `au` is
// the cluster size in bytes (1-128: in sectors), 0 for the default; `work`
// is scratch space of `len` >= 512 bytes. Leaves fs unmounted.
FRESULT f_mkfs(FATFS *fs, BYTE opt, DWORD au, void *work, UINT len);

// Files. Paths are UTF-8, "/" or "\" separated, absolute or relative to the
// volume's current directory, with "." and "..". A file may be open for
// reading any number of times, or for writing once and not otherwise:
// another open fails with FR_LOCKED, and so do f_unlink and f_rename of an
// open file; FR_TOO_MANY_OPEN_FILES when FF_FS_LOCK files are open.
FRESULT f_open(FATFS *fs, FIL *fp, const TCHAR *path, BYTE mode);
FRESULT f_close(FIL *fp);
// A read at the end returns FR_OK with *br short. A write that runs out of
// space returns FR_OK with *bw short.
FRESULT f_read(FIL *fp, void *buff, UINT btr, UINT *br);
FRESULT f_write(FIL *fp, const void *buff, UINT btw, UINT *bw);
// Seeking past the end of a file open for writing extends it with zeros;
// when the volume fills up on the way, the file keeps its size and position
// and the result is FR_DENIED.
FRESULT f_lseek(FIL *fp, FSIZE_t ofs);
// Cuts the file at the current position.
FRESULT f_truncate(FIL *fp);
FRESULT f_sync(FIL *fp);

inline FSIZE_t f_tell(const FIL *fp) { return fp->fptr; }
inline FSIZE_t f_size(const FIL *fp) { return fp->obj.objsize; }
inline bool f_eof(const FIL *fp) { return fp->fptr == fp->obj.objsize; }
inline BYTE f_error(const FIL *fp) { return fp->err; }
inline FRESULT f_rewind(FIL *fp) { return f_lseek(fp, 0); }

// Directories. f_readdir returns the entries one by one ("." and ".." are
// left out); at the end fno->fname is "". A null fno rewinds.
FRESULT f_opendir(FATFS *fs, FF_DIR *dp, const TCHAR *path);
FRESULT f_closedir(FF_DIR *dp);
FRESULT f_readdir(FF_DIR *dp, FILINFO *fno);
inline FRESULT f_rewinddir(FF_DIR *dp) { return f_readdir(dp, nullptr); }
FRESULT f_mkdir(FATFS *fs, const TCHAR *path);
// Removes a file or an empty directory (FR_DENIED for a read-only entry, a
// directory that is not empty and the current directory).
FRESULT f_unlink(FATFS *fs, const TCHAR *path);
inline FRESULT f_rmdir(FATFS *fs, const TCHAR *path) { return f_unlink(fs, path); }
// Renames or moves within the volume; FR_EXIST when the new name is taken.
FRESULT f_rename(FATFS *fs, const TCHAR *path_old, const TCHAR *path_new);
FRESULT f_stat(FATFS *fs, const TCHAR *path, FILINFO *fno);
// Changes the attribute bits in `mask` (AM_RDO, AM_HID, AM_SYS, AM_ARC) to
// those in `attr`.
FRESULT f_chmod(FATFS *fs, const TCHAR *path, BYTE attr, BYTE mask);
// Sets the modification date and time from fno->fdate and fno->ftime.
FRESULT f_utime(FATFS *fs, const TCHAR *path, const FILINFO *fno);
FRESULT f_chdir(FATFS *fs, const TCHAR *path);
// The current directory as an absolute path; FR_NOT_ENOUGH_CORE when it
// does not fit in `len` bytes with its NUL.
FRESULT f_getcwd(FATFS *fs, TCHAR *buff, UINT len);

// Volume. f_getfree counts the free clusters (fs->csize sectors each,
// fs->n_fatent - 2 in all). f_getlabel stores up to FF_LABEL_BUF bytes;
// either output may be null. f_setlabel with "" removes the label.
FRESULT f_getfree(FATFS *fs, DWORD *nclst);
FRESULT f_getlabel(FATFS *fs, TCHAR *label, DWORD *vsn);
FRESULT f_setlabel(FATFS *fs, const TCHAR *label);
