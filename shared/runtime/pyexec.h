// The file runner and the REPL modes, and what one run produced.
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "py/parse.h"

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

// File-runner flags.
enum {
    PYEXEC_FLAG_SOURCE_VSTR = 0x01,
    PYEXEC_FLAG_SOURCE_READER = 0x02,
    PYEXEC_FLAG_SOURCE_FILENAME = 0x04,
    PYEXEC_FLAG_IS_REPL = 0x08,
    PYEXEC_FLAG_PRINT_EOF = 0x10,
    PYEXEC_FLAG_NO_INTERRUPT = 0x20,
};

// Runs source (a vstr_t, an ov_reader_t or a path, by the flags) as the
// given input kind; source_name names a vstr or reader source. Returns
// the result code and fills result when given.
int parse_compile_execute(const void *source, ov_parse_input_kind_t input_kind, unsigned int exec_flags,
                          pyexec_result_t *result, qstr source_name);
int pyexec_file(const char *filename, pyexec_result_t *result);
// Runs program text as a file named `name`.
int pyexec_str(const char *name, const char *text, size_t len, pyexec_result_t *result);
// The traceback of an uncaught exception as printed, NUL-terminated, in a
// block of the port pool (it outlives the interpreter); null when the block
// cannot be had.
char *pyexec_traceback_text(ov_obj_t exception);
// One REPL run each; the result code is 0 after a switch to the other REPL
// (pyexec_mode_kind tells which), else it has one of the restart bits.
int pyexec_friendly_repl();
int pyexec_raw_repl();
