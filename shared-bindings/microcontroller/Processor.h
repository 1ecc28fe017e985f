// microcontroller.Processor: the implementation layer's processor facts.
#pragma once

#include <stdint.h>

typedef enum {
    MCU_RESET_REASON_POWER_ON = 0,
    MCU_RESET_REASON_BROWNOUT = 1,
    MCU_RESET_REASON_SOFTWARE = 2,
    MCU_RESET_REASON_DEEP_SLEEP_ALARM = 3,
    MCU_RESET_REASON_RESET_PIN = 4,
    MCU_RESET_REASON_WATCHDOG = 5,
    MCU_RESET_REASON_UNKNOWN = 6,
    MCU_RESET_REASON_RESCUE_DEBUG = 7,
} mcu_reset_reason_t;

constexpr unsigned common_hal_mcu_processor_uid_length = 32;

mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason();
// Fills exactly 32 bytes; bytes the platform does not supply are zero.
void common_hal_mcu_processor_get_uid(uint8_t raw_id[]);
