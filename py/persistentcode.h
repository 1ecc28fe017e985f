// Loading compiled modules (.ovc files made by the cross compiler).
#pragma once

#include "py/bc.h"
#include "py/reader.h"

// Reads a whole file from the reader into cm: cm->context must point to a
// fresh module context (its module object set by the caller); its tables
// are filled and cm->rc set. The reader is closed however loading ends.
void ov_raw_code_load(ov_reader_t *reader, ov_compiled_module_t *cm);
// The same over a file of the mounted file systems, opened through the
// file reader (OSError when it cannot be opened); defined with the imports.
void ov_raw_code_load_file(qstr filename, ov_compiled_module_t *cm);
// Checks a code unit and its children as the loader checks what it reads:
// operands within the tables (n_qstr strings, n_obj objects) and the code
// unit's children, jumps onto instructions, the prelude within the code.
// ValueError "incompatible .ovc file" for anything else.
void ov_raw_code_check(const ov_raw_code_t *rc, size_t n_qstr, size_t n_obj);
