// os on this port: the hardware random source. The RP2040 port has none
// that the firmware can use, so every request is refused.
#include "shared-bindings/os/__init__.h"

bool common_hal_os_urandom(uint8_t *, size_t) { return false; }
