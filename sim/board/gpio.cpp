// The chip's GPIO bank (gpio0, 30 pins). The board's status LED hangs on
// GPIO 25: every change of what it shows goes to the kernel log with the
// uptime, so tests can read blink patterns.
#include <zephyr/drivers/gpio.h>
#include <zephyr/kernel.h>

#include <pthread.h>

#include "sim/sim.h"

namespace {

constexpr unsigned pin_count = 30;
constexpr unsigned led_pin = 25;

struct Pin {
    gpio_flags_t flags;
    int level;       // driven level while an output
    int input_level; // level seen when an input (pulls decide when floating)
};

Pin pins[pin_count];
pthread_mutex_t gpio_mutex = PTHREAD_MUTEX_INITIALIZER;
int led_shown; // what the LED shows: 1 lit, 0 dark

bool is_output(const Pin &p) { return (p.flags & GPIO_OUTPUT) != 0; }

// Called with gpio_mutex held after any change of the LED pin.
void led_update() {
    const Pin &p = pins[led_pin];
    int lit = is_output(p) && p.level ? 1 : 0;
    if (lit != led_shown) {
        led_shown = lit;
        sim::log_line("gpio0 %u (LED) %s", led_pin, lit ? "on" : "off");
    }
}

} // namespace

const struct device sim_device_gpio0 = {"gpio0", nullptr, nullptr};

namespace sim {
int gpio_output_level(unsigned pin) {
    if (pin >= pin_count) {
        return -1;
    }
    pthread_mutex_lock(&gpio_mutex);
    int v = is_output(pins[pin]) ? pins[pin].level : -1;
    pthread_mutex_unlock(&gpio_mutex);
    return v;
}
} // namespace sim

extern "C" {

int gpio_pin_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags) {
    if (port != &sim_device_gpio0 || pin >= pin_count) {
        return -EINVAL;
    }
    pthread_mutex_lock(&gpio_mutex);
    Pin &p = pins[pin];
    p.flags = flags;
    if (flags & GPIO_OUTPUT_INIT_HIGH) {
        p.level = 1;
    } else if (flags & GPIO_OUTPUT_INIT_LOW) {
        p.level = 0;
    }
    p.input_level = (flags & GPIO_PULL_UP) ? 1 : 0;
    if (pin == led_pin) {
        led_update();
    }
    pthread_mutex_unlock(&gpio_mutex);
    return 0;
}

int gpio_pin_set(const struct device *port, gpio_pin_t pin, int value) {
    if (port != &sim_device_gpio0 || pin >= pin_count) {
        return -EINVAL;
    }
    pthread_mutex_lock(&gpio_mutex);
    Pin &p = pins[pin];
    p.level = value ? 1 : 0;
    if (p.flags & GPIO_ACTIVE_LOW) {
        p.level = !p.level;
    }
    if (pin == led_pin) {
        led_update();
    }
    pthread_mutex_unlock(&gpio_mutex);
    return 0;
}

int gpio_pin_get(const struct device *port, gpio_pin_t pin) {
    if (port != &sim_device_gpio0 || pin >= pin_count) {
        return -EINVAL;
    }
    pthread_mutex_lock(&gpio_mutex);
    const Pin &p = pins[pin];
    int v = is_output(p) ? p.level : p.input_level;
    if (p.flags & GPIO_ACTIVE_LOW) {
        v = !v;
    }
    pthread_mutex_unlock(&gpio_mutex);
    return v;
}

int gpio_pin_toggle(const struct device *port, gpio_pin_t pin) {
    int v = gpio_pin_get(port, pin);
    if (v < 0) {
        return v;
    }
    return gpio_pin_set(port, pin, !v);
}

} // extern "C"
