// FAT volume layer: the one-sector window, FAT entries and cluster chains,
// finding and mounting a volume (exFAT volumes mount in ff_exfat.cpp),
// free-space counting.
#include "fatfs/ff_internal.h"

namespace ff {

// Anything but success, write protection and not ready becomes FR_DISK_ERR, so a result code a
// driver adds is treated as a failure.
FRESULT disk_result(DRESULT r) {
    switch (r) {
    case RES_OK:
        return FR_OK;
    case RES_WRPRT:
        return FR_WRITE_PROTECTED;
    case RES_NOTRDY:
        return FR_NOT_READY;
    default:
        return FR_DISK_ERR;
    }
}

FRESULT sync_window(FATFS *fs) {
    if (!fs->wflag) {
        return FR_OK;
    }
    LBA_t sect = fs->winsect;
    FRESULT res = disk_result(disk_write(fs->drv, fs->win, sect, 1));
    if (res != FR_OK) {
        return res; // stays dirty: a later sync tries again
    }
    fs->wflag = 0;
    // A FAT sector goes to every mirrored copy.
    if (sect - fs->fatbase < fs->fsize) {
        // Copies lie fsize sectors apart: with fsize 100, sector fatbase + 3 is repeated at
        // fatbase + 103. When mount_volume has set n_fats to 1, the loop does nothing.
        for (BYTE n = 1; n < fs->n_fats; n++) {
            res = disk_result(disk_write(fs->drv, fs->win, sect + n * fs->fsize, 1));
            if (res != FR_OK) {
                return res;
            }
        }
    }
    return FR_OK;
}

// Makes `sect` the sector held in fs->win. Pointers into the window and values not yet copied out
// of it are stale after a call that changes sector.
FRESULT move_window(FATFS *fs, LBA_t sect) {
    if (sect == fs->winsect) {
        return FR_OK;
    }
    // The buffer is about to be overwritten, so pending changes go out first. If that write fails,
    // the old sector stays in the window, still dirty.
    FRESULT res = sync_window(fs);
    if (res != FR_OK) {
        return res;
    }
    res = disk_result(disk_read(fs->drv, fs->win, sect, 1));
    // After a failed read the window holds nothing valid.
    fs->winsect = res == FR_OK ? sect : no_sector;
    return res;
}

FRESULT sync_fs(FATFS *fs) {
    FRESULT res = sync_window(fs);
    if (res != FR_OK) {
        return res;
    }
    // Bit 0 means the counts changed, 0x80 that mounting found no usable FSInfo. The exact
    // comparison keeps 0x81 from writing to fsi_sect, which may be 0, the boot sector of an
    // unpartitioned disk.
    if (fs->fs_type == FS_FAT32 && fs->fsi_flag == 1) {
        res = move_window(fs, fs->fsi_sect);
        if (res != FR_OK) {
            return res;
        }
        st32(fs->win + fsi::free_count, fs->free_clst);
        st32(fs->win + fsi::nxt_free, fs->last_clst);
        fs->wflag = 1;
        // Written now rather than left dirty, so that the CTRL_SYNC below covers it too.
        res = sync_window(fs);
        if (res != FR_OK) {
            return res;
        }
        fs->fsi_flag = 0;
    }
    return disk_ioctl(fs->drv, CTRL_SYNC, nullptr) == RES_OK ? FR_OK : FR_DISK_ERR;
}

LBA_t clst2sect(const FATFS *fs, DWORD clst) {
    // Unsigned wrap makes one test serve both ends: clusters 0 and 1 become huge values and fail.
    // With n_fatent 100, clusters 2 to 99 pass. The result 0 can mean failure because no data area
    // starts at sector 0.
    if (clst - 2 >= fs->n_fatent - 2) {
        return 0;
    }
    return fs->database + LBA_t(clst - 2) * fs->csize;
}

namespace {

// The raw value of a FAT entry, without interpretation.
FRESULT read_entry(FATFS *fs, DWORD clst, DWORD &val) {
    FRESULT res;
    switch (fs->fs_type) {
    case FS_FAT12: {
        // 12-bit entries straddle sector boundaries: read the two bytes apart.
        UINT bc = clst + clst / 2;
        if ((res = move_window(fs, fs->fatbase + bc / SS)) != FR_OK) {
            return res;
        }
        // Copied out before the next move_window, which may replace the sector. Cluster 341 starts
        // at byte 341 + 170 = 511, so with 512-byte sectors its second byte is the first of the
        // next sector.
        UINT lo = fs->win[bc % SS];
        bc++;
        if ((res = move_window(fs, fs->fatbase + bc / SS)) != FR_OK) {
            return res;
        }
        UINT w = lo | UINT(fs->win[bc % SS]) << 8;
        // Two entries share three bytes: cluster 2 takes byte 3 and the low half of byte 4,
        // cluster 3 the high half of byte 4 and byte 5.
        val = (clst & 1) ? w >> 4 : w & 0xFFF;
        return FR_OK;
    }
    case FS_FAT16:
        if ((res = move_window(fs, fs->fatbase + clst / (SS / 2))) != FR_OK) {
            return res;
        }
        // With 512-byte sectors, 256 entries fit in one: cluster 300 is in the second FAT sector,
        // at byte 44 * 2 = 88.
        val = ld16(fs->win + clst % (SS / 2) * 2);
        return FR_OK;
    case FS_FAT32:
        if ((res = move_window(fs, fs->fatbase + clst / (SS / 4))) != FR_OK) {
            return res;
        }
        val = ld32(fs->win + clst % (SS / 4) * 4) & 0x0FFFFFFF;
        return FR_OK;
    case FS_EXFAT:
        if ((res = move_window(fs, fs->fatbase + clst / (SS / 4))) != FR_OK) {
            return res;
        }
        // Unlike FAT32, exFAT uses all 32 bits of an entry, so nothing is masked off.
        val = ld32(fs->win + clst % (SS / 4) * 4);
        return FR_OK;
    default:
        return FR_INT_ERR;
    }
}

// The highest entry value of each type. put_fat writes it, while get_fat accepts it and the seven
// values below it.
constexpr DWORD end_mark(BYTE type) {
    return type == FS_FAT12 ? 0xFFF : type == FS_FAT16 ? 0xFFFF : type == FS_EXFAT ? 0xFFFFFFFF : 0x0FFFFFFF;
}

void adjust_free(FATFS *fs, int delta) {
    // An unknown count lies above the number of clusters and must not be adjusted, or it could
    // drift into the valid range. f_getfree replaces it with a real count.
    if (fs->free_clst <= fs->n_fatent - 2) {
        fs->free_clst += delta;
    }
    // Or-ed in, so that the 0x80 of a volume without usable FSInfo survives.
    fs->fsi_flag |= 1;
}

} // namespace

// Reads an entry as a link, in terms that do not depend on the FAT type: 0 for a free cluster,
// end_of_chain, or the number of a cluster on the volume. A link to cluster 1 or to a number
// outside the volume is reported as FR_INT_ERR, so callers can follow `next` without a range
// check.
FRESULT get_fat(FATFS *fs, DWORD clst, DWORD &next) {
    if (clst < 2 || clst >= fs->n_fatent) {
        return FR_INT_ERR;
    }
    DWORD val;
    FRESULT res = read_entry(fs, clst, val);
    if (res != FR_OK) {
        return res;
    }
    // Values from end_mark - 7 up are end marks; the one below them marks a bad cluster.
    if (val >= end_mark(fs->fs_type) - 7) {
        // On FAT16, for instance, 0xFFF8 to 0xFFFF all become end_of_chain.
        next = end_of_chain;
    } else if (val == 0 || (val >= 2 && val < fs->n_fatent)) {
        next = val;
    } else {
        return FR_INT_ERR;
    }
    return FR_OK;
}

// Changes the entry in the window and marks it dirty; the disk sees it when the window moves or is
// synced. `val` is a cluster number, 0 to free the cluster, or end_of_chain.
FRESULT put_fat(FATFS *fs, DWORD clst, DWORD val) {
    if (clst < 2 || clst >= fs->n_fatent) {
        return FR_INT_ERR;
    }
    if (val == end_of_chain) {
        val = end_mark(fs->fs_type);
    }
    FRESULT res;
    switch (fs->fs_type) {
    case FS_FAT12: {
        UINT bc = clst + clst / 2;
        if ((res = move_window(fs, fs->fatbase + bc / SS)) != FR_OK) {
            return res;
        }
        // The byte shared with the neighbouring entry keeps the neighbour's half. Storing 0xABC
        // for cluster 3 puts 0xC in the high half of byte 4 and 0xAB in byte 5; for cluster 2 it
        // puts 0xBC in byte 3 and 0xA in the low half of byte 4.
        BYTE *p = fs->win + bc % SS;
        *p = (clst & 1) ? BYTE((*p & 0x0F) | (val << 4 & 0xF0)) : BYTE(val);
        // Must be set before the second move_window: if the entry crosses into the next sector,
        // that call writes this half out, and without the flag it would be lost.
        fs->wflag = 1;
        bc++;
        if ((res = move_window(fs, fs->fatbase + bc / SS)) != FR_OK) {
            return res;
        }
        // Computed again, since `bc` has advanced and the window may now hold the next sector.
        p = fs->win + bc % SS;
        *p = (clst & 1) ? BYTE(val >> 4) : BYTE((*p & 0xF0) | (val >> 8 & 0x0F));
        fs->wflag = 1;
        return FR_OK;
    }
    case FS_FAT16:
        if ((res = move_window(fs, fs->fatbase + clst / (SS / 2))) != FR_OK) {
            return res;
        }
        st16(fs->win + clst % (SS / 2) * 2, WORD(val));
        fs->wflag = 1;
        return FR_OK;
    case FS_FAT32: {
        if ((res = move_window(fs, fs->fatbase + clst / (SS / 4))) != FR_OK) {
            return res;
        }
        // The top four bits are reserved and must be preserved.
        BYTE *p = fs->win + clst % (SS / 4) * 4;
        st32(p, (val & 0x0FFFFFFF) | (ld32(p) & 0xF0000000));
        fs->wflag = 1;
        return FR_OK;
    }
    case FS_EXFAT:
        if ((res = move_window(fs, fs->fatbase + clst / (SS / 4))) != FR_OK) {
            return res;
        }
        st32(fs->win + clst % (SS / 4) * 4, val);
        fs->wflag = 1;
        return FR_OK;
    default:
        return FR_INT_ERR;
    }
}

// With `clst` 0, starts a new chain; otherwise returns the cluster after `clst`, allocating one if
// the chain ends there. The new cluster's contents are not cleared.
FRESULT create_chain(FATFS *fs, DWORD clst, DWORD &nclst) {
    DWORD scl;
    FRESULT res;
    if (clst == 0) {
        scl = fs->last_clst;
        if (scl < 2 || scl >= fs->n_fatent) {
            // The search increments before it looks, so it begins at cluster 2.
            scl = 1;
        }
    } else {
        DWORD cs;
        if ((res = get_fat(fs, clst, cs)) != FR_OK) {
            return res;
        }
        if (cs == 0) {
            return FR_INT_ERR; // the chain runs into a free cluster
        }
        // Already linked further, as when writing over existing data: nothing is allocated.
        if (cs != end_of_chain) {
            nclst = cs;
            return FR_OK;
        }
        scl = clst; // searching on from the end keeps the file contiguous
    }
    // An unknown count is not 0, so the search below still runs in that case.
    if (fs->free_clst == 0) {
        return FR_DENIED;
    }
    DWORD ncl = scl;
    // Makes n_fatent - 2 steps, one per cluster, and tries the starting cluster last. With
    // n_fatent 10 and a start of 7 the order is 8, 9, 2, 3, 4, 5, 6, 7.
    for (DWORD n = 2; n < fs->n_fatent; n++) {
        if (++ncl >= fs->n_fatent) {
            ncl = 2;
        }
        DWORD val;
        // The raw value is enough here: a bad-cluster mark is simply not 0 and is passed over,
        // where get_fat could fail on it.
        if ((res = read_entry(fs, ncl, val)) != FR_OK) {
            return res;
        }
        if (val == 0) {
            // The new cluster is marked as the end before the old end is linked to it, so the
            // chain does not point at an entry still marked free.
            if ((res = put_fat(fs, ncl, end_of_chain)) != FR_OK) {
                return res;
            }
            if (clst != 0 && (res = put_fat(fs, clst, ncl)) != FR_OK) {
                return res;
            }
            fs->last_clst = ncl;
            adjust_free(fs, -1);
            nclst = ncl;
            return FR_OK;
        }
    }
    // The whole FAT was searched, so the count is corrected and later calls fail at once.
    fs->free_clst = 0;
    return FR_DENIED;
}

// Frees the chain from `clst` on. When a file is cut short, `pclst` is the last cluster to keep;
// it is 0 when the whole chain goes.
FRESULT remove_chain(FATFS *fs, DWORD clst, DWORD pclst) {
    if (clst < 2 || clst >= fs->n_fatent) {
        return FR_INT_ERR;
    }
    FRESULT res;
    // The kept part is ended first, so that it does not lead into clusters being freed.
    if (pclst != 0 && (res = put_fat(fs, pclst, end_of_chain)) != FR_OK) {
        return res;
    }
    // A chain longer than the FAT is a loop.
    for (DWORD n = 2; n < fs->n_fatent; n++) {
        DWORD nxt;
        // The link has to be read before the entry is zeroed, or the rest of the chain could not
        // be found.
        if ((res = get_fat(fs, clst, nxt)) != FR_OK) {
            return res;
        }
        if (nxt == 0) {
            return FR_OK; // already free: a damaged chain ends here
        }
        if ((res = put_fat(fs, clst, 0)) != FR_OK) {
            return res;
        }
        adjust_free(fs, +1);
        if (nxt == end_of_chain) {
            return FR_OK;
        }
        clst = nxt;
    }
    return FR_INT_ERR;
}

// Rounds up: with 4096-byte clusters, 4096 bytes need one cluster, 4097 need two and an empty
// object none.
DWORD object_clusters(const FFOBJID *obj) {
    DWORD bcs = DWORD(obj->fs->csize) * SS;
    return DWORD((obj->objsize + bcs - 1) / bcs);
}

FRESULT next_cluster(const FFOBJID *obj, DWORD clst, DWORD &next) {
    FATFS *fs = obj->fs;
    // A contiguous exFAT object has no chain in the FAT, so its links are worked out from its
    // start and size.
    if (fs->fs_type == FS_EXFAT && (obj->stat & OBJ_CONTIG)) {
        if (clst < obj->sclust || clst >= fs->n_fatent) {
            return FR_INT_ERR;
        }
        // With sclust 10 and a size of three clusters, 10 leads to 11, 11 to 12 and 12 to
        // end_of_chain. The answer is as current as obj->objsize.
        next = clst - obj->sclust + 1 < object_clusters(obj) ? clst + 1 : end_of_chain;
        return FR_OK;
    }
    return get_fat(fs, clst, next);
}

// Use this form when the volume may be exFAT: free clusters are tracked there in a bitmap, so a
// zero FAT entry, which the other form looks for, does not prove a cluster free.
FRESULT create_chain(FFOBJID *obj, DWORD clst, DWORD &nclst) {
    if (obj->fs->fs_type == FS_EXFAT) {
        return exfat_create_chain(obj, clst, nclst);
    }
    return create_chain(obj->fs, clst, nclst);
}

FRESULT remove_chain(FFOBJID *obj, DWORD clst, DWORD pclst) {
    if (obj->fs->fs_type == FS_EXFAT) {
        return exfat_remove_chain(obj, clst, pclst);
    }
    return remove_chain(obj->fs, clst, pclst);
}

// Zeroes a whole cluster for use as directory entries, with the window as the zero buffer; hence
// the sync first, which saves what it held.
FRESULT dir_clear(FATFS *fs, DWORD clst) {
    FRESULT res = sync_window(fs);
    if (res != FR_OK) {
        return res;
    }
    LBA_t sect = clst2sect(fs, clst);
    if (!sect) {
        return FR_INT_ERR;
    }
    // The window ends up holding the (zeroed) first sector, matching the disk.
    fs->winsect = sect;
    memset(fs->win, 0, SS);
    for (UINT n = 0; n < fs->csize; n++) {
        res = disk_result(disk_write(fs->drv, fs->win, sect + n, 1));
        if (res != FR_OK) {
            // The sector's state on disk is uncertain after a failed write, so the window must not
            // pass for a copy of it.
            fs->winsect = no_sector;
            return res;
        }
    }
    return FR_OK;
}

namespace {

enum class boot_kind { fat, exfat, other_record, not_boot };

// What a sector holds: a FAT boot sector, another boot record (with the
// 0x55AA signature: typically a partition table), or neither.
FRESULT check_boot(FATFS *fs, LBA_t sect, boot_kind &kind) {
    // The sector stays in the window afterwards; find_volume reads the partition table from there
    // and mount_volume the boot sector.
    FRESULT res = move_window(fs, sect);
    if (res != FR_OK) {
        return res;
    }
    const BYTE *b = fs->win;
    bool signed_record = ld16(b + bs::signature) == 0xAA55;
    // Tested before the FAT fields, which are zero in an exFAT boot sector; with its signature it
    // would otherwise pass for a partition table.
    if (signed_record && exfat_is_boot(b)) {
        kind = boot_kind::exfat;
        return FR_OK;
    }
    bool jump = b[bs::jump] == 0xEB || b[bs::jump] == 0xE9 || b[bs::jump] == 0xE8;
    UINT spc = b[bs::sec_per_clus];
    // A partition table's sector can begin with a jump too, so the parameters must make sense as
    // well. Sizes may be in the 16-bit or the 32-bit field. The nonzero cluster size also protects
    // the division in mount_volume.
    bool plausible = jump && ld16(b + bs::bytes_per_sec) == SS && spc != 0 && (spc & (spc - 1)) == 0 &&
                     ld16(b + bs::rsvd_sec) != 0 && (b[bs::num_fats] == 1 || b[bs::num_fats] == 2) &&
                     (ld16(b + bs::tot_sec16) != 0 || ld32(b + bs::tot_sec32) != 0) &&
                     (ld16(b + bs::fat_sz16) != 0 || ld32(b + bs::fat_sz32) != 0);
    kind = plausible ? boot_kind::fat : signed_record ? boot_kind::other_record : boot_kind::not_boot;
    return FR_OK;
}

// Finds the boot sector: sector 0 itself, or partition fs->part (any FAT
// partition of the four when part is 0).
FRESULT find_volume(FATFS *fs, LBA_t &bsect) {
    boot_kind kind;
    FRESULT res = check_boot(fs, 0, kind);
    if (res != FR_OK) {
        return res;
    }
    if ((kind == boot_kind::fat || kind == boot_kind::exfat) && fs->part == 0) {
        bsect = 0;
        return FR_OK;
    }
    // A disk without a partition table ends here too when a partition was asked for by number.
    if (kind != boot_kind::other_record || fs->part > 4) {
        return FR_NO_FILESYSTEM;
    }
    // All four starts are copied out first, because check_boot replaces the table in the window. A
    // start of 0 marks an unused entry.
    LBA_t starts[4];
    for (UINT i = 0; i < 4; i++) {
        const BYTE *pte = fs->win + mbr::table + i * mbr::entry_size;
        starts[i] = pte[mbr::type] != 0 ? ld32(pte + mbr::lba_first) : 0;
    }
    // Partition 2 gives the range 1 to 1; part 0 gives 0 to 3, and the first volume found wins.
    UINT first = fs->part ? fs->part - 1u : 0, last = fs->part ? fs->part - 1u : 3;
    for (UINT i = first; i <= last; i++) {
        if (starts[i] == 0) {
            continue;
        }
        if ((res = check_boot(fs, starts[i], kind)) != FR_OK) {
            return res;
        }
        if (kind == boot_kind::fat || kind == boot_kind::exfat) {
            bsect = starts[i];
            return FR_OK;
        }
    }
    return FR_NO_FILESYSTEM;
}

// fs_type stays 0 until the FAT checks have passed, so a failed mount leaves the volume unmounted.
// A dirty window is dropped here, not written.
FRESULT mount_volume(FATFS *fs, bool write) {
    // Objects open before are invalid from here on (the id changes).
    clear_lock(fs);
    fs->fs_type = 0;
    fs->wflag = 0;
    fs->winsect = no_sector;
    DSTATUS stat = disk_initialize(fs->drv);
    if (stat & STA_NOINIT) {
        return FR_NOT_READY;
    }
    if (write && (stat & STA_PROTECT)) {
        return FR_WRITE_PROTECTED;
    }
    LBA_t bsect;
    FRESULT res = find_volume(fs, bsect);
    if (res != FR_OK) {
        return res;
    }
    if (exfat_is_boot(fs->win)) {
        return exfat_mount(fs, bsect);
    }
    const BYTE *b = fs->win; // holds the boot sector
    DWORD fasize = ld16(b + bs::fat_sz16);
    // Decided before `fasize` is replaced by the 32-bit field, which would hide the zero.
    bool fat32_shape = fasize == 0 && ld16(b + bs::root_ent) == 0;
    if (fasize == 0) {
        fasize = ld32(b + bs::fat_sz32);
    }
    BYTE n_fats = b[bs::num_fats];
    WORD n_rootdir = ld16(b + bs::root_ent);
    if (n_rootdir % (SS / de::size) != 0) {
        return FR_NO_FILESYSTEM;
    }
    DWORD tsect = ld16(b + bs::tot_sec16);
    if (tsect == 0) {
        tsect = ld32(b + bs::tot_sec32);
    }
    DWORD nrsv = ld16(b + bs::rsvd_sec);
    DWORD csize = b[bs::sec_per_clus];
    // Everything before the data area: 1 reserved sector, two FATs of 32 and 512 root entries (32
    // sectors) make 97.
    DWORD sysect = nrsv + fasize * n_fats + n_rootdir / (SS / de::size);
    // Also keeps the unsigned subtraction below from wrapping.
    if (tsect <= sysect) {
        return FR_NO_FILESYSTEM;
    }
    DWORD nclst = (tsect - sysect) / csize;
    if (nclst == 0) {
        return FR_NO_FILESYSTEM;
    }
    // The type follows the BPB's shape; within FAT12/16 the cluster count decides.
    BYTE fmt;
    if (fat32_shape) {
        if (ld16(b + bs::fs_ver) != 0 || nclst > max_fat32) {
            return FR_NO_FILESYSTEM;
        }
        fmt = FS_FAT32;
    } else {
        if (n_rootdir == 0 || ld16(b + bs::fat_sz16) == 0 || nclst > max_fat16 + 1) {
            return FR_NO_FILESYSTEM;
        }
        fmt = nclst <= max_fat12 ? FS_FAT12 : FS_FAT16;
    }
    // Cluster numbers start at 2: 100 clusters give 102 entries, and 2 to 101 are valid.
    DWORD n_fatent = nclst + 2;
    DWORD need_bytes = fmt == FS_FAT32 ? n_fatent * 4 : fmt == FS_FAT16 ? n_fatent * 2 : (n_fatent * 3 + 1) / 2;
    // The FAT must have room for all entries, or lookups of high clusters would run into the
    // sectors behind it.
    if (fasize < (need_bytes + SS - 1) / SS) {
        return FR_NO_FILESYSTEM;
    }
    fs->n_fats = n_fats;
    fs->csize = WORD(csize);
    fs->n_rootdir = n_rootdir;
    fs->n_fatent = n_fatent;
    fs->fsize = fasize;
    fs->volbase = bsect;
    fs->fatbase = bsect + nrsv;
    fs->database = bsect + sysect;
    fs->free_clst = unknown_count;
    fs->last_clst = unknown_count;
    fs->fsi_flag = 0x80;
    fs->fsi_sect = 0;
    if (fmt == FS_FAT32) {
        // A cluster number on FAT32; for FAT12/16 the same field gets a sector number below.
        fs->dirbase = ld32(b + bs::root_clus);
        if (fs->dirbase < 2 || fs->dirbase >= n_fatent) {
            return FR_NO_FILESYSTEM;
        }
        // With mirroring off, only the active FAT is used and kept.
        WORD ext = ld16(b + bs::ext_flags);
        if (ext & 0x80) {
            UINT active = ext & 0x0F;
            if (active >= n_fats) {
                return FR_NO_FILESYSTEM;
            }
            // With active FAT 1 and 1000 sectors per FAT, fatbase moves on by 1000. A single copy
            // then stops sync_window from mirroring into the sectors after it.
            fs->fatbase += active * fasize;
            fs->n_fats = 1;
        }
        UINT fsi = ld16(b + bs::fs_info);
        if (fsi >= 1 && fsi < nrsv) {
            fs->fsi_sect = bsect + fsi;
            if ((res = move_window(fs, fs->fsi_sect)) != FR_OK) {
                return res;
            }
            b = fs->win;
            if (ld32(b + fsi::lead_sig) == fsi::lead_value && ld32(b + fsi::struc_sig) == fsi::struc_value &&
                ld32(b + fsi::trail_sig) == fsi::trail_value) {
                // Clears the 0x80, which lets sync_fs write this sector back.
                fs->fsi_flag = 0;
                DWORD fcl = ld32(b + fsi::free_count), ncl = ld32(b + fsi::nxt_free);
                // The stored numbers are hints: one out of range is ignored and stays unknown.
                if (fcl <= nclst) {
                    fs->free_clst = fcl;
                }
                if (ncl >= 2 && ncl < n_fatent) {
                    fs->last_clst = ncl;
                }
            }
        }
    } else {
        fs->dirbase = fs->fatbase + fasize * n_fats;
    }
    fs->cdir = 0;
    // Objects carry the id they were opened under, so validate now rejects the older ones.
    fs->id++;
    fs->fs_type = fmt;
    return FR_OK;
}

} // namespace

// Mounts on first use, and again when the device reports that it is no longer initialized; that
// second mount invalidates the files open until then.
FRESULT check_volume(FATFS *fs, bool write) {
    if (!fs) {
        return FR_INVALID_OBJECT;
    }
    if (fs->fs_type != 0) {
        DSTATUS stat = disk_status(fs->drv);
        if (!(stat & STA_NOINIT)) {
            return write && (stat & STA_PROTECT) ? FR_WRITE_PROTECTED : FR_OK;
        }
    }
    return mount_volume(fs, write);
}

FRESULT validate(const FFOBJID *obj) {
    if (!obj || !obj->fs || obj->fs->fs_type == 0 || obj->id != obj->fs->id ||
        (disk_status(obj->fs->drv) & STA_NOINIT)) {
        return FR_INVALID_OBJECT;
    }
    return FR_OK;
}

} // namespace ff

using namespace ff;

// Mounts afresh even if the volume is already mounted, without writing anything back; f_umount
// does that.
FRESULT f_mount(FATFS *fs) {
    ff::volume_lock lock(fs);
    if (!fs) {
        return FR_INVALID_OBJECT;
    }
    return mount_volume(fs, false);
}

FRESULT f_umount(FATFS *fs) {
    ff::volume_lock lock(fs);
    if (!fs) {
        return FR_INVALID_OBJECT;
    }
    FRESULT res = FR_OK;
    if (fs->fs_type != 0) {
        // Files still open for writing keep their last sector and entry in
        // their own object: written back first, then the volume's window.
        for (UINT i = 0; i < FF_FS_LOCK; i++) {
            FIL *fp = open_writer(fs, i);
            // Skips a file object that has since been reused for another volume or belongs to an
            // earlier mount.
            if (fp && fp->obj.fs == fs && fp->obj.id == fs->id) {
                FRESULT r = f_sync(fp);
                res = res == FR_OK ? r : res;
            }
        }
        // Comes after the files, whose f_sync may leave changes in the window. The first error is
        // the one returned, but the remaining steps still run and the volume ends up unmounted.
        FRESULT r = sync_fs(fs);
        res = res == FR_OK ? r : res;
    }
    clear_lock(fs);
    fs->fs_type = 0;
    fs->winsect = no_sector;
    fs->wflag = 0;
    return res;
}

FRESULT f_getfree(FATFS *fs, DWORD *nclst) {
    ff::volume_lock lock(fs);
    FRESULT res = check_volume(fs, false);
    if (res != FR_OK) {
        return res;
    }
    // Counting reads the whole FAT, so it is done when the count is unknown and the result is
    // kept; create_chain and remove_chain then adjust it.
    if (fs->free_clst > fs->n_fatent - 2) {
        DWORD n = 0;
        if (fs->fs_type == FS_EXFAT) {
            if ((res = exfat_getfree(fs, n)) != FR_OK) {
                return res;
            }
        } else if (fs->fs_type == FS_FAT12) {
            for (DWORD clst = 2; clst < fs->n_fatent; clst++) {
                DWORD val;
                if ((res = read_entry(fs, clst, val)) != FR_OK) {
                    return res;
                }
                n += val == 0;
            }
        } else {
            // Whole sectors at a time: the entries are aligned.
            UINT width = fs->fs_type == FS_FAT16 ? 2 : 4;
            UINT per_sect = SS / width;
            // Starts at entry 0 so that sector boundaries fall on multiples of per_sect; the two
            // reserved entries are left out of the sum below.
            for (DWORD clst = 0; clst < fs->n_fatent; clst++) {
                if (clst % per_sect == 0 && (res = move_window(fs, fs->fatbase + clst / per_sect)) != FR_OK) {
                    return res;
                }
                const BYTE *p = fs->win + clst % per_sect * width;
                DWORD val = width == 2 ? ld16(p) : ld32(p) & 0x0FFFFFFF;
                n += clst >= 2 && val == 0;
            }
        }
        fs->free_clst = n;
        // Has the next sync_fs store the count in FSInfo, if the volume has a usable one.
        fs->fsi_flag |= 1;
    }
    if (nclst) {
        *nclst = fs->free_clst;
    }
    return FR_OK;
}

// No other thread touches a volume unless the caller says so.
__attribute__((weak)) void disk_lock(void *) {}
// Being weak, both defaults give way at link time to a program's own definitions.
__attribute__((weak)) void disk_unlock(void *) {}
