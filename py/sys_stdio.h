// The console streams of sys: text streams with descriptor numbers 0, 1, 2.
#pragma once

#include "py/obj.h"

typedef struct {
    ov_obj_base_t base;
    int fd;
} ov_obj_sys_stdio_t;

extern const ov_obj_type_t ov_type_textio;
extern const ov_obj_sys_stdio_t ov_sys_stdin_obj;
extern const ov_obj_sys_stdio_t ov_sys_stdout_obj;
extern const ov_obj_sys_stdio_t ov_sys_stderr_obj;
