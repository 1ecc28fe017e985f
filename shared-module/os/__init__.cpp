// os: the current directory. The RAM volume has no directories, so only the
// root exists and changing to it needs nothing.
#include "shared-bindings/os/__init__.h"

void common_hal_os_chdir(const char *) {}
