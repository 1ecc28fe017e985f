// The status line written as the terminal's title.
#pragma once

void supervisor_status_bar_init();
void supervisor_status_bar_update();
void supervisor_status_bar_request_update(bool force_dirty);
void supervisor_status_bar_suspend();
void supervisor_status_bar_resume();
void supervisor_status_bar_clear();
