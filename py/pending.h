// Operations whose owners arrive with later pieces of the firmware (the
// console's line editor, the virtual file system). Until then pending.cpp
// refuses them with NotImplementedError.
#pragma once

#include "py/obj.h"
#include "py/vstr.h"

// Console input for input(): one edited line without its end.
ov_obj_t ov_console_input_line();
// compile(), eval() and exec() need the compiler.
ov_obj_t ov_builtin_compile(ov_obj_t source, ov_obj_t filename, ov_obj_t mode);
ov_obj_t ov_builtin_eval_exec(size_t n_args, const ov_obj_t *args, bool is_eval);
