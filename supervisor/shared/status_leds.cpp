// The status indicator LED. The remembered colour survives releasing the
// pin, so status_led_init() shows it again.
#include "supervisor/shared/status_leds.h"

#include "supervisor/shared/status_led_pin.h"

namespace {
uint32_t current_status_color;
bool status_led_init_in_progress;
bool status_led_active;
uint8_t rgb_status_brightness = 255;
// No colour has this value, so storing it forces the next update.
constexpr uint32_t impossible_color = 0xffffffff;
} // namespace

void status_led_init() {
    if (status_led_init_in_progress) {
        return;
    }
    status_led_init_in_progress = true;
    status_led_pin_claim(current_status_color != 0);
    status_led_active = true;
    uint32_t colour = current_status_color;
    current_status_color = impossible_color;
    new_status_color(colour);
    status_led_init_in_progress = false;
}

void status_led_deinit() {
    status_led_pin_release();
    status_led_active = false;
}

void new_status_color(uint32_t rgb) {
    if (rgb == current_status_color) {
        return;
    }
    current_status_color = rgb;
    if (!status_led_active) {
        return;
    }
    // Brightness is fixed at full: each channel is scaled by 255/255.
    uint32_t r = ((rgb >> 16) & 0xff) * 255 / 255;
    uint32_t g = ((rgb >> 8) & 0xff) * 255 / 255;
    uint32_t b = (rgb & 0xff) * 255 / 255;
    status_led_pin_set(r || g || b);
}

void set_status_brightness(uint8_t level) { rgb_status_brightness = level; }
uint8_t get_status_brightness() { return 255; }
void init_rxtx_leds() {}
void toggle_rx_led() {}
void toggle_tx_led() {}
