// Helpers of the compiler tests: tokens of a source, and the dump of its
// compiled code, each produced under a catch point.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "py/compile.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/showbc.h"
#include "support/interp_fixture.h"

// A fresh interpreter with a heap large enough for the compiler.
struct CompileTest : Interp {
    CompileTest() { heap_size = 160 * 1024; }
};

inline qstr test_source_name() { return qstr_from_str("<test>"); }

// Compiles src; on success *out holds the dump, else the exception is returned.
inline ov_obj_t compile_and_dump(const std::string &src, std::string *out, ov_parse_input_kind_t kind = OV_PARSE_FILE_INPUT,
                                 bool is_repl = false, unsigned options = OV_SHOWBC_CHILDREN) {
    ov_print_t print = {out, append_to_string};
    return catch_raise([&] {
        ov_lexer_t *lex = ov_lexer_new_from_str_len(test_source_name(), src.data(), src.size(), 0);
        ov_parse_tree_t tree = ov_parse(lex, kind);
        ov_module_context_t *ctx = m_new0(ov_module_context_t, 1);
        ov_compiled_module_t cm;
        cm.context = ctx;
        cm.rc = nullptr;
        ov_compile_to_raw_code(&tree, test_source_name(), is_repl, &cm);
        ov_showbc_print(&print, cm.rc, &ctx->constants, options);
    });
}

// The dump of src, or the text of the exception it raised.
inline std::string dump(const std::string &src, unsigned options = OV_SHOWBC_CHILDREN,
                        ov_parse_input_kind_t kind = OV_PARSE_FILE_INPUT, bool is_repl = false) {
    std::string out;
    ov_obj_t exc = compile_and_dump(src, &out, kind, is_repl, options);
    if (exc != OV_OBJ_NULL) {
        return "raised " + exception_text(exc);
    }
    return out;
}

// Spelling of a token kind in token dumps.
inline std::string token_name(unsigned kind) {
    static const char *const ops[] = {
        ":=", "~",  "<",  ">",  "==", "<=",  ">=",  "!=", "|",  "^",  "&",  "<<", ">>", "+",  "-",  "*",
        "@",  "//", "/",  "%",  "**", "|=",  "^=",  "&=", "<<=", ">>=", "+=", "-=", "*=", "@=", "//=", "/=",
        "%=", "**=", "(",  ")",  "[",  "]",   "{",   "}",  ",",  ":",  ".",  ";",  "=",  "->",
    };
    static const char *const keywords[] = {
#define TEST_KW(s, name) s,
        OV_LEXER_KEYWORDS(TEST_KW)
#undef TEST_KW
    };
    switch (kind) {
        case OV_TOKEN_END:
            return "END";
        case OV_TOKEN_INVALID:
            return "INVALID";
        case OV_TOKEN_DEDENT_MISMATCH:
            return "MISMATCH";
        case OV_TOKEN_LONELY_STRING_OPEN:
            return "LONELY";
        case OV_TOKEN_MALFORMED_FSTRING:
            return "MALFORMED";
        case OV_TOKEN_NEWLINE:
            return "NL";
        case OV_TOKEN_INDENT:
            return "IN";
        case OV_TOKEN_DEDENT:
            return "DE";
        case OV_TOKEN_ELLIPSIS:
            return "...";
        default:
            break;
    }
    if (kind >= OV_TOKEN_KW_FALSE && kind <= OV_TOKEN_KW_YIELD) {
        return keywords[kind - OV_TOKEN_KW_FALSE];
    }
    if (kind >= OV_TOKEN_OP_ASSIGN && kind < OV_TOKEN_NUMBER_OF) {
        return ops[kind - OV_TOKEN_OP_ASSIGN];
    }
    return "?";
}

// Token text with bytes outside printable ASCII as \xNN.
inline std::string escape_text(const char *s, size_t len) {
    std::string out;
    for (size_t i = 0; i < len; i++) {
        unsigned char c = (unsigned char)s[i];
        if (c >= 0x20 && c < 0x7f) {
            out += (char)c;
        } else {
            char buf[8];
            snprintf(buf, sizeof(buf), "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

// The tokens of src separated by spaces: names bare, literals as
// int:/float:/str:/bytes: with their text, others by spelling or as NL, IN,
// DE, END, INVALID, MISMATCH, LONELY, MALFORMED. With lines, each token is
// followed by @line.
inline std::string tokens(const std::string &src, bool lines = false) {
    std::string out;
    ov_obj_t exc = catch_raise([&] {
        ov_lexer_t *lex = ov_lexer_new_from_str_len(test_source_name(), src.data(), src.size(), 0);
        for (int n = 0; n < 400; n++) {
            if (!out.empty()) {
                out += ' ';
            }
            std::string text = escape_text(lex->vstr.buf, lex->vstr.len);
            switch (lex->tok_kind) {
                case OV_TOKEN_NAME:
                    out += text;
                    break;
                case OV_TOKEN_INTEGER:
                    out += "int:" + text;
                    break;
                case OV_TOKEN_FLOAT_OR_IMAG:
                    out += "float:" + text;
                    break;
                case OV_TOKEN_STRING:
                    out += "str:" + text;
                    break;
                case OV_TOKEN_BYTES:
                    out += "bytes:" + text;
                    break;
                default:
                    out += token_name(lex->tok_kind);
                    break;
            }
            if (lines) {
                out += "@" + std::to_string(lex->tok_line);
            }
            if (lex->tok_kind == OV_TOKEN_END) {
                break;
            }
            ov_lexer_to_next(lex);
        }
        ov_lexer_free(lex);
    });
    if (exc != OV_OBJ_NULL) {
        out += (out.empty() ? "raised " : " raised ") + exception_text(exc);
    }
    return out;
}

// The parse tree of src printed on one line, or the exception text.
inline std::string tree(const std::string &src, ov_parse_input_kind_t kind = OV_PARSE_EVAL_INPUT) {
    std::string out;
    ov_print_t print = {&out, append_to_string};
    ov_obj_t exc = catch_raise([&] {
        ov_lexer_t *lex = ov_lexer_new_from_str_len(test_source_name(), src.data(), src.size(), 0);
        ov_parse_tree_t t = ov_parse(lex, kind);
        ov_parse_node_print(&print, t.root);
        ov_parse_tree_clear(&t);
    });
    if (exc != OV_OBJ_NULL) {
        return "raised " + exception_text(exc);
    }
    return out;
}
