// FAT directories and names: short-name rules and ~N numbering, long names
// in UTF-8, case-insensitive lookup, listing, stat, mkdir/rmdir/unlink,
// rename and move, the current directory and relative paths.
#include <gtest/gtest.h>

#include <set>

#include "fatfs/fatfs_support.h"

using namespace fatfs_test;

namespace {

// Gives each test a freshly formatted and mounted RAM disk, drives the FAT library through its
// public calls and checks the outcome. Results are read back through the library and, where the
// on-disk form matters, from raw sectors. What the library holds in memory has to reach the disk
// before such a raw read, and sectors changed behind its back call for a remount. Several tests
// also remount before checking, so that answers come from the disk and not from state the creating
// calls left.
class fatfsDir : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(v.mkfs(FM_ANY | FM_SFD), FR_OK);
        ASSERT_EQ(v.mount(), FR_OK);
    }
    // The root directory's entries in use, straight from the disk (FAT12/16).
    std::vector<std::array<uint8_t, 32>> root_entries() {
        // A change may still sit in the library's sector buffer, so it is written back before the
        // disk is read directly. The volume is mounted anew on the way, which makes file and
        // directory objects opened earlier unusable.
        EXPECT_EQ(f_sync_volume(), FR_OK);
        std::vector<std::array<uint8_t, 32>> out;
        // A 512-byte sector holds 16 entries of 32 bytes, so 512 root entries would fill 32
        // sectors. Long-name entries are returned too, ahead of the short entry they belong to.
        for (UINT s = 0; s < v.fs.n_rootdir / 16; s++) {
            uint8_t sect[512];
            v.disk.read(v.fs.dirbase + s, sect);
            for (UINT i = 0; i < 16; i++) {
                const uint8_t *e = sect + i * 32;
                // A first byte of 0 ends the directory, so nothing after it is in use. 0xE5 marks
                // a deleted entry, which is only stepped over.
                if (e[0] == 0) {
                    return out;
                }
                if (e[0] != 0xE5) {
                    std::array<uint8_t, 32> a;
                    memcpy(a.data(), e, 32);
                    out.push_back(a);
                }
            }
        }
        return out;
    }
    // Writes back the window: f_umount does, and mounting again is cheap.
    FRESULT f_sync_volume() {
        FRESULT r = f_umount(&v.fs);
        return r == FR_OK ? v.mount() : r;
    }
    // 20000 sectors in 2-sector clusters give just under 10000 clusters, between the FAT12 limit
    // of 4084 and the FAT16 limit of 65524. root_entries depends on this, as a FAT32 root is a
    // cluster chain.
    Volume v{20000}; // FAT16: fixed root directory, 2-sector clusters
    FATFS *fs() { return &v.fs; }
};

// Each row is created alone in the root and deleted at the end, so the entry count belongs to that
// one name. A wholly lower-case base or extension needs only a flag: readme.TXT is stored as
// README.TXT with 0x08. Readme.txt mixes cases within its base and so takes a long-name entry.
TEST_F(fatfsDir, ShortNamesFollowTheCaseAndCharacterRules) {
    struct Case {
        const char *name;    // as created
        const char *listed;  // as f_readdir returns it
        const char *altname; // the short name as stored
        UINT entries;        // directory entries used (long-name entries + 1)
        BYTE nt;             // lower-case flags of the short entry
    } cases[] = {
        {"README.TXT", "README.TXT", "README.TXT", 1, 0},
        {"readme.txt", "readme.txt", "README.TXT", 1, 0x18},
        {"README.txt", "README.txt", "README.TXT", 1, 0x10},
        {"readme.TXT", "readme.TXT", "README.TXT", 1, 0x08},
        {"Readme.txt", "Readme.txt", "README.TXT", 2, 0},
        {"ABCDEFGH.IJK", "ABCDEFGH.IJK", "ABCDEFGH.IJK", 1, 0},
        {"NOEXT", "NOEXT", "NOEXT", 1, 0},
        {"name.", "name", "NAME", 1, 0x08},
        {"ABCDEFGHI.TXT", "ABCDEFGHI.TXT", "ABCDEF~1.TXT", 2, 0},
        {"a.b.c", "a.b.c", "AB~1.C", 2, 0},
        {"long file name.text", "long file name.text", "LONGFI~1.TEX", 3, 0},
        {"x+y=z;[1].txt", "x+y=z;[1].txt", "X_Y_Z_~1.TXT", 2, 0},
        {".hidden", ".hidden", "HIDDEN~1", 2, 0},
        {"trailing dots and spaces. . ", "trailing dots and spaces", "TRAILI~1", 3, 0},
        {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt", "CAF\xc3\x89.TXT", 2, 0},       // é has an upper-case code
        {"\xe6\x97\xa5\xe6\x9c\xac.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt", "__~1.TXT", 2, 0}, // no codes
        {"\xf0\x9f\x90\x8d", "\xf0\x9f\x90\x8d", "_~1", 2, 0},             // a surrogate pair is one character
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(write_file(fs(), std::string("/") + c.name, "x"), FR_OK);
        auto entries = root_entries();
        ASSERT_EQ(entries.size(), c.entries);
        // The short entry follows its long-name entries, so it is the last one. Byte 12 holds the
        // case flags: 0x08 for the base, 0x10 for the extension, 0x18 for both.
        EXPECT_EQ(entries.back()[12], c.nt);
        // Long-name entries carry the short name's checksum.
        uint8_t sum = 0;
        for (int i = 0; i < 11; i++) {
            // Rotates the 8-bit sum right by one, then adds the next of the 11 name bytes: a sum
            // of 0x01 becomes 0x80 before the addition. The cast drops the carry.
            sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + entries.back()[i]);
        }
        for (size_t i = 0; i + 1 < entries.size(); i++) {
            EXPECT_EQ(entries[i][11], 0x0F);
            EXPECT_EQ(entries[i][13], sum);
            // Long-name entries are stored last part first, and the first one on disk also has
            // 0x40 set. A name needing two of them gives 0x42, 0x01 and then the short entry.
            EXPECT_EQ(entries[i][0], (entries.size() - 1 - i) | (i == 0 ? 0x40 : 0));
        }
        DIR d;
        FILINFO fno;
        ASSERT_EQ(f_opendir(fs(), &d, "/"), FR_OK);
        ASSERT_EQ(f_readdir(&d, &fno), FR_OK);
        EXPECT_STREQ(fno.fname, c.listed);
        EXPECT_STREQ(fno.altname, c.altname);
        // The end of a directory is no error: the call succeeds and hands back an empty name.
        ASSERT_EQ(f_readdir(&d, &fno), FR_OK);
        EXPECT_STREQ(fno.fname, "");
        ASSERT_EQ(f_closedir(&d), FR_OK);
        // Found by either name, in any case.
        EXPECT_EQ(f_stat(fs(), c.altname, &fno), FR_OK);
        EXPECT_STREQ(fno.fname, c.listed);
        ASSERT_EQ(f_unlink(fs(), c.listed), FR_OK);
    }
}

TEST_F(fatfsDir, ForeignShortEntriesMatchWhateverTheirCase) {
    // Entries as other systems may leave them: a leading 0xE5 character
    // (σ) stored as 0x05, and lower-case letters in the short name itself.
    uint8_t sect[512] = {};
    // 0xE5 as a first byte would mark the entry deleted, which is why 0x05 is stored for it. The
    // literal is split because the hex escape would otherwise take in the following A, B and C as
    // digits.
    memcpy(sect, "\x05" "ABC    TXT", 11);
    sect[11] = AM_ARC;
    memcpy(sect + 32, "lower   txt", 11);
    sect[32 + 11] = AM_ARC;
    // Overwrites the whole first root sector. The zeros after the second entry end the directory,
    // and the remount drops whatever the library had buffered from before.
    v.disk.write(v.fs.dirbase, sect);
    ASSERT_EQ(v.remount(), FR_OK);
    EXPECT_EQ(list_dir(fs(), "/"), (std::vector<std::string>{"\xcf\x83" "ABC.TXT", "lower.txt"}));
    FILINFO fno;
    EXPECT_EQ(f_stat(fs(), "\xcf\x83" "abc.txt", &fno), FR_OK);
    EXPECT_EQ(f_stat(fs(), "\xce\xa3" "ABC.TXT", &fno), FR_OK) << "σ and Σ are one letter";
    EXPECT_EQ(f_stat(fs(), "LOWER.TXT", &fno), FR_OK);
    EXPECT_STREQ(fno.fname, "lower.txt");
}

// Creates 14 names that shorten to the same LONGNA base, so the generated part has to keep them
// apart. File i holds the text of i, which later shows which file a short name opened.
TEST_F(fatfsDir, NumberedShortNamesStayUniqueAndAddressable) {
    std::vector<std::string> alts;
    for (int i = 0; i < 14; i++) {
        std::string name = "/Long Name Test " + std::to_string(i) + ".txt";
        ASSERT_EQ(write_file(fs(), name, std::to_string(i)), FR_OK);
        FILINFO fno;
        ASSERT_EQ(f_stat(fs(), name.c_str(), &fno), FR_OK);
        alts.push_back(fno.altname);
    }
    EXPECT_EQ(alts[0], "LONGNA~1.TXT");
    EXPECT_EQ(alts[3], "LONGNA~4.TXT");
    // Later ones mix in a hash of the long name: LO + 4 hex digits + ~N,
    // numbered from 1 again.
    EXPECT_EQ(alts[4].substr(6), "~1.TXT");
    for (size_t i = 4; i < alts.size(); i++) {
        EXPECT_EQ(alts[i].substr(0, 2), "LO") << alts[i];
        // Two letters and four hex digits fill indexes 0 to 5, so the tilde sits at 6 and one
        // digit after it completes the eight characters.
        EXPECT_EQ(alts[i].find('~'), 6u) << alts[i];
    }
    std::set<std::string> unique(alts.begin(), alts.end());
    EXPECT_EQ(unique.size(), alts.size());
    // Each short name opens its own file.
    for (size_t i = 0; i < alts.size(); i++) {
        EXPECT_EQ(read_file(fs(), "/" + alts[i]), std::to_string(i)) << alts[i];
    }
    // A freed number is used again.
    ASSERT_EQ(f_unlink(fs(), "/Long Name Test 1.txt"), FR_OK);
    // Name 0 took ~1 and name 1 took ~2, so deleting name 1 leaves ~2 as the lowest free number
    // for the next name with this base.
    ASSERT_EQ(write_file(fs(), "/Long Name Test again.txt", ""), FR_OK);
    FILINFO fno;
    ASSERT_EQ(f_stat(fs(), "/Long Name Test again.txt", &fno), FR_OK);
    EXPECT_STREQ(fno.altname, "LONGNA~2.TXT");
    // An explicit short name that a generated one already took is that file.
    ASSERT_EQ(f_stat(fs(), "/longna~1.txt", &fno), FR_OK);
    EXPECT_STREQ(fno.fname, "Long Name Test 0.txt");
}

// Each file holds its own name as content, so a read under the other spelling shows that the right
// file was found. The 255-character row is the longest name allowed and spans 20 long-name entries
// of 13 units.
TEST_F(fatfsDir, LongNamesKeepUtf8AndCaseAndFoldCaseForLookup) {
    struct Case {
        std::string created, looked_up;
    } cases[] = {
        {"\xc3\x9c" "ber Gr\xc3\xb6\xc3\x9f" "e.txt", "\xc3\xbc" "BER GR\xc3\x96\xc3\x9f" "E.TXT"}, // Über Größe
        {"\xce\xa3\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82", "\xcf\x83\xce\x8a\xce\xa3\xce\xa5\xce\xa6\xce\x9f\xce\xa3"}, // Σίσυφος / σΊΣΥΦΟΣ
        {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.txt", "\xd0\xbf\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2.TXT"}, // Привет
        {"emoji \xf0\x9f\x90\x8d name", "EMOJI \xf0\x9f\x90\x8d NAME"},
        {std::string(255, 'n'), std::string(255, 'N')},
        {std::string(13, 'x'), std::string(13, 'X')}, // exactly one full long-name entry, no terminator
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.created.substr(0, 40));
        ASSERT_EQ(write_file(fs(), "/" + c.created, c.created), FR_OK);
        ASSERT_EQ(v.remount(), FR_OK);
        FILINFO fno;
        ASSERT_EQ(f_stat(fs(), ("/" + c.looked_up).c_str(), &fno), FR_OK);
        EXPECT_EQ(std::string(fno.fname), c.created) << "stored case comes back";
        EXPECT_EQ(read_file(fs(), "/" + c.looked_up), c.created);
        FIL f;
        // FA_CREATE_NEW has to collide in spite of the different case. The open fails, so there is
        // nothing to close.
        EXPECT_EQ(f_open(fs(), &f, ("/" + c.looked_up).c_str(), FA_WRITE | FA_CREATE_NEW), FR_EXIST);
        ASSERT_EQ(f_unlink(fs(), ("/" + c.created).c_str()), FR_OK);
    }
    // The emoji is stored as a surrogate pair.
    ASSERT_EQ(write_file(fs(), "/\xf0\x9f\x90\x8d", ""), FR_OK);
    auto e = root_entries();
    ASSERT_EQ(e.size(), 2u);
    // UTF-16 units are stored low byte first from byte 1. U+1F40D less 0x10000 is 0xF40D: its
    // upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x0D, give 0xDC0D. A zero unit then
    // ends the name and 0xFFFF fills the rest.
    EXPECT_EQ(e[0][1] | e[0][2] << 8, 0xD83D);
    EXPECT_EQ(e[0][3] | e[0][4] << 8, 0xDC0D);
    EXPECT_EQ(e[0][5] | e[0][6] << 8, 0x0000);
    EXPECT_EQ(e[0][7] | e[0][8] << 8, 0xFFFF);
}

TEST_F(fatfsDir, ALongNameTooWideForTheBufferIsListedByItsShortName) {
    // 200 × é is 200 UTF-16 units but 400 bytes of UTF-8.
    std::string name;
    for (int i = 0; i < 200; i++) {
        name += "\xc3\xa9";
    }
    ASSERT_EQ(write_file(fs(), "/" + name, "wide"), FR_OK);
    auto names = list_dir(fs(), "/");
    ASSERT_EQ(names.size(), 1u);
    // Six times É and ~1 fill the eight-character base. Each É is one byte in the directory entry
    // but two in this UTF-8 string.
    EXPECT_EQ(names[0], "\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89~1");
    EXPECT_EQ(read_file(fs(), "/" + names[0]), "wide") << "the short name opens it";
    EXPECT_EQ(read_file(fs(), "/" + name), "wide");
}

TEST_F(fatfsDir, InvalidNamesAreRefused) {
    // The first row has forbidden and control characters, then names with nothing left once
    // trailing dots and spaces are dropped. The second is malformed UTF-8: a byte that never
    // occurs, overlong forms of / and U+0080, the surrogate U+D800, a sequence cut short, and
    // U+110000, one past the last code point.
    const char *bad[] = {
        "a*b", "a?b", "a:b", "a<b", "a>b", "a|b", "a\"b", "a\x01z", "a\x7f", "...", " ", "",
        "\xff", "\xc0\xaf", "\xe0\x82\x80", "\xed\xa0\x80", "\xe2\x82", "\xf4\x90\x80\x80",
    };
    for (const char *name : bad) {
        std::string path = std::string("/") + name;
        EXPECT_EQ(write_file(fs(), path, ""), FR_INVALID_NAME) << path;
        // With an empty name the path is just the root. f_mkdir finds that it exists, while
        // opening it as a file is an invalid name.
        EXPECT_EQ(f_mkdir(fs(), path.c_str()), *name ? FR_INVALID_NAME : FR_EXIST) << path;
    }
    EXPECT_EQ(write_file(fs(), "/" + std::string(256, 'n'), ""), FR_INVALID_NAME);
    std::string snakes;
    for (int i = 0; i < 128; i++) {
        snakes += "\xf0\x9f\x90\x8d"; // 256 UTF-16 units
    }
    // 128 characters are within 255, but each takes two UTF-16 units, and 256 is one too many.
    EXPECT_EQ(write_file(fs(), "/" + snakes, ""), FR_INVALID_NAME);
    EXPECT_TRUE(list_dir(fs(), "/").empty());
}

TEST_F(fatfsDir, ListingAndStatReportEntries) {
    ASSERT_EQ(f_mkdir(fs(), "/lib"), FR_OK);
    ASSERT_EQ(write_file(fs(), "/code.py", "print(1)\n"), FR_OK);
    ASSERT_EQ(write_file(fs(), "/lib/Module One.py", pattern(3000, 1)), FR_OK);
    // The fourth argument selects which bits change and the third gives their values, so the
    // archive bit set on creation stays and shows up below.
    ASSERT_EQ(f_chmod(fs(), "/code.py", AM_HID | AM_SYS, AM_HID | AM_SYS), FR_OK);
    EXPECT_EQ(list_dir(fs(), "/"), (std::vector<std::string>{"lib", "code.py"}));
    EXPECT_EQ(list_dir(fs(), "/lib"), std::vector<std::string>{"Module One.py"}) << "no dot entries";
    DIR d;
    FILINFO fno;
    ASSERT_EQ(f_opendir(fs(), &d, "/"), FR_OK);
    ASSERT_EQ(f_readdir(&d, &fno), FR_OK);
    EXPECT_EQ(fno.fattrib, AM_DIR);
    EXPECT_EQ(fno.fsize, 0u);
    ASSERT_EQ(f_readdir(&d, &fno), FR_OK);
    EXPECT_EQ(fno.fattrib, AM_ARC | AM_HID | AM_SYS);
    EXPECT_EQ(fno.fsize, 9u);
    EXPECT_EQ(fno.fdate, test_fattime >> 16);
    ASSERT_EQ(f_rewinddir(&d), FR_OK);
    ASSERT_EQ(f_readdir(&d, &fno), FR_OK);
    EXPECT_STREQ(fno.fname, "lib");
    ASSERT_EQ(f_closedir(&d), FR_OK);
    EXPECT_EQ(f_readdir(&d, &fno), FR_INVALID_OBJECT);

    ASSERT_EQ(f_stat(fs(), "/LIB/module one.PY", &fno), FR_OK);
    EXPECT_STREQ(fno.fname, "Module One.py");
    EXPECT_STREQ(fno.altname, "MODULE~1.PY");
    EXPECT_EQ(fno.fsize, 3000u);
    ASSERT_EQ(f_stat(fs(), "lib", &fno), FR_OK);
    EXPECT_EQ(fno.fattrib & AM_DIR, AM_DIR);
    EXPECT_EQ(f_stat(fs(), "/missing", &fno), FR_NO_FILE);
    // Only a missing last part gives FR_NO_FILE. A missing folder on the way, or a file used as
    // one, gives FR_NO_PATH.
    EXPECT_EQ(f_stat(fs(), "/missing/x", &fno), FR_NO_PATH);
    EXPECT_EQ(f_stat(fs(), "/code.py/x", &fno), FR_NO_PATH);
    EXPECT_EQ(f_stat(fs(), "/", &fno), FR_INVALID_NAME) << "the root has no entry";
    EXPECT_EQ(f_opendir(fs(), &d, "/code.py"), FR_NO_PATH);
    EXPECT_EQ(f_opendir(fs(), &d, "/nope"), FR_NO_PATH);

    FILINFO when{};
    // The date packs years since 1980, month and day: 44, 2 and 29 make 0x585D. Time is hour,
    // minute and two-second steps, so 58 seconds are stored as 29 and the whole is 0xBF7D.
    when.fdate = (2024 - 1980) << 9 | 2 << 5 | 29;
    when.ftime = 23 << 11 | 59 << 5 | 58 / 2;
    ASSERT_EQ(f_utime(fs(), "/lib/Module One.py", &when), FR_OK);
    ASSERT_EQ(v.remount(), FR_OK);
    ASSERT_EQ(f_stat(fs(), "/lib/Module One.py", &fno), FR_OK);
    EXPECT_EQ(fno.fdate, when.fdate);
    EXPECT_EQ(fno.ftime, when.ftime);
}

TEST_F(fatfsDir, DirectoriesGrowAndRemoveOnlyWhenEmpty) {
    ASSERT_EQ(f_mkdir(fs(), "/a"), FR_OK);
    ASSERT_EQ(f_mkdir(fs(), "/a/b"), FR_OK);
    EXPECT_EQ(f_mkdir(fs(), "/a"), FR_EXIST);
    EXPECT_EQ(f_mkdir(fs(), "/A/B"), FR_EXIST);
    EXPECT_EQ(f_mkdir(fs(), "/x/y"), FR_NO_PATH);
    EXPECT_EQ(f_mkdir(fs(), "/"), FR_EXIST);
    ASSERT_EQ(write_file(fs(), "/file", ""), FR_OK);
    EXPECT_EQ(f_mkdir(fs(), "/file/sub"), FR_NO_PATH);
    // 60 long names need ~180 entries: the directory (32 entries a cluster) grows.
    DWORD before;
    ASSERT_EQ(f_getfree(fs(), &before), FR_OK);
    std::vector<std::string> made;
    for (int i = 0; i < 60; i++) {
        made.push_back("A file with a long name " + std::to_string(i));
        ASSERT_EQ(write_file(fs(), "/a/b/" + made.back(), std::to_string(i)), FR_OK);
    }
    DWORD after;
    ASSERT_EQ(f_getfree(fs(), &after), FR_OK);
    // Each name of 25 or 26 characters needs two long-name entries and a short one. With the two
    // dot entries that is 182 entries, or 6 clusters of 32; one existed already, so 5 are new. The
    // 60 files take a cluster each.
    EXPECT_GE(before - after, 60u + 5) << "file clusters and the directory's new ones";
    ASSERT_EQ(v.remount(), FR_OK);
    auto listed = list_dir(fs(), "/a/b");
    EXPECT_EQ(listed, made);
    EXPECT_EQ(read_file(fs(), "/a/b/" + made[59]), "59");
    EXPECT_EQ(f_unlink(fs(), "/a/b"), FR_DENIED) << "not empty";
    EXPECT_EQ(f_unlink(fs(), "/a"), FR_DENIED);
    for (auto &n : made) {
        ASSERT_EQ(f_unlink(fs(), ("/a/b/" + n).c_str()), FR_OK);
    }
    // The directory is empty by now, so being the current one is the only ground left for the
    // refusal. It has to be left before it can be removed.
    ASSERT_EQ(f_chdir(fs(), "/a/b"), FR_OK);
    EXPECT_EQ(f_unlink(fs(), "/a/b"), FR_DENIED) << "the current directory";
    ASSERT_EQ(f_chdir(fs(), "/"), FR_OK);
    ASSERT_EQ(f_unlink(fs(), "/a/b"), FR_OK);
    ASSERT_EQ(f_unlink(fs(), "/a"), FR_OK);
    ASSERT_EQ(f_unlink(fs(), "/file"), FR_OK);
    EXPECT_EQ(f_unlink(fs(), "/a"), FR_NO_FILE);
    EXPECT_EQ(f_unlink(fs(), "/"), FR_INVALID_NAME);
    EXPECT_EQ(f_unlink(fs(), "."), FR_INVALID_NAME);
    ASSERT_EQ(f_getfree(fs(), &after), FR_OK);
    EXPECT_EQ(after, before + 2) << "every cluster returned, the two directories' too";
}

TEST_F(fatfsDir, NewDirectoriesHoldDotEntries) {
    ASSERT_EQ(f_mkdir(fs(), "/p"), FR_OK);
    ASSERT_EQ(f_mkdir(fs(), "/p/q"), FR_OK);
    ASSERT_EQ(f_umount(fs()), FR_OK);
    ASSERT_EQ(v.mount(), FR_OK);
    FILINFO fno;
    ASSERT_EQ(f_stat(fs(), "/p", &fno), FR_OK);
    // Read p's first sector from the disk: "." is p, ".." is the root (0).
    DIR d;
    ASSERT_EQ(f_opendir(fs(), &d, "/p"), FR_OK);
    uint8_t sect[512];
    // Cluster numbers start at 2, where the data area begins, so with 2-sector clusters number 3
    // starts at database + 2.
    v.disk.read(v.fs.database + (d.obj.sclust - 2) * v.fs.csize, sect);
    EXPECT_EQ(std::string((char *)sect, 11), ".          ");
    EXPECT_EQ(sect[11], AM_DIR);
    EXPECT_EQ(sect[26] | sect[27] << 8, int(d.obj.sclust));
    EXPECT_EQ(std::string((char *)sect + 32, 11), "..         ");
    EXPECT_EQ(sect[32 + 26] | sect[32 + 27] << 8, 0);
    ASSERT_EQ(f_closedir(&d), FR_OK);
}

// The 9000-byte file covers 9 clusters of 1024 bytes, so its content comes back after the renames
// only if the new entry still leads to the whole chain.
TEST_F(fatfsDir, RenameMovesEntriesAndKeepsWhatTheyHold) {
    ASSERT_EQ(f_mkdir(fs(), "/src"), FR_OK);
    ASSERT_EQ(f_mkdir(fs(), "/src/inner"), FR_OK);
    ASSERT_EQ(f_mkdir(fs(), "/dst"), FR_OK);
    ASSERT_EQ(write_file(fs(), "/src/inner/deep.txt", "deep"), FR_OK);
    std::string big = pattern(9000, 3);
    ASSERT_EQ(write_file(fs(), "/src/big.bin", big), FR_OK);
    ASSERT_EQ(f_chmod(fs(), "/src/big.bin", AM_HID, AM_HID), FR_OK);
    ASSERT_EQ(write_file(fs(), "/abc.txt", "abc"), FR_OK);
    struct Case {
        const char *from, *to;
        FRESULT res;
    } cases[] = {
        {"/abc.txt", "/ABC.txt", FR_OK},                 // a change of case only
        {"/ABC.txt", "/dst/Abc Moved.txt", FR_OK},       // to another directory, long name
        {"/src/big.bin", "/src/Big Renamed.bin", FR_OK}, // within a directory
        {"/src", "/dst/src2", FR_OK},                    // a directory with its content
        {"/dst/src2/inner", "/inner", FR_OK},            // back up to the root
        {"/missing", "/x", FR_NO_FILE},
        {"/nodir/missing", "/x", FR_NO_PATH},
        {"/inner", "/nodir/x", FR_NO_PATH},
        {"/inner", "/dst", FR_EXIST},
        {"/dst", "/dst/src2/x", FR_INVALID_NAME}, // into its own subtree
        {"/dst", "/dst/y", FR_INVALID_NAME},
        {"/", "/y", FR_INVALID_NAME},
        {"/inner", "/inner/..", FR_EXIST},
    };
    // The rows run in order on one volume and build on each other: /src has to become /dst/src2
    // before /dst/src2/inner can move to the root. The rows that fail must leave the tree as it
    // was. In the last one /inner/.. is the root itself, hence FR_EXIST.
    for (auto &c : cases) {
        EXPECT_EQ(f_rename(fs(), c.from, c.to), c.res) << c.from << " -> " << c.to;
    }
    ASSERT_EQ(v.remount(), FR_OK);
    std::map<std::string, std::string> expect = {
        {"/dst", "<dir>"},
        {"/dst/Abc Moved.txt", "abc"},
        {"/dst/src2", "<dir>"},
        {"/dst/src2/Big Renamed.bin", big},
        {"/inner", "<dir>"},
        {"/inner/deep.txt", "deep"},
    };
    EXPECT_TRUE(same_tree(expect, tree(fs())));
    FILINFO fno;
    ASSERT_EQ(f_stat(fs(), "/dst/src2/Big Renamed.bin", &fno), FR_OK);
    EXPECT_EQ(fno.fattrib, AM_ARC | AM_HID) << "attributes travel";
    // The moved directories' ".." entries point at their new parents.
    ASSERT_EQ(f_chdir(fs(), "/inner"), FR_OK);
    ASSERT_EQ(f_chdir(fs(), ".."), FR_OK);
    char cwd[64];
    ASSERT_EQ(f_getcwd(fs(), cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/");
    ASSERT_EQ(f_chdir(fs(), "/dst/src2"), FR_OK);
    ASSERT_EQ(f_getcwd(fs(), cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/dst/src2");
    ASSERT_EQ(f_chdir(fs(), "../.."), FR_OK);
    ASSERT_EQ(f_getcwd(fs(), cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/");
    // The case-only rename left a single entry.
    EXPECT_EQ(list_dir(fs(), "/dst"), (std::vector<std::string>{"Abc Moved.txt", "src2"}));
}

TEST_F(fatfsDir, CurrentDirectoryAndRelativePaths) {
    ASSERT_EQ(f_mkdir(fs(), "/lib"), FR_OK);
    ASSERT_EQ(f_mkdir(fs(), "/lib/caf\xc3\xa9 dir"), FR_OK);
    ASSERT_EQ(write_file(fs(), "/lib/x.py", "x"), FR_OK);
    char cwd[97];
    ASSERT_EQ(f_getcwd(fs(), cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/");
    ASSERT_EQ(f_chdir(fs(), "lib"), FR_OK);
    EXPECT_EQ(read_file(fs(), "x.py"), "x");
    EXPECT_EQ(read_file(fs(), "./x.py"), "x");
    EXPECT_EQ(read_file(fs(), "../lib/x.py"), "x");
    EXPECT_EQ(read_file(fs(), "/lib/x.py"), "x");
    ASSERT_EQ(write_file(fs(), "rel.txt", "relative"), FR_OK);
    EXPECT_EQ(read_file(fs(), "/lib/rel.txt"), "relative");
    EXPECT_EQ(list_dir(fs(), ""), (std::vector<std::string>{"caf\xc3\xa9 dir", "x.py", "rel.txt"}));
    ASSERT_EQ(f_chdir(fs(), "caf\xc3\x89 DIR"), FR_OK);
    ASSERT_EQ(f_getcwd(fs(), cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/lib/caf\xc3\xa9 dir");
    // The path is 14 bytes long, as é takes two in UTF-8, so a buffer of 14 has no room for the
    // NUL.
    EXPECT_EQ(f_getcwd(fs(), cwd, 14), FR_NOT_ENOUGH_CORE);
    EXPECT_EQ(f_getcwd(fs(), cwd, 15), FR_OK) << "exactly the path and its NUL";
    // Separators: either slash, repeated, trailing.
    ASSERT_EQ(f_chdir(fs(), "\\\\lib//"), FR_OK);
    ASSERT_EQ(f_getcwd(fs(), cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/lib");
    EXPECT_EQ(read_file(fs(), "..\\lib\\.\\x.py"), "x");
    // ".." at the root stays at the root; "." is where we are.
    ASSERT_EQ(f_chdir(fs(), "/../../lib/./.."), FR_OK);
    ASSERT_EQ(f_getcwd(fs(), cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/");
    EXPECT_EQ(f_chdir(fs(), "/lib/x.py"), FR_NO_PATH);
    EXPECT_EQ(f_chdir(fs(), "/missing"), FR_NO_PATH);
    // Leaving the root first is what gives the check after the remount its meaning.
    ASSERT_EQ(f_chdir(fs(), "/lib"), FR_OK);
    // A remount starts at the root again.
    ASSERT_EQ(v.remount(), FR_OK);
    ASSERT_EQ(f_getcwd(fs(), cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/");
}

} // namespace
