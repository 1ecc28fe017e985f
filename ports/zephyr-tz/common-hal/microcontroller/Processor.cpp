// Processor facts of the RP2040 on Zephyr.
#include "shared-bindings/microcontroller/Processor.h"

#include <string.h>
#include <zephyr/drivers/hwinfo.h>
#include <zephyr/kernel.h>

// Answers processor queries with fixed values, except for the unique id, which comes from Zephyr's
// hwinfo driver and is padded with zeros to its full defined length.
const mcu_processor_obj_t common_hal_mcu_processor_obj = {{&mcu_processor_type}};

uint32_t common_hal_mcu_processor_get_frequency() { return 125000000; }
mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason() { return MCU_RESET_REASON_UNKNOWN; }
// No sensor is read: the facts are constants on this port.
float common_hal_mcu_processor_get_temperature() { return 0.0f; }
float common_hal_mcu_processor_get_voltage() { return 3.3f; }

void common_hal_mcu_processor_get_uid(uint8_t raw_id[]) {
    const int want = (int)common_hal_mcu_processor_uid_length;
    int len = (int)hwinfo_get_device_id(raw_id, common_hal_mcu_processor_uid_length);
    if (len < 0) {
        printk("UID retrieval failed: %d\n", len);
        len = 0;
    } else if (len < want) {
        printk("UID shorter %d than defined length %d\n", len, want);
    }
    // A failed read has set len to 0, so the whole id becomes zeros; with want 8 and len 6, bytes
    // 6 and 7 are cleared.
    if (len < want) {
        memset(raw_id + len, 0, (size_t)(want - len));
    }
}
