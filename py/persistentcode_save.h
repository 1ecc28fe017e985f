// Writing a compiled module as a .ovc file, in the format the loader reads.
// Used by the host's cross compiler; the firmware itself never writes one.
#pragma once

#include "py/bc.h"
#include "py/obj.h"

typedef enum {
    OV_OVC_SAVE_OK = 0,
    // A name whose bytes are not UTF-8: the lexer lets such bytes stand in
    // identifiers, the loader refuses them in a file.
    OV_OVC_SAVE_NAME_NOT_UTF8,
    // A constant that the object table has no entry for.
    OV_OVC_SAVE_UNSUPPORTED_CONSTANT,
    // A float that no decimal text reads back as exactly itself.
    OV_OVC_SAVE_INEXACT_FLOAT,
} ov_ovc_save_result_t;

// Writes cm as the compiler left it (its tables, their lengths and the tree
// of code units) through print. Strings that only constant tuples hold, and
// that compiling interned, go to the end of the string table, so that the
// loader interns them too. On an error *culprit is the name or constant at
// fault and what was written is incomplete.
ov_ovc_save_result_t ov_raw_code_save(const ov_compiled_module_t *cm, const ov_print_t *print, ov_obj_t *culprit);

// The decimal text of a float (or, with imag, of the imaginary number whose
// imaginary part it is) that the firmware's number reader turns back into
// exactly that value: the shortest of the %g forms that does. False when
// none does. buf has room for 32 bytes; *len is the text's length.
bool ov_ovc_float_text(ov_obj_t value, char *buf, size_t *len);
