// The file runner: source text or a file through the lexer, parser and
// compiler into a module function, run with Ctrl-C armed, and its uncaught
// exception turned into a result code. On top of it the two REPL modes: the
// friendly one for people and the raw one, a byte protocol for programs.
#include "shared/runtime/pyexec.h"

#include <string.h>

#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/ovhal.h"
#include "py/ovprint.h"
#include "py/parse.h"
#include "py/lexer_file.h"
#include "py/runtime.h"
#include "py/ovstate.h"
#include "py/vstr.h"
#include "shared/readline/readline.h"
#include "shared/runtime/repl.h"
#include "supervisor/port.h"
#include "supervisor/serial.h"

pyexec_mode_kind_t pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;

namespace {

// SystemExit's status as a result code.
int system_exit_code(ov_obj_t exc) {
    ov_obj_t value = ov_obj_exception_get_value(exc);
    if (value == OV_OBJ_NULL || value == ov_const_none) {
        return PYEXEC_EXIT_FORCED;
    }
    if (ov_obj_is_int(value)) {
        // The low 8 bits of a small integer; a big one is a failure, never a
        // truncation that could read as success.
        if (ov_obj_is_type(value, &ov_type_int)) {
            return PYEXEC_EXIT_FORCED | 1;
        }
        return PYEXEC_EXIT_FORCED | (ov_obj_get_int_truncated(value) & 0xff);
    }
    ov_obj_print_helper(&ov_plat_print, value, PRINT_STR);
    ov_print_str(&ov_plat_print, "\n");
    return PYEXEC_EXIT_FORCED | 1;
}

void fill_result(pyexec_result_t *result, int ret, ov_obj_t exc) {
    if (result == nullptr) {
        return;
    }
    result->return_code = ret;
    if (ret == 0) {
        return;
    }
    result->exception = exc;
    result->exception_line = -1;
    result->exception_filename[0] = '\0';
    size_t n;
    size_t *values;
    ov_obj_exception_get_traceback(exc, &n, &values);
    if (n > 0) {
        // Entries are (file, line, block) triples, innermost first.
        result->exception_line = (int)values[1];
        const char *file = qstr_str((qstr)values[0]);
        size_t len = strlen(file);
        if (len > sizeof(result->exception_filename) - 1) {
            len = sizeof(result->exception_filename) - 1;
        }
        memcpy(result->exception_filename, file, len);
        result->exception_filename[len] = '\0';
    }
}

void count_bytes(void *data, const char *, size_t len) { *(size_t *)data += len; }

// A text buffer of fixed size: what does not fit is dropped.
struct fixed_text_t {
    char *buf;
    size_t size;
    size_t used;
};

void fill_text(void *data, const char *str, size_t len) {
    fixed_text_t *text = (fixed_text_t *)data;
    size_t room = text->size - text->used;
    if (len > room) {
        len = room;
    }
    memcpy(text->buf + text->used, str, len);
    text->used += len;
}

} // namespace

char *pyexec_traceback_text(ov_obj_t exception) {
    // Measured first, so the copy takes exactly what it needs from the pool.
    size_t len = 0;
    ov_print_t counter = {&len, count_bytes};
    ov_obj_print_exception(&counter, exception);
    char *buf = (char *)port_malloc(len + 1, false);
    if (buf == nullptr) {
        return nullptr;
    }
    fixed_text_t text = {buf, len, 0};
    ov_print_t writer = {&text, fill_text};
    ov_obj_print_exception(&writer, exception);
    buf[text.used] = '\0';
    return buf;
}

int parse_compile_execute(const void *source, ov_parse_input_kind_t input_kind, unsigned int exec_flags,
                          pyexec_result_t *result, qstr source_name) {
    int ret = 0;
    ov_obj_t exc = OV_OBJ_NULL;
    ov_reader_t *reader = (exec_flags & PYEXEC_FLAG_SOURCE_READER) ? (ov_reader_t *)source : nullptr;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ov_lexer_t *lex;
        if (exec_flags & PYEXEC_FLAG_SOURCE_VSTR) {
            const vstr_t *vstr = (const vstr_t *)source;
            lex = ov_lexer_new_from_str_len(source_name, vstr->buf, vstr->len, 0);
        } else if (reader != nullptr) {
            lex = ov_lexer_new(source_name, *reader);
        } else {
            lex = ov_lexer_new_from_file(qstr_from_str((const char *)source));
        }
        qstr name = lex->source_name;
        if (input_kind == OV_PARSE_FILE_INPUT) {
            ov_store_global(OV_QSTR___file__, OV_OBJ_NEW_QSTR(name));
        }
        ov_parse_tree_t tree = ov_parse(lex, input_kind);
        ov_obj_t module_fun = ov_compile(&tree, name, (exec_flags & PYEXEC_FLAG_IS_REPL) != 0);
        if (input_kind == OV_PARSE_FILE_INPUT) {
            gc_collect(); // the parse tree is garbage now
        }
        if (!(exec_flags & PYEXEC_FLAG_NO_INTERRUPT)) {
            ov_hal_set_interrupt_char(3);
        }
        ov_call_function_0(module_fun);
        ov_hal_set_interrupt_char(-1);
        ov_handle_pending(true);
        nlr_pop();
        if (exec_flags & PYEXEC_FLAG_PRINT_EOF) {
            ov_hal_stdout_tx_strn("\x04", 1);
        }
    } else {
        ov_hal_set_interrupt_char(-1);
        ov_handle_pending(false);
        if (reader != nullptr) {
            reader->close(reader->data);
        }
        if (exec_flags & PYEXEC_FLAG_PRINT_EOF) {
            ov_hal_stdout_tx_strn("\x04", 1);
        }
        exc = OV_OBJ_FROM_PTR(nlr.ret_val);
        if (ov_obj_exception_match(exc, OV_OBJ_FROM_PTR(&ov_type_SystemExit))) {
            ret = system_exit_code(exc);
        } else if (exc == OV_STATE_VM(ov_reload_exception)) {
            ret = PYEXEC_EXIT_RELOAD;
        } else {
            ov_obj_print_exception(&ov_plat_print, exc);
            ret = PYEXEC_EXIT_EXCEPTION;
        }
    }
    fill_result(result, ret, exc);
    if (exec_flags & PYEXEC_FLAG_PRINT_EOF) {
        ov_hal_stdout_tx_strn("\x04", 1);
    }
    return ret;
}

int pyexec_file(const char *filename, pyexec_result_t *result) {
    return parse_compile_execute(filename, OV_PARSE_FILE_INPUT, PYEXEC_FLAG_SOURCE_FILENAME, result, OV_QSTR_);
}

int pyexec_str(const char *name, const char *text, size_t len, pyexec_result_t *result) {
    vstr_t vstr;
    vstr_init_fixed_buf(&vstr, len, (char *)text);
    vstr.len = len;
    return parse_compile_execute(&vstr, OV_PARSE_FILE_INPUT, PYEXEC_FLAG_SOURCE_VSTR, result, qstr_from_str(name));
}

// ---- the REPL modes ----

namespace {

constexpr int ctrl_a = 0x01, ctrl_b = 0x02, ctrl_c = 0x03, ctrl_d = 0x04, ctrl_e = 0x05;
constexpr int restart_bits = PYEXEC_EXIT_FORCED | PYEXEC_EXIT_RELOAD;

void print_text(ov_rom_error_text_t text) { ov_printf(&ov_plat_print, "%S", text); }

void print_banner() { ov_hal_stdout_tx_str("\r\n" OV_BANNER "\r\n"); }

// One line through the editor. An exception raised while it waits for input
// (one that was pending) is printed, and the line counts as entered.
int read_line_protected(vstr_t *line, const char *prompt) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        int ret = readline(line, prompt);
        nlr_pop();
        return ret;
    }
    ov_handle_pending(false);
    ov_hal_stdout_tx_str("\r\n");
    ov_obj_print_exception(&ov_plat_print, OV_OBJ_FROM_PTR(nlr.ret_val));
    return READLINE_ENTER;
}

// One console byte where no handler of the program's exists (paste mode,
// the raw REPL's loop): an exception pending meanwhile is dropped.
int read_byte_protected() {
    for (;;) {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            int c = ov_hal_stdin_rx_chr();
            nlr_pop();
            return c;
        }
        ov_handle_pending(false);
    }
}

// Adds a byte of collected input. When the heap has no room for it, the
// input gathered so far is let go and the MemoryError is kept in *error:
// the rest of that input is then read and dropped.
void collect_byte(vstr_t *line, int c, ov_obj_t *error) {
    if (*error != OV_OBJ_NULL) {
        return;
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        vstr_add_byte(line, (uint8_t)c);
        nlr_pop();
        return;
    }
    *error = OV_OBJ_FROM_PTR(nlr.ret_val);
    vstr_clear(line);
    vstr_init_fixed_buf(line, 0, nullptr); // holds nothing until the input ends
}

// After a collection ran out of heap: a fresh, empty buffer.
void restart_collection(vstr_t *line) {
    if (line->fixed_buf) {
        vstr_init(line, 32);
    }
    vstr_reset(line);
}

// Paste mode: bytes are taken as they come, without editing, until Ctrl-D
// (returned, the text is to run) or Ctrl-C (returned, the text is dropped).
// A text larger than the heap is reported and dropped at its end.
int paste_mode(vstr_t *line) {
    print_text(OV_COMPRESSED_ROM_TEXT("\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== "));
    vstr_reset(line);
    ov_obj_t error = OV_OBJ_NULL;
    for (;;) {
        int c = read_byte_protected();
        if (c == ctrl_c || c == ctrl_d) {
            ov_hal_stdout_tx_str("\r\n");
            if (error != OV_OBJ_NULL) {
                ov_obj_print_exception(&ov_plat_print, error);
                restart_collection(line);
                return ctrl_c;
            }
            return c;
        }
        collect_byte(line, c, &error);
        if (c == '\r') {
            ov_hal_stdout_tx_str("\r\n=== ");
        } else {
            char ch = (char)c;
            ov_hal_stdout_tx_strn(&ch, 1);
        }
    }
}

// Reads the rest of a statement after its first line. Returns false when
// Ctrl-C cancelled it; Ctrl-D on an empty line ends it as it stands.
bool read_continuation_lines(vstr_t *line) {
    while (ov_repl_continue_with_input(vstr_null_terminated_str(line))) {
        vstr_add_byte(line, '\n');
        int ret = read_line_protected(line, "... ");
        if (ret == READLINE_CTRL_C) {
            ov_hal_stdout_tx_str("\r\n");
            return false;
        }
        if (ret == READLINE_CTRL_D) {
            break;
        }
    }
    return true;
}

// Raw paste: the host streams the program in windows that the device
// grants, and the lexer reads it as it arrives.
typedef struct {
    bool eof;
    uint16_t window_max;
    uint16_t window_remain; // bytes the host may still send before the next grant
} ov_reader_stdin_t;

// A host may send a whole window and then its end byte (or a Ctrl-C) at once:
// what the console's receive queue has no room for waits in the USB channel.
constexpr uint16_t raw_paste_window = 128;

ov_uint_t reader_stdin_readbyte(void *data) {
    ov_reader_stdin_t *reader = (ov_reader_stdin_t *)data;
    if (reader->eof) {
        return OV_READER_EOF;
    }
    int c = ov_hal_stdin_rx_chr();
    if (c == ctrl_c || c == ctrl_d) {
        reader->eof = true;
        ov_hal_stdout_tx_strn("\x04", 1);
        if (c == ctrl_c) {
            ov_obj_t kbd = OV_STATE_VM(ov_kbd_exception);
            ov_obj_exception_clear_traceback(kbd);
            nlr_raise(kbd);
        }
        return OV_READER_EOF;
    }
    if (--reader->window_remain == 0) {
        ov_hal_stdout_tx_strn("\x01", 1);
        reader->window_remain = reader->window_max;
    }
    return (ov_uint_t)c;
}

// Compilation stopped before the end of the data: the host is told so, and
// what it still sends is drained, so none of it runs as raw-REPL input.
void reader_stdin_close(void *data) {
    ov_reader_stdin_t *reader = (ov_reader_stdin_t *)data;
    if (reader->eof) {
        return;
    }
    reader->eof = true;
    ov_hal_stdout_tx_strn("\x04", 1);
    // This may run while an exception unwinds: nothing may escape from here.
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        for (;;) {
            int c = ov_hal_stdin_rx_chr();
            if (c == ctrl_c || c == ctrl_d) {
                break;
            }
        }
        nlr_pop();
    } else {
        ov_handle_pending(false);
    }
}

int do_reader_stdin() {
    ov_hal_stdout_tx_strn("R\x01", 2);
    const char window[3] = {(char)(raw_paste_window & 0xff), (char)(raw_paste_window >> 8), 0x01};
    ov_hal_stdout_tx_strn(window, sizeof(window));
    ov_reader_stdin_t state = {false, raw_paste_window, raw_paste_window};
    ov_reader_t reader = {&state, reader_stdin_readbyte, reader_stdin_close};
    return parse_compile_execute(&reader, OV_PARSE_FILE_INPUT, PYEXEC_FLAG_PRINT_EOF | PYEXEC_FLAG_SOURCE_READER,
                                 nullptr, OV_QSTR__lt_stdin_gt_);
}

} // namespace

int pyexec_friendly_repl() {
    vstr_t line;
    vstr_init(&line, 32);
    print_banner();
    for (;;) {
        // A statement that left the heap locked does not lock out the next.
        if (OV_STATE_THREAD(gc_lock_depth) != 0) {
            OV_STATE_THREAD(gc_lock_depth) = 0;
        }
        vstr_reset(&line);
        int ret = read_line_protected(&line, ">>> ");
        ov_parse_input_kind_t kind = OV_PARSE_SINGLE_INPUT;
        if (ret == READLINE_CTRL_A) {
            ov_hal_stdout_tx_str("\r\n");
            pyexec_mode_kind = PYEXEC_MODE_RAW_REPL;
            vstr_clear(&line);
            return 0;
        } else if (ret == READLINE_CTRL_B) {
            ov_hal_stdout_tx_str("\r\n");
            print_banner();
            continue;
        } else if (ret == READLINE_CTRL_C) {
            ov_hal_stdout_tx_str("\r\n");
            continue;
        } else if (ret == READLINE_CTRL_D) {
            ov_hal_stdout_tx_str("\r\n");
            vstr_clear(&line);
            return PYEXEC_EXIT_FORCED;
        } else if (ret == READLINE_CTRL_E) {
            if (paste_mode(&line) != ctrl_d) {
                continue;
            }
            kind = OV_PARSE_FILE_INPUT;
        } else {
            if (line.len == 0 || !read_continuation_lines(&line)) {
                continue;
            }
        }
        ret = parse_compile_execute(&line, kind, PYEXEC_FLAG_IS_REPL | PYEXEC_FLAG_SOURCE_VSTR, nullptr,
                                    OV_QSTR__lt_stdin_gt_);
        if (ret & restart_bits) {
            vstr_clear(&line);
            return ret;
        }
    }
}

int pyexec_raw_repl() {
    vstr_t line;
    vstr_init(&line, 32);
    bool show_banner = true;
    // A program that did not fit in the heap: its MemoryError is the answer.
    ov_obj_t error = OV_OBJ_NULL;
    for (;;) {
        if (show_banner) {
            print_text(OV_COMPRESSED_ROM_TEXT("raw REPL; CTRL-B to exit\r\n"));
            show_banner = false;
        }
        error = OV_OBJ_NULL;
        restart_collection(&line);
        ov_hal_stdout_tx_str(">");
        for (;;) {
            int c = read_byte_protected();
            if (c == ctrl_a) {
                if (line.len == 2 && line.buf[0] == ctrl_e) {
                    if (line.buf[1] == 'A') {
                        int ret = do_reader_stdin();
                        if (ret & PYEXEC_EXIT_FORCED) {
                            vstr_clear(&line);
                            return ret;
                        }
                    } else {
                        ov_hal_stdout_tx_strn("R\x00", 2); // raw paste refused
                    }
                } else {
                    show_banner = true;
                }
                break;
            }
            if (c == ctrl_b) {
                ov_hal_stdout_tx_str("\r\n");
                vstr_clear(&line);
                pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
                return 0;
            }
            if (c == ctrl_c) {
                error = OV_OBJ_NULL;
                restart_collection(&line);
                continue;
            }
            if (c == ctrl_d && error != OV_OBJ_NULL) {
                // Framed as a program that failed before any output.
                ov_hal_stdout_tx_str("OK\x04");
                ov_obj_print_exception(&ov_plat_print, error);
                ov_hal_stdout_tx_str("\x04");
                break;
            }
            if (c == ctrl_d) {
                ov_hal_stdout_tx_str("OK");
                if (line.len == 0) {
                    ov_hal_stdout_tx_str("\r\n");
                    vstr_clear(&line);
                    return PYEXEC_EXIT_FORCED;
                }
                int ret = parse_compile_execute(&line, OV_PARSE_FILE_INPUT,
                                                PYEXEC_FLAG_PRINT_EOF | PYEXEC_FLAG_SOURCE_VSTR, nullptr,
                                                OV_QSTR__lt_stdin_gt_);
                if (ret & restart_bits) {
                    vstr_clear(&line);
                    return ret;
                }
                break;
            }
            collect_byte(&line, c, &error);
        }
    }
}
