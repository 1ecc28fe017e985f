// Loading compiled modules (.ovc files made by the cross compiler).
#pragma once

#include "py/bc.h"
#include "py/reader.h"

// Reads a whole file from the reader into cm: cm->context must point to a
// fresh module context (its module object set by the caller); its tables
// are filled and cm->rc set. The reader is closed however loading ends.
void ov_raw_code_load(ov_reader_t *reader, ov_compiled_module_t *cm);
