// The compiler: a parse tree into code units, one per module, function,
// lambda, class body and comprehension.
#pragma once

#include "py/bc.h"
#include "py/parse.h"

// Compiles a module; returns the function that runs it with the current
// globals. Consumes (clears) the parse tree; raises the first compile error.
ov_obj_t ov_compile(ov_parse_tree_t *parse_tree, qstr source_file, bool is_repl);

// The same, giving the code units instead of a function: cm->context must
// point to a module context, whose constant tables are filled in.
void ov_compile_to_raw_code(ov_parse_tree_t *parse_tree, qstr source_file, bool is_repl, ov_compiled_module_t *cm);
