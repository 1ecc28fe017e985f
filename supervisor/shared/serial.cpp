// The serial console: routes console output to the display terminal and the
// USB console channel, converts newlines, captures start-up output, and reads
// console input.
#include "supervisor/serial.h"

#include <string.h>

#include "py/ovhal.h"
#include "py/runtime.h"
#include "supervisor/background_callback.h"
#include "supervisor/port.h"
#include "supervisor/shared/display.h"
#include "supervisor/usb.h"

vstr_t *boot_output;

namespace {
bool console_write_disabled;
bool display_write_disabled;
busio_uart_obj_t *console_uart;

constexpr char truncated_notice[] = "[truncated due to length]";
// A write that would take the capture past this keeps only what fits, then
// the notice and a newline; nothing more is captured afterwards.
constexpr size_t capture_limit = boot_output_capacity - (sizeof(truncated_notice) - 1) - 1;

void capture(const char *str, size_t len) {
    vstr_t *out = boot_output;
    if (!out || out->len > capture_limit) {
        return;
    }
    if (out->len + len > capture_limit) {
        vstr_add_strn(out, str, capture_limit - out->len);
        vstr_add_str(out, truncated_notice);
        vstr_add_byte(out, '\n');
        return;
    }
    vstr_add_strn(out, str, len);
}
} // namespace

void serial_early_init() {}

void serial_init() { console_uart = usb_cdc_serial_get_console(); }

bool serial_connected() {
    return supervisor_terminal_started() || (console_uart && usb_cdc_serial_connected(console_uart));
}

uint32_t serial_bytes_available() {
    return console_uart ? common_hal_busio_uart_rx_characters_available(console_uart) : 0;
}

char serial_read() {
    uint8_t c;
    // Only the main thread takes bytes, so a waiting byte is read without blocking.
    if (!console_uart || common_hal_busio_uart_rx_characters_available(console_uart) == 0 ||
        common_hal_busio_uart_read(console_uart, &c, 1) != 1) {
        return (char)0xff;
    }
    return (char)c;
}

uint32_t serial_write_substring(const char *text, uint32_t length) {
    if (length == 0) {
        return 0;
    }
    if (!display_write_disabled) {
        supervisor_terminal_write(text, length);
    }
    if (console_write_disabled || !usb_cdc_console_enabled() || !console_uart) {
        return length;
    }
    common_hal_busio_uart_write(console_uart, (const uint8_t *)text, length);
    return length;
}

void serial_write(const char *text) { serial_write_substring(text, (uint32_t)strlen(text)); }

bool serial_console_write_disable(bool disabled) {
    bool was = console_write_disabled;
    console_write_disabled = disabled;
    return was;
}

bool serial_display_write_disable(bool disabled) {
    bool was = display_write_disabled;
    display_write_disabled = disabled;
    return was;
}

void serial_write_compressed(const char *text) { ov_hal_stdout_tx_strn_cooked(text, strlen(text)); }

void ov_hal_stdout_tx_strn(const char *str, size_t len) {
    capture(str, len);
    serial_write_substring(str, (uint32_t)len);
}

void ov_hal_stdout_tx_str(const char *str) { ov_hal_stdout_tx_strn(str, strlen(str)); }

void ov_hal_stdout_tx_strn_cooked(const char *str, size_t len) {
    // Sent in runs split before each newline that lacks its carriage return.
    size_t start = 0;
    for (size_t i = 0; i < len; i++) {
        if (str[i] == '\n' && (i == 0 || str[i - 1] != '\r')) {
            if (i > start) {
                ov_hal_stdout_tx_strn(str + start, i - start);
            }
            ov_hal_stdout_tx_strn("\r", 1);
            start = i;
        }
    }
    if (len > start) {
        ov_hal_stdout_tx_strn(str + start, len - start);
    }
}

int ov_hal_stdin_rx_chr() {
    for (;;) {
        background_callback_run_all();
        ov_handle_pending_internal(OV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        if (serial_bytes_available()) {
            return (uint8_t)serial_read();
        }
        // Every source that can end this wait (a received byte, a pending
        // exception, a queued callback) wakes the main thread.
        port_idle_until_interrupt();
    }
}

uintptr_t ov_hal_stdio_poll(uintptr_t flags) {
    return (flags & OV_STREAM_POLL_RD) && serial_bytes_available() ? OV_STREAM_POLL_RD : 0;
}

void ov_hal_set_interrupt_char(int c) { ov_interrupt_char = c; }
