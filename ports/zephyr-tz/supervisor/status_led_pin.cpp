// The status LED pin (GPIO 25 on this board).
#include "supervisor/shared/status_led_pin.h"

#include <zephyr/drivers/gpio.h>

#include "ovconfigboard.h"

namespace {
const struct device *gpio() { return DEVICE_DT_GET(DT_NODELABEL(gpio0)); }
} // namespace

// The pin is driven high as soon as it is claimed, before status_led_pin_set is called. Release
// turns it into an input, which stops driving it.
void status_led_pin_claim() { gpio_pin_configure(gpio(), OV_HW_LED_STATUS_PIN, GPIO_OUTPUT_HIGH); }
void status_led_pin_release() { gpio_pin_configure(gpio(), OV_HW_LED_STATUS_PIN, GPIO_INPUT); }
void status_led_pin_set(bool lit) { gpio_pin_set(gpio(), OV_HW_LED_STATUS_PIN, lit ? 1 : 0); }
