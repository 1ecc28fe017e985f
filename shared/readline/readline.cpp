// The console line editor: control keys and VT100 escape sequences edit the
// line in the caller's buffer, Up and Down recall the history, continuation
// lines are indented automatically and Tab completes names. All feedback goes
// to the console as it happens; nothing is buffered.
#include "shared/readline/readline.h"

#include <string.h>

#include "py/builtin.h"
#include "py/gc.h"
#include "py/objstr.h"
#include "py/ovhal.h"
#include "py/ovprint.h"
#include "py/ovstate.h"
#include "py/runtime.h"
#include "py/unicode.h"
#include "shared/runtime/repl.h"

namespace {

constexpr int ctrl_a = 0x01, ctrl_c = 0x03, ctrl_e = 0x05, ctrl_h = 0x08, tab = 0x09, ctrl_l = 0x0c,
              enter = 0x0d, esc = 0x1b, del = 0x7f;

// Escape parser states.
enum : int {
    ESC_NONE = 0,
    ESC_SEEN = 1,          // after ESC
    ESC_BRACKET = 2,       // after ESC [
    ESC_BRACKET_DIGIT = 3, // after ESC [ and a digit
    ESC_O = 4,             // after ESC O
};

// auto_indent_state bits.
enum : uint8_t {
    AUTO_INDENT_ENABLED = 1,    // this statement gets automatic indents
    AUTO_INDENT_JUST_ADDED = 2, // the last action was an automatic indent
};

struct readline_t {
    vstr_t *line;
    size_t orig_line_len; // bytes before it belong to earlier lines: never touched
    int escape_seq;
    int hist_cur;
    size_t cursor_pos; // byte index into line
    uint8_t utf8_cont_chars;
    char escape_seq_buf[1];
    uint8_t auto_indent_state;
    const char *prompt;
};

// The line being read. It points at the caller's buffer, whose bytes the
// collector finds through the caller's frame.
constinit readline_t rl = {};

constexpr char indent[] = "    ";
constexpr size_t indent_len = 4;

void tx(const char *s, size_t n) {
    if (n > 0) {
        ov_hal_stdout_tx_strn(s, n);
    }
}

void term_cursor_back(size_t columns) {
    if (columns == 0) {
        return;
    }
    if (columns <= 4) {
        tx("\b\b\b\b", columns);
    } else {
        ov_printf(&ov_plat_print, "\x1b[%uD", (unsigned)columns);
    }
}

void term_erase_line_from_cursor() { ov_hal_stdout_tx_str("\x1b[K"); }

size_t columns_of(size_t from, size_t to) {
    return utf8_charlen((const uint8_t *)rl.line->buf + from, to - from);
}

// Continuation bytes a lead byte announces.
size_t utf8_cont_needed(uint8_t lead) {
    if (lead >= 0xc0 && lead <= 0xdf) {
        return 1;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        return 2;
    }
    if (lead >= 0xf0 && lead <= 0xf7) {
        return 3;
    }
    return 0;
}

// Start of the character that ends at pos (pos > orig_line_len).
size_t char_start_before(size_t pos) {
    size_t p = pos - 1;
    while (p > rl.orig_line_len && UTF8_IS_CONT(rl.line->buf[p])) {
        p--;
    }
    return p;
}

// End of the character that starts at pos (pos < len).
size_t char_end_after(size_t pos) {
    size_t p = pos + 1;
    while (p < rl.line->len && UTF8_IS_CONT(rl.line->buf[p])) {
        p++;
    }
    return p;
}

void insert_bytes(size_t pos, const char *s, size_t n) {
    vstr_t *line = rl.line;
    vstr_add_len(line, n);
    memmove(line->buf + pos + n, line->buf + pos, line->len - n - pos);
    memcpy(line->buf + pos, s, n);
}

// Cursor movements that do not change the text.
void cursor_left_to(size_t pos) {
    term_cursor_back(columns_of(pos, rl.cursor_pos));
    rl.cursor_pos = pos;
}

void cursor_right_to(size_t pos) {
    tx(rl.line->buf + rl.cursor_pos, pos - rl.cursor_pos);
    rl.cursor_pos = pos;
}

// After the text changed at the cursor: rewrites the line from the cursor
// (erasing what a shorter line leaves behind) and leaves the cursor
// `advance` bytes further on. chars_before is the line's length in
// characters before the key.
void redraw_from_cursor(size_t chars_before, size_t advance) {
    vstr_t *line = rl.line;
    if (utf8_charlen((const uint8_t *)line->buf, line->len) < chars_before) {
        term_erase_line_from_cursor();
    }
    tx(line->buf + rl.cursor_pos, line->len - rl.cursor_pos);
    term_cursor_back(columns_of(rl.cursor_pos + advance, line->len));
    rl.cursor_pos += advance;
}

// Writes the prompt and the line again after the screen or the line above
// was changed, with the cursor where it was.
void reprint_line() {
    ov_hal_stdout_tx_str(rl.prompt);
    vstr_t *line = rl.line;
    tx(line->buf + rl.orig_line_len, line->len - rl.orig_line_len);
    term_cursor_back(columns_of(rl.cursor_pos, line->len));
}

void key_backspace(size_t chars_before) {
    size_t cur = rl.cursor_pos;
    if (cur == rl.orig_line_len) {
        return;
    }
    const char *buf = rl.line->buf;
    bool all_spaces = true;
    for (size_t i = rl.orig_line_len; i < cur; i++) {
        if (buf[i] != ' ') {
            all_spaces = false;
            break;
        }
    }
    // Within the indentation a backspace takes one whole indent level.
    size_t from = all_spaces && cur - rl.orig_line_len >= indent_len ? cur - indent_len : char_start_before(cur);
    cursor_left_to(from);
    vstr_cut_out_bytes(rl.line, from, cur - from);
    redraw_from_cursor(chars_before, 0);
}

void key_delete(size_t chars_before) {
    if (rl.cursor_pos >= rl.line->len) {
        return;
    }
    size_t end = char_end_after(rl.cursor_pos);
    vstr_cut_out_bytes(rl.line, rl.cursor_pos, end - rl.cursor_pos);
    redraw_from_cursor(chars_before, 0);
}

void key_home() { cursor_left_to(rl.orig_line_len); }
void key_end() { cursor_right_to(rl.line->len); }

// Left and Right step over whole characters, so that typing never lands
// inside a multi-byte one.
void key_left() {
    if (rl.cursor_pos > rl.orig_line_len) {
        cursor_left_to(char_start_before(rl.cursor_pos));
    }
}

void key_right() {
    if (rl.cursor_pos < rl.line->len) {
        cursor_right_to(char_end_after(rl.cursor_pos));
    }
}

// Replaces this line's text with a history entry (the text typed is lost).
void show_history(const char *entry, size_t chars_before) {
    cursor_left_to(rl.orig_line_len);
    rl.line->len = rl.orig_line_len;
    size_t n = strlen(entry);
    vstr_add_strn(rl.line, entry, n);
    redraw_from_cursor(chars_before, n);
}

void key_up(size_t chars_before) {
    if (rl.hist_cur + 1 < OV_READLINE_HIST_SIZE && OV_STATE_VM(readline_hist)[rl.hist_cur + 1] != nullptr) {
        rl.hist_cur += 1;
        show_history(OV_STATE_VM(readline_hist)[rl.hist_cur], chars_before);
    }
}

void key_down(size_t chars_before) {
    if (rl.hist_cur >= 0) {
        rl.hist_cur -= 1;
        show_history(rl.hist_cur >= 0 ? OV_STATE_VM(readline_hist)[rl.hist_cur] : "", chars_before);
    }
}

void key_clear_screen() {
    ov_hal_stdout_tx_str("\x1b[;H\x1b[2J");
    reprint_line();
}

void key_tab(size_t chars_before) {
    if (rl.auto_indent_state & AUTO_INDENT_JUST_ADDED) {
        // Tab right after an automatic indent turns automatic indenting off.
        rl.auto_indent_state = 0;
        return;
    }
    vstr_t *line = rl.line;
    if (line->len > 0 && rl.cursor_pos > 0 && unichar_isspace((uint8_t)line->buf[rl.cursor_pos - 1])) {
        insert_bytes(rl.cursor_pos, indent, indent_len);
        redraw_from_cursor(chars_before, indent_len);
        return;
    }
    const char *compl_str = nullptr;
    int n = ov_repl_autocomplete(line->buf + rl.orig_line_len, rl.cursor_pos - rl.orig_line_len, &ov_plat_print,
                                 &compl_str);
    if (n < 0) {
        // The candidates went out on lines of their own.
        reprint_line();
    } else if (n > 0) {
        insert_bytes(rl.cursor_pos, compl_str, (size_t)n);
        redraw_from_cursor(chars_before, (size_t)n);
    }
}

void insert_printable(uint8_t b, size_t chars_before) {
    vstr_t *line = rl.line;
    if (b == ' ' && (rl.auto_indent_state & AUTO_INDENT_JUST_ADDED)) {
        // A space right after an automatic indent replaces the indent level
        // by itself: pasted code brings its own indentation.
        rl.auto_indent_state = 0;
        vstr_cut_tail_bytes(line, indent_len - 1);
        term_cursor_back(indent_len - 1);
        rl.cursor_pos -= indent_len - 1;
        return;
    }
    // A continuation byte belongs to the character whose lead byte sits at
    // the cursor, as long as that one still waits for it; any other byte
    // starts a character.
    bool is_cont = UTF8_IS_CONT(b) && rl.cursor_pos < line->len &&
                   rl.utf8_cont_chars < utf8_cont_needed((uint8_t)line->buf[rl.cursor_pos]);
    rl.utf8_cont_chars = is_cont ? rl.utf8_cont_chars + 1 : 0;
    uint8_t lead = is_cont ? (uint8_t)line->buf[rl.cursor_pos] : b;
    size_t needed = utf8_cont_needed(lead);
    vstr_ins_byte(line, rl.cursor_pos + rl.utf8_cont_chars, b);
    if (rl.utf8_cont_chars == needed) {
        // The character is complete: only now it is shown.
        rl.utf8_cont_chars = 0;
        redraw_from_cursor(chars_before, needed + 1);
    }
}

void escape_bracket(int c, size_t chars_before) {
    switch (c) {
        case 'A':
            key_up(chars_before);
            break;
        case 'B':
            key_down(chars_before);
            break;
        case 'C':
            key_right();
            break;
        case 'D':
            key_left();
            break;
        case 'H':
            key_home();
            break;
        case 'F':
            key_end();
            break;
        default:
            break;
    }
}

void escape_bracket_digit_tilde(char digit, size_t chars_before) {
    switch (digit) {
        case '1':
        case '7':
            key_home();
            break;
        case '4':
        case '8':
            key_end();
            break;
        case '3':
            key_delete(chars_before);
            break;
        default:
            break;
    }
}

// Start of the line that the byte at `end` belongs to.
size_t line_start(size_t end) {
    while (end > 0 && rl.line->buf[end - 1] != '\n') {
        end--;
    }
    return end;
}

size_t leading_spaces(size_t start) {
    size_t n = 0;
    while (start + n < rl.line->len && rl.line->buf[start + n] == ' ') {
        n++;
    }
    return n;
}

// A continuation line starts with the indentation of the line above, one
// level deeper after a colon; two blank lines in a row end the block.
void readline_auto_indent() {
    if (!(rl.auto_indent_state & AUTO_INDENT_ENABLED)) {
        return;
    }
    vstr_t *line = rl.line;
    size_t len = line->len;
    if (len < 2 || line->buf[len - 1] != '\n') {
        return;
    }
    size_t prev = line_start(len - 1);
    size_t spaces = leading_spaces(prev);
    if (prev + spaces == len - 1 && prev > 0) {
        size_t before = line_start(prev - 1);
        if (before + leading_spaces(before) == prev - 1) {
            return;
        }
    }
    size_t levels = spaces / indent_len + (line->buf[len - 2] == ':' ? 1 : 0);
    for (size_t i = 0; i < levels; i++) {
        vstr_add_strn(line, indent, indent_len);
        tx(indent, indent_len);
        rl.cursor_pos += indent_len;
        rl.auto_indent_state |= AUTO_INDENT_JUST_ADDED;
    }
}

} // namespace

void readline_init0() {
    for (size_t i = 0; i < OV_READLINE_HIST_SIZE; i++) {
        OV_STATE_VM(readline_hist)[i] = nullptr;
    }
}

void readline_push_history(const char *line, size_t len) {
    if (len == 0) {
        return;
    }
    const char **hist = OV_STATE_VM(readline_hist);
    if (hist[0] != nullptr && strlen(hist[0]) == len && memcmp(hist[0], line, len) == 0) {
        return;
    }
    char *copy = (char *)m_malloc_maybe(len + 1);
    if (copy == nullptr) {
        return; // no room: the line is simply not remembered
    }
    memcpy(copy, line, len);
    copy[len] = '\0';
    for (size_t i = OV_READLINE_HIST_SIZE - 1; i > 0; i--) {
        hist[i] = hist[i - 1];
    }
    hist[0] = copy;
}

void readline_init(vstr_t *line, const char *prompt) {
    rl.line = line;
    rl.orig_line_len = line->len;
    rl.escape_seq = ESC_NONE;
    rl.hist_cur = -1;
    rl.cursor_pos = line->len;
    rl.utf8_cont_chars = 0;
    rl.prompt = prompt;
    ov_hal_stdout_tx_str(prompt);
    if (line->len == 0) {
        rl.auto_indent_state = AUTO_INDENT_ENABLED; // the first line of a statement
    }
    readline_auto_indent();
}

int readline_process_char(int c) {
    vstr_t *line = rl.line;
    size_t chars_before = utf8_charlen((const uint8_t *)line->buf, line->len);
    if (rl.escape_seq == ESC_NONE) {
        if (c >= ctrl_a && c <= ctrl_e && line->len == rl.orig_line_len) {
            return c;
        }
        switch (c) {
            case ctrl_a:
                key_home();
                break;
            case ctrl_c:
                return READLINE_CTRL_C;
            case ctrl_e:
                key_end();
                break;
            case ctrl_h:
            case del:
                key_backspace(chars_before);
                break;
            case tab:
                key_tab(chars_before);
                break;
            case ctrl_l:
                key_clear_screen();
                break;
            case enter:
                ov_hal_stdout_tx_str("\r\n");
                readline_push_history(line->buf + rl.orig_line_len, line->len - rl.orig_line_len);
                return READLINE_ENTER;
            case esc:
                rl.escape_seq = ESC_SEEN;
                break;
            default:
                if (c >= 0x20) {
                    insert_printable((uint8_t)c, chars_before);
                }
                break; // other control bytes are ignored
        }
    } else if (rl.escape_seq == ESC_SEEN) {
        rl.escape_seq = c == '[' ? ESC_BRACKET : c == 'O' ? ESC_O : ESC_NONE;
    } else if (rl.escape_seq == ESC_BRACKET) {
        if (c >= '0' && c <= '9') {
            rl.escape_seq_buf[0] = (char)c;
            rl.escape_seq = ESC_BRACKET_DIGIT;
        } else {
            rl.escape_seq = ESC_NONE;
            escape_bracket(c, chars_before);
        }
    } else if (rl.escape_seq == ESC_BRACKET_DIGIT) {
        rl.escape_seq = ESC_NONE;
        if (c == '~') {
            escape_bracket_digit_tilde(rl.escape_seq_buf[0], chars_before);
        }
    } else {
        rl.escape_seq = ESC_NONE;
        if (c == 'H') {
            key_home();
        } else if (c == 'F') {
            key_end();
        }
    }
    rl.auto_indent_state &= (uint8_t)~AUTO_INDENT_JUST_ADDED;
    return READLINE_MORE;
}

int readline(vstr_t *line, const char *prompt) {
    readline_init(line, prompt);
    for (;;) {
        int ret = readline_process_char(ov_hal_stdin_rx_chr());
        if (ret != READLINE_MORE) {
            return ret;
        }
    }
}

// input(): a line typed on the console. The console moves to a new line
// before an exception leaves, so its traceback does not follow the prompt.
ov_obj_t ov_console_input_line() {
    vstr_t line;
    vstr_init(&line, 16);
    int ret;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ret = readline(&line, "");
        nlr_pop();
    } else {
        ov_hal_stdout_tx_str("\r\n");
        nlr_jump(nlr.ret_val);
    }
    if (ret == READLINE_CTRL_C) {
        ov_hal_stdout_tx_str("\r\n");
        ov_raise_type(&ov_type_KeyboardInterrupt);
    }
    if (ret == READLINE_CTRL_D) {
        ov_hal_stdout_tx_str("\r\n");
        ov_raise_type(&ov_type_EOFError);
    }
    return ov_obj_new_str_from_vstr(&line);
}
