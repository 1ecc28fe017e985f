// Directories: walking entries, long-name chains, path resolution, and the
// directory, stat, rename, current-directory and label calls.
#include "fatfs/ff_internal.h"

namespace ff {

// Cluster number from the two 16-bit halves of an entry. The high half is read on FAT32 alone:
// halves 0x0001 and 0x0002 give 0x00010002 there and 0x0002 on the smaller types.
DWORD ld_clust(const FATFS *fs, const BYTE *ent) {
    DWORD cl = ld16(ent + de::clus_lo);
    if (fs->fs_type == FS_FAT32) {
        cl |= DWORD(ld16(ent + de::clus_hi)) << 16;
    }
    return cl;
}

// Counterpart of ld_clust. It changes the buffer alone, so the caller has to set wflag when `ent`
// lies in the window.
void st_clust(const FATFS *fs, BYTE *ent, DWORD clst) {
    st16(ent + de::clus_lo, WORD(clst));
    if (fs->fs_type == FS_FAT32) {
        st16(ent + de::clus_hi, WORD(clst >> 16));
    }
}

namespace {

// Directory cluster named by an entry; the root is always 0, also on FAT32
// where ".." entries of first-level directories may hold its real cluster.
DWORD dir_clust(const FATFS *fs, const BYTE *ent) {
    DWORD cl = ld_clust(fs, ent);
    // Mapping the FAT32 root to 0 lets callers compare directory clusters directly: with dirbase
    // 2, an entry naming cluster 2 comes back as 0, the same value as sclust for the root.
    return fs->fs_type == FS_FAT32 && cl == fs->dirbase ? 0 : cl;
}

// `tm` carries the date in its high half and the time in its low half, so one 32-bit store fills a
// time field and the date field behind it. The access stamp has a date but no time and takes the
// high half.
void set_times(BYTE *ent, DWORD tm) {
    st32(ent + de::crt_time, tm);
    st32(ent + de::wrt_time, tm);
    st16(ent + de::acc_date, WORD(tm >> 16));
}

} // namespace

// Positions dp at byte offset `ofs` by following the cluster chain from obj.sclust, where 0 stands
// for the root. An offset that is out of range, not a multiple of the entry size or beyond the
// chain gives FR_INT_ERR. The entry itself is not loaded; that takes dir_load.
FRESULT dir_sdi(FF_DIR *dp, DWORD ofs) {
    FATFS *fs = dp->obj.fs;
    if (ofs >= (fs->fs_type == FS_EXFAT ? max_exfat_dir_bytes : max_dir_bytes) || ofs % de::size) {
        return FR_INT_ERR;
    }
    // Stored before the loop below cuts `ofs` down to an offset within one cluster.
    dp->dptr = ofs;
    DWORD clst = dp->obj.sclust;
    // On FAT32 and exFAT the root is a cluster chain and dirbase its first cluster. On the smaller
    // types clst stays 0 and dirbase is the first sector of a fixed area.
    if (clst == 0 && (fs->fs_type == FS_FAT32 || fs->fs_type == FS_EXFAT)) {
        clst = fs->dirbase;
    }
    LBA_t sect;
    if (clst == 0) {
        if (ofs / de::size >= fs->n_rootdir) {
            return FR_INT_ERR;
        }
        sect = fs->dirbase;
    } else {
        // With 4 sectors of 512 bytes csz is 2048, so offset 4128 follows two links and leaves 32,
        // the second entry of the third cluster.
        DWORD csz = DWORD(fs->csize) * SS;
        while (ofs >= csz) {
            DWORD nxt;
            FRESULT res = next_cluster(&dp->obj, clst, nxt);
            if (res != FR_OK) {
                return res;
            }
            // A chain that ends here, or runs into a free cluster (0), is shorter than the offset
            // asked for.
            if (nxt == 0 || nxt == end_of_chain) {
                return FR_INT_ERR;
            }
            clst = nxt;
            ofs -= csz;
        }
        sect = clst2sect(fs, clst);
        if (!sect) {
            return FR_INT_ERR;
        }
    }
    // For the fixed root clust stays 0, which is how dir_next knows that there is no chain to
    // follow.
    dp->clust = clst;
    dp->sect = sect + ofs / SS;
    return FR_OK;
}

// Brings dp's sector into the volume's single window. Entry pointers taken earlier go stale when
// another sector is loaded, so whatever is still needed from them must be copied first.
FRESULT dir_load(FF_DIR *dp) { return move_window(dp->obj.fs, dp->sect); }

// Moves to the next entry. At the end of the directory (or of the fixed
// root) FR_NO_FILE with sect 0, unless `stretch` adds a zeroed cluster
// (FR_DENIED when the volume is full).
FRESULT dir_next(FF_DIR *dp, bool stretch) {
    FATFS *fs = dp->obj.fs;
    // sect 0 is the end mark: once set, further calls keep answering FR_NO_FILE until dir_sdi
    // positions dp again.
    if (dp->sect == 0) {
        return FR_NO_FILE;
    }
    DWORD ofs = dp->dptr + de::size;
    // The size limit ends the directory even with `stretch`, so it cannot grow past the offsets
    // dir_sdi accepts.
    if (ofs >= (fs->fs_type == FS_EXFAT ? max_exfat_dir_bytes : max_dir_bytes)) {
        dp->sect = 0;
        return FR_NO_FILE;
    }
    if (ofs % SS == 0) {
        dp->sect++;
        // The fixed root cannot grow, so `stretch` has no effect here.
        if (dp->clust == 0) {
            if (ofs / de::size >= fs->n_rootdir) {
                dp->sect = 0;
                return FR_NO_FILE;
            }
        } else if ((ofs / SS) % fs->csize == 0) {
            // Reached at a cluster boundary: with csize 4 and 512-byte sectors, offset 2048 is
            // sector 4, and 4 % 4 is 0. The sector number increased above is then replaced by the
            // start of the next cluster.
            DWORD nxt;
            FRESULT res = next_cluster(&dp->obj, dp->clust, nxt);
            if (res != FR_OK) {
                return res;
            }
            if (nxt == 0) {
                return FR_INT_ERR;
            }
            if (nxt == end_of_chain) {
                if (!stretch) {
                    dp->sect = 0;
                    return FR_NO_FILE;
                }
                if (fs->fs_type == FS_EXFAT) {
                    if ((res = exfat_stretch_dir(dp, nxt)) != FR_OK) {
                        return res;
                    }
                } else {
                    if ((res = create_chain(fs, dp->clust, nxt)) != FR_OK) {
                        return res;
                    }
                    // Old data in the new cluster would read as entries. Zeroed, its first byte
                    // marks the end of the directory.
                    if ((res = dir_clear(fs, nxt)) != FR_OK) {
                        return res;
                    }
                }
            }
            dp->clust = nxt;
            dp->sect = clst2sect(fs, nxt);
        }
    }
    // dptr moves on success alone; at the end of the directory it still names the last entry.
    dp->dptr = ofs;
    return FR_OK;
}

namespace {

// Finds `n` consecutive free entries; dp ends at the last of them.
FRESULT dir_alloc(FF_DIR *dp, UINT n) {
    // First fit from the start of the directory. For n = 3 and the entries free, used, free, free,
    // free, the run counts 1, 0, 1, 2, 3 and dp stops at the fifth.
    FRESULT res = dir_sdi(dp, 0);
    UINT run = 0;
    while (res == FR_OK) {
        if ((res = dir_load(dp)) != FR_OK) {
            return res;
        }
        BYTE c = dir_entry(dp)[de::name];
        // Deleted entries (DDEM) and those after the end mark (0) are equally usable.
        if (c == DDEM || c == 0) {
            if (++run == n) {
                return FR_OK;
            }
        } else {
            run = 0;
        }
        // A chained directory grows when the scan reaches its end, and a run begun in the old
        // cluster goes on into the new one.
        res = dir_next(dp, true);
    }
    // Despite `stretch`, the fixed root may be full or the size limit reached; the caller should
    // not take that for a missing name.
    return res == FR_NO_FILE ? FR_DENIED : res;
}

// A long-name entry has the AM_VOL bit set as well, so the bit test does not tell it from a label
// and AM_LFN is ruled out separately.
bool is_label(BYTE attr) { return (attr & (AM_VOL | AM_DIR)) == AM_VOL && attr != AM_LFN; }

// Stores the characters of one long-name entry into lfn; false when the
// entry cannot belong to a valid name.
bool pick_lfn(WCHAR *lfn, const BYTE *ent) {
    if (ld16(ent + de::clus_lo) != 0) {
        return false;
    }
    UINT ord = ent[de::lfn_ord] & 0x3F;
    // Ordinals count from 1, and each entry holds 13 characters: ordinal 2 covers positions 13 to
    // 25. Ordinal 0 would wrap around, so dir_read refuses it before calling.
    UINT i = (ord - 1) * de::lfn_chars;
    bool ended = false;
    for (BYTE ofs : de::lfn_char_ofs) {
        WCHAR w = ld16(ent + ofs);
        if (ended) {
            continue; // filler after the terminator (0xFFFF by convention, not checked)
        }
        // Room for FF_MAX_LFN characters and the terminator.
        if (i > FF_MAX_LFN || (w != 0 && i == FF_MAX_LFN)) {
            return false;
        }
        ended = w == 0;
        lfn[i++] = w;
    }
    // A name that fills its last entry exactly has no terminator on disk. For 13 characters i is
    // 13 after the loop, and the 0 goes to lfn[13].
    if ((ent[de::lfn_ord] & de::lfn_last) && !ended) {
        if (i > FF_MAX_LFN) {
            return false;
        }
        lfn[i] = 0;
    }
    return true;
}

// Compares one long-name entry with the searched name, ignoring case.
bool cmp_lfn(const name_t &name, const BYTE *ent) {
    if (ld16(ent + de::clus_lo) != 0) {
        return false;
    }
    UINT i = ((ent[de::lfn_ord] & 0x3F) - 1u) * de::lfn_chars;
    for (BYTE ofs : de::lfn_char_ofs) {
        WCHAR w = ld16(ent + ofs);
        if (i < name.len) {
            // Past the end of the name the first stored character must be the terminator; what
            // follows it is not compared.
            if (wtoupper(w) != wtoupper(name.lfn[i])) {
                return false;
            }
        } else if (i == name.len) {
            return w == 0;
        }
        i++;
    }
    // No terminator was met, as in a middle entry or a name of exactly 13 characters. That the
    // lengths agree is ensured by dir_find, which compares the number of entries first.
    return true;
}

// Fills one long-name entry with the 13 characters that belong to `ord`, then a terminator, then
// 0xFFFF. A 15-character name puts positions 13 and 14 into entry 2, followed by the 0 and ten
// fillers. `sum` ties the entry to its short name.
void put_lfn(const name_t &name, BYTE *ent, UINT ord, BYTE sum, bool last) {
    ent[de::lfn_ord] = BYTE(ord | (last ? de::lfn_last : 0));
    ent[de::attr] = AM_LFN;
    ent[de::lfn_type] = 0;
    ent[de::lfn_chksum] = sum;
    st16(ent + de::clus_lo, 0);
    UINT i = (ord - 1) * de::lfn_chars;
    for (BYTE ofs : de::lfn_char_ofs) {
        WCHAR w = i < name.len ? name.lfn[i] : i == name.len ? 0 : 0xFFFF;
        st16(ent + ofs, w);
        i++;
    }
}

// Reads on from the current entry to the next file or directory entry (or,
// with `label`, the volume label), collecting its long name: lfn_len is 0
// when it has no valid one. FR_NO_FILE at the end.
FRESULT dir_read(FF_DIR *dp, bool label, WCHAR *lfn, UINT &lfn_len) {
    // `ord` is the ordinal expected next: 0xFF means no chain in progress, 0 a complete one
    // waiting for its short entry.
    BYTE ord = 0xFF, sum = 0xFF;
    DWORD chain_start = 0;
    lfn_len = 0;
    while (dp->sect) {
        FRESULT res = dir_load(dp);
        if (res != FR_OK) {
            return res;
        }
        const BYTE *e = dir_entry(dp);
        BYTE c = e[de::name];
        if (c == 0) {
            dp->sect = 0;
            break;
        }
        BYTE a = e[de::attr] & AM_MASK;
        if (c == DDEM) {
            ord = 0xFF;
        } else if (a == AM_LFN) {
            // A label has no long name. Skipping the chains here is also what lets the label calls
            // pass a null `lfn`.
            if (!label) {
                // Chains are stored highest ordinal first, so the flagged entry opens one. Bytes
                // 0x42 and 0x01 take ord from 2 to 1 to 0, and the short entry follows.
                if (c & de::lfn_last) {
                    c &= 0x3F;
                    ord = c;
                    sum = e[de::lfn_chksum];
                    chain_start = dp->dptr;
                }
                // One entry out of order, with another checksum or with bad contents drops the
                // whole chain; the file is then reported without a long name.
                if (c == ord && sum == e[de::lfn_chksum] && ord != 0 && pick_lfn(lfn, e)) {
                    ord--;
                } else {
                    ord = 0xFF;
                }
            }
        } else if (label ? is_label(a) : !(a & AM_VOL)) {
            // The checksum is computed from the short name. If the short entry was replaced by a
            // system that ignores long names, the sums normally differ and the stale chain is not
            // used.
            if (!label && ord == 0 && sum == sum_sfn(e)) {
                while (lfn[lfn_len]) {
                    lfn_len++;
                }
                // blk_ofs is the first entry of the item, long name included. dir_remove and
                // reread_info start from it.
                dp->blk_ofs = chain_start;
            } else {
                dp->blk_ofs = dp->dptr;
            }
            // dp stays on the entry found. The caller has to step on with dir_next before reading
            // again, or it gets the same entry once more.
            return FR_OK;
        } else {
            ord = 0xFF;
        }
        if ((res = dir_next(dp, false)) != FR_OK) {
            return res;
        }
    }
    return FR_NO_FILE;
}

// Code page 437 upper case, for short names other systems stored in lower case.
BYTE oem_upper(BYTE c) {
    if (c < 0x80) {
        return BYTE(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    // Goes through Unicode to find the capital; a character whose capital has no place in the code
    // page stays as it is.
    BYTE u = uni2oem(wtoupper(oem2uni(c)));
    return u ? u : c;
}

// Compares the 11 name bytes, ignoring case. A first byte equal to DDEM would mark the entry
// deleted, so such names are stored with RDDEM instead; both forms are treated as the same
// character here.
bool sfn_match(const BYTE *ent, const BYTE *sfn) {
    for (UINT i = 0; i < 11; i++) {
        BYTE a = ent[i], b = sfn[i];
        if (i == 0) {
            a = a == RDDEM ? DDEM : a;
            b = b == RDDEM ? DDEM : b;
        }
        if (a != b && oem_upper(a) != oem_upper(b)) {
            return false;
        }
    }
    return true;
}

// Finds the entry for `name` in dp's directory.
FRESULT dir_find(FF_DIR *dp, const name_t &name) {
    FRESULT res = dir_sdi(dp, 0);
    if (res != FR_OK) {
        return res;
    }
    // Dot entries have no long names, and dir_register sets NS_NOLFN to test short candidates, so
    // neither looks at the chains.
    bool by_lfn = !(name.flags & (NS_NOLFN | NS_DOT));
    // Rounded up: 13 characters need one entry, 14 need two.
    UINT need = (name.len + de::lfn_chars - 1) / de::lfn_chars;
    BYTE ord = 0xFF, sum = 0xFF;
    bool match = false;
    DWORD chain_start = 0;
    for (;;) {
        if ((res = dir_load(dp)) != FR_OK) {
            return res;
        }
        const BYTE *e = dir_entry(dp);
        BYTE c = e[de::name];
        if (c == 0) {
            dp->sect = 0;
            return FR_NO_FILE;
        }
        BYTE a = e[de::attr] & AM_MASK;
        if (c == DDEM || (a != AM_LFN && (a & AM_VOL))) {
            ord = 0xFF;
        } else if (a == AM_LFN) {
            if (c & de::lfn_last) {
                c &= 0x3F;
                ord = c;
                sum = e[de::lfn_chksum];
                chain_start = dp->dptr;
                // A chain with another number of entries cannot be this name. This also keeps
                // cmp_lfn within the positions it can judge.
                match = by_lfn && c == need;
            }
            if (c == ord && ord != 0 && sum == e[de::lfn_chksum] && ld16(e + de::clus_lo) == 0) {
                // A mismatch clears `match` but the chain is still counted down, because
                // chain_start must be right if the short name matches instead.
                match = match && cmp_lfn(name, e);
                ord--;
            } else {
                ord = 0xFF;
            }
        } else {
            bool chain = ord == 0 && sum == sum_sfn(e);
            dp->blk_ofs = chain ? chain_start : dp->dptr;
            // With NS_LOSS the short form was altered to fit and may equal that of an unrelated
            // file, so a match by long name is required.
            if ((chain && match) || (!(name.flags & NS_LOSS) && sfn_match(e, name.sfn))) {
                return FR_OK;
            }
            ord = 0xFF;
        }
        if ((res = dir_next(dp, false)) != FR_OK) {
            return res;
        }
    }
}

// Fills fno from the current short entry and its long name.
void get_fileinfo(const FF_DIR *dp, const WCHAR *lfn, UINT lfn_len, FILINFO *fno) {
    const BYTE *e = dir_entry(dp);
    // The alternative name ignores the case flags, while the fallback below applies them, as it
    // stands in for the proper name.
    sfn_to_utf8(e, 0, fno->altname, sizeof fno->altname);
    if (!lfn_len || !utf16_to_utf8(lfn, lfn_len, fno->fname, sizeof fno->fname)) {
        sfn_to_utf8(e, e[de::nt_res], fno->fname, sizeof fno->fname);
    }
    fno->fattrib = e[de::attr] & AM_MASK;
    fno->fsize = ld32(e + de::file_size);
    fno->ftime = ld16(e + de::wrt_time);
    fno->fdate = ld16(e + de::wrt_date);
}

// Reads the current item again from its first entry, for its stored long name.
FRESULT reread_info(FF_DIR *dp, WCHAR *lfn, FILINFO *fno) {
    // The path may spell the name in another case than the directory does, and dir_find compares
    // without collecting, so the chain is read again from blk_ofs.
    FRESULT res = dir_sdi(dp, dp->blk_ofs);
    UINT len = 0;
    if (res == FR_OK) {
        res = dir_read(dp, false, lfn, len);
    }
    // The entry was found a moment ago, so not meeting it now means an inconsistent directory and
    // not a missing file.
    if (res == FR_NO_FILE) {
        res = FR_INT_ERR;
    }
    if (res == FR_OK) {
        get_fileinfo(dp, lfn, len, fno);
    }
    return res;
}

// Parent of a directory, from its ".." entry (the second entry).
FRESULT parent_of(FATFS *fs, DWORD clst, DWORD &parent) {
    // `clst` must not be 0, since the root has no ".." entry; the callers end their climb there.
    // As it is passed by value, `parent` may be the same variable, as in f_rename.
    FF_DIR d;
    d.obj.fs = fs;
    d.obj.sclust = clst;
    FRESULT res = dir_sdi(&d, de::size);
    if (res == FR_OK) {
        res = dir_load(&d);
    }
    if (res != FR_OK) {
        return res;
    }
    const BYTE *e = dir_entry(&d);
    // Also guards the climb: a cluster that does not hold a directory is unlikely to have this
    // name in its second entry.
    if (memcmp(e, "..         ", 11) != 0) {
        return FR_INT_ERR;
    }
    parent = dir_clust(fs, e);
    return FR_OK;
}

// A directory object at the volume's root, for follow_path or a walk from
// an explicit start cluster.
void dir_init(FF_DIR &d, FATFS *fs) {
    // The id goes along because f_opendir copies this object into the caller's, where later calls
    // validate it.
    d.obj.fs = fs;
    d.obj.id = fs->id;
    d.obj.sclust = 0;
    d.blk_ofs = 0;
}

// Meant for short entries, where a leading '.' occurs in "." and ".." alone.
bool is_dot_entry(const BYTE *e) { return e[de::name] == '.'; }

// Resolves `path` to an existing entry with a name of its own (not the
// root, "." or ".."), checking the volume first (for writing with `write`).
FRESULT find_entry(FATFS *fs, FF_DIR &d, name_t &name, const TCHAR *path, bool write) {
    FRESULT res = check_volume(fs, write);
    if (res != FR_OK) {
        return res;
    }
    dir_init(d, fs);
    res = follow_path(&d, path, name);
    if (res == FR_OK && (name.flags & (NS_DOT | NS_NONAME))) {
        res = FR_INVALID_NAME;
    }
    return res;
}

} // namespace

// Resolves `path` one segment at a time. On FR_OK dp is on the last segment's entry, or with
// NS_NONAME at the start of the directory itself. FR_NO_FILE means that just the last segment is
// missing, and obj.sclust is then the directory to create it in, which f_mkdir and f_rename build
// on. A missing earlier segment gives FR_NO_PATH.
FRESULT follow_path(FF_DIR *dp, const char *path, name_t &name) {
    FATFS *fs = dp->obj.fs;
    auto is_sep = [](char c) { return c == '/' || c == '\\'; };
    if (is_sep(*path)) {
        while (is_sep(*path)) {
            path++;
        }
        dp->obj.sclust = 0;
    } else {
        // Without a leading separator the walk starts at the current directory.
        dp->obj.sclust = fs->cdir;
    }
    if (*path == 0) {
        name.flags = NS_NONAME;
        return dir_sdi(dp, 0);
    }
    for (;;) {
        FRESULT res = create_name(name, path);
        if (res != FR_OK) {
            return res;
        }
        bool last = name.flags & NS_LAST;
        if (name.flags & NS_DOT) {
            // The root has no dot entries: ".." there stays at the root.
            if (name.len == 2 && dp->obj.sclust != 0) {
                res = dir_find(dp, name);
                if (res != FR_OK) {
                    return res == FR_NO_FILE ? FR_NO_PATH : res;
                }
                // "." changes nothing; ".." moves to the cluster its entry names, with 0 for the
                // root.
                dp->obj.sclust = dir_clust(fs, dir_entry(dp));
            }
            // A path ending in a dot segment names a directory and not an entry in its parent, so
            // it is reported like the root.
            if (last) {
                name.flags |= NS_NONAME;
                return dir_sdi(dp, 0);
            }
            continue;
        }
        res = dir_find(dp, name);
        if (res != FR_OK) {
            // For "a/b", a missing "a" gives FR_NO_PATH and a missing "b" FR_NO_FILE.
            return res == FR_NO_FILE && !last ? FR_NO_PATH : res;
        }
        if (last) {
            return FR_OK;
        }
        const BYTE *e = dir_entry(dp);
        // A file in the middle of a path cannot be entered.
        if (!(e[de::attr] & AM_DIR)) {
            return FR_NO_PATH;
        }
        dp->obj.sclust = dir_clust(fs, e);
    }
}

// Creates the entries for `name` in dp's directory and leaves dp on the short entry, loaded and
// zeroed except for name and case flags. The caller fills in attributes, times and cluster while
// it is still in the window. Whether the name exists already is not checked here; callers run
// follow_path first.
FRESULT dir_register(FF_DIR *dp, name_t &name) {
    FATFS *fs = dp->obj.fs;
    if (name.flags & (NS_DOT | NS_NONAME)) {
        return FR_INVALID_NAME;
    }
    FRESULT res;
    if (name.flags & NS_LOSS) {
        // Probe NAME~N candidates by short name until one is free.
        BYTE base[11];
        memcpy(base, name.sfn, 11);
        BYTE flags = name.flags;
        // This drops NS_LOSS, under which dir_find would ignore short names, and turns long-name
        // matching off. The real flags are put back after the loop since they decide how many
        // entries are written.
        name.flags = NS_NOLFN;
        UINT seq = 1;
        for (; seq <= FF_NUMNAME_TRIES; seq++) {
            gen_numname(name.sfn, base, name.lfn, name.len, seq);
            // FR_OK means the candidate is taken; FR_NO_FILE ends the search with a free one, and
            // other results are errors.
            if ((res = dir_find(dp, name)) != FR_OK) {
                break;
            }
        }
        name.flags = flags;
        if (seq > FF_NUMNAME_TRIES) {
            return FR_DENIED;
        }
        if (res != FR_NO_FILE) {
            return res;
        }
    }
    // A 20-character name takes (20 + 12) / 13 = 2 long entries and the short one, 3 in all.
    UINT n_ent = (name.flags & NS_LFN) ? (name.len + de::lfn_chars - 1) / de::lfn_chars + 1 : 1;
    if ((res = dir_alloc(dp, n_ent)) != FR_OK) {
        return res;
    }
    // dir_alloc stops at the last entry of the run: with 3 entries of 32 bytes and dptr at 160,
    // the first is at 96.
    DWORD first = dp->dptr - (n_ent - 1) * de::size;
    if (n_ent > 1) {
        if ((res = dir_sdi(dp, first)) != FR_OK) {
            return res;
        }
        // Must come after the numbering above, as the sum covers the final short name.
        BYTE sum = sum_sfn(name.sfn);
        // Written highest ordinal first, the order dir_read and dir_find expect. The last dir_next
        // leaves dp on the slot for the short entry.
        for (UINT ord = n_ent - 1; ord >= 1; ord--) {
            if ((res = dir_load(dp)) != FR_OK) {
                return res;
            }
            put_lfn(name, dir_entry(dp), ord, sum, ord == n_ent - 1);
            // Marks the window as changed, so that its contents are written back before another
            // sector replaces them.
            fs->wflag = 1;
            if ((res = dir_next(dp, false)) != FR_OK) {
                return res;
            }
        }
    }
    if ((res = dir_load(dp)) != FR_OK) {
        return res;
    }
    BYTE *e = dir_entry(dp);
    memset(e, 0, de::size);
    memcpy(e + de::name, name.sfn, 11);
    e[de::nt_res] = name.flags & (NS_BODY | NS_EXT);
    fs->wflag = 1;
    dp->blk_ofs = first;
    return FR_OK;
}

// Marks the entries from blk_ofs to dptr as deleted, so dp must come from a search that set both.
// The clusters are not freed; f_unlink does that itself and f_rename must keep them.
FRESULT dir_remove(FF_DIR *dp) {
    DWORD last = dp->dptr;
    FRESULT res = dir_sdi(dp, dp->blk_ofs);
    while (res == FR_OK) {
        if ((res = dir_load(dp)) != FR_OK) {
            break;
        }
        // DDEM and not 0: a 0 would end the directory here and hide the entries behind it.
        dir_entry(dp)[de::name] = DDEM;
        dp->obj.fs->wflag = 1;
        if (dp->dptr >= last) {
            break;
        }
        res = dir_next(dp, false);
    }
    return res == FR_NO_FILE ? FR_INT_ERR : res;
}

// Looks for another entry in dp's own directory that starts at cluster `clst`. Such a pair can
// arise when f_rename has registered the new name but not yet removed the old one. The walk
// reloads the window, so entry pointers held by the caller go stale; `lfn` is scratch space.
FRESULT chain_named_twice(const FF_DIR *dp, DWORD clst, WCHAR *lfn, bool &twice) {
    twice = false;
    FF_DIR d;
    dir_init(d, dp->obj.fs);
    d.obj.sclust = dp->obj.sclust;
    FRESULT res = dir_sdi(&d, 0);
    while (res == FR_OK) {
        UINT len;
        if ((res = dir_read(&d, false, lfn, len)) != FR_OK) {
            break;
        }
        const BYTE *e = dir_entry(&d);
        // The offset tells dp's own entry apart from a second one with the same cluster.
        if (d.dptr != dp->dptr && !is_dot_entry(e) && ld_clust(dp->obj.fs, e) == clst) {
            twice = true;
            return FR_OK;
        }
        res = dir_next(&d, false);
    }
    return res == FR_NO_FILE ? FR_OK : res;
}

} // namespace ff

using namespace ff;

FRESULT f_opendir(FATFS *fs, FF_DIR *dp, const TCHAR *path) {
    ff::volume_lock lock(fs);
    if (!dp) {
        return FR_INVALID_OBJECT;
    }
    // Cleared first, so that a failed open does not leave a usable looking object behind.
    dp->obj.fs = nullptr;
    FRESULT res = check_volume(fs, false);
    if (res != FR_OK) {
        return res;
    }
    if (fs->fs_type == FS_EXFAT) {
        return exfat_opendir(fs, dp, path);
    }
    // Worked out in a local object and copied on success alone.
    FF_DIR d;
    dir_init(d, fs);
    name_t name;
    res = follow_path(&d, path, name);
    // With NS_NONAME d already is the wanted directory, and there is no entry to look at.
    if (res == FR_OK && !(name.flags & NS_NONAME)) {
        const BYTE *e = dir_entry(&d);
        if (e[de::attr] & AM_DIR) {
            d.obj.sclust = dir_clust(fs, e);
        } else {
            res = FR_NO_PATH;
        }
    }
    if (res == FR_OK) {
        res = dir_sdi(&d, 0);
    }
    // To the caller a missing directory is a missing path, whichever segment it was.
    if (res == FR_NO_FILE) {
        res = FR_NO_PATH;
    }
    if (res == FR_OK) {
        *dp = d;
    }
    return res;
}

FRESULT f_closedir(FF_DIR *dp) {
    ff::volume_lock lock(dp->obj.fs);
    FRESULT res = validate(dp ? &dp->obj : nullptr);
    if (res == FR_OK) {
        dp->obj.fs = nullptr;
    }
    return res;
}

FRESULT f_readdir(FF_DIR *dp, FILINFO *fno) {
    ff::volume_lock lock(dp->obj.fs);
    FRESULT res = validate(dp ? &dp->obj : nullptr);
    if (res != FR_OK) {
        return res;
    }
    if (dp->obj.fs->fs_type == FS_EXFAT) {
        return exfat_readdir(dp, fno);
    }
    // A null `fno` rewinds to the first entry.
    if (!fno) {
        return dir_sdi(dp, 0);
    }
    WCHAR lfn[FF_MAX_LFN + 1];
    for (;;) {
        UINT len;
        res = dir_read(dp, false, lfn, len);
        // The end is reported as FR_OK with empty names, which is what a caller's loop has to
        // test.
        if (res == FR_NO_FILE) {
            fno->fname[0] = 0;
            fno->altname[0] = 0;
            return FR_OK;
        }
        if (res != FR_OK) {
            return res;
        }
        bool dot = is_dot_entry(dir_entry(dp));
        // Must precede dir_next, which may read the FAT through the window and replace the entry.
        if (!dot) {
            get_fileinfo(dp, lfn, len, fno);
        }
        res = dir_next(dp, false);
        // FR_NO_FILE just means that this was the last entry. It is still returned; sect is now 0,
        // so the next call reports the end.
        if (res != FR_OK && res != FR_NO_FILE) {
            return res;
        }
        if (!dot) {
            return FR_OK;
        }
    }
}

FRESULT f_stat(FATFS *fs, const TCHAR *path, FILINFO *fno) {
    ff::volume_lock lock(fs);
    // A failed check is not lost: find_entry checks again and returns the error.
    if (check_volume(fs, false) == FR_OK && fs->fs_type == FS_EXFAT) {
        return exfat_stat(fs, path, fno);
    }
    FF_DIR d;
    name_t name;
    FRESULT res = find_entry(fs, d, name, path, false);
    // With a null `fno` the call tests for existence alone.
    if (res == FR_OK && fno) {
        res = reread_info(&d, name.lfn, fno);
    }
    return res;
}

// Builds the directory's first cluster completely before dir_register creates the entry that will
// name it. If anything fails up to the registration, the cluster is released again.
FRESULT f_mkdir(FATFS *fs, const TCHAR *path) {
    ff::volume_lock lock(fs);
    FRESULT res = check_volume(fs, true);
    if (res != FR_OK) {
        return res;
    }
    if (fs->fs_type == FS_EXFAT) {
        return exfat_mkdir(fs, path);
    }
    FF_DIR d;
    dir_init(d, fs);
    name_t name;
    res = follow_path(&d, path, name);
    // Covers the root and dot paths too, which exist without an entry of their own.
    if (res == FR_OK) {
        return FR_EXIST;
    }
    if (res != FR_NO_FILE) {
        return res;
    }
    DWORD dcl;
    if ((res = create_chain(fs, 0, dcl)) != FR_OK) {
        return res;
    }
    DWORD tm = get_fattime();
    res = dir_clear(fs, dcl);
    if (res == FR_OK) {
        // The window holds the new cluster's first sector: write "." and "..".
        BYTE *e = fs->win;
        memset(e, ' ', 11);
        e[de::name] = '.';
        e[de::attr] = AM_DIR;
        set_times(e, tm);
        st_clust(fs, e, dcl);
        // ".." starts as a copy of "." and gets its second dot and the parent's cluster. For a
        // parent that is the root that cluster is 0, on FAT32 as well.
        memcpy(e + de::size, e, de::size);
        e[de::size + 1] = '.';
        st_clust(fs, e + de::size, d.obj.sclust);
        fs->wflag = 1;
        // Searching and writing the parent moves the window away, so wflag had to be set for the
        // dot entries before this call.
        res = dir_register(&d, name);
    }
    if (res == FR_OK) {
        BYTE *e = dir_entry(&d);
        e[de::attr] = AM_DIR;
        set_times(e, tm);
        st_clust(fs, e, dcl);
        fs->wflag = 1;
        return sync_fs(fs);
    }
    remove_chain(fs, dcl, 0);
    return res;
}

FRESULT f_unlink(FATFS *fs, const TCHAR *path) {
    ff::volume_lock lock(fs);
    if (check_volume(fs, true) == FR_OK && fs->fs_type == FS_EXFAT) {
        return exfat_unlink(fs, path);
    }
    FF_DIR d;
    name_t name;
    FRESULT res = find_entry(fs, d, name, path, true);
    if (res != FR_OK) {
        return res;
    }
    const BYTE *e = dir_entry(&d);
    if (e[de::attr] & AM_RDO) {
        return FR_DENIED;
    }
    // Refused while the item is open in a way that conflicts with a change.
    if ((res = chk_lock(&d, lock_use::change)) != FR_OK) {
        return res;
    }
    // Cluster and type are read now because the walks below replace the window that `e` points
    // into.
    DWORD dclst = ld_clust(fs, e);
    bool is_dir = e[de::attr] & AM_DIR;
    if (is_dir) {
        // A directory without a cluster, or one that claims to be the root, is damaged; going on
        // could free the root's chain.
        if (dclst == 0 || dir_clust(fs, e) == 0) {
            return FR_INT_ERR;
        }
        // Otherwise cdir would go on naming a freed cluster.
        if (dclst == fs->cdir) {
            return FR_DENIED;
        }
        FF_DIR sub;
        dir_init(sub, fs);
        sub.obj.sclust = dclst;
        res = dir_sdi(&sub, 0);
        while (res == FR_OK) {
            UINT len;
            // The search is over, so the name's buffer serves as scratch space.
            res = dir_read(&sub, false, name.lfn, len);
            if (res == FR_OK) {
                if (!is_dot_entry(dir_entry(&sub))) {
                    return FR_DENIED; // not empty
                }
                res = dir_next(&sub, false);
            }
        }
        // FR_NO_FILE is the wanted outcome: the walk reached the end and met nothing but dot
        // entries.
        if (res != FR_NO_FILE) {
            return res;
        }
    }
    // A chain that another name holds too is left to that name.
    bool twice = false;
    if (dclst != 0 && !is_dir && (res = chain_named_twice(&d, dclst, name.lfn, twice)) != FR_OK) {
        return res;
    }
    // The entry goes before its clusters. If freeing them fails, space is lost, but no entry is
    // left naming clusters that may be given to another file.
    if ((res = dir_remove(&d)) != FR_OK) {
        return res;
    }
    if (dclst != 0 && !twice && (res = remove_chain(fs, dclst, 0)) != FR_OK) {
        return res;
    }
    return sync_fs(fs);
}

FRESULT f_rename(FATFS *fs, const TCHAR *path_old, const TCHAR *path_new) {
    ff::volume_lock lock(fs);
    if (check_volume(fs, true) == FR_OK && fs->fs_type == FS_EXFAT) {
        return exfat_rename(fs, path_old, path_new);
    }
    FF_DIR dold;
    name_t name;
    FRESULT res = find_entry(fs, dold, name, path_old, true);
    if (res == FR_OK) {
        res = chk_lock(&dold, lock_use::change);
    }
    if (res != FR_OK) {
        return res;
    }
    BYTE saved[de::size];
    // Resolving the new path moves the window and reuses `name`, so the old entry is copied first.
    memcpy(saved, dir_entry(&dold), de::size);
    bool is_dir = saved[de::attr] & AM_DIR;
    DWORD moved = dir_clust(fs, saved);

    FF_DIR dnew;
    dir_init(dnew, fs);
    res = follow_path(&dnew, path_new, name);
    if (res == FR_OK) {
        // Finding the old entry again is a change of case only: register anew.
        bool same = !(name.flags & NS_NONAME) && dnew.obj.sclust == dold.obj.sclust && dnew.dptr == dold.dptr;
        // FR_NO_FILE sends a change of case down the same path as a new name; the old entry is
        // removed at the end.
        res = same ? FR_NO_FILE : FR_EXIST;
    }
    if (res != FR_NO_FILE) {
        return res;
    }
    if (is_dir) {
        // A directory cannot move into its own subtree.
        DWORD c = dnew.obj.sclust;
        // Climbs from the target directory to the root. Moving /a to /a/b/c starts at b, reaches a
        // and is refused. A damaged volume may have ".." entries that form a loop, so the climb is
        // limited by the number of FAT entries.
        for (DWORD depth = 0; c != 0; depth++) {
            if (c == moved || depth >= fs->n_fatent) {
                return FR_INVALID_NAME;
            }
            if ((res = parent_of(fs, c, c)) != FR_OK) {
                return res;
            }
        }
    }
    if ((res = dir_register(&dnew, name)) != FR_OK) {
        return res;
    }
    BYTE *e = dir_entry(&dnew);
    // Keep times, cluster and size; the new name brings its own case flags.
    memcpy(e + de::crt_tenth, saved + de::crt_tenth, de::size - de::crt_tenth);
    // A renamed file is marked for archiving; a directory keeps its attributes.
    e[de::attr] = BYTE(saved[de::attr] | (is_dir ? 0 : AM_ARC));
    fs->wflag = 1;
    // In another parent the directory's own ".." must follow, or climbing from it would lead to
    // the old place. The new value is 0 when the parent is the root.
    if (is_dir && dnew.obj.sclust != dold.obj.sclust) {
        LBA_t sect = clst2sect(fs, moved);
        if (!sect) {
            return FR_INT_ERR;
        }
        if ((res = move_window(fs, sect)) != FR_OK) {
            return res;
        }
        BYTE *dotdot = fs->win + de::size;
        if (memcmp(dotdot, "..         ", 11) == 0) {
            st_clust(fs, dotdot, dnew.obj.sclust);
            fs->wflag = 1;
        }
    }
    // Last on purpose: if an earlier step fails, the item still has its old name. Registering does
    // not shift existing entries, so the offsets in dold still hold.
    if ((res = dir_remove(&dold)) != FR_OK) {
        return res;
    }
    return sync_fs(fs);
}

FRESULT f_utime(FATFS *fs, const TCHAR *path, const FILINFO *fno) {
    ff::volume_lock lock(fs);
    if (!fno) {
        return FR_INVALID_PARAMETER;
    }
    if (check_volume(fs, true) == FR_OK && fs->fs_type == FS_EXFAT) {
        return exfat_utime(fs, path, fno);
    }
    FF_DIR d;
    name_t name;
    FRESULT res = find_entry(fs, d, name, path, true);
    if (res != FR_OK) {
        return res;
    }
    BYTE *e = dir_entry(&d);
    // Write time and date are the only fields taken from `fno`.
    st16(e + de::wrt_time, fno->ftime);
    st16(e + de::wrt_date, fno->fdate);
    fs->wflag = 1;
    return sync_fs(fs);
}

FRESULT f_chmod(FATFS *fs, const TCHAR *path, BYTE attr, BYTE mask) {
    ff::volume_lock lock(fs);
    if (check_volume(fs, true) == FR_OK && fs->fs_type == FS_EXFAT) {
        return exfat_chmod(fs, path, attr, mask);
    }
    FF_DIR d;
    name_t name;
    FRESULT res = find_entry(fs, d, name, path, true);
    if (res != FR_OK) {
        return res;
    }
    // Directory and label bits stay out of reach, as changing them would alter what kind of entry
    // this is.
    mask &= AM_RDO | AM_HID | AM_SYS | AM_ARC;
    BYTE *e = dir_entry(&d);
    // Bits in `mask` take their value from `attr`, others stay: attr AM_RDO with mask AM_RDO |
    // AM_HID sets read-only and clears hidden.
    e[de::attr] = BYTE((attr & mask) | (e[de::attr] & ~mask));
    fs->wflag = 1;
    return sync_fs(fs);
}

FRESULT f_chdir(FATFS *fs, const TCHAR *path) {
    ff::volume_lock lock(fs);
    FRESULT res = check_volume(fs, false);
    if (res != FR_OK) {
        return res;
    }
    if (fs->fs_type == FS_EXFAT) {
        return exfat_chdir(fs, path);
    }
    FF_DIR d;
    dir_init(d, fs);
    name_t name;
    res = follow_path(&d, path, name);
    if (res == FR_OK) {
        if (name.flags & NS_NONAME) {
            // The root or a dot path: the directory reached is the result itself, 0 for the root.
            fs->cdir = d.obj.sclust;
        } else {
            const BYTE *e = dir_entry(&d);
            if (!(e[de::attr] & AM_DIR)) {
                return FR_NO_PATH;
            }
            fs->cdir = dir_clust(fs, e);
        }
    }
    return res == FR_NO_FILE ? FR_NO_PATH : res;
}

FRESULT f_getcwd(FATFS *fs, TCHAR *buff, UINT len) {
    ff::volume_lock lock(fs);
    FRESULT res = check_volume(fs, false);
    if (res != FR_OK) {
        return res;
    }
    if (fs->fs_type == FS_EXFAT) {
        return exfat_getcwd(fs, buff, len);
    }
    // The shortest answer is "/" and its terminator.
    if (!buff || len < 2) {
        return FR_NOT_ENOUGH_CORE;
    }
    // Built backwards from the end of buff, walking up through ".." entries.
    UINT i = len - 1;
    buff[i] = 0;
    WCHAR lfn[FF_MAX_LFN + 1];
    char part[FF_LFN_BUF + 1];
    DWORD c = fs->cdir;
    for (DWORD depth = 0; c != 0; depth++) {
        DWORD parent;
        // The depth limit stops a climb through ".." entries that form a loop.
        if (depth >= fs->n_fatent || (res = parent_of(fs, c, parent)) != FR_OK) {
            return res != FR_OK ? res : FR_INT_ERR;
        }
        FF_DIR d;
        dir_init(d, fs);
        d.obj.sclust = parent;
        res = dir_sdi(&d, 0);
        UINT n = 0;
        while (res == FR_OK) {
            if ((res = dir_read(&d, false, lfn, n)) != FR_OK) {
                break;
            }
            const BYTE *e = dir_entry(&d);
            // A directory does not store its own name, so the parent is searched for the entry
            // that names its cluster. Dot entries are passed over because they name directories
            // without giving their real names.
            if (!is_dot_entry(e) && (e[de::attr] & AM_DIR) && ld_clust(fs, e) == c) {
                break;
            }
            res = dir_next(&d, false);
        }
        if (res != FR_OK) {
            return res == FR_NO_FILE ? FR_INT_ERR : res;
        }
        const BYTE *e = dir_entry(&d);
        // Without a usable long name the short one is taken, with its case flags.
        if (!n || !utf16_to_utf8(lfn, n, part, sizeof part)) {
            sfn_to_utf8(e, e[de::nt_res], part, sizeof part);
        }
        UINT pl = UINT(strlen(part));
        // Room is needed for the name and the '/' in front of it.
        if (pl + 1 > i) {
            return FR_NOT_ENOUGH_CORE;
        }
        i -= pl;
        memcpy(buff + i, part, pl);
        // For /a/bc and len 10, i goes from 9 to 7 for "bc", 6 for '/', 5 for "a" and 4 for '/'.
        buff[--i] = '/';
        c = parent;
    }
    // Nothing was added, so the current directory is the root.
    if (i == len - 1) {
        buff[--i] = '/';
    }
    // Moves the result to the front with its terminator, 6 bytes from index 4 in the example
    // above. Source and target may overlap, hence memmove.
    memmove(buff, buff + i, len - i);
    return FR_OK;
}

namespace {

// Characters a volume label may not hold (besides control characters).
constexpr char label_bad[] = "\"*+,./:;<=>?[\\]|\x7F";

// Writes the label into the boot sector (and its FAT32 backup) as well, so
// that both places agree.
FRESULT put_boot_label(FATFS *fs, const BYTE lab[11]) {
    UINT sig_ofs = fs->fs_type == FS_FAT32 ? bs::boot_sig32 : bs::boot_sig;
    UINT lab_ofs = fs->fs_type == FS_FAT32 ? bs::vol_lab32 : bs::vol_lab;
    FRESULT res = move_window(fs, fs->volbase);
    if (res != FR_OK) {
        return res;
    }
    if (fs->win[sig_ofs] != 0x29) {
        return FR_OK; // no extended boot record: no label field
    }
    // Both values are read now, since loading the backup sector replaces the window.
    UINT backup = fs->fs_type == FS_FAT32 ? ld16(fs->win + bs::bk_boot_sec) : 0;
    UINT nrsv = ld16(fs->win + bs::rsvd_sec);
    memcpy(fs->win + lab_ofs, lab, 11);
    fs->wflag = 1;
    // 0 and 0xFFFF mean that there is no backup; a sector outside the reserved area would belong
    // to the FAT or to data.
    if (backup != 0 && backup != 0xFFFF && backup < nrsv) {
        if ((res = move_window(fs, fs->volbase + backup)) != FR_OK) {
            return res;
        }
        // The backup is changed only if it looks like a boot sector with a label field of its own.
        if (ld16(fs->win + bs::signature) == 0xAA55 && fs->win[sig_ofs] == 0x29) {
            memcpy(fs->win + lab_ofs, lab, 11);
            fs->wflag = 1;
        }
    }
    return FR_OK;
}

} // namespace

FRESULT f_getlabel(FATFS *fs, TCHAR *label, DWORD *vsn) {
    ff::volume_lock lock(fs);
    FRESULT res = check_volume(fs, false);
    if (res != FR_OK) {
        return res;
    }
    if (fs->fs_type == FS_EXFAT) {
        return exfat_getlabel(fs, label, vsn);
    }
    if (label) {
        FF_DIR d;
        dir_init(d, fs);
        res = dir_sdi(&d, 0);
        UINT n;
        if (res == FR_OK) {
            res = dir_read(&d, true, nullptr, n);
        }
        label[0] = 0;
        if (res == FR_OK) {
            BYTE lab[11];
            memcpy(lab, dir_entry(&d), 11);
            // Undoes the substitution f_setlabel makes for a first byte equal to DDEM.
            if (lab[0] == RDDEM) {
                lab[0] = DDEM;
            }
            UINT ln = 11;
            while (ln > 0 && lab[ln - 1] == ' ') {
                ln--;
            }
            // `end` keeps one byte back for the terminator, as a character may take several bytes
            // in UTF-8.
            char *p = label, *end = label + FF_LABEL_BUF - 1;
            for (UINT k = 0; k < ln; k++) {
                utf8_put(p, end, oem2uni(lab[k]));
            }
            *p = 0;
        } else if (res == FR_NO_FILE) {
            // A volume without a label is no error; the string stays empty.
            res = FR_OK;
        }
        if (res != FR_OK) {
            return res;
        }
    }
    if (vsn) {
        // The serial number is kept in the boot sector, at an offset that depends on the FAT type.
        if ((res = move_window(fs, fs->volbase)) != FR_OK) {
            return res;
        }
        *vsn = ld32(fs->win + (fs->fs_type == FS_FAT32 ? bs::vol_id32 : bs::vol_id));
    }
    return FR_OK;
}

// Sets the label entry in the root directory and then the copy in the boot sector. An empty label,
// or one of spaces alone, removes the entry.
FRESULT f_setlabel(FATFS *fs, const TCHAR *label) {
    ff::volume_lock lock(fs);
    if (!label) {
        return FR_INVALID_PARAMETER;
    }
    FRESULT res = check_volume(fs, true);
    if (res != FR_OK) {
        return res;
    }
    if (fs->fs_type == FS_EXFAT) {
        return exfat_setlabel(fs, label);
    }
    BYTE lab[11];
    memset(lab, ' ', 11);
    UINT n = 0;
    for (const char *p = label; *p;) {
        DWORD c = utf8_decode(p);
        BYTE b;
        if (c < 0x80) {
            // The size less one leaves out the string's own terminator.
            if (c < 0x20 || memchr(label_bad, int(c), sizeof label_bad - 1)) {
                return FR_INVALID_NAME;
            }
            b = BYTE(c >= 'a' && c <= 'z' ? c - 32 : c);
        } else {
            b = c <= 0xFFFF ? uni2oem(wtoupper(WCHAR(c))) : 0;
            if (b == 0) {
                return FR_INVALID_NAME; // also a malformed sequence
            }
        }
        // The limit counts converted characters, not UTF-8 bytes, and includes trailing spaces,
        // which are trimmed afterwards.
        if (n == 11) {
            return FR_INVALID_NAME;
        }
        lab[n++] = b;
    }
    while (n > 0 && lab[n - 1] == ' ') {
        n--;
    }
    if (n > 0 && lab[0] == ' ') {
        return FR_INVALID_NAME;
    }
    // Stored as it is, this first byte would mark the label's entry as deleted.
    if (lab[0] == DDEM) {
        lab[0] = RDDEM;
    }
    FF_DIR d;
    dir_init(d, fs);
    res = dir_sdi(&d, 0);
    UINT ln;
    if (res == FR_OK) {
        res = dir_read(&d, true, nullptr, ln);
    }
    DWORD tm = get_fattime();
    if (res == FR_OK) {
        BYTE *e = dir_entry(&d);
        if (n) {
            memcpy(e, lab, 11);
            st32(e + de::wrt_time, tm);
        } else {
            e[de::name] = DDEM;
        }
        fs->wflag = 1;
    } else if (res == FR_NO_FILE) {
        res = FR_OK;
        // There is no label entry yet. dir_alloc starts again from the beginning, so a deleted
        // slot is reused before the root grows.
        if (n && (res = dir_alloc(&d, 1)) == FR_OK) {
            BYTE *e = dir_entry(&d);
            memset(e, 0, de::size);
            memcpy(e, lab, 11);
            e[de::attr] = AM_VOL;
            st32(e + de::wrt_time, tm);
            fs->wflag = 1;
        }
    }
    if (res == FR_OK) {
        static constexpr BYTE no_name[11] = {'N', 'O', ' ', 'N', 'A', 'M', 'E', ' ', ' ', ' ', ' '};
        // "NO NAME", padded with spaces, is the FAT convention for a boot sector without a label.
        res = put_boot_label(fs, n ? lab : no_name);
    }
    return res == FR_OK ? sync_fs(fs) : res;
}
