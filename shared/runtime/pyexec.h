// The file runner and the REPL modes, and what one run produced.
#pragma once

#include <stdint.h>

#include "py/obj.h"

typedef enum : uint8_t {
    PYEXEC_MODE_FRIENDLY_REPL = 0,
    PYEXEC_MODE_RAW_REPL = 1,
} pyexec_mode_kind_t;

extern pyexec_mode_kind_t pyexec_mode_kind;

enum {
    PYEXEC_EXIT_FORCED = 0x100,
    PYEXEC_EXIT_EXCEPTION = 0x200,
    PYEXEC_EXIT_RELOAD = 0x800,
};

typedef struct {
    int return_code;
    ov_obj_t exception;
    int exception_line;
    char exception_filename[33];
} pyexec_result_t;

int pyexec_file(const char *filename, pyexec_result_t *result);
int pyexec_friendly_repl();
int pyexec_raw_repl();
