// os: the implementation layer's operations.
#pragma once

void common_hal_os_chdir(const char *path);
