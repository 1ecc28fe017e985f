// The supervisor module's next-code configuration.
#include "shared-module/supervisor/__init__.h"

#include <string.h>

#include "supervisor/port.h"

// Holds the single next-code record, null when there is none; storing copies the caller's strings
// into the record's own block, so one free releases everything.
supervisor_next_code_info_t *next_code_configuration;

void supervisor_clear_next_code() {
    port_free(next_code_configuration);
    // Keeps a second clear from freeing the same block again.
    next_code_configuration = nullptr;
}

bool supervisor_store_next_code(const char *filename, const char *working_directory, uint8_t options,
                                size_t *failed_size) {
    // The old block goes first, so a failed allocation below leaves no configuration at all.
    supervisor_clear_next_code();
    if (!filename) {
        filename = "";
    }
    if (options == 0 && filename[0] == '\0') {
        return true;
    }
    size_t name_len = strlen(filename) + 1;
    // "a.py" with "/lib" adds 5 + 5 bytes after the record; an empty directory still takes 1, a
    // null one 0.
    size_t dir_len = working_directory ? strlen(working_directory) + 1 : 0;
    size_t size = sizeof(supervisor_next_code_info_t) + name_len + dir_len;
    supervisor_next_code_info_t *info = (supervisor_next_code_info_t *)port_malloc(size, false);
    if (!info) {
        if (failed_size) {
            *failed_size = size;
        }
        return false;
    }
    char *strings = (char *)(info + 1);
    memcpy(strings, filename, name_len);
    info->filename = strings;
    info->working_directory = nullptr;
    if (working_directory) {
        memcpy(strings + name_len, working_directory, dir_len);
        info->working_directory = strings + name_len;
    }
    // Options of 1 are stored as 33.
    info->options = options | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
    next_code_configuration = info;
    return true;
}
