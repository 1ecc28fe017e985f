// exFAT volumes: the boot region and its checksum, the allocation bitmap,
// objects stored as one run of clusters without a FAT chain, the up-case
// table and name hashes, directory entry sets (file, stream extension and
// name entries with their checksum), paths without "." and ".." entries on
// the volume, and formatting.
#include "fatfs/ff_internal.h"

namespace ff {

namespace {

// exfat_mkfs writes these bytes and exfat_is_boot compares them, so a change here would make the
// mount check refuse volumes formatted before it.
constexpr BYTE boot_jump[3] = {0xEB, 0x76, 0x90};
constexpr char fs_name[8] = {'E', 'X', 'F', 'A', 'T', ' ', ' ', ' '};
// One bitmap bit stands for one cluster, so with 512-byte sectors a bitmap sector covers 4096
// clusters.
constexpr UINT bits_per_sector = SS * 8;
// A set without clusters still gets the allocation flag. The no-FAT flag follows OBJ_CONTIG, which
// read_set and find_set turn back into the same state bit.
constexpr BYTE stream_flags(BYTE stat) { return BYTE(xe::flag_alloc | ((stat & OBJ_CONTIG) ? xe::flag_nofat : 0)); }

// ---- checksums ----

// Of the boot region's first eleven sectors; the volume flags and the
// percentage in use (bytes 106, 107, 112 of the boot sector) do not count.
DWORD boot_sum(DWORD sum, const BYTE *p, bool boot_sector) {
    for (UINT i = 0; i < SS; i++) {
        if (boot_sector && (i == xb::volume_flags || i == xb::volume_flags + 1 || i == xb::percent_in_use)) {
            continue;
        }
        // Rotates the sum right by one bit, then adds the byte. With sum 1 and byte 0x41 the low
        // bit moves to the top and the result is 0x80000041. The sum is passed in and returned, so
        // sectors have to be fed in order.
        sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + p[i];
    }
    return sum;
}

// Of an entry set: every byte of its entries but the checksum field itself.
WORD entry_sum(WORD sum, const BYTE *e, bool first) {
    // Same rotate-and-add as the boot checksum, in 16 bits. The first entry starts from 0 and each
    // later entry continues from the sum so far, which makes the order of entries matter.
    for (UINT i = 0; i < de::size; i++) {
        // The checksum field lies in the file entry, so callers pass first = true for that one. In
        // a secondary entry the same two offsets hold ordinary data and must be counted.
        if (first && (i == xe::set_sum || i == xe::set_sum + 1)) {
            continue;
        }
        sum = WORD(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + e[i]);
    }
    return sum;
}

// Nothing is skipped here, and the running sum goes in and out. That lets exfat_mkfs feed the
// up-case table two bytes at a time as its words are generated, without a buffer for the table.
DWORD table_sum(DWORD sum, const BYTE *p, UINT n) {
    for (UINT i = 0; i < n; i++) {
        sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + p[i];
    }
    return sum;
}

// ---- the up-case table and name hashes ----

// The up-case form of one character by the volume's own table: ASCII letters
// by rule, any other character looked up in the table on the volume.
FRESULT upcase_char(FATFS *fs, WCHAR c, WCHAR &u) {
    u = c;
    // ASCII is settled without a disk access, so a plain ASCII name can be hashed without touching
    // the table.
    if (c < 0x80) {
        if (c >= 'a' && c <= 'z') {
            u = WCHAR(c - 32);
        }
        return FR_OK;
    }
    DWORD clst = fs->upcase_clst;
    DWORD bytes = fs->upcase_size;
    DWORD bcs = DWORD(fs->csize) * SS;
    // The character the next table word applies to. It is not the word's index, because one run
    // pair can stand for many characters.
    DWORD code = 0;
    bool run = false;
    // Ends once code has passed c or the table is used up. A character beyond the table's end
    // falls out of the loop and maps to itself, as u was set to c at the start.
    for (DWORD pos = 0; pos + 1 < bytes && code <= c; pos += 2) {
        // The window is loaded once per sector and then read in place. Following the chain may put
        // a FAT sector in the window, which is harmless here because the move to the table's next
        // sector comes right after it.
        if (pos % SS == 0) {
            if (pos > 0 && pos % bcs == 0) {
                FRESULT res = get_fat(fs, clst, clst);
                if (res != FR_OK) {
                    return res;
                }
                if (clst == end_of_chain || clst == 0) {
                    return FR_INT_ERR;
                }
            }
            LBA_t sect = clst2sect(fs, clst);
            if (!sect) {
                return FR_INT_ERR;
            }
            FRESULT res = move_window(fs, sect + pos % bcs / SS);
            if (res != FR_OK) {
                return res;
            }
        }
        // Words come in two forms: a mapping for the character in code, or 0xFFFF followed by a
        // count. With the words 0xFFFF, 0x0061, 0x0041 the count moves code from 0 to 0x61, and
        // the next word then gives 0x41 as the up-case form of 0x61.
        WORD w = ld16(fs->win + pos % SS);
        if (run) {
            // A run of characters that map to themselves.
            if (c < code + w) {
                // The character lies inside the identity run, so u keeps the value c.
                return FR_OK;
            }
            code += w;
            run = false;
        } else if (w == 0xFFFF) {
            run = true;
        } else {
            if (code == c) {
                u = w;
                return FR_OK;
            }
            code++;
        }
    }
    return FR_OK;
}

// Hashes the up-cased name, so names that differ in case alone get the same hash. The output is
// written only on success. Errors come from reading the up-case table and mean that no comparison
// by hash is possible.
FRESULT name_hash(FATFS *fs, const WCHAR *name, UINT len, WORD &hash) {
    WORD h = 0;
    for (UINT i = 0; i < len; i++) {
        WCHAR u;
        FRESULT res = upcase_char(fs, name[i], u);
        if (res != FR_OK) {
            return res;
        }
        // Each UTF-16 unit goes in low byte first, then high byte, with the same rotation as the
        // set checksum. For 'a' the bytes are 0x41 and 0x00: from 0 the hash becomes 0x0041, then
        // 0x8020.
        h = WORD(((h & 1) ? 0x8000 : 0) + (h >> 1) + (u & 0xFF));
        h = WORD(((h & 1) ? 0x8000 : 0) + (h >> 1) + (u >> 8));
    }
    hash = h;
    return FR_OK;
}

// ---- the allocation bitmap ----

FRESULT bit_get(FATFS *fs, DWORD clst, bool &used) {
    // Bit 0 belongs to cluster 2. Cluster 4100 gives i = 4098, which is sector 1 of the bitmap,
    // byte 0, bit 2.
    DWORD i = clst - 2;
    FRESULT res = move_window(fs, fs->bitbase + i / bits_per_sector);
    if (res == FR_OK) {
        used = (fs->win[i % bits_per_sector / 8] >> (i % 8)) & 1;
    }
    return res;
}

// Changes the bit in the sector window and marks the window dirty; the sector reaches the volume
// when the window is next flushed. The free count is left to took_cluster and freed_cluster, which
// callers have to run alongside.
FRESULT bit_put(FATFS *fs, DWORD clst, bool used) {
    DWORD i = clst - 2;
    FRESULT res = move_window(fs, fs->bitbase + i / bits_per_sector);
    if (res != FR_OK) {
        return res;
    }
    BYTE *p = fs->win + i % bits_per_sector / 8;
    BYTE bit = BYTE(1u << (i % 8));
    *p = used ? BYTE(*p | bit) : BYTE(*p & ~bit);
    fs->wflag = 1;
    return FR_OK;
}

// The first free cluster from `start` on, wrapping around; 0 when the
// volume is full.
FRESULT find_free(FATFS *fs, DWORD start, DWORD &found) {
    DWORD n = fs->n_fatent - 2;
    // A hint outside the valid range, such as the unknown value set at mount or 1 after cluster 2
    // was freed, starts the search at the first cluster.
    DWORD i = start >= 2 && start < fs->n_fatent ? start - 2 : 0;
    found = 0;
    // A count of 0 is trusted as "full" and saves the scan. It has to be exact for that reason, so
    // each freed cluster must go through freed_cluster.
    if (fs->free_clst == 0) {
        return FR_OK;
    }
    for (DWORD scanned = 0; scanned < n;) {
        FRESULT res = move_window(fs, fs->bitbase + i / bits_per_sector);
        if (res != FR_OK) {
            return res;
        }
        BYTE b = fs->win[i % bits_per_sector / 8];
        // A full byte is skipped in one step, but only on a byte boundary and when its eight bits
        // all lie within the volume. Bits after the last cluster are therefore not counted as
        // clusters.
        if (i % 8 == 0 && b == 0xFF && i + 8 <= n) {
            i += 8;
            scanned += 8;
        } else {
            if (!((b >> (i % 8)) & 1)) {
                found = i + 2;
                return FR_OK;
            }
            i++;
            scanned++;
        }
        if (i >= n) {
            i = 0;
        }
    }
    // The whole bitmap was scanned without a free bit, so the count is now known to be 0, even if
    // it was unknown before.
    fs->free_clst = 0;
    return FR_OK;
}

// Records an allocation: the cluster becomes the next search hint, and the free count drops by
// one. A count above the number of clusters means "unknown" and is left alone, and 0 does not wrap
// below zero.
void took_cluster(FATFS *fs, DWORD clst) {
    fs->last_clst = clst;
    if (fs->free_clst <= fs->n_fatent - 2 && fs->free_clst > 0) {
        fs->free_clst--;
    }
}

// Counterpart of took_cluster. An unknown count is larger than the number of clusters, so it fails
// the test and stays unknown instead of turning into a wrong number.
void freed_cluster(FATFS *fs) {
    if (fs->free_clst < fs->n_fatent - 2) {
        fs->free_clst++;
    }
}

// ---- entry sets ----

struct position {
    DWORD dptr, clust;
    LBA_t sect;
};
position here(const FF_DIR *dp) { return {dp->dptr, dp->clust, dp->sect}; }
void go(FF_DIR *dp, const position &p) {
    dp->dptr = p.dptr;
    dp->clust = p.clust;
    dp->sect = p.sect;
}

// A directory object at the root.
void root_dir(FF_DIR &d, FATFS *fs) {
    memset(&d, 0, sizeof d);
    d.obj.fs = fs;
    d.obj.id = fs->id;
}

// The directory holding an object's entry set.
void container_dir(FF_DIR &d, FATFS *fs, const FFOBJID &obj) {
    root_dir(d, fs);
    d.obj.sclust = obj.c_scl;
    d.obj.objsize = obj.c_size;
    d.obj.stat = obj.c_stat;
}

// Reads on from a file entry (current in dp) through its secondary
// entries: `ok` tells whether they form a valid set (a stream extension,
// the whole name, a matching checksum). The name goes into lfn, its length
// into len; the stream extension's fields into dp's item fields. dp ends at
// the last entry read.
FRESULT read_set(FF_DIR *dp, WCHAR *lfn, UINT &len, bool &ok) {
    ok = false;
    // The entry pointer refers to the sector window. Count and checksum are copied out first,
    // because loading the following entries may replace the window's contents.
    const BYTE *e = dir_entry(dp);
    UINT nsec = e[xe::sec_count];
    WORD want = ld16(e + xe::set_sum);
    WORD sum = entry_sum(0, e, true);
    // A set needs at least a stream extension and one name entry. Too small or too large a count
    // leaves ok false and still returns FR_OK: a malformed set is no read error.
    if (nsec < 2 || nsec > xe::max_set - 1) {
        return FR_OK;
    }
    UINT name_len = 0, got = 0;
    // A secondary entry of unknown type that lacks the benign bit makes the set invalid for this
    // reader. Unknown benign ones are accepted but still count towards the checksum.
    bool critical_unknown = false;
    for (UINT i = 1; i <= nsec; i++) {
        // Reading does not extend the directory, so its end inside a set means an incomplete set.
        FRESULT res = dir_next(dp, false);
        if (res == FR_NO_FILE) {
            return FR_OK;
        }
        if (res == FR_OK) {
            res = dir_load(dp);
        }
        if (res != FR_OK) {
            return res;
        }
        e = dir_entry(dp);
        BYTE type = e[xe::type];
        if (!(type & xe::in_use) || !(type & xe::secondary)) {
            return FR_OK; // the set ends before its count
        }
        sum = entry_sum(sum, e, false);
        if (i == 1) {
            if (type != xe::stream) {
                return FR_OK;
            }
            name_len = e[xe::name_len];
            dp->item_clust = ld32(e + xe::first_clus);
            dp->item_size = ld64(e + xe::data_len);
            dp->item_valid = ld64(e + xe::valid_len);
            dp->item_stat = (e[xe::flags] & xe::flag_nofat) ? OBJ_CONTIG : 0;
        } else if (type == xe::name) {
            // Copies until the length from the stream extension is reached; the rest of the last
            // name entry is padding. The count runs even when lfn is null, so the check below
            // works for callers that do not want the name.
            for (UINT k = 0; k < xe::chars_per_entry && got < name_len; k++, got++) {
                if (lfn) {
                    lfn[got] = ld16(e + xe::name_chars + 2 * k);
                }
            }
        } else if (!(type & xe::benign)) {
            critical_unknown = true;
        }
    }
    // These conditions are judged together after the last entry, because the checksum is complete
    // only then. The item fields may already be filled when ok is false, so ok has to be tested
    // before they are used.
    ok = sum == want && name_len > 0 && got == name_len && !critical_unknown &&
         dp->item_valid <= dp->item_size;
    len = name_len;
    return FR_OK;
}

// Finds the entry set of `name` (its hash in name.hash) in dp's directory,
// whatever the case; dp ends at the set's file entry.
FRESULT find_set(FF_DIR *dp, const name_t &name) {
    FRESULT res = dir_sdi(dp, 0);
    if (res != FR_OK) {
        return res;
    }
    for (;;) {
        if ((res = dir_load(dp)) != FR_OK) {
            return res;
        }
        const BYTE *e = dir_entry(dp);
        BYTE type = e[xe::type];
        if (type == xe::end) {
            dp->sect = 0;
            return FR_NO_FILE;
        }
        if (type == xe::file) {
            // The scan runs on to the end of the set, so the place of the file entry is kept for
            // returning to it on a match.
            position start = here(dp);
            UINT nsec = e[xe::sec_count];
            WORD want = ld16(e + xe::set_sum);
            WORD sum = entry_sum(0, e, true);
            bool match = nsec >= 2 && nsec < xe::max_set;
            UINT got = 0;
            for (UINT i = 1; match && i <= nsec; i++) {
                res = dir_next(dp, false);
                if (res == FR_NO_FILE) {
                    return FR_NO_FILE;
                }
                if (res != FR_OK || (res = dir_load(dp)) != FR_OK) {
                    return res;
                }
                e = dir_entry(dp);
                BYTE t = e[xe::type];
                if (!(t & xe::in_use) || !(t & xe::secondary)) {
                    match = false;
                    break;
                }
                sum = entry_sum(sum, e, false);
                if (i == 1) {
                    // A mismatch here ends the inner loop through its condition, and the set's
                    // name entries are not compared.
                    match = t == xe::stream && e[xe::name_len] == name.len && ld16(e + xe::name_hash) == name.hash;
                    dp->item_clust = ld32(e + xe::first_clus);
                    dp->item_size = ld64(e + xe::data_len);
                    dp->item_valid = ld64(e + xe::valid_len);
                    dp->item_stat = (e[xe::flags] & xe::flag_nofat) ? OBJ_CONTIG : 0;
                } else if (t == xe::name) {
                    for (UINT k = 0; k < xe::chars_per_entry && got < name.len; k++, got++) {
                        WCHAR w = ld16(e + xe::name_chars + 2 * k);
                        // Both sides are folded with the library's own mapping, whereas the hash
                        // in name.hash came from the volume's table.
                        if (wtoupper(w) != wtoupper(name.lfn[got])) {
                            match = false;
                            break;
                        }
                    }
                }
            }
            if (match && got == name.len && sum == want) {
                // Goes back to the file entry and reloads its sector, so entry_attr works straight
                // after a match. blk_ofs is what remove_set and update_set later use to find the
                // set again.
                go(dp, start);
                dp->blk_ofs = dp->dptr;
                return dir_load(dp);
            }
        }
        res = dir_next(dp, false);
        if (res != FR_OK) {
            return res;
        }
    }
}

// Finds `n` consecutive free entries (growing the directory when needed);
// dp ends at the first of them.
FRESULT alloc_entries(FF_DIR *dp, UINT n) {
    FRESULT res = dir_sdi(dp, 0);
    UINT run = 0;
    DWORD first = 0;
    while (res == FR_OK) {
        if ((res = dir_load(dp)) != FR_OK) {
            return res;
        }
        // Removed entries and the end marker both have the in-use bit clear, so freed space and
        // untouched space at the end can form one run.
        if (!(dir_entry(dp)[xe::type] & xe::in_use)) {
            if (run++ == 0) {
                first = dp->dptr;
            }
            if (run == n) {
                return dir_sdi(dp, first);
            }
        } else {
            run = 0;
        }
        // With true the directory is allowed to grow, and the scan goes on in the new cluster.
        // exfat_stretch_dir clears that cluster first, so its entries read as free.
        res = dir_next(dp, true);
    }
    // No more room is reported as FR_DENIED, so that callers do not take it for "name not found".
    return res == FR_NO_FILE ? FR_DENIED : res;
}

struct set_fields {
    WORD attr;
    DWORD clust;
    FSIZE_t size, valid;
    BYTE stat;
    // The saved block runs from the creation time to the last UTC offset, 17 bytes. The memory
    // belongs to the caller and must stay valid until register_set returns.
    const BYTE *times; // bytes 8 to 24 of a file entry to keep, or null for now
};

// Gives creation, change and access the same time and clears the finer fields beside them, so no
// fraction or UTC offset from another time is left in place.
void put_times(BYTE *e, DWORD tm) {
    st32(e + xe::crt_time, tm);
    st32(e + xe::mod_time, tm);
    st32(e + xe::acc_time, tm);
    e[xe::crt_10ms] = e[xe::mod_10ms] = 0;
    e[xe::crt_utc] = e[xe::mod_utc] = e[xe::acc_utc] = 0;
}

// Writes a new entry set for `name`; dp ends at its file entry.
FRESULT register_set(FF_DIR *dp, const name_t &name, const set_fields &f) {
    // One file entry, one stream extension and the name at 15 characters per entry, rounded up. A
    // name of 20 characters takes 2 + 34 / 15 = 4 entries, and the secondary count stored is 3.
    UINT n = 2 + (name.len + xe::chars_per_entry - 1) / xe::chars_per_entry;
    FRESULT res = alloc_entries(dp, n);
    if (res != FR_OK) {
        return res;
    }
    FATFS *fs = dp->obj.fs;
    position start = here(dp);
    WORD sum = 0;
    UINT got = 0;
    for (UINT i = 0; i < n; i++) {
        // alloc_entries has already secured n entries in a row, so running off the end here means
        // an inconsistent directory and not a full one.
        if (i > 0 && (res = dir_next(dp, false)) != FR_OK) {
            return res == FR_NO_FILE ? FR_INT_ERR : res;
        }
        if ((res = dir_load(dp)) != FR_OK) {
            return res;
        }
        BYTE *e = dir_entry(dp);
        // A reused slot still holds its former contents. Clearing it also gives the zero padding
        // after the name's last character.
        memset(e, 0, de::size);
        if (i == 0) {
            e[xe::type] = xe::file;
            e[xe::sec_count] = BYTE(n - 1);
            st16(e + xe::attr, f.attr);
            if (f.times) {
                memcpy(e + xe::crt_time, f.times, xe::acc_utc + 1 - xe::crt_time);
            } else {
                put_times(e, get_fattime());
            }
        } else if (i == 1) {
            e[xe::type] = xe::stream;
            e[xe::flags] = stream_flags(f.stat);
            e[xe::name_len] = BYTE(name.len);
            st16(e + xe::name_hash, name.hash);
            st64(e + xe::valid_len, f.valid);
            st32(e + xe::first_clus, f.clust);
            st64(e + xe::data_len, f.size);
        } else {
            e[xe::type] = xe::name;
            for (UINT k = 0; k < xe::chars_per_entry && got < name.len; k++, got++) {
                st16(e + xe::name_chars + 2 * k, name.lfn[got]);
            }
        }
        // Summed after the entry is complete, and marked dirty before the next dir_load, which may
        // move the window to another sector and must write this one out first.
        sum = entry_sum(sum, e, i == 0);
        fs->wflag = 1;
    }
    go(dp, start);
    if ((res = dir_load(dp)) != FR_OK) {
        return res;
    }
    // The checksum covers the whole set and is known only now, so the file entry has to be loaded
    // a second time.
    st16(dir_entry(dp) + xe::set_sum, sum);
    fs->wflag = 1;
    dp->blk_ofs = dp->dptr;
    // The item fields are filled as find_set would fill them, so exfat_open can go on in the same
    // way with a new file and an existing one.
    dp->item_clust = f.clust;
    dp->item_size = f.size;
    dp->item_valid = f.valid;
    dp->item_stat = f.stat;
    return FR_OK;
}

// Marks the entry set at dp's current file entry as no longer in use.
FRESULT remove_set(FF_DIR *dp) {
    // Starts from blk_ofs and not from the current position, so dp may have moved since the set
    // was found.
    FRESULT res = dir_sdi(dp, dp->blk_ofs);
    if (res == FR_OK) {
        res = dir_load(dp);
    }
    if (res != FR_OK) {
        return res;
    }
    UINT n = dir_entry(dp)[xe::sec_count] + 1u;
    for (UINT i = 0; i < n; i++) {
        if (i > 0 && (res = dir_next(dp, false)) != FR_OK) {
            return res == FR_NO_FILE ? FR_OK : res;
        }
        if ((res = dir_load(dp)) != FR_OK) {
            return res;
        }
        BYTE *e = dir_entry(dp);
        // A set shorter than its count must not take the entries of the next one with it. The
        // first entry that is not a secondary in use ends the removal.
        if (i > 0 && (!(e[xe::type] & xe::in_use) || !(e[xe::type] & xe::secondary))) {
            break;
        }
        // Clears the in-use bit alone. The rest of the entry stays, which is enough for find_set
        // to pass over it and for alloc_entries to offer it again.
        e[xe::type] &= BYTE(~xe::in_use);
        dp->obj.fs->wflag = 1;
    }
    return FR_OK;
}

// What an update of an entry set changes.
struct set_update {
    bool attr = false;
    WORD attr_value = 0;
    bool mtime = false;
    DWORD mtime_value = 0;
    bool stream = false;
    DWORD clust = 0;
    FSIZE_t size = 0, valid = 0;
    BYTE stat = 0;
};

// Changes the entry set at `ofs` in directory d and writes its checksum anew.
FRESULT update_set(FF_DIR &d, DWORD ofs, const set_update &u) {
    FATFS *fs = d.obj.fs;
    FRESULT res = dir_sdi(&d, ofs);
    if (res == FR_OK) {
        res = dir_load(&d);
    }
    if (res != FR_OK) {
        return res;
    }
    BYTE *e = dir_entry(&d);
    // The offset was saved earlier, in an open file or a container record. If no file entry is
    // there, the record no longer matches the volume and nothing may be written.
    if (e[xe::type] != xe::file) {
        return FR_INT_ERR;
    }
    UINT nsec = e[xe::sec_count];
    if (u.attr) {
        st16(e + xe::attr, u.attr_value);
    }
    if (u.mtime) {
        st32(e + xe::mod_time, u.mtime_value);
        st32(e + xe::acc_time, u.mtime_value);
        e[xe::mod_10ms] = 0;
        e[xe::mod_utc] = e[xe::acc_utc] = 0;
    }
    // Set before the loop leaves this sector. The file entry's checksum field is still the old one
    // at this point, and entry_sum skips it.
    fs->wflag = 1;
    WORD sum = entry_sum(0, e, true);
    for (UINT i = 1; i <= nsec; i++) {
        if ((res = dir_next(&d, false)) != FR_OK || (res = dir_load(&d)) != FR_OK) {
            return res == FR_NO_FILE ? FR_INT_ERR : res;
        }
        e = dir_entry(&d);
        if (i == 1) {
            if (e[xe::type] != xe::stream) {
                return FR_INT_ERR;
            }
            if (u.stream) {
                e[xe::flags] = stream_flags(u.stat);
                st32(e + xe::first_clus, u.clust);
                st64(e + xe::data_len, u.size);
                st64(e + xe::valid_len, u.valid);
                fs->wflag = 1;
            }
        }
        sum = entry_sum(sum, e, false);
    }
    // The loop ended on the last secondary entry, perhaps in another sector, so the file entry is
    // loaded again to take the new checksum.
    if ((res = dir_sdi(&d, ofs)) != FR_OK || (res = dir_load(&d)) != FR_OK) {
        return res;
    }
    st16(dir_entry(&d) + xe::set_sum, sum);
    fs->wflag = 1;
    return FR_OK;
}

// ---- paths ----

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Whether a path holds a ".." segment.
bool has_dotdot(const char *p) {
    while (*p) {
        while (is_sep(*p)) {
            p++;
        }
        const char *s = p;
        while (*p && !is_sep(*p)) {
            p++;
        }
        // Only a segment of exactly two dots counts; names such as "..a" or "..." pass as ordinary
        // names.
        if (p - s == 2 && s[0] == '.' && s[1] == '.') {
            return true;
        }
    }
    return false;
}

// Appends the segments of `path` to the absolute path in out[0..*n),
// dropping "." and going up for "..", as the volume has no links. False
// when the result does not fit in `size` bytes with its NUL.
bool join_path(char *out, UINT &n, UINT size, const char *path) {
    const char *p = path;
    while (*p) {
        while (is_sep(*p)) {
            p++;
        }
        const char *s = p;
        while (*p && !is_sep(*p)) {
            p++;
        }
        UINT len = UINT(p - s);
        if (len == 0 || (len == 1 && s[0] == '.')) {
            continue;
        }
        if (len == 2 && s[0] == '.' && s[1] == '.') {
            // Steps back over the last segment. From "/a/bc" with n = 5 this stops at n = 3, and
            // the separator then goes too, leaving "/a" with n = 2. From "/a" it stops at n = 1,
            // so the root stays and ".." there has no effect.
            while (n > 1 && out[n - 1] != '/') {
                n--;
            }
            if (n > 1) {
                n--; // the separator before the dropped segment
            }
            continue;
        }
        // No separator is added directly after the root's own, so "/" plus "a" needs one character
        // and "/a" plus "b" needs two. The NUL is added in the comparison below.
        UINT need = (n > 1 ? 1 : 0) + len;
        if (n + need + 1 > size) {
            return false;
        }
        if (n > 1) {
            out[n++] = '/';
        }
        memcpy(out + n, s, len);
        n += len;
    }
    out[n] = 0;
    return true;
}

// Starts a walk at the current directory.
void cdir_dir(FF_DIR &d, FATFS *fs) {
    root_dir(d, fs);
    d.obj.sclust = fs->cdir;
    d.obj.objsize = fs->cdir_size;
    d.obj.stat = fs->cdir_stat;
    d.obj.c_scl = fs->cdc_scl;
    d.obj.c_size = fs->cdc_size;
    d.obj.c_ofs = fs->cdc_ofs;
    d.obj.c_stat = fs->cdc_stat;
}

// Enters the directory whose entry set is current in dp.
void enter_dir(FF_DIR *dp) {
    dp->obj.c_scl = dp->obj.sclust;
    dp->obj.c_size = DWORD(dp->obj.objsize);
    dp->obj.c_stat = dp->obj.stat;
    dp->obj.c_ofs = dp->blk_ofs;
    dp->obj.sclust = dp->item_clust;
    dp->obj.objsize = dp->item_size;
    dp->obj.stat = dp->item_stat;
}

// Valid only while the file entry's sector is in the window, that is after find_set, register_set
// or a dir_load, and before another sector is read.
WORD entry_attr(const FF_DIR *dp) { return ld16(dir_entry(dp) + xe::attr); }

FRESULT walk(FF_DIR *dp, const char *path, name_t &name, DWORD watch, bool *seen);

// Resolves a path as follow_path does on FAT volumes. `watch`, when not 0,
// is a directory cluster: *seen tells whether the path runs through it (the
// current directory's own path counting for a relative one).
FRESULT follow(FF_DIR *dp, const char *path, name_t &name, DWORD watch = 0, bool *seen = nullptr) {
    FATFS *fs = dp->obj.fs;
    if (seen) {
        *seen = false;
    }
    // Exfat directories hold no ".." entry to follow, so such a path takes the longer way through
    // a text path. Others are walked directly from the root or the current directory.
    if (!has_dotdot(path)) {
        if (watch && !is_sep(*path)) {
            // The walk starts in the current directory: its own path counts.
            FF_DIR up;
            root_dir(up, fs);
            bool in_cdir = false;
            // The walk resolves the last segment without entering it, so it reports the
            // directories above the current one. The current directory itself is compared
            // separately below. This first walk uses name as scratch, and the second fills it
            // again.
            FRESULT res = walk(&up, fs->cdir_path, name, watch, &in_cdir);
            if (res != FR_OK) {
                return res;
            }
            in_cdir = in_cdir || fs->cdir == watch;
            res = walk(dp, path, name, watch, seen);
            if (seen) {
                *seen = *seen || in_cdir;
            }
            return res;
        }
        return walk(dp, path, name, watch, seen);
    }
    // ".." only goes up the path it came down: the path is made absolute.
    char full[FF_CDIR_BUF + FF_MAX_LFN + 2];
    UINT n = 1;
    full[0] = '/';
    full[1] = 0;
    // An absolute path ignores the current directory. For a relative one, "/a/b" with "../c"
    // becomes "/a/c", which is then walked from the root and so also passes the watched directory
    // if it lies on the way.
    if (!is_sep(*path) && !join_path(full, n, sizeof full, fs->cdir_path)) {
        return FR_INVALID_NAME;
    }
    if (!join_path(full, n, sizeof full, path)) {
        return FR_INVALID_NAME;
    }
    return walk(dp, full, name, watch, seen);
}

// On success dp is at the last segment's file entry, or at the start of a directory when NS_NONAME
// is set. On FR_NO_FILE the last segment alone is missing, dp->obj is the directory that would
// hold it and name is ready, which is what register_set needs. A missing directory earlier on
// gives FR_NO_PATH.
FRESULT walk(FF_DIR *dp, const char *path, name_t &name, DWORD watch, bool *seen) {
    FATFS *fs = dp->obj.fs;
    if (is_sep(*path)) {
        while (is_sep(*path)) {
            path++;
        }
        root_dir(*dp, fs);
    } else {
        cdir_dir(*dp, fs);
    }
    // The path had separators alone or was empty: the directory itself is meant and no entry
    // stands for it.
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
            if (name.len == 2) {
                return FR_INVALID_NAME; // resolved away by follow()
            }
            if (last) {
                // A final "." names the directory reached so far, so it is marked like the root:
                // there is no entry to change or remove.
                name.flags |= NS_NONAME;
                return dir_sdi(dp, 0);
            }
            continue;
        }
        // The stream extension stores the length in one byte, hence the limit of 255. The hash has
        // to be ready before find_set, which compares it.
        if (name.len > 255 || (res = name_hash(fs, name.lfn, name.len, name.hash)) != FR_OK) {
            return res != FR_OK ? res : FR_INVALID_NAME;
        }
        res = find_set(dp, name);
        if (res != FR_OK) {
            return res == FR_NO_FILE && !last ? FR_NO_PATH : res;
        }
        if (last) {
            return FR_OK;
        }
        if (!(entry_attr(dp) & AM_DIR)) {
            return FR_NO_PATH;
        }
        enter_dir(dp);
        // Checked on entering, so the final segment does not count. A directory renamed in place
        // is therefore not taken for one moved into itself.
        if (seen && watch && dp->obj.sclust == watch) {
            *seen = true;
        }
    }
}

// Resolves a path to an entry with a name of its own.
FRESULT find_entry(FATFS *fs, FF_DIR &d, name_t &name, const TCHAR *path) {
    root_dir(d, fs);
    FRESULT res = follow(&d, path, name);
    if (res == FR_OK && (name.flags & (NS_DOT | NS_NONAME))) {
        res = FR_INVALID_NAME;
    }
    return res;
}

// Needs dp on the file entry with its sector loaded, while the size comes from the item fields
// that read_set or find_set left behind. A name that does not convert is given as "?" and does not
// fail the call.
void fileinfo(FF_DIR *dp, const WCHAR *lfn, UINT len, FILINFO *fno) {
    const BYTE *e = dir_entry(dp);
    fno->altname[0] = 0;
    if (!utf16_to_utf8(lfn, len, fno->fname, sizeof fno->fname)) {
        // Longer in UTF-8 than the buffer: there is no short name to give instead.
        fno->fname[0] = '?';
        fno->fname[1] = 0;
    }
    fno->fattrib = BYTE(ld16(e + xe::attr) & AM_MASK);
    fno->fsize = dp->item_size;
    // The time is one 32-bit value with the date in the upper half and the time of day in the
    // lower.
    DWORD tm = ld32(e + xe::mod_time);
    fno->fdate = WORD(tm >> 16);
    fno->ftime = WORD(tm);
}

// A directory object for the entry set current in d (which names a directory).
void object_of_entry(const FF_DIR &d, FFOBJID &obj) {
    obj = d.obj;
    obj.c_scl = d.obj.sclust;
    obj.c_size = DWORD(d.obj.objsize);
    obj.c_stat = d.obj.stat;
    obj.c_ofs = d.blk_ofs;
    obj.sclust = d.item_clust;
    obj.objsize = d.item_size;
    obj.stat = d.item_stat;
}

// Whether a directory holds any entry set.
FRESULT dir_is_empty(FATFS *fs, const FFOBJID &obj, bool &empty) {
    FF_DIR sub;
    root_dir(sub, fs);
    sub.obj = obj;
    empty = true;
    FRESULT res = dir_sdi(&sub, 0);
    while (res == FR_OK) {
        if ((res = dir_load(&sub)) != FR_OK) {
            return res;
        }
        BYTE t = dir_entry(&sub)[xe::type];
        // The end marker closes the directory, so entries after it need no look.
        if (t == xe::end) {
            return FR_OK;
        }
        // A file entry in use is enough to count as content; its set is not checked. A damaged set
        // thus also keeps the directory from being deleted.
        if (t == xe::file) {
            empty = false;
            return FR_OK;
        }
        res = dir_next(&sub, false);
    }
    return res == FR_NO_FILE ? FR_OK : res;
}

// Frees the clusters of an object described by an entry set.
FRESULT free_object(FATFS *fs, DWORD clst, FSIZE_t size, BYTE stat) {
    if (clst == 0) {
        return FR_OK;
    }
    FFOBJID obj = {};
    obj.fs = fs;
    obj.sclust = clst;
    obj.objsize = size;
    obj.stat = stat;
    return exfat_remove_chain(&obj, clst, 0);
}

} // namespace

// ---- mounting ----

bool exfat_is_boot(const BYTE *b) {
    // A cheap test of the first bytes in the given sector. The layout and the checksum are
    // verified later by exfat_mount.
    return memcmp(b, boot_jump, 3) == 0 && memcmp(b + xb::fs_name, fs_name, 8) == 0;
}

// The boot sector must already be in the window. Its fields are copied to locals before the
// checksum loop, which moves the window away from it. Until the end fs_type is reset on failure,
// so a half-read volume does not look mounted.
FRESULT exfat_mount(FATFS *fs, LBA_t bsect) {
    const BYTE *b = fs->win;
    UINT spc_shift = b[xb::spc_shift];
    UINT nfats = b[xb::num_fats];
    uint64_t vol_len = ld64(b + xb::volume_length);
    DWORD fat_off = ld32(b + xb::fat_offset), fat_len = ld32(b + xb::fat_length);
    DWORD heap = ld32(b + xb::heap_offset), count = ld32(b + xb::cluster_count);
    DWORD root = ld32(b + xb::root_cluster);
    WORD flags = ld16(b + xb::volume_flags);
    // Sectors of 512 bytes only, clusters that fit the volume object, and a
    // volume within the 32-bit sector numbers.
    if (b[xb::bytes_shift] != 9 || spc_shift > 15 || (nfats != 1 && nfats != 2) || vol_len == 0 ||
        uint64_t(bsect) + vol_len > 0x100000000ull || fat_off < 2 * xb::region_sectors || fat_len == 0 ||
        uint64_t(heap) < uint64_t(fat_off) + uint64_t(fat_len) * nfats || count == 0 || count > 0xFFFFFFF5 ||
        uint64_t(heap) + (uint64_t(count) << spc_shift) > vol_len || uint64_t(fat_len) * (SS / 4) < uint64_t(count) + 2 ||
        root < 2 || root >= count + 2) {
        return FR_NO_FILESYSTEM;
    }
    // The boot region's checksum sector repeats the checksum of the sectors before it.
    DWORD sum = 0;
    for (UINT i = 0; i < xb::region_sectors - 1; i++) {
        FRESULT res = move_window(fs, bsect + i);
        if (res != FR_OK) {
            return res;
        }
        // Only sector 0 has bytes that are left out, as the volume flags and the usage figure may
        // change without a new checksum.
        sum = boot_sum(sum, fs->win, i == 0);
    }
    FRESULT res = move_window(fs, bsect + xb::region_sectors - 1);
    if (res != FR_OK) {
        return res;
    }
    if (ld32(fs->win) != sum) {
        return FR_NO_FILESYSTEM;
    }
    // Bit 0 of the volume flags picks the second FAT, and it has a meaning only when there are
    // two. The same number selects the matching bitmap entry further down.
    UINT active = nfats == 2 && (flags & 1) ? 1 : 0;
    fs->n_fats = 1; // only the active FAT is used and kept
    // The shift was limited to 15 above: 1 << 15 is 32768, which fits the 16-bit field, while 1 <<
    // 16 would become 0.
    fs->csize = WORD(1u << spc_shift);
    fs->n_rootdir = 0;
    fs->n_fatent = count + 2;
    fs->fsize = fat_len;
    fs->volbase = bsect;
    fs->fatbase = bsect + fat_off + active * fat_len;
    fs->database = bsect + heap;
    fs->dirbase = root;
    fs->free_clst = unknown_count;
    fs->last_clst = unknown_count;
    fs->fsi_flag = 0x80;
    fs->fsi_sect = 0;
    fs->cdir = 0;
    fs->fs_type = FS_EXFAT; // for the walk of the root directory
    // The root names the allocation bitmap (the active FAT's, with two) and the up-case table.
    FF_DIR d;
    root_dir(d, fs);
    DWORD bitmap_clst = 0, upcase_clst = 0;
    uint64_t bitmap_len = 0, upcase_len = 0;
    res = dir_sdi(&d, 0);
    while (res == FR_OK) {
        if ((res = dir_load(&d)) != FR_OK) {
            break;
        }
        const BYTE *e = dir_entry(&d);
        BYTE t = e[xe::type];
        if (t == xe::end) {
            break;
        }
        if (t == xe::bitmap && (e[xe::bitmap_flags] & 1) == active) {
            bitmap_clst = ld32(e + xe::sys_clus);
            bitmap_len = ld64(e + xe::sys_len);
        } else if (t == xe::upcase) {
            upcase_clst = ld32(e + xe::sys_clus);
            upcase_len = ld64(e + xe::sys_len);
        }
        res = dir_next(&d, false);
    }
    // A root directory that fills its last cluster has no end marker, so running out of entries is
    // a normal end of this search.
    if (res == FR_NO_FILE) {
        res = FR_OK;
    }
    // The bitmap must have a bit for each cluster: 1001 clusters need (1001 + 7) / 8 = 126 bytes.
    // The up-case table may hold at most 65536 words of two bytes, which is 0x20000.
    if (res == FR_OK && (bitmap_clst < 2 || bitmap_clst >= fs->n_fatent || bitmap_len < (count + 7) / 8 ||
                         upcase_clst < 2 || upcase_clst >= fs->n_fatent || upcase_len < 2 || upcase_len > 0x20000)) {
        res = FR_NO_FILESYSTEM;
    }
    // The bitmap is read by position: its clusters must follow one another.
    DWORD bcs = DWORD(fs->csize) * SS;
    DWORD c = bitmap_clst;
    // Checks each link between the bitmap's clusters, one fewer than their number. bit_get and the
    // others compute a sector straight from bitbase, so a gap would make them read and write
    // foreign sectors.
    for (DWORD k = 1; res == FR_OK && k < DWORD((bitmap_len + bcs - 1) / bcs); k++) {
        DWORD next;
        if ((res = get_fat(fs, c, next)) == FR_OK && next != c + 1) {
            res = FR_NO_FILESYSTEM;
        }
        c = next;
    }
    if (res != FR_OK) {
        fs->fs_type = 0;
        return res;
    }
    fs->bitbase = clst2sect(fs, bitmap_clst);
    fs->upcase_clst = upcase_clst;
    fs->upcase_size = DWORD(upcase_len);
    fs->cdir_size = 0;
    fs->cdir_stat = 0;
    fs->cdc_scl = fs->cdc_size = fs->cdc_ofs = 0;
    fs->cdc_stat = 0;
    fs->cdir_path[0] = '/';
    fs->cdir_path[1] = 0;
    fs->id++;
    return FR_OK;
}

// Counts zero bits over the bitmap and hands the number back without storing it in the volume
// object. In the last sector only the bits that belong to clusters are looked at.
FRESULT exfat_getfree(FATFS *fs, DWORD &nclst) {
    DWORD n = 0, total = fs->n_fatent - 2;
    for (DWORD i = 0; i < total; i += bits_per_sector) {
        FRESULT res = move_window(fs, fs->bitbase + i / bits_per_sector);
        if (res != FR_OK) {
            return res;
        }
        DWORD bits = total - i < bits_per_sector ? total - i : bits_per_sector;
        for (DWORD k = 0; k < bits; k++) {
            n += !((fs->win[k / 8] >> (k % 8)) & 1);
        }
    }
    nclst = n;
    return FR_OK;
}

// ---- clusters of objects ----

FRESULT exfat_create_chain(FFOBJID *obj, DWORD clst, DWORD &nclst) {
    FATFS *fs = obj->fs;
    FRESULT res;
    DWORD c;
    if (clst == 0) {
        // A new object: one run of clusters until it cannot grow in place.
        if ((res = find_free(fs, fs->last_clst, c)) != FR_OK) {
            return res;
        }
        if (c == 0) {
            return FR_DENIED;
        }
        obj->stat = OBJ_CONTIG;
    } else if (obj->stat & OBJ_CONTIG) {
        // In a contiguous object cluster numbers are simply counted up, so a number before the
        // start or past the volume shows a damaged object.
        if (clst < obj->sclust || clst >= fs->n_fatent) {
            return FR_INT_ERR;
        }
        // Still inside the run: for an object of 3 clusters from 10, cluster 11 gives 2 < 3 and
        // the answer is 12, without a look at the FAT.
        if (clst - obj->sclust + 1 < object_clusters(obj)) {
            nclst = clst + 1;
            return FR_OK;
        }
        // Starts as true so that a run ending at the volume's last cluster counts as blocked and
        // no bit beyond the bitmap is read.
        bool used = true;
        if (clst + 1 < fs->n_fatent && (res = bit_get(fs, clst + 1, used)) != FR_OK) {
            return res;
        }
        if (!used) {
            c = clst + 1;
        } else {
            // The run cannot go on: its clusters get a FAT chain, continued elsewhere.
            if ((res = find_free(fs, clst + 1, c)) != FR_OK) {
                return res;
            }
            if (c == 0) {
                return FR_DENIED;
            }
            // The FAT entries of a contiguous run have no meaning until now, so each link is
            // written: a run 10 to 12 continued at 40 gets 10 to 11, 11 to 12, then 12 to 40 and
            // an end mark at 40. The state bit is cleared only after these writes, as from then on
            // the FAT is followed.
            for (DWORD k = obj->sclust; k < clst; k++) {
                if ((res = put_fat(fs, k, k + 1)) != FR_OK) {
                    return res;
                }
            }
            if ((res = put_fat(fs, clst, c)) != FR_OK || (res = put_fat(fs, c, end_of_chain)) != FR_OK) {
                return res;
            }
            obj->stat &= BYTE(~OBJ_CONTIG);
        }
    } else {
        DWORD cs;
        if ((res = get_fat(fs, clst, cs)) != FR_OK) {
            return res;
        }
        if (cs == 0) {
            return FR_INT_ERR;
        }
        if (cs != end_of_chain) {
            nclst = cs;
            return FR_OK;
        }
        if ((res = find_free(fs, clst, c)) != FR_OK) {
            return res;
        }
        if (c == 0) {
            return FR_DENIED;
        }
        // The new cluster gets its end mark before the old tail points to it, so the tail is not
        // linked to an entry with old contents.
        if ((res = put_fat(fs, c, end_of_chain)) != FR_OK || (res = put_fat(fs, clst, c)) != FR_OK) {
            return res;
        }
    }
    // Shared by the three cases that took a new cluster. In exFAT the bitmap and not the FAT says
    // what is in use, so without this step the cluster could be given out twice.
    if ((res = bit_put(fs, c, true)) != FR_OK) {
        return res;
    }
    took_cluster(fs, c);
    nclst = c;
    return FR_OK;
}

// Frees from clst to the object's end. For a chain, pclst is the cluster that becomes the new
// tail, or 0 when the whole chain goes. A contiguous object ignores pclst, and its size must still
// be the old one, because the end of the run is computed from it.
FRESULT exfat_remove_chain(FFOBJID *obj, DWORD clst, DWORD pclst) {
    FATFS *fs = obj->fs;
    if (clst < 2 || clst >= fs->n_fatent) {
        return FR_INT_ERR;
    }
    FRESULT res;
    if (obj->stat & OBJ_CONTIG) {
        DWORD end = obj->sclust + object_clusters(obj);
        if (end > fs->n_fatent) {
            return FR_INT_ERR;
        }
        for (DWORD c = clst; c < end; c++) {
            if ((res = bit_put(fs, c, false)) != FR_OK) {
                return res;
            }
            freed_cluster(fs);
        }
        return FR_OK;
    }
    if (pclst != 0 && (res = put_fat(fs, pclst, end_of_chain)) != FR_OK) {
        return res;
    }
    // A chain longer than the FAT is a loop.
    for (DWORD n = 2; n < fs->n_fatent; n++) {
        DWORD nxt;
        // The link is read before the cluster is marked free. FAT entries of freed clusters stay
        // as they are, since the bitmap alone decides about free space.
        if ((res = get_fat(fs, clst, nxt)) != FR_OK) {
            return res;
        }
        if ((res = bit_put(fs, clst, false)) != FR_OK) {
            return res;
        }
        freed_cluster(fs);
        if (nxt == end_of_chain || nxt == 0) {
            return FR_OK;
        }
        clst = nxt;
    }
    return FR_INT_ERR;
}

// Adds one cleared cluster to the directory and writes the new size, start and state to the
// directory's own entry set. The set has to follow at once: a contiguous directory is read by its
// size, and the growth may also have turned the run into a FAT chain.
FRESULT exfat_stretch_dir(FF_DIR *dp, DWORD &nclst) {
    FATFS *fs = dp->obj.fs;
    FRESULT res = exfat_create_chain(&dp->obj, dp->clust, nclst);
    // Cleared before it belongs to the directory, so old data in it cannot be read as entries.
    if (res != FR_OK || (res = dir_clear(fs, nclst)) != FR_OK) {
        return res;
    }
    dp->obj.objsize += FSIZE_t(fs->csize) * SS;
    if (dp->obj.sclust == 0) {
        return FR_OK; // the root has no entry of its own
    }
    FF_DIR c;
    container_dir(c, fs, dp->obj);
    set_update u;
    u.stream = true;
    u.clust = dp->obj.sclust;
    // A directory has no unwritten part, so its valid length equals its size.
    u.size = u.valid = dp->obj.objsize;
    u.stat = dp->obj.stat;
    if ((res = update_set(c, dp->obj.c_ofs, u)) != FR_OK) {
        return res;
    }
    // The volume object keeps a copy of the current directory's size and state for cdir_dir.
    // Without this, relative paths would go on with the old extent.
    if (fs->cdir == dp->obj.sclust) {
        fs->cdir_size = dp->obj.objsize;
        fs->cdir_stat = dp->obj.stat;
    }
    return FR_OK;
}

// Moves to the next valid file set, or to the volume label when label is true. dp ends at the
// entry found, with its sector loaded. For files lfn must have room for the longest name and a
// NUL; for a label it may be null, as no name is read.
FRESULT exfat_dir_read(FF_DIR *dp, bool label, WCHAR *lfn, UINT &lfn_len) {
    lfn_len = 0;
    while (dp->sect) {
        FRESULT res = dir_load(dp);
        if (res != FR_OK) {
            return res;
        }
        BYTE t = dir_entry(dp)[xe::type];
        if (t == xe::end) {
            dp->sect = 0;
            break;
        }
        if (label) {
            if (t == xe::label) {
                dp->blk_ofs = dp->dptr;
                return FR_OK;
            }
        } else if (t == xe::file) {
            // read_set leaves dp at the end of the set, so the place is restored for callers that
            // read the attributes and times from the file entry.
            position start = here(dp);
            bool ok;
            UINT len = 0;
            if ((res = read_set(dp, lfn, len, ok)) != FR_OK) {
                return res;
            }
            if (ok) {
                go(dp, start);
                dp->blk_ofs = dp->dptr;
                lfn[len] = 0;
                lfn_len = len;
                return dir_load(dp);
            }
        }
        if ((res = dir_next(dp, false)) != FR_OK) {
            return res;
        }
    }
    return FR_NO_FILE;
}

// Writes an open file's size, start, state and time to its entry set, found through the container
// fields saved by exfat_open. The archive bit is set in the file object only after the set was
// updated. The window may still be dirty on return.
FRESULT exfat_sync_file(FIL *fp) {
    FATFS *fs = fp->obj.fs;
    FF_DIR c;
    container_dir(c, fs, fp->obj);
    set_update u;
    u.attr = true;
    u.attr_value = WORD(fp->obj.attr | AM_ARC);
    u.mtime = true;
    u.mtime_value = get_fattime();
    u.stream = true;
    u.clust = fp->obj.sclust;
    u.size = fp->obj.objsize;
    // The valid length must not exceed the size, or read_set would reject the set later. After a
    // cut from 1000 to 300 bytes with 800 valid, 300 is stored.
    u.valid = fp->valid < fp->obj.objsize ? fp->valid : fp->obj.objsize;
    // Without clusters there is no run to describe, so the contiguous state is dropped.
    u.stat = fp->obj.sclust ? fp->obj.stat : 0;
    FRESULT res = update_set(c, fp->obj.c_ofs, u);
    if (res == FR_OK) {
        fp->obj.attr |= AM_ARC;
    }
    return res;
}

// ---- the library's calls ----

FRESULT exfat_open(FATFS *fs, FIL *fp, const TCHAR *path, BYTE mode) {
    FF_DIR d;
    name_t name;
    root_dir(d, fs);
    FRESULT res = follow(&d, path, name);
    if (res == FR_OK && (name.flags & NS_NONAME)) {
        res = FR_INVALID_NAME;
    }
    // Each mode bit besides reading counts as write access here, so opening with a creation flag
    // needs the write lock too.
    bool write = (mode & ~FA_READ) != 0;
    if (res == FR_OK) {
        res = chk_lock(&d, write ? lock_use::write : lock_use::read);
    }
    WORD attr = 0;
    if (mode & (FA_CREATE_ALWAYS | FA_OPEN_ALWAYS | FA_CREATE_NEW)) {
        if (res == FR_NO_FILE) {
            // Asked before the entry set is made, so that a full lock table does not leave behind
            // a new empty file that could not be opened.
            if (!lock_slot_free()) {
                res = FR_TOO_MANY_OPEN_FILES;
            } else {
                set_fields f = {AM_ARC, 0, 0, 0, 0, nullptr};
                res = register_set(&d, name, f);
            }
            // Marks a new file as created even for FA_OPEN_ALWAYS, so that it gets FA_MODIFIED
            // below.
            mode |= FA_CREATE_ALWAYS;
            attr = AM_ARC;
        } else if (res == FR_OK) {
            attr = entry_attr(&d);
            if (attr & (AM_RDO | AM_DIR)) {
                res = FR_DENIED;
            } else if (mode & FA_CREATE_NEW) {
                res = FR_EXIST;
            } else if (mode & FA_CREATE_ALWAYS) {
                // Truncated: the clusters go, the entry set says so at once.
                DWORD cl = d.item_clust;
                res = free_object(fs, cl, d.item_size, d.item_stat);
                if (res == FR_OK) {
                    // update_set moves the directory object it works on, so it gets a copy and d
                    // keeps its place and blk_ofs.
                    FF_DIR c = d;
                    set_update u;
                    u.attr = true;
                    u.attr_value = AM_ARC;
                    u.mtime = true;
                    u.mtime_value = get_fattime();
                    u.stream = true;
                    res = update_set(c, d.blk_ofs, u);
                    attr = AM_ARC;
                    // The local fields have to follow the entry set, because the file object is
                    // filled from them below and would otherwise point to freed clusters.
                    d.item_clust = 0;
                    d.item_size = d.item_valid = 0;
                    d.item_stat = 0;
                    if (cl != 0) {
                        fs->last_clst = cl - 1; // the freed space is reused first
                    }
                }
            }
        }
    } else if (res == FR_OK) {
        attr = entry_attr(&d);
        if (attr & AM_DIR) {
            res = FR_NO_FILE;
        } else if ((mode & FA_WRITE) && (attr & AM_RDO)) {
            res = FR_DENIED;
        }
    }
    if (res == FR_OK) {
        // Goes back to the start of the set, so that dir_sect and dir_ofs name the file entry
        // whichever branch came before.
        res = dir_sdi(&d, d.blk_ofs);
    }
    if (res != FR_OK) {
        return res;
    }
    if (mode & FA_CREATE_ALWAYS) {
        mode |= FA_MODIFIED;
    }
    fp->dir_sect = d.sect;
    fp->dir_ofs = WORD(d.dptr % SS);
    fp->obj.sclust = d.item_clust;
    fp->obj.objsize = d.item_size;
    fp->obj.attr = BYTE(attr);
    fp->obj.stat = d.item_stat;
    // The container's start, size and state are kept along with the set's offset, so
    // exfat_sync_file can reach the set again without the path.
    fp->obj.c_scl = d.obj.sclust;
    fp->obj.c_size = DWORD(d.obj.objsize);
    fp->obj.c_stat = d.obj.stat;
    fp->obj.c_ofs = d.blk_ofs;
    fp->valid = d.item_valid;
    fp->obj.lockid = inc_lock(&d, write ? fp : nullptr);
    if (fp->obj.lockid == 0) {
        return FR_INT_ERR;
    }
    // The volume pointer is set after the lock is held. If the seek below fails, the lock is given
    // back and the pointer cleared, which leaves the file object closed.
    fp->obj.fs = fs;
    fp->obj.id = fs->id;
    fp->flag = mode;
    fp->err = 0;
    fp->fptr = 0;
    fp->clust = 0;
    fp->sect = 0;
    fp->cltbl = nullptr;
    if ((mode & FA_SEEKEND) && fp->obj.objsize > 0) {
        res = f_lseek(fp, fp->obj.objsize);
        if (res != FR_OK) {
            dec_lock(fp->obj.lockid);
            fp->obj.fs = nullptr;
        }
    }
    return res;
}

// Works on a local object and copies it to *dp on success, so a failed call leaves the caller's
// object as it was. A missing last segment is reported as FR_NO_PATH, since a directory was asked
// for.
FRESULT exfat_opendir(FATFS *fs, FF_DIR *dp, const TCHAR *path) {
    FF_DIR d;
    name_t name;
    root_dir(d, fs);
    FRESULT res = follow(&d, path, name);
    // With NS_NONAME the walk already ended in the directory itself. Otherwise d stands at the
    // entry set in the parent and has to be turned into the directory it names.
    if (res == FR_OK && !(name.flags & NS_NONAME)) {
        if (entry_attr(&d) & AM_DIR) {
            FFOBJID obj;
            object_of_entry(d, obj);
            d.obj = obj;
        } else {
            res = FR_NO_PATH;
        }
    }
    if (res == FR_OK) {
        res = dir_sdi(&d, 0);
    }
    if (res == FR_NO_FILE) {
        res = FR_NO_PATH;
    }
    if (res == FR_OK) {
        d.obj.id = fs->id;
        *dp = d;
    }
    return res;
}

// A null fno rewinds the directory. The end is reported as success with an empty name, so callers
// test fname[0].
FRESULT exfat_readdir(FF_DIR *dp, FILINFO *fno) {
    if (!fno) {
        return dir_sdi(dp, 0);
    }
    WCHAR lfn[FF_MAX_LFN + 1];
    UINT len;
    FRESULT res = exfat_dir_read(dp, false, lfn, len);
    if (res == FR_NO_FILE) {
        fno->fname[0] = 0;
        fno->altname[0] = 0;
        return FR_OK;
    }
    if (res != FR_OK) {
        return res;
    }
    fileinfo(dp, lfn, len, fno);
    // Steps off the file entry so that the next call does not find it again. That call starts
    // among the set's secondary entries and passes over them, as it looks for file entries only.
    res = dir_next(dp, false);
    return res == FR_NO_FILE ? FR_OK : res;
}

FRESULT exfat_stat(FATFS *fs, const TCHAR *path, FILINFO *fno) {
    FF_DIR d;
    name_t name;
    FRESULT res = find_entry(fs, d, name, path);
    if (res == FR_OK && fno) {
        // The name as stored, which may differ in case from the one asked for.
        position start = here(&d);
        UINT len;
        bool ok;
        // This overwrites the name from the path with the stored one. The position is restored
        // afterwards because fileinfo takes attributes and time from the file entry.
        if ((res = read_set(&d, name.lfn, len, ok)) != FR_OK) {
            return res;
        }
        go(&d, start);
        if ((res = dir_load(&d)) != FR_OK) {
            return res;
        }
        fileinfo(&d, name.lfn, ok ? len : 0, fno);
    }
    return res;
}

// Relies on the walk's FR_NO_FILE result: d is then the parent and name holds the new name. Any
// other failure, such as a missing parent, is passed on.
FRESULT exfat_mkdir(FATFS *fs, const TCHAR *path) {
    FF_DIR d;
    name_t name;
    root_dir(d, fs);
    FRESULT res = follow(&d, path, name);
    if (res == FR_OK) {
        return FR_EXIST;
    }
    if (res != FR_NO_FILE) {
        return res;
    }
    FFOBJID obj = {};
    obj.fs = fs;
    DWORD dcl;
    if ((res = exfat_create_chain(&obj, 0, dcl)) != FR_OK) {
        return res;
    }
    // Start and size are set before anything can fail, because exfat_remove_chain computes the
    // clusters of a contiguous object from them when the new directory has to be undone.
    obj.sclust = dcl;
    obj.objsize = FSIZE_t(fs->csize) * SS;
    // The cluster is cleared before an entry set points to it, so the directory starts out with
    // end markers.
    res = dir_clear(fs, dcl);
    if (res == FR_OK) {
        set_fields f = {AM_DIR, dcl, obj.objsize, obj.objsize, OBJ_CONTIG, nullptr};
        res = register_set(&d, name, f);
    }
    if (res == FR_OK) {
        return sync_fs(fs);
    }
    exfat_remove_chain(&obj, dcl, 0);
    return res;
}

FRESULT exfat_unlink(FATFS *fs, const TCHAR *path) {
    FF_DIR d;
    name_t name;
    FRESULT res = find_entry(fs, d, name, path);
    if (res != FR_OK) {
        return res;
    }
    // Read while the file entry is still in the window; the emptiness check below loads other
    // sectors.
    WORD attr = entry_attr(&d);
    if (attr & AM_RDO) {
        return FR_DENIED;
    }
    if ((res = chk_lock(&d, lock_use::change)) != FR_OK) {
        return res;
    }
    if (attr & AM_DIR) {
        if (d.item_clust == 0) {
            return FR_INT_ERR;
        }
        // The current directory is refused, since the volume object would go on pointing at freed
        // clusters.
        if (d.item_clust == fs->cdir) {
            return FR_DENIED;
        }
        FFOBJID obj;
        object_of_entry(d, obj);
        bool empty;
        if ((res = dir_is_empty(fs, obj, empty)) != FR_OK) {
            return res;
        }
        if (!empty) {
            return FR_DENIED;
        }
    }
    // Copied out so that the clusters can be freed after the set is gone. In this order a failure
    // in between leaves clusters marked in use without an owner, and not an entry that names
    // clusters free for others.
    DWORD cl = d.item_clust;
    FSIZE_t size = d.item_size;
    BYTE stat = d.item_stat;
    if ((res = remove_set(&d)) != FR_OK || (res = free_object(fs, cl, size, stat)) != FR_OK) {
        return res;
    }
    return sync_fs(fs);
}

// Moves the entry set and leaves the data clusters alone: a new set with the same start, size and
// state is written, then the old one is removed. The new set comes first, so a failure between the
// two leaves both names and not none.
FRESULT exfat_rename(FATFS *fs, const TCHAR *path_old, const TCHAR *path_new) {
    FF_DIR dold;
    name_t name;
    FRESULT res = find_entry(fs, dold, name, path_old);
    if (res == FR_OK) {
        res = chk_lock(&dold, lock_use::change);
    }
    if (res != FR_OK) {
        return res;
    }
    BYTE times[xe::acc_utc + 1 - xe::crt_time];
    // Copied now because resolving the new path moves the window away from the old entry.
    memcpy(times, dir_entry(&dold) + xe::crt_time, sizeof times);
    WORD attr = entry_attr(&dold);
    bool is_dir = attr & AM_DIR;
    set_fields f = {WORD(attr | (is_dir ? 0 : AM_ARC)), dold.item_clust, dold.item_size, dold.item_valid,
                    dold.item_stat, times};
    FF_DIR dnew;
    root_dir(dnew, fs);
    bool inside = false;
    // Only a directory is watched, as a file cannot contain its own target. name is reused and
    // from here on holds the new name.
    res = follow(&dnew, path_new, name, is_dir ? dold.item_clust : 0, &inside);
    if (res == FR_OK) {
        // Finding the old entry again is a change of case only: register anew.
        bool same = !(name.flags & NS_NONAME) && dnew.obj.sclust == dold.obj.sclust && dnew.blk_ofs == dold.blk_ofs;
        res = same ? FR_NO_FILE : FR_EXIST;
    }
    if (res != FR_NO_FILE) {
        return res;
    }
    // A directory cannot move into its own subtree.
    if (inside) {
        return FR_INVALID_NAME;
    }
    if ((res = register_set(&dnew, name, f)) != FR_OK) {
        return res;
    }
    // The directory may have grown: the old set stays where it was.
    if (dnew.obj.sclust == dold.obj.sclust) {
        // Both objects describe one directory, but register_set updated only dnew. Growth may have
        // replaced the contiguous run by a FAT chain, and dold would then look for the old set
        // with an outdated state.
        dold.obj.objsize = dnew.obj.objsize;
        dold.obj.stat = dnew.obj.stat;
    }
    if ((res = remove_set(&dold)) != FR_OK) {
        return res;
    }
    // A moved current directory is now held by another set.
    if (is_dir && f.clust == fs->cdir) {
        fs->cdc_scl = dnew.obj.sclust;
        fs->cdc_size = DWORD(dnew.obj.objsize);
        fs->cdc_stat = dnew.obj.stat;
        fs->cdc_ofs = dnew.blk_ofs;
    }
    return sync_fs(fs);
}

// Sets the change time from fno, and through update_set the access time as well. The creation time
// stays.
FRESULT exfat_utime(FATFS *fs, const TCHAR *path, const FILINFO *fno) {
    FF_DIR d;
    name_t name;
    FRESULT res = find_entry(fs, d, name, path);
    if (res != FR_OK) {
        return res;
    }
    set_update u;
    u.mtime = true;
    u.mtime_value = DWORD(fno->fdate) << 16 | fno->ftime;
    FF_DIR c = d;
    if ((res = update_set(c, d.blk_ofs, u)) != FR_OK) {
        return res;
    }
    return sync_fs(fs);
}

FRESULT exfat_chmod(FATFS *fs, const TCHAR *path, BYTE attr, BYTE mask) {
    FF_DIR d;
    name_t name;
    FRESULT res = find_entry(fs, d, name, path);
    if (res != FR_OK) {
        return res;
    }
    // Limits the change to the four attributes a caller may set, so the directory bit cannot be
    // switched.
    mask &= AM_RDO | AM_HID | AM_SYS | AM_ARC;
    set_update u;
    u.attr = true;
    // Bits in the mask come from attr, the others from the entry. With attr AM_RDO and mask AM_RDO
    // | AM_HID, an entry with AM_HID | AM_ARC ends up with AM_RDO | AM_ARC.
    u.attr_value = WORD((attr & mask) | (entry_attr(&d) & ~mask));
    FF_DIR c = d;
    if ((res = update_set(c, d.blk_ofs, u)) != FR_OK) {
        return res;
    }
    return sync_fs(fs);
}

// Builds and walks the new path in a local buffer and changes the volume object only after each
// check has passed, so a failed call keeps the old current directory. A result too long for the
// buffer gives FR_NOT_ENOUGH_CORE.
FRESULT exfat_chdir(FATFS *fs, const TCHAR *path) {
    // The new current directory's path, made from the old one.
    char full[FF_CDIR_BUF];
    UINT n = 1;
    full[0] = '/';
    full[1] = 0;
    if (!is_sep(*path) && !join_path(full, n, sizeof full, fs->cdir_path)) {
        return FR_NOT_ENOUGH_CORE;
    }
    if (!join_path(full, n, sizeof full, path)) {
        return FR_NOT_ENOUGH_CORE;
    }
    FF_DIR d;
    name_t name;
    root_dir(d, fs);
    // The joined path is absolute and free of "." and "..", so it can go to walk() directly.
    FRESULT res = walk(&d, full, name, 0, nullptr);
    if (res == FR_NO_FILE) {
        return FR_NO_PATH;
    }
    if (res != FR_OK) {
        return res;
    }
    FFOBJID obj;
    // The result is the root, which has no entry set, so the walk's own object is taken with its
    // container fields at zero.
    if (name.flags & NS_NONAME) {
        obj = d.obj;
    } else {
        if (!(entry_attr(&d) & AM_DIR)) {
            return FR_NO_PATH;
        }
        object_of_entry(d, obj);
    }
    fs->cdir = obj.sclust;
    fs->cdir_size = obj.objsize;
    fs->cdir_stat = obj.stat;
    fs->cdc_scl = obj.c_scl;
    fs->cdc_size = obj.c_size;
    fs->cdc_stat = obj.c_stat;
    fs->cdc_ofs = obj.c_ofs;
    memcpy(fs->cdir_path, full, n + 1);
    return FR_OK;
}

// The path is kept as text since the volume was mounted, so no directory is read. len counts the
// NUL: "/a" needs 3.
FRESULT exfat_getcwd(FATFS *fs, TCHAR *buff, UINT len) {
    UINT n = UINT(strlen(fs->cdir_path));
    if (!buff || n + 1 > len) {
        return FR_NOT_ENOUGH_CORE;
    }
    memcpy(buff, fs->cdir_path, n + 1);
    return FR_OK;
}

namespace {

// The volume label entry of the root, or FR_NO_FILE with dp at the end.
FRESULT find_label(FATFS *fs, FF_DIR &d) {
    root_dir(d, fs);
    FRESULT res = dir_sdi(&d, 0);
    UINT n;
    if (res == FR_OK) {
        res = exfat_dir_read(&d, true, nullptr, n);
    }
    return res;
}

} // namespace

// Either output may be null and is then skipped. A volume without a label entry gives an empty
// string and success, and so does a label that does not fit the buffer in UTF-8.
FRESULT exfat_getlabel(FATFS *fs, TCHAR *label, DWORD *vsn) {
    FRESULT res;
    if (label) {
        FF_DIR d;
        res = find_label(fs, d);
        label[0] = 0;
        if (res == FR_OK) {
            const BYTE *e = dir_entry(&d);
            // The stored length is limited to the array's size before the copy, as it comes from
            // the volume.
            UINT n = e[xe::label_len] < xe::label_max ? e[xe::label_len] : xe::label_max;
            WCHAR w[xe::label_max];
            for (UINT i = 0; i < n; i++) {
                w[i] = ld16(e + xe::label_chars + 2 * i);
            }
            if (!utf16_to_utf8(w, n, label, FF_LABEL_BUF)) {
                label[0] = 0;
            }
        } else if (res == FR_NO_FILE) {
            res = FR_OK;
        }
        if (res != FR_OK) {
            return res;
        }
    }
    if (vsn) {
        if ((res = move_window(fs, fs->volbase)) != FR_OK) {
            return res;
        }
        *vsn = ld32(fs->win + xb::serial);
    }
    return FR_OK;
}

FRESULT exfat_setlabel(FATFS *fs, const TCHAR *label) {
    WCHAR w[xe::label_max];
    UINT n = 0;
    // No step in the loop header: utf8_decode moves p past the character it returns. Everything is
    // checked before the volume is touched, so an invalid label changes nothing.
    for (const char *p = label; *p;) {
        DWORD c = utf8_decode(p);
        if (c == 0xFFFFFFFF || c < 0x20 || (c < 0x80 && strchr("\"*/:<>?\\|\x7F", int(c)))) {
            return FR_INVALID_NAME;
        }
        // Characters from 0x10000 up take two UTF-16 units, and the limit counts units. U+1F600
        // becomes 0xD83D and 0xDE00.
        UINT units = c >= 0x10000 ? 2 : 1;
        if (n + units > xe::label_max) {
            return FR_INVALID_NAME;
        }
        if (units == 2) {
            c -= 0x10000;
            w[n++] = WCHAR(0xD800 + (c >> 10));
            w[n++] = WCHAR(0xDC00 + (c & 0x3FF));
        } else {
            w[n++] = WCHAR(c);
        }
    }
    FF_DIR d;
    FRESULT res = find_label(fs, d);
    if (res == FR_NO_FILE) {
        // An empty label on a volume without a label entry needs no write. If there is an entry,
        // it stays in place and its length becomes 0.
        if (n == 0) {
            return FR_OK;
        }
        root_dir(d, fs);
        // The label takes a single entry anywhere in the root, which may grow for it.
        res = alloc_entries(&d, 1);
    }
    if (res != FR_OK) {
        return res;
    }
    if ((res = dir_load(&d)) != FR_OK) {
        return res;
    }
    BYTE *e = dir_entry(&d);
    memset(e, 0, de::size);
    e[xe::type] = xe::label;
    e[xe::label_len] = BYTE(n);
    for (UINT i = 0; i < n; i++) {
        st16(e + xe::label_chars + 2 * i, w[i]);
    }
    fs->wflag = 1;
    return sync_fs(fs);
}

// ---- formatting ----

namespace {

// The up-case table written by f_mkfs: the library's own case mapping over
// the whole range of UTF-16 units, runs of units that map to themselves
// written as 0xFFFF and the run's length.
struct upcase_writer {
    // Gives the table's words one by one (false at the end).
    DWORD code = 0;
    // State between calls: a run is given out as two words, and pending_len says that its length
    // is due next. code moves on only with that second word.
    DWORD run_left = 0;
    bool pending_len = false;

    bool next(WORD &w) {
        if (pending_len) {
            pending_len = false;
            w = WORD(run_left);
            code += run_left;
            run_left = 0;
            return true;
        }
        if (code > 0xFFFF) {
            return false;
        }
        DWORD run = 0;
        // Measures how many units from code on map to themselves. The limit of 0xFFFF keeps the
        // length within one word; a longer run would go on in a second pair.
        while (code + run <= 0xFFFF && wtoupper(WCHAR(code + run)) == code + run && run < 0xFFFF) {
            run++;
        }
        // A short run is cheaper written out; the unit 0xFFFF itself is
        // always in a run, so it never appears as a mapping.
        if (run >= 2 || code + run > 0xFFFF || (run == 1 && code == 0xFFFF)) {
            run_left = run;
            pending_len = true;
            w = 0xFFFF;
            return true;
        }
        w = wtoupper(WCHAR(code));
        code++;
        return true;
    }
};

FRESULT write_sectors(void *drv, const BYTE *buf, LBA_t sect, UINT n) {
    return disk_result(disk_write(drv, buf, sect, n));
}

// The buffer is cleared once and written repeatedly, so it is all zero afterwards for its nbuf
// sectors. nbuf must be at least 1, or the loop would make no progress.
FRESULT zero_sectors(void *drv, BYTE *buf, UINT nbuf, LBA_t sect, DWORD n) {
    memset(buf, 0, nbuf * SS);
    while (n > 0) {
        UINT c = n < nbuf ? UINT(n) : nbuf;
        FRESULT res = write_sectors(drv, buf, sect, c);
        if (res != FR_OK) {
            return res;
        }
        sect += c;
        n -= c;
    }
    return FR_OK;
}

DWORD align_up(DWORD v, DWORD a) { return (v + a - 1) / a * a; }

} // namespace

// Writes the volume from the inside out: FAT, bitmap, up-case table, root directory, then the boot
// regions. Positions are in sectors, with b_vol added for the device and left out in the boot
// sector. buf must hold nbuf sectors, and its contents are lost.
FRESULT exfat_mkfs(void *drv, LBA_t b_vol, DWORD sz_vol, DWORD spc, DWORD blk, BYTE *buf, UINT nbuf) {
    if (spc == 0) {
        // Clusters of 4 KiB up to 256 MiB, 32 KiB up to 32 GiB, 128 KiB above.
        spc = sz_vol < 0x80000 ? 8 : sz_vol < 0x4000000 ? 64 : 256;
    }
    if (spc > 32768) {
        return FR_INVALID_PARAMETER;
    }
    UINT spc_shift = 0;
    // The boot sector stores the cluster size as a shift, so spc has to be a power of two: 64
    // gives 6.
    while ((1u << spc_shift) < spc) {
        spc_shift++;
    }
    DWORD align = blk > 1 ? blk : 1;
    // FAT after both boot regions, the cluster heap on a cluster (and erase block) boundary.
    DWORD fat_off = align_up(b_vol + 2 * xb::region_sectors, align < 32 ? 32 : align) - b_vol;
    if (sz_vol <= fat_off + 2 * spc) {
        return FR_MKFS_ABORTED;
    }
    // An upper bound that ignores the FAT's own space. The real count depends on the FAT's length
    // and can only be smaller, so a FAT sized for this one has entries enough.
    DWORD max_clst = (sz_vol - fat_off) / spc;
    DWORD fat_len = DWORD((uint64_t(max_clst) + 2) * 4 + SS - 1) / SS;
    DWORD heap_align = spc > align ? spc : align;
    uint64_t heap64 = align_up(b_vol + fat_off + fat_len, heap_align) - b_vol;
    if (heap64 >= sz_vol) {
        return FR_MKFS_ABORTED;
    }
    DWORD heap = DWORD(heap64);
    DWORD n_clst = (sz_vol - heap) / spc;
    if (n_clst < 16 || n_clst > 0xFFFFFFF5) {
        return FR_MKFS_ABORTED;
    }
    DWORD bcs = spc * SS;
    DWORD bitmap_bytes = (n_clst + 7) / 8;
    DWORD bitmap_clst = (bitmap_bytes + bcs - 1) / bcs;
    // The up-case table's size and checksum.
    DWORD up_bytes = 0, up_sum = 0;
    {
        upcase_writer uw;
        WORD w;
        while (uw.next(w)) {
            BYTE b2[2] = {BYTE(w), BYTE(w >> 8)};
            up_sum = table_sum(up_sum, b2, 2);
            up_bytes += 2;
        }
    }
    DWORD up_clst = (up_bytes + bcs - 1) / bcs;
    // The three system objects lie one after another from cluster 2. The FAT and bitmap code below
    // depends on this order without gaps.
    DWORD first_bitmap = 2, first_up = first_bitmap + bitmap_clst, root = first_up + up_clst;
    DWORD used = bitmap_clst + up_clst + 1;
    if (used >= n_clst) {
        return FR_MKFS_ABORTED;
    }
    LBA_t fat = b_vol + fat_off;
    LBA_t data = b_vol + heap;
    FRESULT res;

    // The FAT: the two reserved entries and the chains of the three system objects.
    if ((res = zero_sectors(drv, buf, nbuf, fat, fat_len)) != FR_OK) {
        return res;
    }
    {
        DWORD entry = 0;
        LBA_t sect = fat;
        memset(buf, 0, SS);
        auto put = [&](DWORD v) -> FRESULT {
            // Entry 130 goes to slot 130 % 128 = 2, at byte 8 of the second FAT sector. A sector
            // is written as soon as its last slot is filled, and the buffer is cleared for the
            // next.
            st32(buf + entry % (SS / 4) * 4, v);
            entry++;
            if (entry % (SS / 4) == 0) {
                FRESULT r = write_sectors(drv, buf, sect++, 1);
                memset(buf, 0, SS);
                return r;
            }
            return FR_OK;
        };
        res = put(0xFFFFFFF8);
        if (res == FR_OK) {
            res = put(0xFFFFFFFF);
        }
        const DWORD runs[3][2] = {{first_bitmap, bitmap_clst}, {first_up, up_clst}, {root, 1}};
        for (const auto &r : runs) {
            for (DWORD k = 0; res == FR_OK && k < r[1]; k++) {
                // Each entry names the next cluster, and the last of a run gets the end mark.
                // Entry numbers match cluster numbers because two reserved entries come first and
                // the runs follow each other from 2.
                res = put(k + 1 < r[1] ? r[0] + k + 1 : 0xFFFFFFFF);
            }
        }
        // When the entries ended exactly on a sector boundary, the last sector has been written
        // already.
        if (res == FR_OK && entry % (SS / 4) != 0) {
            res = write_sectors(drv, buf, sect, 1);
        }
        if (res != FR_OK) {
            return res;
        }
    }
    // The allocation bitmap: the system objects' clusters in use.
    for (DWORD s = 0; s < bitmap_clst * spc; s++) {
        memset(buf, 0, SS);
        for (DWORD k = 0; k < bits_per_sector; k++) {
            DWORD bit = s * bits_per_sector + k;
            if (bit < used) {
                buf[k / 8] = BYTE(buf[k / 8] | 1u << (k % 8));
            }
        }
        if ((res = write_sectors(drv, buf, data + (first_bitmap - 2) * spc + s, 1)) != FR_OK) {
            return res;
        }
    }
    // The up-case table.
    {
        upcase_writer uw;
        WORD w;
        DWORD pos = 0;
        LBA_t sect = data + (first_up - 2) * spc;
        memset(buf, 0, SS);
        while (uw.next(w)) {
            st16(buf + pos % SS, w);
            pos += 2;
            if (pos % SS == 0) {
                if ((res = write_sectors(drv, buf, sect++, 1)) != FR_OK) {
                    return res;
                }
                memset(buf, 0, SS);
            }
        }
        // Writes the started sector, then zeros up to the end of the table's last cluster. From
        // pos 5836 the step is 512 - 204 = 308, which lands on 6144, and from there on it is 512
        // each time.
        for (; pos < up_clst * bcs; pos += SS - pos % SS) {
            if ((res = write_sectors(drv, buf, sect++, 1)) != FR_OK) {
                return res;
            }
            memset(buf, 0, SS);
        }
    }
    // The root directory: an empty label, the bitmap and the up-case table.
    LBA_t root_sect = data + (root - 2) * spc;
    // The directory's other sectors are cleared first, so entries after the three written below
    // read as the end of the directory.
    if ((res = zero_sectors(drv, buf, nbuf, root_sect + 1, spc - 1)) != FR_OK) {
        return res;
    }
    memset(buf, 0, SS);
    // The length byte stays 0 from the clearing above, which makes the label empty. find_label
    // later finds this entry, so setting a label needs no new one.
    buf[0] = xe::label;
    BYTE *e = buf + de::size;
    e[xe::type] = xe::bitmap;
    st32(e + xe::sys_clus, first_bitmap);
    st64(e + xe::sys_len, bitmap_bytes);
    e += de::size;
    e[xe::type] = xe::upcase;
    st32(e + xe::upcase_sum, up_sum);
    st32(e + xe::sys_clus, first_up);
    st64(e + xe::sys_len, up_bytes);
    if ((res = write_sectors(drv, buf, root_sect, 1)) != FR_OK) {
        return res;
    }
    // The boot regions, the backup first and the main one last: an
    // interrupted format leaves no boot sector describing the rest.
    DWORD serial = make_volid();
    for (int region = 1; region >= 0; region--) {
        LBA_t base = b_vol + LBA_t(region) * xb::region_sectors;
        DWORD sum = 0;
        for (UINT i = 0; i < xb::region_sectors - 1; i++) {
            memset(buf, 0, SS);
            if (i == 0) {
                memcpy(buf, boot_jump, 3);
                memcpy(buf + xb::fs_name, fs_name, 8);
                st64(buf + xb::partition_offset, b_vol);
                st64(buf + xb::volume_length, sz_vol);
                st32(buf + xb::fat_offset, fat_off);
                st32(buf + xb::fat_length, fat_len);
                st32(buf + xb::heap_offset, heap);
                st32(buf + xb::cluster_count, n_clst);
                st32(buf + xb::root_cluster, root);
                st32(buf + xb::serial, serial);
                st16(buf + xb::revision, 0x0100);
                buf[xb::bytes_shift] = 9;
                buf[xb::spc_shift] = BYTE(spc_shift);
                buf[xb::num_fats] = 1;
                buf[xb::drive_select] = 0x80;
                // Computed in 64 bits, as the product with 100 could exceed 32 bits on a large
                // volume.
                buf[xb::percent_in_use] = BYTE(uint64_t(used) * 100 / n_clst);
                // Not bootable: the code halts.
                buf[xb::boot_code] = 0xF4;
                buf[xb::boot_code + 1] = 0xEB;
                buf[xb::boot_code + 2] = 0xFD;
                st16(buf + bs::signature, 0xAA55);
            } else if (i <= 8) {
                // Stored in little-endian order, this puts 0x55 and 0xAA in the sector's last two
                // bytes. Sectors 1 to 8 get it, and 9 and 10 stay zero.
                st32(buf + SS - 4, 0xAA550000); // extended boot sectors
            }
            // Summed from the buffer as it is written, in the same sector order as exfat_mount
            // reads them back.
            sum = boot_sum(sum, buf, i == 0);
            if ((res = write_sectors(drv, buf, base + i, 1)) != FR_OK) {
                return res;
            }
        }
        // The checksum fills the whole sector, 128 copies of four bytes. The mount compares the
        // first one.
        for (UINT k = 0; k < SS / 4; k++) {
            st32(buf + k * 4, sum);
        }
        if ((res = write_sectors(drv, buf, base + xb::region_sectors - 1, 1)) != FR_OK) {
            return res;
        }
    }
    return FR_OK;
}

} // namespace ff
