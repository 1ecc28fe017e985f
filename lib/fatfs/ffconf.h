// Build-time configuration of the FAT file-system library: every limit and
// buffer size in one place, each with where it comes from.
#pragma once

#include <stdint.h>

// Bytes per sector. The library supports exactly this size; volumes with
// another sector size are reported as having no file system.
constexpr unsigned FF_MAX_SS = 512;

// Longest long name in UTF-16 units: the limit of the on-disk format.
constexpr unsigned FF_MAX_LFN = 255;

// Bytes of FILINFO::fname without its NUL. A long name whose UTF-8 form is
// longer (possible only with non-ASCII names) is reported by its short name.
constexpr unsigned FF_LFN_BUF = 255;

// Bytes of FILINFO::altname without its NUL: an 8.3 name has 12 characters
// and a code page 437 character takes up to 3 bytes in UTF-8.
constexpr unsigned FF_SFN_BUF = 36;

// Bytes f_getlabel may store, NUL included: 11 characters of up to 3 UTF-8
// bytes each.
constexpr unsigned FF_LABEL_BUF = 34;

// Files that may be open at once on all volumes together (the open-object
// lock table, 16 bytes a slot); one more open fails with
// FR_TOO_MANY_OPEN_FILES.
constexpr unsigned FF_FS_LOCK = 16;

// Candidates tried for a numbered short name (NAME~N.EXT) before a create
// gives up with FR_DENIED.
constexpr unsigned FF_NUMNAME_TRIES = 100;

// File sizes and offsets: 64 bits, for exFAT files over 4 GiB (FAT12/16/32
// files end below 4 GiB).
typedef uint64_t FSIZE_t;

// Bytes kept for the current directory's path on exFAT volumes, NUL
// included: the longest path the virtual file system hands down (96 bytes).
constexpr unsigned FF_CDIR_BUF = 97;

// Sector numbers: 32 bits address 2 TiB of 512-byte sectors.
typedef uint32_t LBA_t;
