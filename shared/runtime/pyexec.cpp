// The file runner: source text or a file through the lexer, parser and
// compiler into a module function, run with Ctrl-C armed, and its uncaught
// exception turned into a result code. The REPL modes sit on top.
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
#include "py/vstr.h"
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
    result->exception = OV_OBJ_NULL;
    result->exception_line = -1;
    result->exception_filename[0] = '\0';
    if (ret == 0) {
        return;
    }
    result->exception = exc;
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

} // namespace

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
int pyexec_friendly_repl() {
    ov_hal_stdout_tx_str("\r\n" OV_BANNER "\r\n");
    for (;;) {
        ov_hal_stdout_tx_str(">>> ");
        size_t len = 0;
        for (;;) {
            int c = ov_hal_stdin_rx_chr();
            if (c == 4 && len == 0) { // Ctrl-D on an empty line: soft reboot
                ov_hal_stdout_tx_str("\r\n");
                return PYEXEC_EXIT_FORCED;
            }
            if (c == 1 && len == 0) { // Ctrl-A: raw REPL
                ov_hal_stdout_tx_str("\r\n");
                pyexec_mode_kind = PYEXEC_MODE_RAW_REPL;
                return 0;
            }
            if (c == 3 || c == '\r') {
                ov_hal_stdout_tx_str("\r\n");
                break;
            }
            if ((c == 8 || c == 127) && len > 0) {
                ov_hal_stdout_tx_str("\b \b");
                len--;
            } else if (c >= 32 && c < 127) {
                char ch = (char)c;
                ov_hal_stdout_tx_strn(&ch, 1);
                len++;
            }
        }
    }
}

int pyexec_raw_repl() {
    ov_hal_stdout_tx_str("raw REPL; CTRL-B to exit\r\n>");
    size_t len = 0;
    for (;;) {
        int c = ov_hal_stdin_rx_chr();
        if (c == 2) {
            ov_hal_stdout_tx_str("\r\n");
            pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
            return 0;
        }
        if (c == 3) {
            len = 0;
        } else if (c == 4) {
            ov_hal_stdout_tx_str("OK");
            if (len == 0) {
                ov_hal_stdout_tx_str("\r\n");
                return PYEXEC_EXIT_FORCED;
            }
            ov_hal_stdout_tx_str("\x04\x04>");
            len = 0;
        } else {
            len++;
        }
    }
}
