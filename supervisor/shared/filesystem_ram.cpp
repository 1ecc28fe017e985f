// A RAM volume standing in for the internal drive until the flash drive and
// its FAT volume exist: created at bring-up with the drive's default
// main program, and lost at reset.
#include <string.h>

#include "extmod/vfs.h"
#include "py/lexer_file.h"
#include "py/runtime.h"
#include "supervisor/filesystem.h"

// Keeps files in a fixed table in memory, packed from index 0 and searched by name. Bring-up
// empties the table and writes the default program, then sets the mounted flag, which gates the
// drive pointer and the import lookups. Start-up output is kept in the same table. The flush, tick
// and write-protection hooks are empty, as writes land in the table at once.
struct fs_user_mount {
    bool mounted;
};

namespace {

constexpr size_t max_files = 8;
constexpr size_t max_name = 32;
constexpr size_t max_data = 512;

struct ram_file {
    char name[max_name];
    size_t len;
    char data[max_data];
};

ram_file files[max_files];
size_t file_count;
fs_user_mount_t tazmel_mount;

// Stored names have no leading slash, so "/code.py" and "code.py" find the same entry.
const char *strip_root(const char *path) {
    while (*path == '/') {
        path++;
    }
    return path;
}

ram_file *find(const char *path) {
    path = strip_root(path);
    for (size_t i = 0; i < file_count; i++) {
        if (strcmp(files[i].name, path) == 0) {
            return &files[i];
        }
    }
    return nullptr;
}

// Reuses the entry of an existing name, so rewriting a file takes no second slot. Returns null
// when all eight slots are taken or the name exceeds 31 characters, the longest that fits with its
// terminator.
ram_file *create(const char *path) {
    ram_file *f = find(path);
    if (f) {
        return f;
    }
    path = strip_root(path);
    if (file_count == max_files || strlen(path) >= max_name) {
        return nullptr;
    }
    f = &files[file_count++];
    strcpy(f->name, path);
    f->len = 0;
    return f;
}

void write_file(const char *path, const char *text, size_t len) {
    ram_file *f = create(path);
    if (!f) {
        return;
    }
    // Content is cut at 512 bytes: a 600-byte text keeps its first 512.
    f->len = len < max_data ? len : max_data;
    memcpy(f->data, text, f->len);
}

} // namespace

bool filesystem_init(bool create_allowed, bool force_create) {
    if (!tazmel_mount.mounted || force_create) {
        if (!create_allowed) {
            return false;
        }
        // Dropping the count is enough to discard old files, because find stops at file_count.
        file_count = 0;
        static const char code_py[] = "print(\"Hello World!\")\n";
        write_file("/code.py", code_py, sizeof(code_py) - 1);
        tazmel_mount.mounted = true;
    }
    return true;
}

void filesystem_flush() {}
bool filesystem_present() { return tazmel_mount.mounted; }
fs_user_mount_t *filesystem_tazmel() { return tazmel_mount.mounted ? &tazmel_mount : nullptr; }
void filesystem_set_ignore_write_protection(fs_user_mount_t *, bool) {}
void filesystem_set_internal_concurrent_write_protection(bool) {}
void filesystem_set_internal_writable_by_usb(bool) {}
void filesystem_tick() {}
void filesystem_background() {}
bool filesystem_any_mounted() { return tazmel_mount.mounted; }

bool filesystem_boot_out_unchanged(const char *text, size_t len) {
    ram_file *f = find("/boot_out.txt");
    // The length test comes first, so memcmp stays within the stored bytes.
    return f && f->len == len && memcmp(f->data, text, len) == 0;
}

void filesystem_boot_out_write(const char *text, size_t len) { write_file("/boot_out.txt", text, len); }

ov_import_stat_t ov_vfs_import_stat(const char *path) {
    // Entries are files only, so a directory path is reported as not existing.
    return tazmel_mount.mounted && find(path) ? OV_IMPORT_STAT_FILE : OV_IMPORT_STAT_NO_EXIST;
}

// Source files are read straight from the volume's memory.
ov_lexer_t *ov_lexer_new_from_file(qstr filename) {
    ram_file *f = tazmel_mount.mounted ? find(qstr_str(filename)) : nullptr;
    if (!f) {
        ov_raise_OSError(2); // ENOENT
    }
    return ov_lexer_new_from_str_len(filename, f->data, f->len, 0);
}
