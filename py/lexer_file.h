// A lexer over a source file of the drive, named after the file; OSError
// when the file cannot be opened.
#pragma once

#include "py/lexer.h"

ov_lexer_t *ov_lexer_new_from_file(qstr filename);
