// The status line written as the terminal's title.
#pragma once

void supervisor_status_bar_init();
void supervisor_status_bar_update();
void supervisor_status_bar_request_update(bool force_dirty);
void supervisor_status_bar_suspend();
void supervisor_status_bar_resume();
void supervisor_status_bar_clear();
// Writes the last title again to the display terminal alone (a restarted
// terminal starts with an empty status bar).
void supervisor_status_bar_redraw_display();

// supervisor.status_bar: whether the title goes to the console and to the
// display. A change clears the title already written there, then updates.
bool supervisor_status_bar_get_console();
bool supervisor_status_bar_get_display();
void supervisor_status_bar_set_console(bool on);
void supervisor_status_bar_set_display(bool on);
