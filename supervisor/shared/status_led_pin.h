// The pin behind the status LED: a digital output on the board's LED pin.
#pragma once

// Makes the LED pin a push-pull output showing `lit`. The level is set
// before the pin becomes an output, so it never shows anything else.
void status_led_pin_claim(bool lit);
void status_led_pin_release();
void status_led_pin_set(bool lit);
