// The lexer: a three-character window over the reader, one current token,
// indentation tracking, literal joining and the f-string rewrite.
#include "py/lexer.h"

#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "py/unicode.h"

// Only the window and the current token are held: nothing of the source is
// buffered, so a file of any length is tokenised in a few hundred bytes.

namespace {

constexpr size_t tab_size = 8;
constexpr size_t indent_level_initial = 10;
constexpr size_t indent_level_grow = 8;
constexpr size_t tok_text_initial = 32;

uint8_t optimise_value;

// ---- the window ----

bool is_end(const ov_lexer_t *lex) { return lex->chr0 == OV_READER_EOF; }
bool is_physical_newline(const ov_lexer_t *lex) { return lex->chr0 == '\n'; }
bool is_char(const ov_lexer_t *lex, unichar c) { return lex->chr0 == c; }
bool is_char_or(const ov_lexer_t *lex, unichar c1, unichar c2) { return lex->chr0 == c1 || lex->chr0 == c2; }
bool is_char_or3(const ov_lexer_t *lex, unichar c1, unichar c2, unichar c3) {
    return lex->chr0 == c1 || lex->chr0 == c2 || lex->chr0 == c3;
}
bool is_char_following(const ov_lexer_t *lex, unichar c) { return lex->chr1 == c; }
bool is_char_following_or(const ov_lexer_t *lex, unichar c1, unichar c2) { return lex->chr1 == c1 || lex->chr1 == c2; }
bool is_char_following_following_or(const ov_lexer_t *lex, unichar c1, unichar c2) {
    return lex->chr2 == c1 || lex->chr2 == c2;
}
bool is_char_and(const ov_lexer_t *lex, unichar c1, unichar c2) { return lex->chr0 == c1 && lex->chr1 == c2; }

// Character classes look only at values up to 127; end of input is none of them.
bool is_ascii(unichar c) { return c < 0x80; }
bool is_whitespace(const ov_lexer_t *lex) { return is_ascii(lex->chr0) && unichar_isspace(lex->chr0); }
bool is_letter(const ov_lexer_t *lex) { return is_ascii(lex->chr0) && unichar_isalpha(lex->chr0); }
bool is_digit(const ov_lexer_t *lex) { return is_ascii(lex->chr0) && unichar_isdigit(lex->chr0); }
bool is_following_digit(const ov_lexer_t *lex) { return is_ascii(lex->chr1) && unichar_isdigit(lex->chr1); }
bool is_following_base_char(const ov_lexer_t *lex) {
    unichar c = lex->chr1 | 0x20;
    return is_ascii(lex->chr1) && (c == 'b' || c == 'o' || c == 'x');
}
bool is_following_xdigit(const ov_lexer_t *lex) { return is_ascii(lex->chr1) && unichar_isxdigit(lex->chr1); }
bool is_following_odigit(const ov_lexer_t *lex) { return lex->chr1 >= '0' && lex->chr1 <= '7'; }
// Bytes 0x80 and above (UTF-8 sequences) may stand in identifiers unchecked.
bool is_high_byte(unichar c) { return c >= 0x80 && c <= 0xff; }
bool is_head_of_identifier(const ov_lexer_t *lex) {
    return is_letter(lex) || lex->chr0 == '_' || is_high_byte(lex->chr0);
}
bool is_tail_of_identifier(const ov_lexer_t *lex) { return is_head_of_identifier(lex) || is_digit(lex); }

bool is_quote(unichar c) { return c == '\'' || c == '"'; }

bool feeding(const ov_lexer_t *lex) { return lex->fstring_args_idx != 0; }

// The next raw character: from the f-string argument text while feeding
// (0 once it is used up), else from the reader.
unichar read_raw(ov_lexer_t *lex) {
    if (feeding(lex)) {
        if (lex->fstring_args_idx < lex->fstring_args.len) {
            return (uint8_t)lex->fstring_args.buf[lex->fstring_args_idx++];
        }
        return 0;
    }
    return (unichar)lex->reader.readbyte(lex->reader.data);
}

void stop_feeding(ov_lexer_t *lex) {
    lex->chr0 = lex->chr0_saved;
    lex->chr1 = lex->chr1_saved;
    lex->chr2 = lex->chr2_saved;
    lex->line = lex->line_saved;
    lex->column = lex->column_saved;
    vstr_reset(&lex->fstring_args);
    lex->fstring_args_idx = 0;
}

// Consumes chr0.
void next_char(ov_lexer_t *lex) {
    if (lex->chr0 == '\n') {
        lex->line += 1;
        lex->column = 1;
    } else if (lex->chr0 == '\t') {
        // Tab stops every 8 columns: 1, 9, 17, ...
        lex->column = ((lex->column + tab_size - 1) & ~(tab_size - 1)) + 1;
    } else {
        lex->column += 1;
    }

    lex->chr0 = lex->chr1;
    lex->chr1 = lex->chr2;
    lex->chr2 = read_raw(lex);

    if (feeding(lex) && lex->chr0 == 0) {
        stop_feeding(lex);
        return;
    }

    // CR, LF and CR LF each count as one line end.
    if (lex->chr1 == '\r') {
        lex->chr1 = '\n';
        if (lex->chr2 == '\n') {
            lex->chr2 = read_raw(lex);
        }
    }

    // Every source ends with a line end.
    if (lex->chr2 == OV_READER_EOF && lex->chr1 != OV_READER_EOF && lex->chr1 != '\n') {
        lex->chr2 = '\n';
    }
}

// Loads the first three characters with the same line-end rules as next_char.
void prime_window(ov_lexer_t *lex) {
    lex->chr0 = read_raw(lex);
    lex->chr1 = read_raw(lex);
    lex->chr2 = read_raw(lex);
    if (lex->chr0 == '\r') {
        lex->chr0 = '\n';
        if (lex->chr1 == '\n') {
            lex->chr1 = lex->chr2;
            lex->chr2 = read_raw(lex);
        }
    }
    if (lex->chr1 == '\r') {
        lex->chr1 = '\n';
        if (lex->chr2 == '\n') {
            lex->chr2 = read_raw(lex);
        }
    }
    if (lex->chr0 == OV_READER_EOF) {
        // An empty source has no line at all.
    } else if (lex->chr1 == OV_READER_EOF) {
        if (lex->chr0 != '\n') {
            lex->chr1 = '\n';
        }
    } else if (lex->chr2 == OV_READER_EOF && lex->chr1 != '\n') {
        lex->chr2 = '\n';
    }
}

// ---- indentation ----

void indent_push(ov_lexer_t *lex, size_t indent) {
    if (lex->num_indent_level >= lex->alloc_indent_level) {
        lex->indent_level = m_renew(uint16_t, lex->indent_level, lex->alloc_indent_level,
                                    lex->alloc_indent_level + indent_level_grow);
        lex->alloc_indent_level += indent_level_grow;
    }
    // Columns beyond 16 bits are clamped; such a line is still deeper than
    // every real block.
    lex->indent_level[lex->num_indent_level++] = (uint16_t)(indent > 0xffff ? 0xffff : indent);
}

size_t indent_top(const ov_lexer_t *lex) { return lex->indent_level[lex->num_indent_level - 1]; }

void indent_pop(ov_lexer_t *lex) { lex->num_indent_level -= 1; }

// ---- blanks ----

// Skips white space, comments and line continuations. With stop_at_newline
// it stops at a physical line end outside brackets and answers true.
bool skip_whitespace(ov_lexer_t *lex, bool stop_at_newline) {
    while (!is_end(lex)) {
        if (is_physical_newline(lex)) {
            if (stop_at_newline && lex->nested_bracket_level == 0) {
                return true;
            }
            next_char(lex);
        } else if (is_whitespace(lex)) {
            next_char(lex);
        } else if (is_char(lex, '#')) {
            next_char(lex);
            while (!is_end(lex) && !is_physical_newline(lex)) {
                next_char(lex);
            }
        } else if (is_char_and(lex, '\\', '\n')) {
            next_char(lex);
            next_char(lex);
        } else {
            break;
        }
    }
    return false;
}

// ---- string and bytes literals ----

bool is_string_or_bytes(const ov_lexer_t *lex) {
    if (is_quote(lex->chr0)) {
        return true;
    }
    if (is_char_or3(lex, 'b', 'f', 'r') || is_char(lex, 'u')) {
        if (is_quote(lex->chr1)) {
            return true;
        }
        return (is_char_and(lex, 'b', 'r') || is_char_and(lex, 'r', 'b') || is_char_and(lex, 'f', 'r') ||
                is_char_and(lex, 'r', 'f')) &&
               is_quote(lex->chr2);
    }
    return false;
}

// Reads exactly n hexadecimal digits after the escape letter; false when
// fewer follow (the non-digit is left unread).
bool get_hex(ov_lexer_t *lex, size_t n, unichar *result) {
    unichar num = 0;
    for (size_t i = 0; i < n; i++) {
        if (!is_following_xdigit(lex)) {
            return false;
        }
        next_char(lex);
        num = (num << 4) + (unichar)unichar_xdigit_value(lex->chr0);
    }
    *result = num;
    return true;
}

// f-string replacement field: chr0 is the opening '{'. The field text goes
// to args as "(text),"; the string text gets "{" (after "text=" for the
// self-documenting form). Returns false when the field is not closed.
bool parse_fstring_field(ov_lexer_t *lex, vstr_t *args, unichar quote_char, size_t n_quote) {
    bool was_feeding = feeding(lex);
    next_char(lex); // the '{'
    vstr_add_byte(args, '(');
    size_t field_start = args->len;
    int depth = 0;
    // The text being fed may run out inside a field of a nested literal.
    while (!is_end(lex) && feeding(lex) == was_feeding) {
        unichar c = lex->chr0;
        if (c == 0 || c == quote_char || (c == '\n' && n_quote == 1)) {
            // A field cannot hold its own string's quote: the literal ends here.
            return false;
        }
        if (depth == 0 && (c == ':' || c == '}' ||
                           (c == '!' && is_char_following_or(lex, 'r', 's') &&
                            is_char_following_following_or(lex, ':', '}')))) {
            break;
        }
        if (c == '[' || c == '{' || c == '(') {
            depth += 1;
        } else if (c == ']' || c == '}' || c == ')') {
            depth -= 1;
        }
        vstr_add_byte(args, (uint8_t)c);
        next_char(lex);
    }
    if (is_end(lex) || feeding(lex) != was_feeding) {
        return false;
    }
    if (args->len > field_start && args->buf[args->len - 1] == '=') {
        // f"{a=}" shows "a=" and then the value.
        vstr_add_strn(&lex->vstr, args->buf + field_start, args->len - field_start);
        args->len -= 1;
    }
    vstr_add_strn(args, "),", 2);
    vstr_add_byte(&lex->vstr, '{');
    return true;
}

enum literal_result_t { LITERAL_OK, LITERAL_INVALID, LITERAL_MALFORMED_FSTRING };

// One literal (prefix consumed, chr0 on the opening quote) appended to vstr.
// Sets tok_kind to LONELY_STRING_OPEN when the closing quotes are missing.
literal_result_t parse_string_literal(ov_lexer_t *lex, bool is_raw, bool is_fstring) {
    unichar quote_char = is_char(lex, '"') ? '"' : '\'';
    size_t n_quote;
    if (is_char_following(lex, quote_char) && lex->chr2 == quote_char) {
        n_quote = 3;
        next_char(lex);
        next_char(lex);
        next_char(lex);
    } else {
        n_quote = 1;
        next_char(lex);
    }

    // A literal met while feeding lies inside another f-string's field.
    bool was_feeding = feeding(lex);
    vstr_t *args = was_feeding ? &lex->fstring_nested : &lex->fstring_args;
    if (is_fstring && args->len == 0) {
        vstr_add_str(args, ".format(");
    }

    literal_result_t result = LITERAL_OK;
    size_t n_closing = 0;
    bool is_bytes = lex->tok_kind == OV_TOKEN_BYTES;
    while (!is_end(lex) && feeding(lex) == was_feeding && (n_quote > 1 || !is_char(lex, '\n')) &&
           n_closing < n_quote) {
        if (is_char(lex, quote_char)) {
            n_closing += 1;
            vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
            next_char(lex);
            continue;
        }
        n_closing = 0;
        if (is_fstring && is_char(lex, '{')) {
            if (is_char_following(lex, '{')) {
                // Doubled braces stay doubled; str.format resolves them.
                vstr_add_strn(&lex->vstr, "{{", 2);
                next_char(lex);
                next_char(lex);
            } else if (!parse_fstring_field(lex, args, quote_char, n_quote)) {
                result = LITERAL_MALFORMED_FSTRING;
            }
            continue;
        }
        if (!is_char(lex, '\\')) {
            vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
            next_char(lex);
            continue;
        }
        next_char(lex); // the backslash
        unichar c = lex->chr0;
        if (c == OV_READER_EOF || c == 0) {
            break;
        }
        if (is_raw) {
            // Raw literals keep the backslash and the character after it.
            vstr_add_byte(&lex->vstr, '\\');
            vstr_add_byte(&lex->vstr, (uint8_t)c);
            next_char(lex);
            continue;
        }
        bool add_code = true;
        switch (c) {
            case '\n':
                add_code = false; // a line continuation inside the literal
                break;
            case '\\':
            case '\'':
            case '"':
                break;
            case 'a':
                c = 0x07;
                break;
            case 'b':
                c = 0x08;
                break;
            case 't':
                c = 0x09;
                break;
            case 'n':
                c = 0x0a;
                break;
            case 'v':
                c = 0x0b;
                break;
            case 'f':
                c = 0x0c;
                break;
            case 'r':
                c = 0x0d;
                break;
            case 'u':
            case 'U':
                if (is_bytes) {
                    // Not an escape in bytes: the backslash and the letter stay.
                    vstr_add_byte(&lex->vstr, '\\');
                    break;
                }
                [[fallthrough]];
            case 'x':
                if (!get_hex(lex, c == 'x' ? 2 : c == 'u' ? 4 : 8, &c)) {
                    result = LITERAL_INVALID;
                    add_code = false;
                }
                break;
            case 'N':
                ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("unicode name escapes"));
            default:
                if (c >= '0' && c <= '7') {
                    // Octal: 1 to 3 digits.
                    unichar num = c - '0';
                    for (int i = 0; i < 2 && is_following_odigit(lex); i++) {
                        next_char(lex);
                        num = num * 8 + (lex->chr0 - '0');
                    }
                    c = num;
                } else {
                    // Not an escape: the backslash stays.
                    vstr_add_byte(&lex->vstr, '\\');
                }
                break;
        }
        if (add_code) {
            if (is_bytes) {
                if (c < 0x100) {
                    vstr_add_byte(&lex->vstr, (uint8_t)c);
                } else {
                    result = LITERAL_INVALID;
                }
            } else if (c < 0x110000) {
                vstr_add_char(&lex->vstr, c);
            } else {
                result = LITERAL_INVALID;
            }
        }
        next_char(lex);
    }

    if (n_closing < n_quote) {
        lex->tok_kind = OV_TOKEN_LONELY_STRING_OPEN;
    }
    // The closing quotes were appended as they were counted.
    vstr_cut_tail_bytes(&lex->vstr, n_closing);
    return result;
}

// Reads one or more adjacent literals of one kind into the token text.
void parse_string_literals(ov_lexer_t *lex) {
    lex->tok_kind = OV_TOKEN_END; // no literal read yet
    literal_result_t result = LITERAL_OK;
    while (is_string_or_bytes(lex)) {
        bool is_raw = false;
        bool is_fstring = false;
        ov_token_kind_t kind = OV_TOKEN_STRING;
        size_t n_prefix = 0;
        if (!is_quote(lex->chr0)) {
            n_prefix = is_quote(lex->chr1) ? 1 : 2;
            for (size_t i = 0; i < n_prefix; i++) {
                unichar p = i == 0 ? lex->chr0 : lex->chr1;
                if (p == 'r') {
                    is_raw = true;
                } else if (p == 'b') {
                    kind = OV_TOKEN_BYTES;
                } else if (p == 'f') {
                    is_fstring = true;
                }
            }
        }
        if (lex->tok_kind == OV_TOKEN_END) {
            lex->tok_kind = kind;
        } else if (lex->tok_kind != kind) {
            // str next to bytes: this literal becomes the next token.
            break;
        }
        for (size_t i = 0; i < n_prefix; i++) {
            next_char(lex);
        }
        literal_result_t r = parse_string_literal(lex, is_raw, is_fstring);
        if (r != LITERAL_OK && result == LITERAL_OK) {
            result = r;
        }
        if (lex->tok_kind == OV_TOKEN_LONELY_STRING_OPEN) {
            return;
        }
        skip_whitespace(lex, true);
    }
    if (result == LITERAL_INVALID) {
        lex->tok_kind = OV_TOKEN_INVALID;
    } else if (result == LITERAL_MALFORMED_FSTRING) {
        // The half-collected arguments are of no use after the error.
        lex->tok_kind = OV_TOKEN_MALFORMED_FSTRING;
        vstr_reset(feeding(lex) ? &lex->fstring_nested : &lex->fstring_args);
    }
}

// The argument text of an f-string that was read while feeding goes in
// front of what is still to be fed, so nested f-strings expand in place.
void splice_nested_fstring_args(ov_lexer_t *lex) {
    vstr_add_byte(&lex->fstring_nested, ')');
    size_t n_window = (lex->chr0 != 0) + (lex->chr1 != 0) + (lex->chr2 != 0);
    size_t pos = lex->fstring_args_idx - n_window;
    vstr_t *args = &lex->fstring_args;
    size_t n = lex->fstring_nested.len;
    vstr_add_len(args, n);
    memmove(args->buf + pos + n, args->buf + pos, args->len - n - pos);
    memcpy(args->buf + pos, lex->fstring_nested.buf, n);
    vstr_reset(&lex->fstring_nested);
    // Reload the window from the splice point (n >= 3: ".format(" at least).
    lex->chr0 = (uint8_t)args->buf[pos];
    lex->chr1 = (uint8_t)args->buf[pos + 1];
    lex->chr2 = (uint8_t)args->buf[pos + 2];
    lex->fstring_args_idx = pos + 3;
}

// ---- numbers ----

void parse_number(ov_lexer_t *lex) {
    lex->tok_kind = is_char(lex, '.') ? OV_TOKEN_FLOAT_OR_IMAG : OV_TOKEN_INTEGER;
    // 0b, 0o and 0x literals are integers: an 'e' in them is a digit.
    bool forced_integer = is_char(lex, '0') && is_following_base_char(lex);
    vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
    next_char(lex);
    for (;;) {
        if (!forced_integer && is_char_or(lex, 'e', 'E')) {
            lex->tok_kind = OV_TOKEN_FLOAT_OR_IMAG;
            vstr_add_byte(&lex->vstr, 'e');
            next_char(lex);
            if (is_char_or(lex, '+', '-')) {
                vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
                next_char(lex);
            }
        } else if (is_letter(lex) || is_digit(lex) || is_char(lex, '.')) {
            if (is_char_or3(lex, '.', 'j', 'J')) {
                lex->tok_kind = OV_TOKEN_FLOAT_OR_IMAG;
            }
            vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
            next_char(lex);
        } else if (is_char(lex, '_')) {
            // Kept: the number reader checks that it stands between digits.
            vstr_add_byte(&lex->vstr, '_');
            next_char(lex);
        } else {
            break;
        }
    }
}

// ---- operators ----

// Operator recogniser: a plain character starts an entry; 'e' + char is an
// ending that finishes the token; 'c' + char a continuation that may be
// followed by further entries. Every entry has one index into
// tok_enc_kind. '!' and '.' are special and have no index.
constexpr char tok_enc[] = "()[]{},;~:e=<e=c<e=>e=c>e=*e=c*e=+e=-e=e>&e=|e=/e=c/e=%e=^e=@e==e=!.";

constexpr uint8_t tok_enc_kind[] = {
    OV_TOKEN_DEL_PAREN_OPEN,       OV_TOKEN_DEL_PAREN_CLOSE,     OV_TOKEN_DEL_BRACKET_OPEN,
    OV_TOKEN_DEL_BRACKET_CLOSE,    OV_TOKEN_DEL_BRACE_OPEN,      OV_TOKEN_DEL_BRACE_CLOSE,
    OV_TOKEN_DEL_COMMA,            OV_TOKEN_DEL_SEMICOLON,       OV_TOKEN_OP_TILDE,
    OV_TOKEN_DEL_COLON,            OV_TOKEN_OP_ASSIGN,           OV_TOKEN_OP_LESS,
    OV_TOKEN_OP_LESS_EQUAL,        OV_TOKEN_OP_DBL_LESS,         OV_TOKEN_DEL_DBL_LESS_EQUAL,
    OV_TOKEN_OP_MORE,              OV_TOKEN_OP_MORE_EQUAL,       OV_TOKEN_OP_DBL_MORE,
    OV_TOKEN_DEL_DBL_MORE_EQUAL,   OV_TOKEN_OP_STAR,             OV_TOKEN_DEL_STAR_EQUAL,
    OV_TOKEN_OP_DBL_STAR,          OV_TOKEN_DEL_DBL_STAR_EQUAL,  OV_TOKEN_OP_PLUS,
    OV_TOKEN_DEL_PLUS_EQUAL,       OV_TOKEN_OP_MINUS,            OV_TOKEN_DEL_MINUS_EQUAL,
    OV_TOKEN_DEL_MINUS_MORE,       OV_TOKEN_OP_AMPERSAND,        OV_TOKEN_DEL_AMPERSAND_EQUAL,
    OV_TOKEN_OP_PIPE,              OV_TOKEN_DEL_PIPE_EQUAL,      OV_TOKEN_OP_SLASH,
    OV_TOKEN_DEL_SLASH_EQUAL,      OV_TOKEN_OP_DBL_SLASH,        OV_TOKEN_DEL_DBL_SLASH_EQUAL,
    OV_TOKEN_OP_PERCENT,           OV_TOKEN_DEL_PERCENT_EQUAL,   OV_TOKEN_OP_CARET,
    OV_TOKEN_DEL_CARET_EQUAL,      OV_TOKEN_OP_AT,               OV_TOKEN_DEL_AT_EQUAL,
    OV_TOKEN_DEL_EQUAL,            OV_TOKEN_OP_DBL_EQUAL,
};

constexpr size_t count_tok_enc_entries() {
    size_t n = 0;
    for (size_t i = 0; tok_enc[i] != '!'; i++) {
        if (tok_enc[i] == 'e' || tok_enc[i] == 'c') {
            i++;
        }
        n++;
    }
    return n;
}
static_assert(sizeof(tok_enc) - 1 == 68, "the operator string");
static_assert(count_tok_enc_entries() == sizeof(tok_enc_kind), "one kind per operator entry");

void parse_operator(ov_lexer_t *lex) {
    const char *t = tok_enc;
    size_t tok_enc_index = 0;
    for (; *t != '\0'; t++) {
        if (*t == 'e' || *t == 'c') {
            t++;
            tok_enc_index++;
            continue;
        }
        if (is_char(lex, (uint8_t)*t)) {
            break;
        }
        if (*t != '!' && *t != '.') {
            tok_enc_index++;
        }
    }

    if (*t == '\0') {
        // Not an operator character: consume it so the lexer moves on.
        lex->tok_kind = OV_TOKEN_INVALID;
        next_char(lex);
        return;
    }
    next_char(lex);
    if (*t == '!') {
        if (is_char(lex, '=')) {
            next_char(lex);
            lex->tok_kind = OV_TOKEN_OP_NOT_EQUAL;
        } else {
            lex->tok_kind = OV_TOKEN_INVALID;
        }
        return;
    }
    if (*t == '.') {
        if (is_char_and(lex, '.', '.')) {
            next_char(lex);
            next_char(lex);
            lex->tok_kind = OV_TOKEN_ELLIPSIS;
        } else {
            lex->tok_kind = OV_TOKEN_DEL_PERIOD;
        }
        return;
    }

    size_t result_index = tok_enc_index;
    for (t++; *t == 'e' || *t == 'c'; t += 2) {
        tok_enc_index++;
        if (is_char(lex, (uint8_t)t[1])) {
            next_char(lex);
            result_index = tok_enc_index;
            if (*t == 'e') {
                break;
            }
        } else if (*t == 'c') {
            break;
        }
    }
    lex->tok_kind = (ov_token_kind_t)tok_enc_kind[result_index];

    if (lex->tok_kind == OV_TOKEN_DEL_PAREN_OPEN || lex->tok_kind == OV_TOKEN_DEL_BRACKET_OPEN ||
        lex->tok_kind == OV_TOKEN_DEL_BRACE_OPEN) {
        lex->nested_bracket_level += 1;
    } else if (lex->tok_kind == OV_TOKEN_DEL_PAREN_CLOSE || lex->tok_kind == OV_TOKEN_DEL_BRACKET_CLOSE ||
               lex->tok_kind == OV_TOKEN_DEL_BRACE_CLOSE) {
        lex->nested_bracket_level -= 1;
    }
}

// ---- names ----

constexpr const char *const tok_kw[] = {
#define OV_TOKEN_KW_SPELLING(s, name) s,
    OV_LEXER_KEYWORDS(OV_TOKEN_KW_SPELLING)
#undef OV_TOKEN_KW_SPELLING
};
static_assert(sizeof(tok_kw) / sizeof(tok_kw[0]) == 36, "36 keywords");

constexpr int kw_compare(const char *kw, const char *text, size_t len) {
    for (size_t i = 0;; i++) {
        uint8_t a = (uint8_t)kw[i];
        if (i == len) {
            return a == 0 ? 0 : 1;
        }
        uint8_t b = (uint8_t)text[i];
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
}

constexpr bool keywords_sorted() {
    for (size_t i = 1; i < sizeof(tok_kw) / sizeof(tok_kw[0]); i++) {
        size_t len = 0;
        while (tok_kw[i][len]) {
            len++;
        }
        if (kw_compare(tok_kw[i - 1], tok_kw[i], len) >= 0) {
            return false;
        }
    }
    return true;
}
static_assert(keywords_sorted(), "the keyword scan stops early and needs the table sorted");

void parse_name(ov_lexer_t *lex) {
    lex->tok_kind = OV_TOKEN_NAME;
    vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
    next_char(lex);
    while (!is_end(lex) && is_tail_of_identifier(lex)) {
        vstr_add_byte(&lex->vstr, (uint8_t)lex->chr0);
        next_char(lex);
    }
    const char *text = lex->vstr.buf;
    size_t len = lex->vstr.len;
    for (size_t i = 0; i < sizeof(tok_kw) / sizeof(tok_kw[0]); i++) {
        int cmp = kw_compare(tok_kw[i], text, len);
        if (cmp == 0) {
            lex->tok_kind = (ov_token_kind_t)(OV_TOKEN_KW_FALSE + i);
            if (lex->tok_kind == OV_TOKEN_KW___DEBUG__) {
                lex->tok_kind = optimise_value == 0 ? OV_TOKEN_KW_TRUE : OV_TOKEN_KW_FALSE;
            }
            break;
        }
        if (cmp > 0) {
            break;
        }
    }
}

} // namespace

uint8_t ov_lexer_get_optimise_value() { return optimise_value; }
void ov_lexer_set_optimise_value(uint8_t value) { optimise_value = value; }

void ov_lexer_to_next(ov_lexer_t *lex) {
    if (lex->fstring_args.len != 0 && !feeding(lex)) {
        // Feed the collected f-string arguments through the tokenizer.
        vstr_add_byte(&lex->fstring_args, ')');
        lex->chr0_saved = lex->chr0;
        lex->chr1_saved = lex->chr1;
        lex->chr2_saved = lex->chr2;
        lex->line_saved = lex->line;
        lex->column_saved = lex->column;
        lex->chr0 = (uint8_t)lex->fstring_args.buf[0];
        lex->chr1 = (uint8_t)lex->fstring_args.buf[1];
        lex->chr2 = (uint8_t)lex->fstring_args.buf[2];
        lex->fstring_args_idx = 3;
    }

    vstr_reset(&lex->vstr);
    bool had_physical_newline = skip_whitespace(lex, true);
    lex->tok_line = lex->line;
    lex->tok_column = lex->column;

    if (lex->emit_dent < 0) {
        lex->tok_kind = OV_TOKEN_DEDENT;
        lex->emit_dent += 1;
    } else if (lex->emit_dent > 0) {
        lex->tok_kind = OV_TOKEN_INDENT;
        lex->emit_dent -= 1;
    } else if (had_physical_newline) {
        // Blank lines and comment lines are swallowed here.
        skip_whitespace(lex, false);
        lex->tok_kind = OV_TOKEN_NEWLINE;
        size_t num_spaces = lex->column - 1;
        if (num_spaces == indent_top(lex)) {
        } else if (num_spaces > indent_top(lex)) {
            indent_push(lex, num_spaces);
            lex->emit_dent += 1;
        } else {
            while (num_spaces < indent_top(lex)) {
                indent_pop(lex);
                lex->emit_dent -= 1;
            }
            if (num_spaces != indent_top(lex)) {
                // Reported at the line whose indentation is wrong.
                lex->tok_kind = OV_TOKEN_DEDENT_MISMATCH;
                lex->tok_line = lex->line;
                lex->tok_column = lex->column;
            }
        }
    } else if (is_end(lex)) {
        lex->tok_kind = OV_TOKEN_END;
    } else if (is_string_or_bytes(lex)) {
        parse_string_literals(lex);
        if (lex->fstring_nested.len != 0) {
            if (feeding(lex)) {
                splice_nested_fstring_args(lex);
            } else {
                // The nested literal ran past the fed text: it is unterminated.
                vstr_reset(&lex->fstring_nested);
            }
        }
    } else if (is_head_of_identifier(lex)) {
        parse_name(lex);
    } else if (is_digit(lex) || (is_char(lex, '.') && is_following_digit(lex))) {
        parse_number(lex);
    } else {
        parse_operator(lex);
    }
}

ov_lexer_t *ov_lexer_new(qstr src_name, ov_reader_t reader) {
    ov_lexer_t *lex = m_new0(ov_lexer_t, 1);
    lex->source_name = src_name;
    lex->reader = reader;
    lex->line = 1;
    lex->column = 1;
    lex->alloc_indent_level = indent_level_initial;
    lex->num_indent_level = 1;
    lex->indent_level = m_new(uint16_t, lex->alloc_indent_level);
    lex->indent_level[0] = 0;
    vstr_init(&lex->vstr, tok_text_initial);
    vstr_init(&lex->fstring_args, 0);
    vstr_init(&lex->fstring_nested, 0);

    prime_window(lex);
    ov_lexer_to_next(lex);

    // A first line that starts indented is reported as an unexpected indent.
    if (lex->tok_column != 1 && lex->tok_kind != OV_TOKEN_NEWLINE) {
        lex->tok_kind = OV_TOKEN_INDENT;
    }
    return lex;
}

ov_lexer_t *ov_lexer_new_from_str_len(qstr src_name, const char *str, size_t len, size_t free_len) {
    ov_reader_t reader;
    ov_reader_new_mem(&reader, (const uint8_t *)str, len, free_len);
    return ov_lexer_new(src_name, reader);
}

void ov_lexer_free(ov_lexer_t *lex) {
    if (lex == nullptr) {
        return;
    }
    lex->reader.close(lex->reader.data);
    vstr_clear(&lex->vstr);
    vstr_clear(&lex->fstring_args);
    vstr_clear(&lex->fstring_nested);
    m_del(uint16_t, lex->indent_level, lex->alloc_indent_level);
    m_del(ov_lexer_t, lex, 1);
}
