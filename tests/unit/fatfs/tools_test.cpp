// The FAT library against independent implementations: volumes it formats
// and fills are checked with fsck.fat and read with mtools; volumes made
// with mkfs.fat and filled with mtools are read by the library; and a long
// run of random operations ends in a clean check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "fatfs/fatfs_support.h"

using namespace fatfs_test;
namespace stdfs = std::filesystem;

namespace {

constexpr uint32_t MiB = 2048;

// Worded to serve as a skip message by itself and to complete the sentence that ends the random
// run.
constexpr const char *tools_missing =
    "needs fsck.fat and mkfs.fat (apt-get install dosfstools) and mdir/mtype/mcopy/mmd (apt-get install mtools)";

// The tools are wanted as a set: a single missing one makes the tests skip their external checks,
// so no test has to ask for its own tools.
bool have_tools() {
    for (const char *t : {"fsck.fat", "mkfs.fat", "mdir", "mtype", "mcopy", "mmd", "mlabel"}) {
        if (!have_tool(t)) {
            return false;
        }
    }
    return true;
}

// Makes one shell word out of any text. A single quote cannot be escaped inside single quotes, so
// it closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Paths with
// spaces depend on this.
std::string quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// A temporary file or folder removed at the end of the test.
struct TempPath {
    explicit TempPath(const std::string &name) : path(temp_path(name)) {}
    ~TempPath() {
        // The overload taking an error code does not throw on a file system error, which matters
        // in a destructor. A path that was not created is no error either.
        std::error_code ec;
        stdfs::remove_all(path, ec);
    }
    std::string path;
};

// The volume's sectors as an image file (just the partition when there is one).
void save_volume(const Volume &v, const std::string &path) {
    // volbase is filled in by mounting, so the volume must be mounted first. A partition at sector
    // 1 of 1009 gives an image of 1008 sectors that starts with the boot sector, where fsck.fat
    // and mtools look for it.
    uint32_t first = v.fs.volbase;
    // A failed ASSERT returns from this helper alone. The test is marked as failed, but the caller
    // carries on with its next line.
    ASSERT_TRUE(v.disk.save_range(path, first, v.disk.sectors - first));
}

// Runs the checker with -n, so the image is not modified and can still be read by mtools
// afterwards. The text "ree cluster summary" leaves out its first letter to match both spellings,
// "Free" and "free".
testing::AssertionResult fsck_clean(const std::string &image) {
    CommandResult r = run("fsck.fat -n " + quote(image));
    // fsck.fat exits 0 only when it found nothing to repair; warnings it
    // prints without failing are refused as well.
    bool extra = r.output.find("differ") != std::string::npos || r.output.find("ree cluster summary") != std::string::npos ||
                 r.output.find("Dirty") != std::string::npos;
    if (r.status == 0 && !extra) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "fsck.fat status " << r.status << ":\n" << r.output;
}

// Everything mtools sees on the image: path -> content, "<dir>" for directories.
std::map<std::string, std::string> mtools_tree(const std::string &image) {
    // The extracted copy is deleted when the function returns, so the contents are read into the
    // map before that.
    TempPath out("extract");
    stdfs::create_directories(out.path);
    std::map<std::string, std::string> t;
    // The pattern is quoted so that mtools expands it inside the image and the shell leaves it
    // alone. The options copy directories recursively and avoid questions that would stall the
    // test.
    CommandResult r = run("LC_ALL=C.UTF-8 mcopy -s -n -m -i " + quote(image) + " '::/*' " + quote(out.path + "/"));
    // An empty volume also makes mcopy fail, with "No match". That counts as an empty tree and not
    // as a broken image.
    if (r.status != 0 && r.output.find("No match") == std::string::npos) {
        // The key has no leading slash, so it cannot equal a path from the image. The tree
        // comparison then fails and carries the tool's output with it.
        t["<mcopy failed>"] = r.output;
        return t;
    }
    for (auto &e : stdfs::recursive_directory_iterator(out.path)) {
        // The leading slash gives the same form as the paths passed to the library, so both trees
        // can be compared key by key.
        std::string rel = "/" + stdfs::relative(e.path(), out.path).string();
        if (e.is_directory()) {
            t[rel] = "<dir>";
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            t[rel] = ss.str();
        }
    }
    return t;
}

// A tree with what names and sizes can do: long and short names, mixed
// case, non-ASCII, numbered short-name collisions, nested directories,
// multi-cluster files and an empty file. (Names outside the Basic
// Multilingual Plane are left out: mtools cannot represent them.)
std::map<std::string, std::string> sample_tree() {
    // The map sorts by path, and a directory's path is a prefix of its children's, so the
    // directory comes first. Code that walks the tree in order can create it without looking
    // ahead, provided each directory has an entry of its own.
    std::map<std::string, std::string> t;
    t["/README.TXT"] = "short upper-case name\n";
    t["/readme2.txt"] = "short lower-case name\n";
    t["/Mixed Case.Txt"] = "long name with a space\n";
    t["/empty"] = "";
    t["/lib"] = "<dir>";
    t["/lib/helpers.py"] = "print('hi')\n";
    t["/lib/deeper"] = "<dir>";
    t["/lib/deeper/still deeper"] = "<dir>";
    t["/lib/deeper/still deeper/data.bin"] = pattern(70000, 3);
    t["/caf\xc3\xa9 cr\xc3\xa8me.txt"] = "non-ASCII long name\n";
    t["/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt"] = "CJK name\n";
    // The seven names share their first characters, so their short forms collide on the stem
    // ARATHE. Sizes go from 100 to 700 bytes, and a later test expects 200 for number 2.
    for (int i = 1; i <= 7; i++) {
        t["/A rather long file name " + std::to_string(i) + ".text"] = pattern(100 * i, i);
    }
    t["/big.bin"] = pattern(300000, 9);
    return t;
}

void write_tree(FATFS *fs, const std::map<std::string, std::string> &t) {
    // Relies on the map order, which puts /lib before /lib/helpers.py. In another order f_mkdir
    // would come too late for the files inside.
    for (auto &[path, content] : t) {
        if (content == "<dir>") {
            ASSERT_EQ(f_mkdir(fs, path.c_str()), FR_OK) << path;
        } else {
            ASSERT_EQ(write_file(fs, path, content), FR_OK) << path;
        }
    }
}

// A volume to format and the way to do it, shared by the tool checks and the random runs. Without
// FM_SFD in opt the formatter also writes a partition table, and save_volume then has to skip the
// sectors ahead of the volume.
struct ImageCase {
    const char *what;
    uint32_t sectors;
    BYTE opt;
};

// Names the case in test output.
void PrintTo(const ImageCase &c, std::ostream *os) { *os << c.what; }

const ImageCase image_cases[] = {
    {"FAT12", 2 * MiB, FM_ANY | FM_SFD},
    {"FAT16", 16 * MiB, FM_ANY | FM_SFD},
    {"FAT32", 40 * MiB, FM_FAT32 | FM_SFD},
    {"FAT16 in a partition", 16 * MiB, FM_ANY},
};

class ToolsImage : public testing::TestWithParam<ImageCase> {};

TEST_P(ToolsImage, OurVolumesCheckCleanAndReadBackWithMtools) {
    if (!have_tools()) {
        GTEST_SKIP() << tools_missing;
    }
    const ImageCase &c = GetParam();
    Volume v(c.sectors);
    ASSERT_EQ(v.mkfs(c.opt, 0, 4096), FR_OK);
    ASSERT_EQ(v.mount(), FR_OK);
    TempPath img("ours.img");
    // Checking the empty volume first separates a mistake in formatting from one made by the file
    // operations that follow.
    save_volume(v, img.path);
    EXPECT_TRUE(fsck_clean(img.path)) << "fresh volume";

    auto t = sample_tree();
    write_tree(&v.fs, t);
    // Stored as a surrogate pair; mtools lists it under its short name only.
    ASSERT_EQ(write_file(&v.fs, "/emoji \xf0\x9f\x90\x8d.txt", "outside the BMP"), FR_OK);
    // The label goes in with mixed case, while the mdir check below expects it in capitals.
    ASSERT_EQ(f_setlabel(&v.fs, "Tazmel"), FR_OK);
    // The rename also moves the file to another directory. The model is changed by hand to match,
    // as it knows nothing of the library's calls.
    ASSERT_EQ(f_rename(&v.fs, "/readme2.txt", "/lib/Renamed File.txt"), FR_OK);
    t["/lib/Renamed File.txt"] = t["/readme2.txt"];
    t.erase("/readme2.txt");
    // Deletes one name from the middle of a numbered group, so its long-name entries are removed
    // from between others that must stay readable.
    ASSERT_EQ(f_unlink(&v.fs, "/A rather long file name 3.text"), FR_OK);
    t.erase("/A rather long file name 3.text");
    save_volume(v, img.path);
    EXPECT_TRUE(fsck_clean(img.path));
    auto seen = mtools_tree(img.path);
    // The count of 1 proves that the file is there, with two underscores for the two halves of the
    // surrogate pair. Erasing it leaves a tree that should equal the model.
    EXPECT_EQ(seen.erase("/emoji __.txt"), 1u);
    EXPECT_TRUE(same_tree(t, seen));

    // Single files and the listing through mtype and mdir.
    CommandResult typed = run("mtype -i " + quote(img.path) + " '::/lib/helpers.py'");
    EXPECT_EQ(typed.output, "print('hi')\n");
    CommandResult listed = run("LC_ALL=C.UTF-8 mdir -i " + quote(img.path) + " ::/");
    EXPECT_NE(listed.output.find("Volume in drive : is TAZMEL"), std::string::npos) << listed.output;
    // mdir prints the short name in columns, with the base padded to eight characters and no dot.
    EXPECT_NE(listed.output.find("README   TXT"), std::string::npos) << listed.output;
    // Spaces are dropped, letters raised and the base cut to six characters plus ~1, while ".text"
    // shrinks to TEX. Number 1 gets ~1 because the sorted tree creates it first.
    EXPECT_NE(listed.output.find("ARATHE~1 TEX"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("A rather long file name 1.text"), std::string::npos);
    EXPECT_NE(listed.output.find("EMOJI_~1 TXT"), std::string::npos) << "no short form for the emoji";
}

INSTANTIATE_TEST_SUITE_P(fatfs, ToolsImage, testing::ValuesIn(image_cases), [](const auto &info) {
    std::string n = info.param.what;
    for (char &ch : n) {
        ch = isalnum((unsigned char)ch) ? ch : '_';
    }
    return n;
});

// args goes to mkfs.fat as it stands and also names the test. type is what the library must detect
// on mounting, which checks its own reading of the layout.
struct MkfsFatCase {
    const char *args; // mkfs.fat options
    uint32_t sectors;
    BYTE type;
};

// Names the case in test output.
void PrintTo(const MkfsFatCase &c, std::ostream *os) { *os << c.args; }

class ToolsForeign : public testing::TestWithParam<MkfsFatCase> {};

TEST_P(ToolsForeign, VolumesMadeByMtoolsAreReadAndStayClean) {
    if (!have_tools()) {
        GTEST_SKIP() << tools_missing;
    }
    const MkfsFatCase &c = GetParam();
    // src holds a single scratch file that is rewritten for each entry and then copied into the
    // image.
    TempPath img("foreign.img"), src("src");
    // mkfs.fat -C takes the size in KiB, and two sectors make one: 4 * MiB is 8192 sectors, passed
    // as 4096.
    std::string kib = std::to_string(c.sectors / 2);
    CommandResult made = run("mkfs.fat " + std::string(c.args) + " -n FOREIGN -C " + quote(img.path) + " " + kib);
    ASSERT_EQ(made.status, 0) << made.output;
    // Fill it with mtools: nested directories, long and non-ASCII names, several sizes.
    auto t = sample_tree();
    // Again the sorted order makes sure that mmd creates a directory before mcopy puts a file in
    // it.
    for (auto &[path, content] : t) {
        std::string target = "::" + path;
        if (content == "<dir>") {
            CommandResult r = run("LC_ALL=C.UTF-8 mmd -i " + quote(img.path) + " " + quote(target));
            ASSERT_EQ(r.status, 0) << path << ": " << r.output;
        } else {
            stdfs::create_directories(src.path);
            std::string local = src.path + "/f";
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file. With a named stream still open, mcopy could copy incomplete data.
            std::ofstream(local, std::ios::binary) << content;
            CommandResult r = run("LC_ALL=C.UTF-8 mcopy -i " + quote(img.path) + " " + quote(local) + " " + quote(target));
            ASSERT_EQ(r.status, 0) << path << ": " << r.output;
        }
    }
    Volume v(c.sectors);
    ASSERT_TRUE(RamDisk::load(img.path, v.disk));
    ASSERT_EQ(v.mount(), FR_OK);
    EXPECT_EQ(v.fs.fs_type, c.type);
    EXPECT_TRUE(same_tree(t, tree(&v.fs)));
    char label[FF_LABEL_BUF];
    ASSERT_EQ(f_getlabel(&v.fs, label, nullptr), FR_OK);
    EXPECT_STREQ(label, "FOREIGN");
    FILINFO fno;
    ASSERT_EQ(f_stat(&v.fs, "/A RATHER LONG FILE NAME 2.TEXT", &fno), FR_OK) << "case does not matter";
    // The lookup was made in capitals, so this shows that f_stat returns the name as stored and
    // not as asked for.
    EXPECT_STREQ(fno.fname, "A rather long file name 2.text");
    EXPECT_EQ(fno.fsize, 200u);
    ASSERT_EQ(f_stat(&v.fs, "/lib/deeper/still deeper/data.bin", &fno), FR_OK);
    EXPECT_EQ(fno.fsize, 70000u);
    // Changes through the library keep the foreign volume clean.
    ASSERT_EQ(write_file(&v.fs, "/lib/deeper/new one.txt", pattern(5000, 4)), FR_OK);
    ASSERT_EQ(f_unlink(&v.fs, "/big.bin"), FR_OK);
    // Moving a directory to another parent means its ".." entry has to point to the new parent,
    // which the checker below verifies.
    ASSERT_EQ(f_rename(&v.fs, "/lib/deeper/still deeper", "/moved dir"), FR_OK);
    ASSERT_EQ(f_setlabel(&v.fs, "CHANGED"), FR_OK);
    // These images have no partition table, so the whole disk is the volume and no range needs
    // cutting out.
    ASSERT_TRUE(v.disk.save(img.path));
    EXPECT_TRUE(fsck_clean(img.path));
    auto after = mtools_tree(img.path);
    // Indexing a map with a missing key gives an empty string, so a lost file fails the comparison
    // without a separate check for its presence.
    EXPECT_TRUE(after["/moved dir/data.bin"] == t["/lib/deeper/still deeper/data.bin"]);
    EXPECT_TRUE(after["/lib/deeper/new one.txt"] == pattern(5000, 4));
    EXPECT_EQ(after.count("/big.bin"), 0u);
    CommandResult lab = run("mlabel -s -i " + quote(img.path) + " ::");
    EXPECT_NE(lab.output.find("CHANGED"), std::string::npos) << lab.output;
}

const MkfsFatCase mkfs_fat_cases[] = {
    {"-F 12", 4 * MiB, FS_FAT12},
    {"-F 16", 32 * MiB, FS_FAT16},
    {"-F 32", 64 * MiB, FS_FAT32},
    {"-F 16 -s 8 -f 1 -r 64", 32 * MiB, FS_FAT16}, // one FAT, big clusters, small root
};

// Runs of other characters become a single underscore and leading ones are dropped, so "-F 16 -s 8
// -f 1 -r 64" turns into F_16_s_8_f_1_r_64. Replacing them one by one would start the name with an
// underscore.
INSTANTIATE_TEST_SUITE_P(fatfs, ToolsForeign, testing::ValuesIn(mkfs_fat_cases), [](const auto &info) {
    std::string n;
    for (const char *p = info.param.args; *p; p++) {
        if (isalnum((unsigned char)*p)) {
            n += *p;
        } else if (!n.empty() && n.back() != '_') {
            n += '_';
        }
    }
    return n;
});

// The drive as the firmware first creates it: a boot record whose one
// partition starts at sector 1, formatted in place with a 512-byte work
// buffer, then labelled and given its default files.
TEST(fatfsToolsDrive, TheDefaultDriveIsCleanAndListsAsCreated) {
    // One sector for the boot record and 1008 for the partition.
    Volume v(1009);
    uint8_t mbr[512] = {};
    // The first partition entry begins at byte 446: its type is at offset 4, its first sector at 8
    // and its length at 12.
    mbr[446 + 4] = 0x06;
    mbr[446 + 8] = 1;
    // The length is stored low byte first: 1008 is 0x3F0, which gives 0xF0 and then 0x03. The two
    // upper bytes stay 0.
    mbr[446 + 12] = 1008 & 0xFF;
    mbr[446 + 13] = 1008 >> 8;
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    v.disk.write(0, mbr);
    // Selects the first partition of the table. It must be set before mounting and formatting, so
    // that both work inside the partition and leave the boot record alone.
    v.fs.part = 1;
    // The table is valid but the partition is still blank, so the mount must report a missing file
    // system and not a disk error.
    ASSERT_EQ(v.mount(), FR_NO_FILESYSTEM);
    ASSERT_EQ(v.mkfs(FM_ANY, 0, 512), FR_OK);
    FATFS *fs = &v.fs;
    ASSERT_EQ(f_setlabel(fs, "TAZMEL"), FR_OK);
    ASSERT_EQ(f_mkdir(fs, "/.fseventsd"), FR_OK);
    // These are empty files, so they use directory entries but no clusters, which matters for the
    // count below.
    for (const char *p : {"/.fseventsd/no_log", "/.metadata_never_index", "/.Trashes", "/.Trash-1000"}) {
        ASSERT_EQ(write_file(fs, p, ""), FR_OK) << p;
    }
    const std::string placeholder = "SD cards mounted at /sd will hide this file from Python.\n";
    const std::string code = "print(\"Hello World!\")\n";
    ASSERT_EQ(f_mkdir(fs, "/sd"), FR_OK);
    ASSERT_EQ(write_file(fs, "/sd/placeholder.txt", placeholder), FR_OK);
    ASSERT_EQ(write_file(fs, "/settings.toml", ""), FR_OK);
    ASSERT_EQ(write_file(fs, "/code.py", code), FR_OK);
    ASSERT_EQ(f_mkdir(fs, "/lib"), FR_OK);
    std::map<std::string, std::string> expect = {
        {"/.fseventsd", "<dir>"}, {"/.fseventsd/no_log", ""}, {"/.metadata_never_index", ""},
        {"/.Trashes", ""},        {"/.Trash-1000", ""},       {"/sd", "<dir>"},
        {"/sd/placeholder.txt", placeholder},                  {"/settings.toml", ""},
        {"/code.py", code},       {"/lib", "<dir>"},
    };
    ASSERT_EQ(v.remount(), FR_OK);
    EXPECT_EQ(v.fs.fs_type, FS_FAT12);
    EXPECT_EQ(v.fs.csize, 1);
    EXPECT_TRUE(same_tree(expect, tree(fs)));
    // Three directories and two files with data hold one cluster each.
    DWORD nfree;
    ASSERT_EQ(f_getfree(fs, &nfree), FR_OK);
    // Cluster numbers start at 2, so n_fatent - 2 is the number of clusters on the volume. The
    // FAT12 root lies outside them and takes none.
    EXPECT_EQ(nfree, v.fs.n_fatent - 2 - 5);
    uint8_t first[512];
    v.disk.read(0, first);
    // Formatting an existing partition must leave the boot record byte for byte as it was written
    // above.
    EXPECT_EQ(memcmp(first, mbr, 512), 0);
    if (!have_tools()) {
        // Skipping this late is deliberate: the checks that need no tools have already run, and
        // their failures still count.
        GTEST_SKIP() << tools_missing;
    }
    TempPath img("drive.img");
    save_volume(v, img.path);
    EXPECT_TRUE(fsck_clean(img.path));
    EXPECT_TRUE(same_tree(expect, mtools_tree(img.path)));
    CommandResult listed = run("LC_ALL=C.UTF-8 mdir -a -i " + quote(img.path) + " ::/");
    EXPECT_NE(listed.output.find("Volume in drive : is TAZMEL"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("Volume Serial Number is 1234-ABCD"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("2016-09-01  16:43"), std::string::npos) << "the firmware's fixed timestamp";
}

// Random creates, writes, appends, truncations, renames, deletions and
// directory changes against a model, remounting now and then; at the end
// the model, a fresh mount, fsck.fat and mtools all agree.
struct Model {
    // Full path to content. The content lives here once more so that it can be compared without
    // trusting the volume.
    std::map<std::string, std::string> files;
    // The root is stored as an empty string, so dir + "/" + name works for it as for other
    // directories. It is not removed during the run, so there is a directory to pick at any time.
    std::set<std::string> dirs{""};
};

// Stands in for the library's case-insensitive comparison. It works byte by byte, which is enough
// because the generated names differ in case among ASCII letters at most.
std::string folded(const std::string &s) {
    std::string r = s;
    for (char &c : r) {
        c = char(toupper((unsigned char)c));
    }
    return r;
}

// Clusters of the FAT32 root directory (which never shrinks), read from the
// disk's FAT; 0 on FAT12/16.
DWORD root_clusters(const Volume &v) {
    // FAT12 and FAT16 keep the root in a fixed area outside the clusters, so nothing has to be
    // subtracted for them.
    if (v.fs.fs_type != FS_FAT32) {
        return 0;
    }
    DWORD n = 0;
    // Follows the chain until a value falls outside the valid cluster numbers, as the end mark
    // does. The limit on n stops the walk if a damaged chain runs in a circle.
    for (DWORD c = v.fs.dirbase; c >= 2 && c < v.fs.n_fatent && n < v.fs.n_fatent; n++) {
        uint8_t sect[512];
        // A 512-byte sector holds 128 entries of four bytes. Cluster 130 is in the second FAT
        // sector, at byte 2 * 4 = 8.
        v.disk.read(v.fs.fatbase + c / 128, sect);
        const uint8_t *p = sect + c % 128 * 4;
        // Entries are little-endian, and only 28 bits form the cluster number. Without the mask
        // the reserved upper bits could make a valid link look like the end.
        c = (p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24) & 0x0FFFFFFF;
    }
    return n;
}

class RandomOps : public testing::TestWithParam<ImageCase> {};

TEST_P(RandomOps, StayConsistentWithAModelAndTheChecker) {
    const ImageCase &c = GetParam();
    Volume v(c.sectors);
    ASSERT_EQ(v.mkfs(c.opt, 0, 2048), FR_OK);
    ASSERT_EQ(v.mount(), FR_OK);
    // Fixed for a given volume size, so a failing step can be repeated, while the three cases run
    // through different sequences.
    std::mt19937 rng(1234 + c.sectors);
    // n must not be 0, as this is a modulo. The callers below make sure of that before they pick.
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    // Names unique under case folding, so the model can compare paths exactly.
    std::vector<std::string> names;
    for (int i = 0; i < 12; i++) {
        names.push_back("f" + std::to_string(i) + ".txt");
        names.push_back("Long Name Number " + std::to_string(i) + ".dat");
        names.push_back("\xc3\xbcml\xc3\xa4ut " + std::to_string(i));
        // Both share the short-name stem SHARED~N.
        names.push_back("Shared Prefix A" + std::to_string(i) + ".txt");
        names.push_back("shared prefix " + std::to_string(i) + ".txt");
    }
    Model m;
    DWORD cluster = v.fs.csize * 512;
    // Compares folded names, so a path counts as taken even when it differs in case, as it does on
    // the volume.
    auto exists = [&](const std::string &p) {
        for (auto &[f, _] : m.files) {
            if (folded(f) == folded(p)) {
                return true;
            }
        }
        for (auto &d : m.dirs) {
            if (folded(d) == folded(p)) {
                return true;
            }
        }
        return false;
    };
    auto random_dir = [&]() {
        auto it = m.dirs.begin();
        std::advance(it, pick(m.dirs.size()));
        return *it;
    };
    // Needs at least one file. The first branch of the loop takes over when there is none, so the
    // other operations can call this freely.
    auto random_file = [&]() {
        auto it = m.files.begin();
        std::advance(it, pick(m.files.size()));
        return it->first;
    };
    int full_writes = 0;
    for (int step = 0; step < 1500; step++) {
        SCOPED_TRACE("step " + std::to_string(step));
        int op = int(pick(100));
        if (op < 30 || m.files.empty()) {
            // Create or overwrite, sometimes with a size that crosses clusters.
            std::string dir = random_dir();
            std::string path = dir + "/" + names[pick(names.size())];
            // Overwriting is allowed for an exact match with a file of the model. Any other clash
            // would leave the model and the volume with different spellings of one name.
            if (m.dirs.count(path) || (exists(path) && !m.files.count(path))) {
                continue;
            }
            // A quarter of the files can reach just under twelve clusters. The rest stay below 700
            // bytes, which keeps many of them on the volume at once.
            size_t size = pick(4) == 0 ? pick(cluster * 12) : pick(700);
            std::string data = pattern(size, step);
            FIL f;
            FRESULT res = f_open(&v.fs, &f, path.c_str(), FA_WRITE | FA_CREATE_ALWAYS);
            if (res == FR_DENIED) {
                continue; // directory cannot grow: the volume is full
            }
            ASSERT_EQ(res, FR_OK) << path;
            UINT bw;
            ASSERT_EQ(f_write(&f, data.data(), UINT(size), &bw), FR_OK);
            ASSERT_EQ(f_close(&f), FR_OK);
            if (bw < size) {
                full_writes++;
            }
            // Records the bytes that were really stored. On a full volume the write succeeds in
            // part, and the model has to hold the same shortened content.
            m.files[path] = data.substr(0, bw);
        } else if (op < 40) {
            // Append.
            std::string path = random_file();
            std::string more = pattern(pick(cluster * 2), step);
            FIL f;
            ASSERT_EQ(f_open(&v.fs, &f, path.c_str(), FA_WRITE | FA_OPEN_APPEND), FR_OK);
            UINT bw;
            ASSERT_EQ(f_write(&f, more.data(), UINT(more.size()), &bw), FR_OK);
            ASSERT_EQ(f_close(&f), FR_OK);
            m.files[path] += more.substr(0, bw);
        } else if (op < 50) {
            // Overwrite inside, or truncate at a random point.
            std::string path = random_file();
            std::string &content = m.files[path];
            FIL f;
            ASSERT_EQ(f_open(&v.fs, &f, path.c_str(), FA_READ | FA_WRITE), FR_OK);
            // An empty file has no position to pick, and pick(0) would divide by zero.
            size_t at = content.empty() ? 0 : pick(content.size());
            ASSERT_EQ(f_lseek(&f, FSIZE_t(at)), FR_OK);
            if (pick(2)) {
                ASSERT_EQ(f_truncate(&f), FR_OK);
                content.resize(at);
            } else {
                std::string patch = pattern(pick(600), step + 7);
                // The patch is clipped to the end of the file, so it needs no new cluster. That is
                // why the full count can be demanded below even when the volume is full.
                patch.resize(std::min(patch.size(), content.size() - at));
                UINT bw;
                ASSERT_EQ(f_write(&f, patch.data(), UINT(patch.size()), &bw), FR_OK);
                ASSERT_EQ(bw, patch.size());
                content.replace(at, patch.size(), patch);
            }
            ASSERT_EQ(f_close(&f), FR_OK);
        } else if (op < 65) {
            // Rename a file, possibly to another directory or onto a taken name.
            std::string from = random_file();
            std::string to = random_dir() + "/" + names[pick(names.size())];
            FRESULT res = f_rename(&v.fs, from.c_str(), to.c_str());
            // Renaming a file to its own name is no conflict, so it is expected to succeed
            // although the target exists.
            bool same = folded(from) == folded(to);
            if (exists(to) && !same) {
                EXPECT_EQ(res, FR_EXIST) << from << " -> " << to;
            } else if (res != FR_DENIED) {
                ASSERT_EQ(res, FR_OK) << from << " -> " << to;
                // The content is saved and the old key erased before the new one is added. When
                // both paths are the same, the opposite order would drop the file from the model.
                std::string data = m.files[from];
                m.files.erase(from);
                m.files[to] = data;
            }
        } else if (op < 80) {
            std::string path = random_file();
            ASSERT_EQ(f_unlink(&v.fs, path.c_str()), FR_OK) << path;
            m.files.erase(path);
        } else if (op < 88) {
            // Limits the tree to twelve directories besides the root, so files share directories
            // and removals still find empty ones.
            if (m.dirs.size() > 12) {
                continue;
            }
            // The step number makes the name unique within the run, so this call cannot meet a
            // taken name.
            std::string path = random_dir() + "/dir " + std::to_string(step);
            FRESULT res = f_mkdir(&v.fs, path.c_str());
            if (res == FR_DENIED) {
                continue;
            }
            ASSERT_EQ(res, FR_OK) << path;
            m.dirs.insert(path);
        } else if (op < 93) {
            // Remove a directory: refused while it holds anything.
            std::string dir = random_dir();
            // The empty string is the root, which cannot be removed.
            if (dir.empty()) {
                continue;
            }
            bool empty = true;
            for (auto &[f, _] : m.files) {
                // Looks for the directory's path at the start of the other path. The added slash
                // keeps "/dir 12" from counting as something inside "/dir 1".
                empty = empty && f.rfind(dir + "/", 0) != 0;
            }
            for (auto &d : m.dirs) {
                empty = empty && d.rfind(dir + "/", 0) != 0;
            }
            FRESULT res = f_unlink(&v.fs, dir.c_str());
            if (empty) {
                ASSERT_EQ(res, FR_OK) << dir;
                m.dirs.erase(dir);
            } else {
                ASSERT_EQ(res, FR_DENIED) << dir;
            }
        } else if (op < 97) {
            // Continuing on a new mount shows that the steps so far did not depend on state held
            // in memory.
            ASSERT_EQ(v.remount(), FR_OK);
        } else {
            // Check a random file in full.
            if (!m.files.empty()) {
                std::string path = random_file();
                ASSERT_EQ(read_file(&v.fs, path), m.files[path]) << path;
            }
        }
    }
    std::map<std::string, std::string> expect;
    for (auto &d : m.dirs) {
        // The root is part of the model, but it is not an entry that a listing returns.
        if (!d.empty()) {
            expect[d] = "<dir>";
        }
    }
    for (auto &[f, data] : m.files) {
        expect[f] = data;
    }
    ASSERT_EQ(v.remount(), FR_OK);
    ASSERT_TRUE(same_tree(expect, tree(&v.fs)));
    // Applies to the 250-sector case. Without at least one short write, the run would pass without
    // having tested a full volume.
    if (c.sectors < 1000) {
        EXPECT_GT(full_writes, 0) << "the small volume was meant to fill up";
    }
    // Remembered so that a missing tool does not end the test here. The check for lost clusters
    // below still runs, and the skip is reported at the very end.
    bool tools = have_tools();
    if (tools) {
        TempPath img("random.img");
        save_volume(v, img.path);
        EXPECT_TRUE(fsck_clean(img.path));
        EXPECT_TRUE(same_tree(expect, mtools_tree(img.path)));
    }
    // Removing everything gives back every cluster: nothing leaked.
    for (auto &[f, _] : m.files) {
        ASSERT_EQ(f_unlink(&v.fs, f.c_str()), FR_OK) << f;
    }
    // Backwards through the sorted set, children come before their parents, so a directory is
    // empty by the time it is removed.
    for (auto it = m.dirs.rbegin(); it != m.dirs.rend(); ++it) {
        if (!it->empty()) {
            ASSERT_EQ(f_unlink(&v.fs, it->c_str()), FR_OK) << *it;
        }
    }
    ASSERT_EQ(v.remount(), FR_OK);
    DWORD nfree;
    ASSERT_EQ(f_getfree(&v.fs, &nfree), FR_OK);
    // With everything deleted, the FAT32 root still keeps the clusters it grew to. A root of three
    // clusters must give n_fatent - 5 here, and a larger difference would mean clusters no longer
    // owned by any file.
    EXPECT_EQ(nfree, v.fs.n_fatent - 2 - root_clusters(v));
    if (!tools) {
        GTEST_SKIP() << "model checks passed; the fsck.fat and mtools part " << tools_missing;
    }
}

const ImageCase random_cases[] = {
    {"small FAT12 that fills up", 250, FM_ANY | FM_SFD},
    {"FAT16", 9000, FM_FAT | FM_SFD},
    {"FAT32", 70000, FM_FAT32 | FM_SFD},
};

INSTANTIATE_TEST_SUITE_P(fatfs, RandomOps, testing::ValuesIn(random_cases), [](const auto &info) {
    std::string n = info.param.what;
    for (char &ch : n) {
        ch = isalnum((unsigned char)ch) ? ch : '_';
    }
    return n;
});

} // namespace

namespace {

// A rename that the power stops after the new entry is written and before
// the old one is removed (they lie in different sectors) leaves both names
// holding the file's cluster chain. Writing the old name anew, or removing
// it, must leave the file under its new name whole, and the volume clean.
// The power goes after each write of the rename in turn.
TEST(fatfsInterrupted, ARenameCutBetweenItsTwoSectorsKeepsTheFile) {
    if (!have_tools()) {
        FAIL() << tools_missing;
    }
    int both_names = 0;
    for (bool rewrite : {true, false}) {
        for (long cut = 0;; cut++) {
            Volume v(2 * MiB);
            ASSERT_EQ(v.mkfs(FM_ANY | FM_SFD), FR_OK);
            FATFS *fs = &v.fs;
            ASSERT_EQ(f_mkdir(fs, "/d"), FR_OK);
            // "." and "..", "incoming.part" (two entries) and twelve short
            // names fill the directory's first sector.
            const std::string data = pattern(3000, 5);
            ASSERT_EQ(write_file(fs, "/d/incoming.part", data), FR_OK);
            for (int i = 0; i < 12; i++) {
                ASSERT_EQ(write_file(fs, "/d/F" + std::to_string(i) + ".TXT", "x"), FR_OK);
            }
            v.disk.fail_writes_after = cut;
            bool done = f_rename(fs, "/d/incoming.part", "/d/data file 00014.bin") == FR_OK;
            v.disk.fail_writes_after = -1;
            ASSERT_EQ(v.remount(), FR_OK);
            bool is_new = read_file(fs, "/d/data file 00014.bin") == data;
            bool is_old = read_file(fs, "/d/incoming.part") == data;
            EXPECT_TRUE(is_new || is_old) << "cut after " << cut << " writes lost the file";
            if (is_new && is_old) {
                both_names++;
                if (rewrite) {
                    ASSERT_EQ(write_file(fs, "/d/incoming.part", pattern(2000, 6)), FR_OK);
                    EXPECT_TRUE(read_file(fs, "/d/incoming.part") == pattern(2000, 6));
                } else {
                    ASSERT_EQ(f_unlink(fs, "/d/incoming.part"), FR_OK);
                }
                // The freed space is reused without touching the file.
                ASSERT_EQ(write_file(fs, "/d/more.bin", pattern(6000, 7)), FR_OK);
                EXPECT_TRUE(read_file(fs, "/d/data file 00014.bin") == data) << cut;
                TempPath image("renamed.img");
                save_volume(v, image.path);
                EXPECT_TRUE(fsck_clean(image.path)) << cut;
            }
            if (done) {
                break;
            }
        }
    }
    EXPECT_GT(both_names, 0) << "no cut left both names";
}

} // namespace
