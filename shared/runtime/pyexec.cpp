// The file runner and the REPL modes. Until the compiler and the virtual
// machine exist, running a file does nothing and the REPLs read lines
// without evaluating them.
#include "shared/runtime/pyexec.h"

#include "py/ovhal.h"
#include "supervisor/serial.h"

pyexec_mode_kind_t pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;

int pyexec_file(const char *, pyexec_result_t *result) {
    if (result) {
        result->return_code = 0;
        result->exception = OV_OBJ_NULL;
        result->exception_line = -1;
        result->exception_filename[0] = '\0';
    }
    return 0;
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
