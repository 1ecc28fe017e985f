// System reboot. In the simulator the firmware restarts in the same process
// with fresh RAM; the flash image survives.
#pragma once

#define SYS_REBOOT_WARM 0
#define SYS_REBOOT_COLD 1

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((noreturn)) void sys_reboot(int type);

#ifdef __cplusplus
}
#endif
