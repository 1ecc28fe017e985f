// Processor facts of the RP2040 on Zephyr.
#include "shared-bindings/microcontroller/Processor.h"

#include <string.h>
#include <zephyr/drivers/hwinfo.h>
#include <zephyr/kernel.h>

mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason() { return MCU_RESET_REASON_UNKNOWN; }

void common_hal_mcu_processor_get_uid(uint8_t raw_id[]) {
    const int want = (int)common_hal_mcu_processor_uid_length;
    int len = (int)hwinfo_get_device_id(raw_id, common_hal_mcu_processor_uid_length);
    if (len < 0) {
        printk("UID retrieval failed: %d\n", len);
        len = 0;
    } else if (len < want) {
        printk("UID shorter %d than defined length %d\n", len, want);
    }
    // A failed read counts as length 0 here, so the caller gets a fully zeroed id instead of
    // leftover bytes. If 8 bytes were wanted and 5 came back, bytes 5 to 7 are cleared.
    if (len < want) {
        memset(raw_id + len, 0, (size_t)(want - len));
    }
}
