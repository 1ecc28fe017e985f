// Formatting: the FAT type and cluster size follow the volume size; then
// the root directory, the FATs, FSInfo, the boot sector and (for a whole
// disk) a one-partition table are written. exFAT volumes are laid out in
// ff_exfat.cpp.
#include "fatfs/ff_internal.h"

using namespace ff;

namespace {

// Volumes up to this many sectors (4.1 MiB) are FAT12.
constexpr DWORD fat12_max_sectors = 8400;
// Above 512 MiB FAT32 is preferred when it is allowed.
constexpr DWORD fat16_pref_max_sectors = 1048576;

struct spc_step {
    DWORD max_sectors;
    DWORD spc;
};
// Default sectors per cluster by volume size, as commonly recommended for
// each type; FAT16 is not formatted above 2 GiB.
constexpr spc_step fat16_spc[] = {
    {32680, 2}, {262144, 4}, {524288, 8}, {1048576, 16}, {2097152, 32}, {4194304, 64},
};
constexpr spc_step fat32_spc[] = {
    {532480, 1}, {16777216, 8}, {33554432, 16}, {67108864, 32}, {0xFFFFFFFF, 64},
};
constexpr DWORD max_spc = 128;
constexpr DWORD exfat_max_spc = 32768;
// Volumes from 32 GiB on are formatted as exFAT when it is allowed.
constexpr DWORD exfat_min_sectors = 0x4000000;

DWORD lookup_spc(const spc_step *steps, size_t n, DWORD sz) {
    for (size_t i = 0; i < n; i++) {
        if (sz <= steps[i].max_sectors) {
            return steps[i].spc;
        }
    }
    return 0;
}

constexpr DWORD fat_copies = 2;
constexpr DWORD root_entries = 512;
constexpr DWORD fat32_reserved = 32;
constexpr DWORD fat32_fsinfo = 1, fat32_backup = 6;
constexpr DWORD fat32_root_clust = 2;

struct layout {
    BYTE type;
    DWORD spc;      // sectors per cluster
    DWORD rsv;      // reserved sectors
    DWORD fsz;      // sectors per FAT
    DWORD root_ent; // fixed root directory entries (FAT12/16)
    DWORD nclst;    // clusters
    DWORD root_sects() const { return root_ent * de::size / SS; }
    DWORD fat_start() const { return rsv; }
    DWORD data_start() const { return rsv + fat_copies * fsz + root_sects(); }
};

// Lays out a volume of one type with `spc`; false when the cluster count
// does not suit the type. Counts at the type boundaries are left out.
bool plan(layout &L, BYTE type, DWORD spc, LBA_t b_vol, DWORD sz_vol, DWORD blk) {
    L.type = type;
    L.spc = spc;
    L.rsv = type == FS_FAT32 ? fat32_reserved : 1;
    L.root_ent = type == FS_FAT32 ? 0 : root_entries;
    if (sz_vol <= L.rsv + L.root_sects()) {
        return false;
    }
    // Sized for every sector being data: at most a few sectors too large.
    DWORD entries = (sz_vol - L.rsv - L.root_sects()) / spc + 2;
    DWORD bytes = type == FS_FAT12 ? (entries * 3 + 1) / 2 : type == FS_FAT16 ? entries * 2 : entries * 4;
    L.fsz = (bytes + SS - 1) / SS;
    // The data area starts on an erase block of the device.
    if (blk > 1) {
        L.rsv += (blk - (b_vol + L.data_start()) % blk) % blk;
    }
    if (L.data_start() >= sz_vol) {
        return false;
    }
    L.nclst = (sz_vol - L.data_start()) / spc;
    switch (type) {
    case FS_FAT12:
        return L.nclst >= 1 && L.nclst <= max_fat12;
    case FS_FAT16:
        return L.nclst >= max_fat12 + 2 && L.nclst <= max_fat16;
    default:
        return L.nclst >= max_fat16 + 2 && L.nclst <= max_fat32;
    }
}

bool plan_fat(layout &L, DWORD spc_req, LBA_t b_vol, DWORD sz_vol, DWORD blk) {
    if (spc_req) {
        return plan(L, FS_FAT12, spc_req, b_vol, sz_vol, blk) || plan(L, FS_FAT16, spc_req, b_vol, sz_vol, blk);
    }
    if (sz_vol <= fat12_max_sectors) {
        for (DWORD spc = 1; spc <= max_spc; spc *= 2) {
            if (plan(L, FS_FAT12, spc, b_vol, sz_vol, blk)) {
                return true;
            }
        }
        return false;
    }
    DWORD spc = lookup_spc(fat16_spc, sizeof fat16_spc / sizeof fat16_spc[0], sz_vol);
    for (; spc != 0 && spc <= 64; spc *= 2) {
        if (plan(L, FS_FAT16, spc, b_vol, sz_vol, blk)) {
            return true;
        }
    }
    return false;
}

bool plan_fat32(layout &L, DWORD spc_req, LBA_t b_vol, DWORD sz_vol, DWORD blk) {
    if (spc_req) {
        return plan(L, FS_FAT32, spc_req, b_vol, sz_vol, blk);
    }
    // Smaller clusters when the default leaves too few for FAT32.
    for (DWORD spc = lookup_spc(fat32_spc, sizeof fat32_spc / sizeof fat32_spc[0], sz_vol); spc >= 1; spc /= 2) {
        if (plan(L, FS_FAT32, spc, b_vol, sz_vol, blk)) {
            return true;
        }
    }
    return false;
}

FRESULT choose_layout(layout &L, BYTE types, DWORD spc_req, LBA_t b_vol, DWORD sz_vol, DWORD blk) {
    bool fat = types & FM_FAT, fat32 = types & FM_FAT32;
    bool fat_first = fat && (!fat32 || sz_vol <= fat16_pref_max_sectors);
    if (fat_first && plan_fat(L, spc_req, b_vol, sz_vol, blk)) {
        return FR_OK;
    }
    if (fat32 && plan_fat32(L, spc_req, b_vol, sz_vol, blk)) {
        return FR_OK;
    }
    if (!fat_first && fat && plan_fat(L, spc_req, b_vol, sz_vol, blk)) {
        return FR_OK;
    }
    return FR_MKFS_ABORTED;
}

// Writes `n` sectors from `sect` on with the (zeroed) work buffer.
FRESULT zero_fill(void *drv, const BYTE *zbuf, UINT zsects, LBA_t sect, DWORD n) {
    while (n > 0) {
        UINT c = n < zsects ? UINT(n) : zsects;
        FRESULT res = disk_result(disk_write(drv, zbuf, sect, c));
        if (res != FR_OK) {
            return res;
        }
        sect += c;
        n -= c;
    }
    return FR_OK;
}

// Cylinder/head/sector form of a sector number for the partition table
// (255 heads, 63 sectors per track; clamped at the largest cylinder).
void put_chs(BYTE *p, LBA_t lba) {
    DWORD cyl = lba / (255 * 63), head = lba / 63 % 255, sec = lba % 63 + 1;
    if (cyl > 1023) {
        cyl = 1023, head = 254, sec = 63;
    }
    p[0] = BYTE(head);
    p[1] = BYTE(sec | (cyl >> 2 & 0xC0));
    p[2] = BYTE(cyl);
}

// A one-partition master boot record.
FRESULT write_partition_table(void *drv, BYTE *buf, LBA_t b_vol, DWORD sz_vol, BYTE type) {
    memset(buf, 0, SS);
    BYTE *pte = buf + mbr::table;
    put_chs(pte + mbr::chs_first, b_vol);
    pte[mbr::type] = type;
    put_chs(pte + mbr::chs_last, b_vol + sz_vol - 1);
    st32(pte + mbr::lba_first, b_vol);
    st32(pte + mbr::sectors, sz_vol);
    st16(buf + bs::signature, 0xAA55);
    return disk_result(disk_write(drv, buf, 0, 1));
}

void build_boot(BYTE *b, const layout &L, LBA_t b_vol, DWORD sz_vol) {
    bool f32 = L.type == FS_FAT32;
    memset(b, 0, SS);
    b[bs::jump] = 0xEB;
    b[bs::jump + 1] = BYTE((f32 ? bs::boot_code32 : bs::boot_code) - 2);
    b[bs::jump + 2] = 0x90;
    memcpy(b + bs::oem_name, "TAZMEL  ", 8);
    st16(b + bs::bytes_per_sec, SS);
    b[bs::sec_per_clus] = BYTE(L.spc);
    st16(b + bs::rsvd_sec, WORD(L.rsv));
    b[bs::num_fats] = BYTE(fat_copies);
    st16(b + bs::root_ent, WORD(L.root_ent));
    if (sz_vol < 0x10000 && !f32) {
        st16(b + bs::tot_sec16, WORD(sz_vol));
    } else {
        st32(b + bs::tot_sec32, sz_vol);
    }
    b[bs::media] = 0xF8;
    st16(b + bs::sec_per_trk, 63);
    st16(b + bs::num_heads, 255);
    st32(b + bs::hidd_sec, b_vol);
    UINT code;
    if (f32) {
        st32(b + bs::fat_sz32, L.fsz);
        st32(b + bs::root_clus, fat32_root_clust);
        st16(b + bs::fs_info, fat32_fsinfo);
        st16(b + bs::bk_boot_sec, fat32_backup);
        b[bs::drv_num32] = 0x80;
        b[bs::boot_sig32] = 0x29;
        st32(b + bs::vol_id32, make_volid());
        memcpy(b + bs::vol_lab32, "NO NAME    ", 11);
        memcpy(b + bs::fil_sys_type32, "FAT32   ", 8);
        code = bs::boot_code32;
    } else {
        st16(b + bs::fat_sz16, WORD(L.fsz));
        b[bs::drv_num] = 0x80;
        b[bs::boot_sig] = 0x29;
        st32(b + bs::vol_id, make_volid());
        memcpy(b + bs::vol_lab, "NO NAME    ", 11);
        memcpy(b + bs::fil_sys_type, L.type == FS_FAT12 ? "FAT12   " : "FAT16   ", 8);
        code = bs::boot_code;
    }
    // Not bootable: the code halts.
    b[code] = 0xF4;     // hlt
    b[code + 1] = 0xEB; // jmp back to the hlt
    b[code + 2] = 0xFD;
    st16(b + bs::signature, 0xAA55);
}

} // namespace

FRESULT f_mkfs(FATFS *fs, BYTE opt, DWORD au, void *work, UINT len) {
    ff::volume_lock lock(fs);
    if (!fs) {
        return FR_INVALID_OBJECT;
    }
    // Whatever the volume object described is about to go.
    fs->fs_type = 0;
    fs->wflag = 0;
    fs->winsect = no_sector;
    fs->id++;
    if (!work || len < SS) {
        return FR_NOT_ENOUGH_CORE;
    }
    BYTE *buf = static_cast<BYTE *>(work);
    UINT nbuf = len / SS;
    void *drv = fs->drv;
    DSTATUS stat = disk_initialize(drv);
    if (stat & STA_NOINIT) {
        return FR_NOT_READY;
    }
    if (stat & STA_PROTECT) {
        return FR_WRITE_PROTECTED;
    }
    BYTE types = opt & FM_ANY;
    if (types == 0) {
        types = FM_ANY;
    }
    DWORD spc_req = 0;
    // exFAT clusters go up to 16 MiB; FAT ones to 64 KiB.
    DWORD spc_limit = (types & FM_EXFAT) ? exfat_max_spc : max_spc;
    if (au) {
        spc_req = au <= max_spc ? au : au / SS;
        if ((au > max_spc && au % SS) || spc_req == 0 || spc_req > spc_limit || (spc_req & (spc_req - 1))) {
            return FR_INVALID_PARAMETER;
        }
    }
    DWORD blk;
    if (disk_ioctl(drv, GET_BLOCK_SIZE, &blk) != RES_OK || blk == 0 || blk > 32768 || (blk & (blk - 1))) {
        blk = 1;
    }
    FRESULT res;
    LBA_t b_vol;
    DWORD sz_vol;
    bool make_table = false;
    if (fs->part) {
        // Into an existing partition; its table stays as it is.
        if (fs->part > 4) {
            return FR_INVALID_PARAMETER;
        }
        if ((res = disk_result(disk_read(drv, buf, 0, 1))) != FR_OK) {
            return res;
        }
        const BYTE *pte = buf + mbr::table + (fs->part - 1) * mbr::entry_size;
        b_vol = ld32(pte + mbr::lba_first);
        sz_vol = ld32(pte + mbr::sectors);
        if (ld16(buf + bs::signature) != 0xAA55 || pte[mbr::type] == 0 || b_vol == 0 || sz_vol == 0) {
            return FR_MKFS_ABORTED;
        }
    } else {
        LBA_t sz_drv;
        if (disk_ioctl(drv, GET_SECTOR_COUNT, &sz_drv) != RES_OK) {
            return FR_DISK_ERR;
        }
        if (opt & FM_SFD) {
            b_vol = 0;
            sz_vol = sz_drv;
        } else {
            // The partition starts on a track, or at 1 MiB on larger disks.
            b_vol = sz_drv >= 131072 ? 2048 : 63;
            if (blk > 1) {
                b_vol = (b_vol + blk - 1) & ~(blk - 1);
            }
            if (b_vol >= sz_drv) {
                return FR_MKFS_ABORTED;
            }
            sz_vol = sz_drv - b_vol;
            make_table = true;
        }
    }
    // exFAT for volumes too large for FAT16 to serve well and FAT32 to be
    // the usual choice, or when nothing else is allowed.
    bool fat_allowed = types & (FM_FAT | FM_FAT32);
    if ((types & FM_EXFAT) && (!fat_allowed || sz_vol >= exfat_min_sectors || spc_req > max_spc)) {
        if ((res = exfat_mkfs(drv, b_vol, sz_vol, spc_req, blk, buf, nbuf)) != FR_OK) {
            return res;
        }
        if (make_table && (res = write_partition_table(drv, buf, b_vol, sz_vol, 0x07)) != FR_OK) {
            return res;
        }
        return disk_ioctl(drv, CTRL_SYNC, nullptr) == RES_OK ? FR_OK : FR_DISK_ERR;
    }
    layout L;
    if ((res = choose_layout(L, types, spc_req, b_vol, sz_vol, blk)) != FR_OK) {
        return res;
    }
    bool f32 = L.type == FS_FAT32;

    // Root directory and FATs first, the boot sector last: an interrupted
    // format does not leave a boot sector describing garbage.
    memset(buf, 0, nbuf * SS);
    LBA_t data = b_vol + L.data_start();
    if ((res = zero_fill(drv, buf, nbuf, f32 ? data : data - L.root_sects(), f32 ? L.spc : L.root_sects())) !=
        FR_OK) {
        return res;
    }
    for (DWORD i = 0; i < fat_copies; i++) {
        LBA_t sect = b_vol + L.fat_start() + i * L.fsz;
        if ((res = zero_fill(drv, buf, nbuf, sect + 1, L.fsz - 1)) != FR_OK) {
            return res;
        }
        // Entries 0 and 1 hold the media byte and end marks; on FAT32
        // entry 2 ends the root directory's one-cluster chain.
        if (f32) {
            st32(buf, 0x0FFFFFF8);
            st32(buf + 4, 0x0FFFFFFF);
            st32(buf + 8, 0x0FFFFFFF);
        } else if (L.type == FS_FAT16) {
            st32(buf, 0xFFFFFFF8);
        } else {
            st32(buf, 0x00FFFFF8);
        }
        res = disk_result(disk_write(drv, buf, sect, 1));
        memset(buf, 0, 12);
        if (res != FR_OK) {
            return res;
        }
    }
    if (f32) {
        st32(buf + fsi::lead_sig, fsi::lead_value);
        st32(buf + fsi::struc_sig, fsi::struc_value);
        st32(buf + fsi::free_count, L.nclst - 1);
        st32(buf + fsi::nxt_free, fat32_root_clust);
        st32(buf + fsi::trail_sig, fsi::trail_value);
        res = disk_result(disk_write(drv, buf, b_vol + fat32_fsinfo, 1));
        if (res == FR_OK) {
            res = disk_result(disk_write(drv, buf, b_vol + fat32_backup + fat32_fsinfo, 1));
        }
        if (res != FR_OK) {
            return res;
        }
    }
    build_boot(buf, L, b_vol, sz_vol);
    if ((res = disk_result(disk_write(drv, buf, b_vol, 1))) != FR_OK) {
        return res;
    }
    if (f32 && (res = disk_result(disk_write(drv, buf, b_vol + fat32_backup, 1))) != FR_OK) {
        return res;
    }
    if (make_table && (res = write_partition_table(drv, buf, b_vol, sz_vol,
                                                   f32 ? 0x0C : L.type == FS_FAT16 ? (sz_vol < 0x10000 ? 0x04 : 0x06) : 0x01)) != FR_OK) {
        return res;
    }
    return disk_ioctl(drv, CTRL_SYNC, nullptr) == RES_OK ? FR_OK : FR_DISK_ERR;
}
