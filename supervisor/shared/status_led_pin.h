// The pin behind the status LED, driven by the port until digital outputs
// are available to the supervisor.
#pragma once

// Makes the LED pin an output, initially high (push-pull).
void status_led_pin_claim();
void status_led_pin_release();
void status_led_pin_set(bool lit);
