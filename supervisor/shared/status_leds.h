// The status indicator: a single-colour LED on this board, lit for any
// non-zero colour.
#pragma once

#include <stdint.h>

void status_led_init();
void status_led_deinit();
void new_status_color(uint32_t rgb);
void set_status_brightness(uint8_t level);
uint8_t get_status_brightness();
void init_rxtx_leds();
void toggle_rx_led();
void toggle_tx_led();
