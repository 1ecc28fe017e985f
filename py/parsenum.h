// Number literals and number strings into objects: integers of any base,
// decimal floats and complex numbers. Used by the parser, int(), float(),
// complex() and the json reader.
#pragma once

#include <stddef.h>

#include "py/lexer.h"
#include "py/obj.h"

// With lex non-null, errors are raised as SyntaxError at the lexer's
// current token; otherwise as ValueError.
ov_obj_t ov_parse_num_integer(const char *str, size_t len, int base, ov_lexer_t *lex);
ov_obj_t ov_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool force_complex, ov_lexer_t *lex);
// Settles *base from a 0x/0o/0b prefix; returns how many characters to skip.
size_t ov_parse_num_base(const char *str, size_t len, int *base);
