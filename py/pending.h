// Operations whose owners arrive with later pieces of the interpreter. Each
// weak definition in pending.cpp refuses the operation with
// NotImplementedError until its real owner is linked in.
#pragma once

#include "py/obj.h"
#include "py/vstr.h"

ov_obj_t ov_obj_new_str_from_vstr(vstr_t *vstr);

// Console input for input(): one edited line without its end.
ov_obj_t ov_console_input_line();
// compile(), eval() and exec() need the compiler.
ov_obj_t ov_builtin_compile(ov_obj_t source, ov_obj_t filename, ov_obj_t mode);
ov_obj_t ov_builtin_eval_exec(size_t n_args, const ov_obj_t *args, bool is_eval);
// sys.stdout, the console stream, and the three console streams by name
// (null while there are none).
ov_obj_t ov_sys_stdout_obj();
ov_obj_t ov_sys_stdio_obj(qstr name);
