// Processor facts of the emulated board: it has no unique id, and every
// start is a power-on.
#include "shared-bindings/microcontroller/Processor.h"

#include <string.h>

mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason() { return MCU_RESET_REASON_POWER_ON; }

void common_hal_mcu_processor_get_uid(uint8_t raw_id[]) { memset(raw_id, 0, common_hal_mcu_processor_uid_length); }
