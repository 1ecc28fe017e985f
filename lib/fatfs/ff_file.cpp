// Files: open, read, write, seek (through the FAT or a cluster map),
// truncate, sync and close. On exFAT volumes (open and the entry's update in
// ff_exfat.cpp) a file may run without a FAT chain, may pass 4 GiB, and reads
// as zeros past its valid length.
#include "fatfs/ff_internal.h"

using namespace ff;

namespace {

// Zeros for extending a file by seeking past its end.
constexpr BYTE zeros[SS] = {};

// Records a failure in the file: it sticks until the file is closed.
FRESULT abort_file(FIL *fp, FRESULT res) {
    // check_file hands this code back on each later read, write, seek, sync and truncate, so a
    // file whose pointer or buffer may be half updated is not used further. f_open resets it to 0.
    fp->err = BYTE(res);
    return res;
}

// Each public call but f_open passes through here before touching the file. A null fp is turned
// into a null object for validate, and a valid object still fails with the code stored by
// abort_file.
FRESULT check_file(FIL *fp) {
    FRESULT res = validate(fp ? &fp->obj : nullptr);
    if (res != FR_OK) {
        return res;
    }
    return FRESULT(fp->err);
}

// Writes the file's buffered sector back when it holds changes.
FRESULT flush_buf(FIL *fp) {
    if (!(fp->flag & FA_DIRTY)) {
        return FR_OK;
    }
    FRESULT res = disk_result(disk_write(fp->obj.fs->drv, fp->buf, fp->sect, 1));
    if (res == FR_OK) {
        // The flag is cleared only after a successful write, so a failed one leaves the buffer
        // marked as unsaved.
        fp->flag &= BYTE(~FA_DIRTY);
    }
    return res;
}

// Makes buf hold sector `sect` of the file.
FRESULT load_buf(FIL *fp, LBA_t sect) {
    if (fp->sect == sect) {
        return FR_OK;
    }
    // The old sector must go out before the read overwrites buf. fp->sect changes only after the
    // read succeeds, so it does not name a sector that was never loaded.
    FRESULT res = flush_buf(fp);
    if (res == FR_OK) {
        res = disk_result(disk_read(fp->obj.fs->drv, fp->buf, sect, 1));
    }
    if (res != FR_OK) {
        return res;
    }
    fp->sect = sect;
    return FR_OK;
}

// Cluster holding file offset `ofs`, from the cluster map; 0 past its end.
DWORD clmt_clust(const FIL *fp, FSIZE_t ofs) {
    const DWORD *tbl = fp->cltbl + 1;
    // cl is the cluster's index within the file and is reduced by each run that lies before it.
    // With the map {6, 3, 100, 2, 200, 0}, index 4 skips the run of 3, becomes 1, is below 2 and
    // gives 200 + 1 = 201.
    DWORD cl = DWORD(ofs / SS / fp->obj.fs->csize);
    for (;;) {
        DWORD ncl = *tbl++;
        if (ncl == 0) {
            return 0;
        }
        if (cl < ncl) {
            return cl + *tbl;
        }
        cl -= ncl;
        tbl++;
    }
}

// Builds the cluster map: pairs (run length, first cluster) of the chain's
// contiguous runs and a 0. cltbl[0] gets the words needed.
FRESULT build_linkmap(FIL *fp) {
    FATFS *fs = fp->obj.fs;
    DWORD *tbl = fp->cltbl;
    DWORD tlen = *tbl++;
    DWORD ulen = 2; // the length word and the terminator
    DWORD cl = fp->obj.sclust;
    DWORD steps = 0;
    if (cl != 0) {
        do {
            DWORD first = cl, run = 0, prev;
            do {
                prev = cl;
                run++;
                if (++steps >= fs->n_fatent) {
                    return abort_file(fp, FR_INT_ERR);
                }
                FRESULT res = next_cluster(&fp->obj, cl, cl);
                if (res != FR_OK) {
                    return abort_file(fp, res);
                }
                if (cl == 0) {
                    return abort_file(fp, FR_INT_ERR);
                }
            } while (cl == prev + 1);
            ulen += 2;
            if (ulen <= tlen) {
                *tbl++ = run;
                *tbl++ = first;
            }
        } while (cl != end_of_chain);
    }
    *fp->cltbl = ulen;
    if (ulen > tlen) {
        return FR_NOT_ENOUGH_CORE;
    }
    *tbl = 0;
    return FR_OK;
}

// Seeks to `ofs` within the file's allocated chain (ofs <= size).
FRESULT seek_within(FIL *fp, FSIZE_t ofs) {
    FATFS *fs = fp->obj.fs;
    FSIZE_t ifptr = fp->fptr;
    LBA_t nsect = 0;
    fp->fptr = 0;
    if (ofs > 0) {
        DWORD bcs = DWORD(fs->csize) * SS;
        DWORD clst;
        // Going forward within or beyond the current cluster: start from it.
        if (ifptr > 0 && (ofs - 1) / bcs >= (ifptr - 1) / bcs) {
            fp->fptr = (ifptr - 1) & ~FSIZE_t(bcs - 1);
            ofs -= fp->fptr;
            clst = fp->clust;
        } else {
            clst = fp->obj.sclust;
        }
        if (clst == 0) {
            return abort_file(fp, FR_INT_ERR);
        }
        while (ofs > bcs) {
            FRESULT res = next_cluster(&fp->obj, clst, clst);
            if (res != FR_OK) {
                return abort_file(fp, res);
            }
            if (clst == 0 || clst == end_of_chain) {
                return abort_file(fp, FR_INT_ERR);
            }
            fp->fptr += bcs;
            ofs -= bcs;
        }
        fp->clust = clst;
        fp->fptr += ofs;
        if (ofs % SS) {
            nsect = clst2sect(fs, clst);
            if (!nsect) {
                return abort_file(fp, FR_INT_ERR);
            }
            nsect += DWORD(ofs / SS);
        }
    }
    if (fp->fptr % SS) {
        FRESULT res = load_buf(fp, nsect);
        if (res != FR_OK) {
            return abort_file(fp, res);
        }
    }
    return FR_OK;
}

// Finds the cluster from the map without reading the FAT. Offsets past the end are cut to the file
// size, so a file with a map is not extended by seeking.
FRESULT seek_fast(FIL *fp, FSIZE_t ofs) {
    FATFS *fs = fp->obj.fs;
    if (ofs > fp->obj.objsize) {
        ofs = fp->obj.objsize;
    }
    fp->fptr = ofs;
    if (ofs == 0) {
        return FR_OK;
    }
    // Using ofs - 1 keeps the same convention as seek_within: at a cluster boundary clust stays on
    // the cluster just finished.
    fp->clust = clmt_clust(fp, ofs - 1);
    LBA_t sect = clst2sect(fs, fp->clust);
    if (!sect) {
        return abort_file(fp, FR_INT_ERR);
    }
    sect += DWORD((ofs - 1) / SS) & (fs->csize - 1u);
    if (ofs % SS) {
        FRESULT res = load_buf(fp, sect);
        if (res != FR_OK) {
            return abort_file(fp, res);
        }
    }
    return FR_OK;
}

} // namespace

FRESULT f_open(FATFS *fs, FIL *fp, const TCHAR *path, BYTE mode) {
    ff::volume_lock lock(fs);
    if (!fp) {
        return FR_INVALID_OBJECT;
    }
    fp->obj.fs = nullptr;
    mode &= FA_READ | FA_WRITE | FA_CREATE_ALWAYS | FA_CREATE_NEW | FA_OPEN_ALWAYS | FA_SEEKEND;
    FRESULT res = check_volume(fs, (mode & ~FA_READ) != 0);
    if (res != FR_OK) {
        return res;
    }
    if (fs->fs_type == FS_EXFAT) {
        return exfat_open(fs, fp, path, mode);
    }
    FF_DIR d;
    d.obj.fs = fs;
    name_t name;
    res = follow_path(&d, path, name);
    if (res == FR_OK && (name.flags & NS_NONAME)) {
        res = FR_INVALID_NAME;
    }
    bool write = (mode & ~FA_READ) != 0;
    if (res == FR_OK) {
        res = chk_lock(&d, write ? lock_use::write : lock_use::read);
    }
    if (mode & (FA_CREATE_ALWAYS | FA_OPEN_ALWAYS | FA_CREATE_NEW)) {
        if (res == FR_NO_FILE) {
            res = lock_slot_free() ? dir_register(&d, name) : FR_TOO_MANY_OPEN_FILES;
            mode |= FA_CREATE_ALWAYS; // a new entry is set up like a truncated one
        } else if (res == FR_OK) {
            BYTE attr = dir_entry(&d)[de::attr];
            if (attr & (AM_RDO | AM_DIR)) {
                res = FR_DENIED;
            } else if (mode & FA_CREATE_NEW) {
                res = FR_EXIST;
            }
        }
        DWORD cl = res == FR_OK ? ld_clust(fs, dir_entry(&d)) : 0;
        // A chain that another name holds too is left to that name.
        bool twice = false;
        if (res == FR_OK && (mode & FA_CREATE_ALWAYS) && cl != 0 &&
            (res = chain_named_twice(&d, cl, name.lfn, twice)) == FR_OK) {
            res = dir_load(&d);
        }
        if (res == FR_OK && (mode & FA_CREATE_ALWAYS)) {
            BYTE *e = dir_entry(&d);
            DWORD tm = get_fattime();
            st32(e + de::crt_time, tm);
            st32(e + de::wrt_time, tm);
            st16(e + de::acc_date, WORD(tm >> 16));
            e[de::attr] = AM_ARC;
            st_clust(fs, e, 0);
            st32(e + de::file_size, 0);
            fs->wflag = 1;
            if (cl != 0 && !twice) {
                res = remove_chain(fs, cl, 0);
                fs->last_clst = cl - 1; // the freed space is reused first
            }
        }
    } else if (res == FR_OK) {
        BYTE attr = dir_entry(&d)[de::attr];
        if (attr & AM_DIR) {
            res = FR_NO_FILE;
        } else if ((mode & FA_WRITE) && (attr & AM_RDO)) {
            res = FR_DENIED;
        }
    }
    if (res == FR_OK) {
        res = dir_load(&d);
    }
    if (res != FR_OK) {
        return res;
    }
    const BYTE *e = dir_entry(&d);
    if (mode & FA_CREATE_ALWAYS) {
        mode |= FA_MODIFIED;
    }
    fp->dir_sect = d.sect;
    fp->dir_ofs = WORD(d.dptr % SS);
    fp->obj.sclust = ld_clust(fs, e);
    fp->obj.objsize = ld32(e + de::file_size);
    fp->obj.attr = e[de::attr];
    fp->obj.stat = 0;
    fp->obj.lockid = inc_lock(&d, write ? fp : nullptr);
    if (fp->obj.lockid == 0) {
        return FR_INT_ERR;
    }
    fp->obj.fs = fs;
    fp->obj.id = fs->id;
    fp->flag = mode;
    fp->err = 0;
    fp->fptr = 0;
    fp->clust = 0;
    fp->sect = 0;
    fp->cltbl = nullptr;
    fp->valid = ~FSIZE_t(0); // all of a FAT file holds data
    if ((mode & FA_SEEKEND) && fp->obj.objsize > 0) {
        res = seek_within(fp, fp->obj.objsize);
        if (res != FR_OK) {
            dec_lock(fp->obj.lockid);
            fp->obj.fs = nullptr;
        }
    }
    return res;
}

FRESULT f_read(FIL *fp, void *buff, UINT btr, UINT *br) {
    ff::volume_lock lock(fp->obj.fs);
    if (br) {
        *br = 0;
    }
    FRESULT res = check_file(fp);
    if (res != FR_OK) {
        return res;
    }
    if (!(fp->flag & FA_READ)) {
        return FR_DENIED;
    }
    FATFS *fs = fp->obj.fs;
    FSIZE_t remain = fp->obj.objsize - fp->fptr;
    if (btr > remain) {
        btr = UINT(remain);
    }
    BYTE *out = static_cast<BYTE *>(buff);
    while (btr > 0) {
        if (fp->fptr % SS == 0) {
            UINT csect = UINT(fp->fptr / SS) & (fs->csize - 1u);
            if (csect == 0) {
                DWORD clst;
                if (fp->fptr == 0) {
                    clst = fp->obj.sclust;
                } else if (fp->cltbl) {
                    clst = clmt_clust(fp, fp->fptr);
                } else if ((res = next_cluster(&fp->obj, fp->clust, clst)) != FR_OK) {
                    return abort_file(fp, res);
                }
                if (clst < 2 || clst == end_of_chain) {
                    return abort_file(fp, FR_INT_ERR); // the chain is shorter than the size
                }
                fp->clust = clst;
            }
            LBA_t sect = clst2sect(fs, fp->clust);
            if (!sect) {
                return abort_file(fp, FR_INT_ERR);
            }
            sect += csect;
            UINT cc = btr / SS;
            if (cc > 0) {
                // Whole sectors go straight to the caller, up to the cluster's end.
                if (csect + cc > fs->csize) {
                    cc = fs->csize - csect;
                }
                UINT n = cc * SS;
                if (fp->fptr >= fp->valid) {
                    memset(out, 0, n); // never written: no need to read
                } else {
                    if ((res = disk_result(disk_read(fs->drv, out, sect, cc))) != FR_OK) {
                        return abort_file(fp, res);
                    }
                    if ((fp->flag & FA_DIRTY) && fp->sect - sect < cc) {
                        memcpy(out + (fp->sect - sect) * SS, fp->buf, SS); // newer than the disk
                    }
                    if (fp->fptr + n > fp->valid) {
                        memset(out + (fp->valid - fp->fptr), 0, size_t(fp->fptr + n - fp->valid));
                    }
                }
                out += n;
                fp->fptr += n;
                btr -= n;
                if (br) {
                    *br += n;
                }
                continue;
            }
            if (fp->fptr < fp->valid && (res = load_buf(fp, sect)) != FR_OK) {
                return abort_file(fp, res);
            }
        }
        UINT n = SS - UINT(fp->fptr % SS);
        if (n > btr) {
            n = btr;
        }
        // Bytes past the valid length read as zeros, whatever the sector holds.
        FSIZE_t sect_start = fp->fptr - fp->fptr % SS;
        if (sect_start >= fp->valid) {
            memset(out, 0, n);
        } else {
            memcpy(out, fp->buf + fp->fptr % SS, n);
            if (fp->fptr + n > fp->valid) {
                memset(out + (fp->valid - fp->fptr), 0, size_t(fp->fptr + n - fp->valid));
            }
        }
        out += n;
        fp->fptr += n;
        btr -= n;
        if (br) {
            *br += n;
        }
    }
    return FR_OK;
}

namespace {

// Writes at the file's position; `written` counts what was stored (short
// when the volume is full). The caller has checked the file.
FRESULT write_data(FIL *fp, const BYTE *in, UINT btw, UINT &written) {
    FATFS *fs = fp->obj.fs;
    FRESULT res;
    written = 0;
    while (btw > 0) {
        if (fp->fptr % SS == 0) {
            UINT csect = UINT(fp->fptr / SS) & (fs->csize - 1u);
            if (csect == 0) {
                DWORD clst = 0;
                if (fp->fptr == 0) {
                    clst = fp->obj.sclust;
                }
                if (clst == 0 && fp->fptr > 0 && fp->cltbl) {
                    clst = clmt_clust(fp, fp->fptr);
                    if (clst == 0) {
                        fp->cltbl = nullptr; // growing past the map: it would go stale
                    }
                }
                if (clst == 0) {
                    res = create_chain(&fp->obj, fp->fptr == 0 ? 0 : fp->clust, clst);
                    if (res == FR_DENIED) {
                        break; // volume full: a short write
                    }
                    if (res != FR_OK) {
                        return abort_file(fp, res);
                    }
                }
                fp->clust = clst;
                if (fp->obj.sclust == 0) {
                    fp->obj.sclust = clst;
                }
            }
            if ((res = flush_buf(fp)) != FR_OK) {
                return abort_file(fp, res);
            }
            LBA_t sect = clst2sect(fs, fp->clust);
            if (!sect) {
                return abort_file(fp, FR_INT_ERR);
            }
            sect += csect;
            UINT cc = btw / SS;
            if (cc > 0) {
                if (csect + cc > fs->csize) {
                    cc = fs->csize - csect;
                }
                if ((res = disk_result(disk_write(fs->drv, in, sect, cc))) != FR_OK) {
                    return abort_file(fp, res);
                }
                if (fp->sect - sect < cc) {
                    memcpy(fp->buf, in + (fp->sect - sect) * SS, SS); // keep buf current
                }
                UINT n = cc * SS;
                in += n;
                fp->fptr += n;
                btw -= n;
                written += n;
                if (fp->fptr > fp->obj.objsize) {
                    fp->obj.objsize = fp->fptr;
                }
                continue;
            }
            // A sector wholly past the end holds nothing worth reading.
            if (fp->sect != sect && fp->fptr < fp->obj.objsize) {
                if ((res = disk_result(disk_read(fs->drv, fp->buf, sect, 1))) != FR_OK) {
                    return abort_file(fp, res);
                }
            }
            fp->sect = sect;
        }
        UINT n = SS - UINT(fp->fptr % SS);
        if (n > btw) {
            n = btw;
        }
        memcpy(fp->buf + fp->fptr % SS, in, n);
        fp->flag |= FA_DIRTY;
        in += n;
        fp->fptr += n;
        btw -= n;
        written += n;
        if (fp->fptr > fp->obj.objsize) {
            fp->obj.objsize = fp->fptr;
        }
    }
    return FR_OK;
}

} // namespace

FRESULT f_write(FIL *fp, const void *buff, UINT btw, UINT *bw) {
    ff::volume_lock lock(fp->obj.fs);
    if (bw) {
        *bw = 0;
    }
    FRESULT res = check_file(fp);
    if (res != FR_OK) {
        return res;
    }
    if (!(fp->flag & FA_WRITE)) {
        return FR_DENIED;
    }
    // FAT files end below 4 GiB.
    constexpr FSIZE_t fat_file_max = 0xFFFFFFFF;
    if (fp->obj.fs->fs_type != FS_EXFAT && fp->fptr + btw > fat_file_max) {
        btw = fp->fptr >= fat_file_max ? 0 : UINT(fat_file_max - fp->fptr);
    }
    UINT written = 0;
    if (fp->fptr > fp->valid && btw > 0) {
        // exFAT: between the valid length and the position the medium holds
        // anything; it becomes zeros before the data after it counts as valid.
        FSIZE_t target = fp->fptr;
        if ((res = seek_within(fp, fp->valid)) != FR_OK) {
            return res;
        }
        while (fp->fptr < target) {
            UINT n = SS - UINT(fp->fptr % SS);
            if (n > target - fp->fptr) {
                n = UINT(target - fp->fptr);
            }
            UINT w;
            if ((res = write_data(fp, zeros, n, w)) != FR_OK) {
                return res;
            }
            if (w < n) {
                return abort_file(fp, FR_INT_ERR); // the clusters were there
            }
        }
        fp->valid = target;
        fp->flag |= FA_MODIFIED;
    }
    res = write_data(fp, static_cast<const BYTE *>(buff), btw, written);
    if (res != FR_OK) {
        return res;
    }
    if (written) {
        fp->flag |= FA_MODIFIED;
        if (fp->valid != ~FSIZE_t(0) && fp->fptr > fp->valid) {
            fp->valid = fp->fptr;
        }
    }
    if (bw) {
        *bw = written;
    }
    return res;
}

FRESULT f_sync(FIL *fp) {
    ff::volume_lock lock(fp->obj.fs);
    FRESULT res = check_file(fp);
    if (res != FR_OK || !(fp->flag & FA_MODIFIED)) {
        return res;
    }
    FATFS *fs = fp->obj.fs;
    if ((res = flush_buf(fp)) != FR_OK) {
        return abort_file(fp, res);
    }
    if (fs->fs_type == FS_EXFAT) {
        if ((res = exfat_sync_file(fp)) == FR_OK && (res = sync_fs(fs)) == FR_OK) {
            fp->flag &= BYTE(~FA_MODIFIED);
        }
        return res;
    }
    if ((res = move_window(fs, fp->dir_sect)) != FR_OK) {
        return res;
    }
    BYTE *e = fs->win + fp->dir_ofs;
    DWORD tm = get_fattime();
    e[de::attr] |= AM_ARC;
    st_clust(fs, e, fp->obj.sclust);
    st32(e + de::file_size, fp->obj.objsize);
    st32(e + de::wrt_time, tm);
    st16(e + de::acc_date, WORD(tm >> 16));
    fs->wflag = 1;
    if ((res = sync_fs(fs)) == FR_OK) {
        fp->flag &= BYTE(~FA_MODIFIED);
    }
    return res;
}

FRESULT f_close(FIL *fp) {
    ff::volume_lock lock(fp->obj.fs);
    FRESULT res = f_sync(fp);
    // The file is released even when its last data could not be written
    // (the result says so); only an invalid object stays as it is.
    if (validate(fp ? &fp->obj : nullptr) == FR_OK) {
        dec_lock(fp->obj.lockid);
        fp->obj.lockid = 0;
        fp->obj.fs = nullptr;
    }
    return res;
}

namespace {

// exFAT: a file grows past its end by taking clusters alone. What lies past
// its valid length reads as zeros, so nothing is written; fp is at the end.
FRESULT extend_exfat(FIL *fp, FSIZE_t ofs, FSIZE_t start) {
    FATFS *fs = fp->obj.fs;
    DWORD have = object_clusters(&fp->obj);
    DWORD bcs = DWORD(fs->csize) * SS;
    uint64_t need64 = (ofs + bcs - 1) / bcs;
    if (need64 >= fs->n_fatent) {
        return FR_DENIED;
    }
    DWORD need = DWORD(need64);
    DWORD last = have == 0 ? 0 : fp->clust; // seek_within left the last cluster current
    DWORD first_new = 0, taken = 0;
    FRESULT res = FR_OK;
    for (DWORD k = have; k < need; k++) {
        DWORD c;
        if ((res = create_chain(&fp->obj, last, c)) != FR_OK) {
            break;
        }
        taken++;
        if (first_new == 0) {
            first_new = c;
        }
        if (fp->obj.sclust == 0) {
            fp->obj.sclust = c;
        }
        last = c;
    }
    if (res != FR_OK) {
        // The volume filled up: the clusters taken go back, the file stays as it was.
        if (first_new != 0) {
            FSIZE_t size = fp->obj.objsize;
            fp->obj.objsize = FSIZE_t(have + taken) * bcs; // what was taken, for a run without a chain
            FRESULT r = remove_chain(&fp->obj, first_new, have == 0 ? 0 : fp->clust);
            fp->obj.objsize = size;
            if (have == 0) {
                fp->obj.sclust = 0;
            }
            if (r != FR_OK) {
                return abort_file(fp, r);
            }
        }
        FRESULT r = seek_within(fp, start);
        return r != FR_OK ? r : res;
    }
    fp->obj.objsize = ofs;
    fp->flag |= FA_MODIFIED;
    return seek_within(fp, ofs);
}

} // namespace

FRESULT f_lseek(FIL *fp, FSIZE_t ofs) {
    ff::volume_lock lock(fp->obj.fs);
    FRESULT res = check_file(fp);
    if (res != FR_OK) {
        return res;
    }
    if (fp->cltbl) {
        return ofs == CREATE_LINKMAP ? build_linkmap(fp) : seek_fast(fp, ofs);
    }
    if (ofs == CREATE_LINKMAP) {
        return FR_INVALID_PARAMETER; // a map request without a map table
    }
    FSIZE_t size = fp->obj.objsize;
    FSIZE_t start = fp->fptr;
    BYTE modified = fp->flag & FA_MODIFIED;
    bool extend = ofs > size && (fp->flag & FA_WRITE);
    if ((res = seek_within(fp, ofs < size ? ofs : size)) != FR_OK || !extend) {
        return res;
    }
    if (fp->obj.fs->fs_type == FS_EXFAT) {
        return extend_exfat(fp, ofs, start);
    }
    // Seeking past the end of a writable file fills the gap with zeros.
    while (fp->fptr < ofs) {
        UINT n = SS - UINT(fp->fptr % SS);
        if (n > ofs - fp->fptr) {
            n = UINT(ofs - fp->fptr);
        }
        UINT bw;
        if ((res = f_write(fp, zeros, n, &bw)) != FR_OK) {
            return res;
        }
        if (bw < n) {
            break;
        }
    }
    if (fp->fptr == ofs) {
        return FR_OK;
    }
    // The volume filled up on the way: the file goes back to its size and
    // position, and the clusters taken for the gap are free again.
    if ((res = seek_within(fp, size)) != FR_OK || (res = f_truncate(fp)) != FR_OK ||
        (res = seek_within(fp, start)) != FR_OK) {
        return res;
    }
    fp->flag = BYTE((fp->flag & ~FA_MODIFIED) | modified);
    return FR_DENIED;
}

FRESULT f_truncate(FIL *fp) {
    ff::volume_lock lock(fp->obj.fs);
    FRESULT res = check_file(fp);
    if (res != FR_OK) {
        return res;
    }
    if (!(fp->flag & FA_WRITE)) {
        return FR_DENIED;
    }
    if (fp->fptr >= fp->obj.objsize) {
        return FR_OK;
    }
    FATFS *fs = fp->obj.fs;
    // Buffered data goes out before any cluster it may lie in is freed.
    if ((res = flush_buf(fp)) != FR_OK) {
        return abort_file(fp, res);
    }
    if (fp->fptr == 0) {
        res = remove_chain(&fp->obj, fp->obj.sclust, 0);
        fp->obj.sclust = 0;
    } else {
        DWORD ncl;
        res = next_cluster(&fp->obj, fp->clust, ncl);
        if (res == FR_OK && ncl == 0) {
            res = FR_INT_ERR;
        }
        if (res == FR_OK && ncl != end_of_chain) {
            res = remove_chain(&fp->obj, ncl, fp->clust);
        }
    }
    (void)fs;
    fp->obj.objsize = fp->fptr;
    if (fp->valid > fp->fptr && fp->valid != ~FSIZE_t(0)) {
        fp->valid = fp->fptr;
    }
    fp->flag |= FA_MODIFIED;
    return res == FR_OK ? FR_OK : abort_file(fp, res);
}
