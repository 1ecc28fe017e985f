// What the REPL asks about typed text: whether a statement needs more lines,
// and how the name before the cursor can be completed.
#pragma once

#include <stddef.h>

#include "py/obj.h"

// True when the NUL-terminated text is not a complete statement yet: an open
// bracket or triple-quoted string, a trailing backslash, or a compound
// statement not yet ended by an empty line.
bool ov_repl_continue_with_input(const char *input);

// Completes the dotted name that ends at str + len, looked up from __main__
// (module names after "import "). Returns the number of bytes to insert, with
// *compl_str pointing at them; 0 when there is nothing to complete; -1 after
// printing the candidates through `print`.
int ov_repl_autocomplete(const char *str, size_t len, const ov_print_t *print, const char **compl_str);
