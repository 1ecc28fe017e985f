// The status line: written to the console as a terminal-title sequence when
// it changes, or later from a background callback while suspended.
#include "supervisor/shared/status_bar.h"

#include "py/ovconfig.h"
#include "supervisor/background_callback.h"
#include "supervisor/serial.h"
#include "supervisor/shared/display.h"

// Called in the middle of the title sequence, so whatever it writes to the console becomes part of
// the title.
void supervisor_execution_status();

namespace {
bool status_bar_console = true;
bool status_bar_display = true;
// Set by the first title written; until then there is nothing to clear or redraw.
bool status_bar_updated;
bool _suspended;
// An update is owed. It outlasts a suspension and is dropped when supervisor_status_bar_update
// writes the title.
bool _forced_dirty;
background_callback_t status_bar_background_cb;

// Terminal programs show this operating-system-command sequence as the
// window title; the snake is U+1F40D.
void write_title() {
    // Goes through serial_write, which bypasses the start-up capture. Callers choose the
    // destinations beforehand with the write-disable switches.
    serial_write("\033]0;\xf0\x9f\x90\x8d");
    supervisor_execution_status();
    serial_write(" | " OV_VERSION_STRING "\033\\");
}

void status_bar_background(void *) {
    // Resuming queues this callback even when no update is owed, and a new suspension may begin
    // before it runs; the owed flag then stays set.
    if (_suspended || !_forced_dirty) {
        return;
    }
    supervisor_status_bar_update();
}
} // namespace

void supervisor_status_bar_init() {
    status_bar_console = true;
    status_bar_display = true;
    status_bar_updated = false;
    status_bar_background_cb.fun = status_bar_background;
    status_bar_background_cb.data = nullptr;
}

void supervisor_status_bar_update() {
    if (_suspended) {
        supervisor_status_bar_request_update(true);
        return;
    }
    // Cleared before writing, so a request made during the write is still owed afterwards.
    _forced_dirty = false;
    status_bar_updated = true;
    // The earlier switch settings are kept and put back below, so a caller that had already turned
    // an output off finds it still off.
    bool console_off = serial_console_write_disable(!(status_bar_console && serial_connected()));
    bool display_off = serial_display_write_disable(!status_bar_display);
    write_title();
    serial_console_write_disable(console_off);
    serial_display_write_disable(display_off);
}

void supervisor_status_bar_redraw_display() {
    if (_suspended || !status_bar_updated || !status_bar_display) {
        return;
    }
    bool console_off = serial_console_write_disable(true);
    write_title();
    serial_console_write_disable(console_off);
}

// Passing false leaves an owed update in place; it does not cancel it.
void supervisor_status_bar_request_update(bool force_dirty) {
    if (force_dirty) {
        _forced_dirty = true;
    }
    background_callback_add_core(&status_bar_background_cb);
}

void supervisor_status_bar_suspend() { _suspended = true; }

void supervisor_status_bar_resume() {
    // Must come before the request, as the callback does nothing while suspended.
    _suspended = false;
    supervisor_status_bar_request_update(false);
}

void supervisor_status_bar_clear() {
    if (!_suspended) {
        serial_write("\033]0;\033\\");
    }
}

bool supervisor_status_bar_get_console() { return status_bar_console; }
bool supervisor_status_bar_get_display() { return status_bar_display; }

void supervisor_status_bar_set_console(bool on) {
    if (on == status_bar_console) {
        return;
    }
    if (status_bar_updated) {
        // Only the console's title is cleared.
        bool display_off = serial_display_write_disable(true);
        // Uses the old state and must precede the change: the update that follows no longer writes
        // to a console being turned off, so its title would remain.
        supervisor_status_bar_clear();
        serial_display_write_disable(display_off);
    }
    status_bar_console = on;
    supervisor_status_bar_update();
}

void supervisor_status_bar_set_display(bool on) {
    if (on == status_bar_display) {
        return;
    }
    if (status_bar_updated) {
        // Clears through the terminal directly, so the console's title is untouched.
        supervisor_terminal_clear_status_bar();
    }
    status_bar_display = on;
    supervisor_status_bar_update();
}
