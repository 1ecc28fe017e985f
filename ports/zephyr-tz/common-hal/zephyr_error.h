// Platform errors as Python exceptions: one kernel-log line, then OSError.
#pragma once

// 0 returns; a negative platform error logs its name and raises OSError
// with the positive errno.
void raise_zephyr_error(int err);
