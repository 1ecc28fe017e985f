// The console line editor: keys and terminal escape sequences edit a line in
// the caller's buffer, with a history, automatic indentation and completion.
#pragma once

#include <stddef.h>

#include "py/vstr.h"

// What the editor gives back: the line is not finished yet, Enter, or one of
// the control keys Ctrl-A to Ctrl-E typed on an empty line (Ctrl-C also on a
// line with text: it cancels).
enum : int {
    READLINE_MORE = -1,
    READLINE_ENTER = 0,
    READLINE_CTRL_A = 1,
    READLINE_CTRL_B = 2,
    READLINE_CTRL_C = 3,
    READLINE_CTRL_D = 4,
    READLINE_CTRL_E = 5,
};

// Empties the history (kept in the interpreter state, so it dies with a run).
void readline_init0();

// Reads one line from the console into `line` after `prompt`; the buffer may
// already hold earlier lines of the same statement, which stay untouched.
int readline(vstr_t *line, const char *prompt);
// The editor driven one byte at a time: readline_init starts a line (prints
// the prompt and any automatic indent), readline_process_char takes one input
// byte and returns READLINE_MORE or the final result.
void readline_init(vstr_t *line, const char *prompt);
int readline_process_char(int c);

// Adds a line (len bytes, no terminator needed) as the newest history entry;
// empty lines and a repeat of the newest entry are not stored.
void readline_push_history(const char *line, size_t len);
