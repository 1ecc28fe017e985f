// Board configuration: Raspberry Pi Pico on the Zephyr port.
#pragma once

#define OV_HW_BOARD_NAME "Raspberry Pi Pico"
#define OV_HW_MCU_NAME "rp2040"
#define TAZMEL_BOARD_ID "raspberrypi_rpi_pico_zephyr"

// The single-colour status LED.
#define OV_HW_LED_STATUS_PIN 25
