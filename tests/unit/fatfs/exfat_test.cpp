// exFAT volumes: formatting and the choice of exFAT, files and directories
// with long and non-ASCII names, files without a FAT chain that get one when
// they cannot grow in place, sparse growth past 4 GiB, and the judgement of
// exfatprogs: volumes mkfs.exfat made are used by the library, and what the
// library wrote passes fsck.exfat and reads the same in dump.exfat.
// Images pass 4 GiB: 64-bit file offsets in this 32-bit program.
#define _FILE_OFFSET_BITS 64
#include <gtest/gtest.h>

#include <regex>

#include "fatfs/fatfs_support.h"

using namespace fatfs_test;

namespace {

constexpr uint32_t MiB = 2048; // sectors
constexpr uint32_t GiB = 1024 * MiB;

std::string quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

struct TempFile {
    explicit TempFile(const std::string &name) : path(temp_path(name)) {}
    ~TempFile() { remove(path.c_str()); }
    std::string path;
};

void need_tools() {
    for (const char *t : {"mkfs.exfat", "fsck.exfat", "dump.exfat", "exfatlabel"}) {
        ASSERT_TRUE(have_tool(t)) << t << " is missing: tools/dev installs exfatprogs";
    }
}

testing::AssertionResult fsck_exfat_clean(const Volume &v) {
    TempFile img("exfat.img");
    if (!v.disk.save(img.path)) {
        return testing::AssertionFailure() << "cannot write " << img.path;
    }
    CommandResult r = run("fsck.exfat -n " + quote(img.path));
    if (r.status == 0 && r.output.find("clean") != std::string::npos) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "fsck.exfat status " << r.status << ":\n" << r.output;
}

// A tree with what exFAT names and sizes can do.
std::map<std::string, std::string> sample_tree() {
    std::map<std::string, std::string> t;
    t["/short.txt"] = "a short name\n";
    t["/A name longer than fifteen characters.txt"] = "two name entries\n";
    t["/" + std::string(200, 'n') + ".txt"] = "a name of 204 characters\n";
    t["/Mixed Case.Txt"] = "case kept\n";
    t["/empty"] = "";
    t["/caf\xc3\xa9 cr\xc3\xa8me \xce\xb1\xce\xb2\xce\xb3.txt"] = "Latin-1 and Greek\n";
    t["/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt"] = "CJK\n";
    t["/emoji \xf0\x9f\x98\x80.txt"] = "a character outside the BMP\n";
    t["/lib"] = "<dir>";
    t["/lib/helpers.py"] = "print('hi')\n";
    t["/lib/deeper"] = "<dir>";
    t["/lib/deeper/still deeper"] = "<dir>";
    t["/lib/deeper/still deeper/data.bin"] = pattern(70000, 3);
    t["/big.bin"] = pattern(300000, 9);
    for (int i = 0; i < 40; i++) {
        t["/lib/file number " + std::to_string(i)] = pattern(50 * i, i);
    }
    return t;
}

void write_tree(FATFS *fs, const std::map<std::string, std::string> &t) {
    for (auto &[path, content] : t) {
        if (content == "<dir>") {
            ASSERT_EQ(f_mkdir(fs, path.c_str()), FR_OK) << path;
        } else {
            ASSERT_EQ(write_file(fs, path, content), FR_OK) << path;
        }
    }
}

DWORD free_clusters(FATFS *fs) {
    DWORD n = 0;
    EXPECT_EQ(f_getfree(fs, &n), FR_OK);
    return n;
}

TEST(exfatFormat, ChosenForLargeVolumesAndWhenAskedFor) {
    struct Case {
        uint32_t sectors;
        BYTE opt;
        BYTE type;
        WORD csize;
    };
    const Case cases[] = {
        {64 * MiB, FM_EXFAT | FM_SFD, FS_EXFAT, 8},      // asked for: 4 KiB clusters
        {1 * GiB, FM_EXFAT | FM_SFD, FS_EXFAT, 64},      // 32 KiB
        {16 * GiB, FM_ANY | FM_SFD, FS_FAT32, 0},        // FAT32 still serves
        {64 * GiB, FM_ANY | FM_SFD, FS_EXFAT, 256},      // large: exFAT, 128 KiB clusters
        {64 * GiB, FM_FAT | FM_FAT32 | FM_SFD, FS_FAT32, 0},
    };
    for (const Case &c : cases) {
        Volume v(c.sectors);
        ASSERT_EQ(v.mkfs(c.opt), FR_OK) << c.sectors;
        ASSERT_EQ(v.mount(), FR_OK) << c.sectors;
        EXPECT_EQ(v.fs.fs_type, c.type) << c.sectors;
        if (c.type != FS_EXFAT) {
            continue;
        }
        EXPECT_EQ(v.fs.csize, c.csize);
        // The bitmap, the up-case table and the root take the first clusters.
        DWORD bcs = v.fs.csize * 512;
        DWORD system = ((v.fs.n_fatent - 2 + 7) / 8 + bcs - 1) / bcs + 1 + 1;
        EXPECT_EQ(free_clusters(&v.fs), v.fs.n_fatent - 2 - system);
        FRESULT res;
        EXPECT_TRUE(list_dir(&v.fs, "/", &res).empty());
        EXPECT_EQ(res, FR_OK);
    }
    // A cluster size exFAT allows but FAT does not, and one it does not allow.
    Volume v(64 * MiB);
    ASSERT_EQ(v.mkfs(FM_ANY | FM_SFD, 256 * 1024), FR_OK);
    ASSERT_EQ(v.mount(), FR_OK);
    EXPECT_EQ(v.fs.fs_type, FS_EXFAT);
    EXPECT_EQ(v.fs.csize, 512);
    EXPECT_EQ(v.mkfs(FM_EXFAT | FM_SFD, 32 * 1024 * 1024), FR_INVALID_PARAMETER);
    // On a partitioned disk the volume follows a one-partition table.
    Volume p(64 * MiB);
    ASSERT_EQ(p.mkfs(FM_EXFAT), FR_OK);
    uint8_t mbr[512];
    p.disk.read(0, mbr);
    EXPECT_EQ(mbr[446 + 4], 0x07);
    ASSERT_EQ(p.mount(), FR_OK);
    EXPECT_EQ(p.fs.fs_type, FS_EXFAT);
    EXPECT_GT(p.fs.volbase, 0u);
}

TEST(exfatFiles, TreeReadsBackAfterRemountAndPassesFsck) {
    need_tools();
    Volume v(64 * MiB);
    ASSERT_EQ(v.mkfs(FM_EXFAT | FM_SFD), FR_OK);
    ASSERT_EQ(v.mount(), FR_OK);
    auto t = sample_tree();
    write_tree(&v.fs, t);
    ASSERT_EQ(v.remount(), FR_OK);
    EXPECT_TRUE(same_tree(t, tree(&v.fs)));
    // Names are found whatever their case, and keep the case they were given.
    EXPECT_EQ(read_file(&v.fs, "/MIXED CASE.TXT"), "case kept\n");
    EXPECT_EQ(read_file(&v.fs, "/CAF\xc3\x89 CR\xc3\x88ME \xce\x91\xce\x92\xce\x93.TXT"), "Latin-1 and Greek\n");
    FILINFO fno;
    ASSERT_EQ(f_stat(&v.fs, "/mixed case.txt", &fno), FR_OK);
    EXPECT_STREQ(fno.fname, "Mixed Case.Txt");
    EXPECT_EQ(fno.fsize, 10u);
    EXPECT_EQ(fno.fdate, WORD(test_fattime >> 16));
    // Changes: rename within and across directories, a case-only rename,
    // removal of a file and of an emptied directory.
    ASSERT_EQ(f_rename(&v.fs, "/short.txt", "/lib/moved.txt"), FR_OK);
    ASSERT_EQ(f_rename(&v.fs, "/Mixed Case.Txt", "/MIXED case.TXT"), FR_OK);
    ASSERT_EQ(f_unlink(&v.fs, "/big.bin"), FR_OK);
    EXPECT_EQ(f_unlink(&v.fs, "/lib/deeper"), FR_DENIED) << "not empty";
    ASSERT_EQ(f_unlink(&v.fs, "/lib/deeper/still deeper/data.bin"), FR_OK);
    ASSERT_EQ(f_unlink(&v.fs, "/lib/deeper/still deeper"), FR_OK);
    EXPECT_EQ(f_rename(&v.fs, "/lib", "/lib/deeper/lib"), FR_INVALID_NAME) << "into its own subtree";
    ASSERT_EQ(f_mkdir(&v.fs, "/new"), FR_OK);
    EXPECT_EQ(f_mkdir(&v.fs, "/NEW"), FR_EXIST);
    ASSERT_EQ(f_rename(&v.fs, "/lib/deeper", "/new/deeper"), FR_OK);
    t.erase("/short.txt");
    t["/lib/moved.txt"] = "a short name\n";
    t.erase("/Mixed Case.Txt");
    t["/MIXED case.TXT"] = "case kept\n";
    t.erase("/big.bin");
    t.erase("/lib/deeper/still deeper/data.bin");
    t.erase("/lib/deeper/still deeper");
    t.erase("/lib/deeper");
    t["/new"] = "<dir>";
    t["/new/deeper"] = "<dir>";
    ASSERT_EQ(v.remount(), FR_OK);
    EXPECT_TRUE(same_tree(t, tree(&v.fs)));
    EXPECT_TRUE(fsck_exfat_clean(v));
}

TEST(exfatFiles, DirectoriesGrowPastTheirFirstCluster) {
    need_tools();
    Volume v(64 * MiB);
    ASSERT_EQ(v.mkfs(FM_EXFAT | FM_SFD, 512), FR_OK); // one-sector clusters: 16 entries each
    ASSERT_EQ(v.mount(), FR_OK);
    ASSERT_EQ(f_mkdir(&v.fs, "/d"), FR_OK);
    // Something else takes the cluster after the directory: it gets a FAT chain.
    ASSERT_EQ(write_file(&v.fs, "/blocker", "x"), FR_OK);
    std::map<std::string, std::string> t = {{"/d", "<dir>"}, {"/blocker", "x"}};
    for (int i = 0; i < 60; i++) {
        std::string p = "/d/entry with a longish name " + std::to_string(i);
        ASSERT_EQ(write_file(&v.fs, p, std::to_string(i)), FR_OK) << i;
        t[p] = std::to_string(i);
    }
    // So does the root, and a relative path through the current directory.
    ASSERT_EQ(f_chdir(&v.fs, "/d"), FR_OK);
    for (int i = 0; i < 30; i++) {
        ASSERT_EQ(write_file(&v.fs, "rel " + std::to_string(i), "r"), FR_OK);
        t["/d/rel " + std::to_string(i)] = "r";
        ASSERT_EQ(write_file(&v.fs, "/root file with a long name " + std::to_string(i), "s"), FR_OK);
        t["/root file with a long name " + std::to_string(i)] = "s";
    }
    char cwd[FF_CDIR_BUF];
    ASSERT_EQ(f_getcwd(&v.fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/d");
    EXPECT_EQ(read_file(&v.fs, "../d/rel 3"), "r");
    ASSERT_EQ(f_chdir(&v.fs, ".."), FR_OK);
    ASSERT_EQ(f_getcwd(&v.fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/");
    ASSERT_EQ(v.remount(), FR_OK);
    EXPECT_TRUE(same_tree(t, tree(&v.fs)));
    EXPECT_TRUE(fsck_exfat_clean(v));
}

TEST(exfatFiles, AFileThatCannotGrowInPlaceGetsAChain) {
    need_tools();
    Volume v(64 * MiB);
    ASSERT_EQ(v.mkfs(FM_EXFAT | FM_SFD), FR_OK);
    ASSERT_EQ(v.mount(), FR_OK);
    std::string a = pattern(5000, 1), b = pattern(3000, 2), more = pattern(20000, 3);
    ASSERT_EQ(write_file(&v.fs, "/a", a), FR_OK);
    ASSERT_EQ(write_file(&v.fs, "/b", b), FR_OK);
    // a's run is followed by b's clusters: appending continues a elsewhere.
    ASSERT_EQ(write_file(&v.fs, "/a", more, FA_WRITE | FA_OPEN_APPEND), FR_OK);
    ASSERT_EQ(write_file(&v.fs, "/b", more, FA_WRITE | FA_OPEN_APPEND), FR_OK);
    ASSERT_EQ(v.remount(), FR_OK);
    EXPECT_EQ(read_file(&v.fs, "/a"), a + more);
    EXPECT_EQ(read_file(&v.fs, "/b"), b + more);
    // Seeking through the chain, through a cluster map, and truncating it.
    FIL f;
    ASSERT_EQ(f_open(&v.fs, &f, "/a", FA_READ), FR_OK);
    DWORD map[32] = {32};
    f.cltbl = map;
    ASSERT_EQ(f_lseek(&f, CREATE_LINKMAP), FR_OK);
    EXPECT_EQ(map[0], 6u) << "two runs";
    ASSERT_EQ(f_lseek(&f, 12345), FR_OK);
    char buf[10];
    UINT br;
    ASSERT_EQ(f_read(&f, buf, 10, &br), FR_OK);
    EXPECT_EQ(std::string(buf, 10), (a + more).substr(12345, 10));
    ASSERT_EQ(f_close(&f), FR_OK);
    ASSERT_EQ(f_open(&v.fs, &f, "/a", FA_READ | FA_WRITE), FR_OK);
    ASSERT_EQ(f_lseek(&f, 7000), FR_OK);
    ASSERT_EQ(f_truncate(&f), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    EXPECT_EQ(read_file(&v.fs, "/a"), (a + more).substr(0, 7000));
    DWORD before = free_clusters(&v.fs);
    ASSERT_EQ(f_unlink(&v.fs, "/a"), FR_OK);
    EXPECT_EQ(free_clusters(&v.fs), before + 2);
    EXPECT_TRUE(fsck_exfat_clean(v));
}

TEST(exfatFiles, SparseGrowthPastFourGiBAndZerosPastTheValidLength) {
    need_tools();
    Volume v(64 * GiB);
    ASSERT_EQ(v.mkfs(FM_ANY | FM_SFD), FR_OK);
    ASSERT_EQ(v.mount(), FR_OK);
    ASSERT_EQ(v.fs.fs_type, FS_EXFAT);
    DWORD free0 = free_clusters(&v.fs);
    // A file that grows past 4 GiB by seeking: its clusters are taken, nothing is written.
    FIL f;
    ASSERT_EQ(f_open(&v.fs, &f, "/holes.bin", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    ASSERT_EQ(f_write(&f, "head", 4, nullptr), FR_OK);
    const FSIZE_t big = 5ull << 30;
    unsigned writes = v.disk.writes;
    ASSERT_EQ(f_lseek(&f, big), FR_OK);
    EXPECT_EQ(f_tell(&f), big);
    EXPECT_EQ(f_size(&f), big);
    ASSERT_EQ(f_close(&f), FR_OK);
    EXPECT_LT(v.disk.writes - writes, 200u) << "the gap is not written";
    EXPECT_EQ(free_clusters(&v.fs), free0 - DWORD(big / (128 * 1024)));
    // Near a small hole the bytes past the written data read as zeros; a
    // write after a gap fills the gap with zeros first.
    ASSERT_EQ(f_open(&v.fs, &f, "/small.bin", FA_WRITE | FA_READ | FA_CREATE_ALWAYS), FR_OK);
    ASSERT_EQ(f_write(&f, "abc", 3, nullptr), FR_OK);
    ASSERT_EQ(f_lseek(&f, 300000), FR_OK);
    ASSERT_EQ(f_lseek(&f, 200000), FR_OK);
    ASSERT_EQ(f_write(&f, "xyz", 3, nullptr), FR_OK);
    ASSERT_EQ(f_close(&f), FR_OK);
    ASSERT_EQ(v.remount(), FR_OK);
    std::string s = read_file(&v.fs, "/small.bin");
    ASSERT_EQ(s.size(), 300000u);
    EXPECT_EQ(s.substr(0, 3), "abc");
    EXPECT_EQ(s.substr(200000, 3), "xyz");
    EXPECT_EQ(s.find_first_not_of('\0', 3), 200000u);
    EXPECT_EQ(s.find_first_not_of('\0', 200003), std::string::npos);
    FILINFO fno;
    ASSERT_EQ(f_stat(&v.fs, "/holes.bin", &fno), FR_OK);
    EXPECT_EQ(fno.fsize, big);
    ASSERT_EQ(f_open(&v.fs, &f, "/holes.bin", FA_READ), FR_OK);
    char buf[8];
    UINT br;
    ASSERT_EQ(f_read(&f, buf, 8, &br), FR_OK);
    EXPECT_EQ(std::string(buf, 4), "head");
    EXPECT_EQ(std::string(buf + 4, 4), std::string(4, '\0'));
    ASSERT_EQ(f_lseek(&f, big - 8), FR_OK);
    ASSERT_EQ(f_read(&f, buf, 8, &br), FR_OK);
    EXPECT_EQ(br, 8u);
    EXPECT_EQ(std::string(buf, 8), std::string(8, '\0'));
    ASSERT_EQ(f_close(&f), FR_OK);
    EXPECT_TRUE(fsck_exfat_clean(v));
    // FAT files still end below 4 GiB.
    Volume fat(64 * MiB);
    ASSERT_EQ(fat.mkfs(FM_FAT | FM_SFD), FR_OK);
    ASSERT_EQ(f_open(&fat.fs, &f, "/f", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    f.fptr = 0xFFFFFFF0; // as if it were that long
    UINT bw;
    ASSERT_EQ(f_write(&f, buf, 8, &bw), FR_OK);
    EXPECT_LE(f.fptr, 0xFFFFFFFFu);
}

TEST(exfatTools, VolumesMkfsExfatMadeAreUsedAndStayClean) {
    need_tools();
    for (uint32_t sectors : {64 * MiB, 64 * GiB}) {
        TempFile img("tools.img");
        {
            FILE *f = fopen(img.path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(ftruncate(fileno(f), off_t(sectors) * 512), 0);
            fclose(f);
        }
        CommandResult r = run("mkfs.exfat -L TOOLSVOL " + quote(img.path));
        ASSERT_EQ(r.status, 0) << r.output;
        Volume v(sectors);
        ASSERT_TRUE(RamDisk::load(img.path, v.disk));
        ASSERT_EQ(v.mount(), FR_OK);
        ASSERT_EQ(v.fs.fs_type, FS_EXFAT);
        char label[FF_LABEL_BUF];
        DWORD vsn;
        ASSERT_EQ(f_getlabel(&v.fs, label, &vsn), FR_OK);
        EXPECT_STREQ(label, "TOOLSVOL");
        // The tools' own view of the volume agrees with the library's.
        r = run("dump.exfat " + quote(img.path));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.output, m, std::regex("Free Clusters:\\s+(\\d+)"))) << r.output;
        EXPECT_EQ(free_clusters(&v.fs), std::stoul(m[1]));
        ASSERT_TRUE(std::regex_search(r.output, m, std::regex("Volume Serial:\\s+0x([0-9a-f]+)"))) << r.output;
        EXPECT_EQ(vsn, std::stoul(m[1], nullptr, 16));
        auto t = sample_tree();
        write_tree(&v.fs, t);
        ASSERT_EQ(f_setlabel(&v.fs, "\xce\x9b\xce\xb1\xce\xb2\xce\xb5\xce\xbb"), FR_OK);
        ASSERT_EQ(v.remount(), FR_OK);
        EXPECT_TRUE(same_tree(t, tree(&v.fs)));
        EXPECT_TRUE(fsck_exfat_clean(v));
        ASSERT_TRUE(v.disk.save(img.path));
        r = run("exfatlabel " + quote(img.path));
        EXPECT_NE(r.output.find("\xce\x9b\xce\xb1\xce\xb2\xce\xb5\xce\xbb"), std::string::npos) << r.output;
        r = run("dump.exfat " + quote(img.path));
        ASSERT_TRUE(std::regex_search(r.output, m, std::regex("Free Clusters:\\s+(\\d+)"))) << r.output;
        EXPECT_EQ(free_clusters(&v.fs), std::stoul(m[1]));
    }
}

TEST(exfatTools, TheLibrarysOwnFormatPassesFsckAndDumpsAsLaidOut) {
    need_tools();
    Volume v(64 * MiB);
    ASSERT_EQ(v.mkfs(FM_EXFAT | FM_SFD), FR_OK);
    ASSERT_EQ(v.mount(), FR_OK);
    ASSERT_EQ(f_setlabel(&v.fs, "CARD"), FR_OK);
    EXPECT_TRUE(fsck_exfat_clean(v));
    TempFile img("own.img");
    ASSERT_TRUE(v.disk.save(img.path));
    CommandResult r = run("dump.exfat " + quote(img.path));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.output, m, std::regex("Cluster Count:\\s+(\\d+)"))) << r.output;
    EXPECT_EQ(std::stoul(m[1]), v.fs.n_fatent - 2);
    ASSERT_TRUE(std::regex_search(r.output, m, std::regex("Free Clusters:\\s+(\\d+)"))) << r.output;
    EXPECT_EQ(std::stoul(m[1]), free_clusters(&v.fs));
    EXPECT_NE(r.output.find("Volume label: \t\t\t\tCARD"), std::string::npos) << r.output;
}

} // namespace

namespace {

TEST(exfatTools, EntriesFsckExfatWritesAreFoundByName) {
    need_tools();
    // Clusters in use that no file holds: fsck.exfat's rescue gives them a
    // file of its own making in a folder of its own making, with its own
    // name hashes, which the library must agree with to find them by name.
    TempFile img("rescue.img");
    Volume made(64 * MiB);
    ASSERT_EQ(made.mkfs(FM_EXFAT | FM_SFD), FR_OK);
    ASSERT_EQ(made.mount(), FR_OK);
    std::string content = pattern(6000, 5);
    ASSERT_EQ(write_file(&made.fs, "/to be lost", content), FR_OK);
    FF_DIR d;
    ASSERT_EQ(f_opendir(&made.fs, &d, "/"), FR_OK);
    FILINFO fno;
    ASSERT_EQ(f_readdir(&d, &fno), FR_OK);
    ASSERT_STREQ(fno.fname, "to be lost");
    // The entry set goes (its entries marked unused), the clusters stay taken.
    uint8_t sect[512];
    LBA_t root = made.fs.database + (made.fs.dirbase - 2) * made.fs.csize;
    made.disk.read(root, sect);
    int marked = 0;
    for (int i = 0; i < 16; i++) {
        uint8_t &t = sect[i * 32];
        if (t == 0x85 || t == 0xC0 || t == 0xC1) {
            t &= 0x7F;
            marked++;
        }
    }
    ASSERT_EQ(marked, 3);
    made.disk.write(root, sect);
    ASSERT_TRUE(made.disk.save(img.path));
    CommandResult r = run("fsck.exfat -y -s " + quote(img.path));
    r = run("fsck.exfat -n " + quote(img.path));
    ASSERT_NE(r.output.find("files 1"), std::string::npos) << r.output;
    Volume v(64 * MiB);
    ASSERT_TRUE(RamDisk::load(img.path, v.disk));
    ASSERT_EQ(v.mount(), FR_OK);
    FRESULT res;
    std::vector<std::string> top = list_dir(&v.fs, "/", &res);
    ASSERT_EQ(res, FR_OK);
    ASSERT_EQ(top.size(), 1u);
    std::vector<std::string> found = list_dir(&v.fs, "/" + top[0], &res);
    ASSERT_EQ(res, FR_OK);
    ASSERT_EQ(found.size(), 1u);
    std::string path = "/" + top[0] + "/" + found[0];
    std::string got = read_file(&v.fs, path, &res);
    ASSERT_EQ(res, FR_OK) << path;
    EXPECT_EQ(got.substr(0, content.size()), content);
    // Found by name in another case too: the hash of the up-case form.
    std::string lower = path;
    for (char &c : lower) {
        c = char(tolower((unsigned char)c));
    }
    EXPECT_EQ(f_stat(&v.fs, lower.c_str(), &fno), FR_OK) << lower;
    // And the library's changes to the tool's folder stay clean.
    ASSERT_EQ(write_file(&v.fs, "/" + top[0] + "/added by the library", "x"), FR_OK);
    ASSERT_EQ(f_unlink(&v.fs, path.c_str()), FR_OK);
    EXPECT_TRUE(fsck_exfat_clean(v));
}

} // namespace
