// The lexer: Python source text from a reader into one current token at a
// time, with indentation turned into INDENT/DEDENT tokens, adjacent string
// literals joined and f-strings rewritten into calls of str.format.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/qstr.h"
#include "py/reader.h"
#include "py/vstr.h"

// Keywords in ascending byte order; keyword kinds are numbered in this order
// from OV_TOKEN_KW_FALSE. X(spelling, enum suffix).
#define OV_LEXER_KEYWORDS(X)  \
    X("False", FALSE)         \
    X("None", NONE)           \
    X("True", TRUE)           \
    X("__debug__", __DEBUG__) \
    X("and", AND)             \
    X("as", AS)               \
    X("assert", ASSERT)       \
    X("async", ASYNC)         \
    X("await", AWAIT)         \
    X("break", BREAK)         \
    X("class", CLASS)         \
    X("continue", CONTINUE)   \
    X("def", DEF)             \
    X("del", DEL)             \
    X("elif", ELIF)           \
    X("else", ELSE)           \
    X("except", EXCEPT)       \
    X("finally", FINALLY)     \
    X("for", FOR)             \
    X("from", FROM)           \
    X("global", GLOBAL)       \
    X("if", IF)               \
    X("import", IMPORT)       \
    X("in", IN)               \
    X("is", IS)               \
    X("lambda", LAMBDA)       \
    X("nonlocal", NONLOCAL)   \
    X("not", NOT)             \
    X("or", OR)               \
    X("pass", PASS)           \
    X("raise", RAISE)         \
    X("return", RETURN)       \
    X("try", TRY)             \
    X("while", WHILE)         \
    X("with", WITH)           \
    X("yield", YIELD)

// The numbering is fixed: grammar tables and parse-tree leaves store these
// values, and the compiler maps runs of them onto operator numbers by
// subtraction.
typedef enum : uint8_t {
    OV_TOKEN_END = 0,
    OV_TOKEN_INVALID = 1,
    OV_TOKEN_DEDENT_MISMATCH = 2,
    OV_TOKEN_LONELY_STRING_OPEN = 3,
    OV_TOKEN_MALFORMED_FSTRING = 4,
    OV_TOKEN_NEWLINE = 5,
    OV_TOKEN_INDENT = 6,
    OV_TOKEN_DEDENT = 7,
    OV_TOKEN_NAME = 8,
    OV_TOKEN_INTEGER = 9,
    OV_TOKEN_FLOAT_OR_IMAG = 10,
    OV_TOKEN_STRING = 11,
    OV_TOKEN_BYTES = 12,
    OV_TOKEN_ELLIPSIS = 13,
    OV_TOKEN_KW_BEFORE_FIRST_ = 13, // the keywords count on from here
#define OV_TOKEN_KW_ENTRY(s, name) OV_TOKEN_KW_##name,
    OV_LEXER_KEYWORDS(OV_TOKEN_KW_ENTRY)
#undef OV_TOKEN_KW_ENTRY
    OV_TOKEN_OP_ASSIGN = 50,
    OV_TOKEN_OP_TILDE = 51,
    OV_TOKEN_OP_LESS = 52,
    OV_TOKEN_OP_MORE = 53,
    OV_TOKEN_OP_DBL_EQUAL = 54,
    OV_TOKEN_OP_LESS_EQUAL = 55,
    OV_TOKEN_OP_MORE_EQUAL = 56,
    OV_TOKEN_OP_NOT_EQUAL = 57,
    OV_TOKEN_OP_PIPE = 58,
    OV_TOKEN_OP_CARET = 59,
    OV_TOKEN_OP_AMPERSAND = 60,
    OV_TOKEN_OP_DBL_LESS = 61,
    OV_TOKEN_OP_DBL_MORE = 62,
    OV_TOKEN_OP_PLUS = 63,
    OV_TOKEN_OP_MINUS = 64,
    OV_TOKEN_OP_STAR = 65,
    OV_TOKEN_OP_AT = 66,
    OV_TOKEN_OP_DBL_SLASH = 67,
    OV_TOKEN_OP_SLASH = 68,
    OV_TOKEN_OP_PERCENT = 69,
    OV_TOKEN_OP_DBL_STAR = 70,
    OV_TOKEN_DEL_PIPE_EQUAL = 71,
    OV_TOKEN_DEL_CARET_EQUAL = 72,
    OV_TOKEN_DEL_AMPERSAND_EQUAL = 73,
    OV_TOKEN_DEL_DBL_LESS_EQUAL = 74,
    OV_TOKEN_DEL_DBL_MORE_EQUAL = 75,
    OV_TOKEN_DEL_PLUS_EQUAL = 76,
    OV_TOKEN_DEL_MINUS_EQUAL = 77,
    OV_TOKEN_DEL_STAR_EQUAL = 78,
    OV_TOKEN_DEL_AT_EQUAL = 79,
    OV_TOKEN_DEL_DBL_SLASH_EQUAL = 80,
    OV_TOKEN_DEL_SLASH_EQUAL = 81,
    OV_TOKEN_DEL_PERCENT_EQUAL = 82,
    OV_TOKEN_DEL_DBL_STAR_EQUAL = 83,
    OV_TOKEN_DEL_PAREN_OPEN = 84,
    OV_TOKEN_DEL_PAREN_CLOSE = 85,
    OV_TOKEN_DEL_BRACKET_OPEN = 86,
    OV_TOKEN_DEL_BRACKET_CLOSE = 87,
    OV_TOKEN_DEL_BRACE_OPEN = 88,
    OV_TOKEN_DEL_BRACE_CLOSE = 89,
    OV_TOKEN_DEL_COMMA = 90,
    OV_TOKEN_DEL_COLON = 91,
    OV_TOKEN_DEL_PERIOD = 92,
    OV_TOKEN_DEL_SEMICOLON = 93,
    OV_TOKEN_DEL_EQUAL = 94,
    OV_TOKEN_DEL_MINUS_MORE = 95,
    OV_TOKEN_NUMBER_OF = 96,
} ov_token_kind_t;

static_assert(OV_TOKEN_KW_FALSE == 14 && OV_TOKEN_KW___DEBUG__ == 17 && OV_TOKEN_KW_AND == 18 &&
                  OV_TOKEN_KW_YIELD == 49,
              "keyword kinds are 14 + their position in the keyword table");

typedef struct {
    qstr source_name;
    ov_reader_t reader;

    unichar chr0, chr1, chr2; // the window: current character and the two following ones
    // The real source's window (and position), parked while f-string
    // argument text is being fed back through the tokenizer.
    unichar chr0_saved, chr1_saved, chr2_saved;
    size_t line_saved, column_saved;

    size_t line;   // line of chr0, from 1
    size_t column; // column of chr0, from 1

    ov_int_t emit_dent;            // INDENT (positive) or DEDENT (negative) tokens still due
    ov_int_t nested_bracket_level; // open (, [ and {

    size_t alloc_indent_level;
    size_t num_indent_level; // at least 1
    uint16_t *indent_level;  // indentation (column - 1) of every open block; entry 0 is 0

    size_t tok_line;   // position of the current token's first character
    size_t tok_column;
    ov_token_kind_t tok_kind;
    vstr_t vstr; // the current token's text, or a literal's decoded content

    vstr_t fstring_args;     // argument text collected from f-strings, to be fed back as tokens
    size_t fstring_args_idx; // read position while feeding; 0 when not feeding
    // Arguments of an f-string met while feeding (a nested f-string); they
    // are spliced into the text being fed once its token is complete.
    vstr_t fstring_nested;
} ov_lexer_t;

ov_lexer_t *ov_lexer_new(qstr src_name, ov_reader_t reader);
ov_lexer_t *ov_lexer_new_from_str_len(qstr src_name, const char *str, size_t len, size_t free_len);
void ov_lexer_to_next(ov_lexer_t *lex);
// Accepts null.
void ov_lexer_free(ov_lexer_t *lex);

// The interpreter's optimisation level: 0 keeps asserts and __debug__ true,
// 3 and above also drops line-number tables.
uint8_t ov_lexer_get_optimise_value();
void ov_lexer_set_optimise_value(uint8_t value);
