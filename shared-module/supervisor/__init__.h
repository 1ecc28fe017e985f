// The supervisor module's state that outlives program runs: the next-code
// configuration, kept in the port pool.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS = 1,
    SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR = 2,
    SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS = 4,
    SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR = 8,
    SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD = 16,
    SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET = 32,
};

// One pool block: this record, then the file name and its NUL, then (only
// when given) the working directory and its NUL.
typedef struct {
    uint8_t options;
    const char *working_directory;
    const char *filename;
} supervisor_next_code_info_t;

extern supervisor_next_code_info_t *next_code_configuration;

// Drops any configuration.
void supervisor_clear_next_code();
// Replaces the configuration (a null file name counts as empty). With no
// options and an empty name the configuration is only cleared. Returns false
// when the block cannot be allocated; its size is then in *failed_size.
bool supervisor_store_next_code(const char *filename, const char *working_directory, uint8_t options,
                                size_t *failed_size);
