// os on this port: the emulated board has no hardware random source, so
// every request is refused.
#include "shared-bindings/os/__init__.h"

bool common_hal_os_urandom(uint8_t *, size_t) { return false; }
