// GPIO driver interface of the simulated board (one 30-pin bank, gpio0):
// configuration, levels and edge interrupts with callback records, with the
// platform's names and flag values.
#pragma once

#include <stdint.h>
#include <zephyr/device.h>

typedef uint8_t gpio_pin_t;
typedef uint32_t gpio_flags_t;
typedef uint32_t gpio_port_pins_t;

#define BIT(n) (1u << (n))

#define GPIO_INPUT (1u << 16)
#define GPIO_OUTPUT (1u << 17)
#define GPIO_OUTPUT_INIT_LOW (1u << 18)
#define GPIO_OUTPUT_INIT_HIGH (1u << 19)
#define GPIO_OUTPUT_INIT_LOGICAL (1u << 20)
#define GPIO_OUTPUT_LOW (GPIO_OUTPUT | GPIO_OUTPUT_INIT_LOW)
#define GPIO_OUTPUT_HIGH (GPIO_OUTPUT | GPIO_OUTPUT_INIT_HIGH)
#define GPIO_OUTPUT_INACTIVE (GPIO_OUTPUT | GPIO_OUTPUT_INIT_LOW | GPIO_OUTPUT_INIT_LOGICAL)
#define GPIO_OUTPUT_ACTIVE (GPIO_OUTPUT | GPIO_OUTPUT_INIT_HIGH | GPIO_OUTPUT_INIT_LOGICAL)
#define GPIO_DISCONNECTED 0u
#define GPIO_PULL_UP (1u << 4)
#define GPIO_PULL_DOWN (1u << 5)
#define GPIO_SINGLE_ENDED (1u << 1)
#define GPIO_LINE_OPEN_DRAIN (1u << 2)
#define GPIO_OPEN_DRAIN (GPIO_SINGLE_ENDED | GPIO_LINE_OPEN_DRAIN)
#define GPIO_OPEN_SOURCE (GPIO_SINGLE_ENDED)
#define GPIO_ACTIVE_LOW (1u << 0)

// Interrupt configuration.
#define GPIO_INT_DISABLE (1u << 21)
#define GPIO_INT_ENABLE (1u << 22)
#define GPIO_INT_LEVELS_LOGICAL (1u << 23)
#define GPIO_INT_EDGE (1u << 24)
#define GPIO_INT_LOW_0 (1u << 25)
#define GPIO_INT_HIGH_1 (1u << 26)
#define GPIO_INT_EDGE_RISING (GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_HIGH_1)
#define GPIO_INT_EDGE_FALLING (GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_LOW_0)
#define GPIO_INT_EDGE_BOTH (GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_LOW_0 | GPIO_INT_HIGH_1)
#define GPIO_INT_EDGE_TO_ACTIVE (GPIO_INT_EDGE_RISING | GPIO_INT_LEVELS_LOGICAL)
#define GPIO_INT_EDGE_TO_INACTIVE (GPIO_INT_EDGE_FALLING | GPIO_INT_LEVELS_LOGICAL)

struct gpio_callback;
// Runs in interrupt context; `pins` holds the pins whose edge fired.
typedef void (*gpio_callback_handler_t)(const struct device *port, struct gpio_callback *cb, gpio_port_pins_t pins);

// A registration for the edges of some pins of one port. Owned by the
// caller; linked into the port's list while added.
struct gpio_callback {
    struct gpio_callback *next;
    gpio_callback_handler_t handler;
    gpio_port_pins_t pin_mask;
};

#ifdef __cplusplus
extern "C" {
#endif

static inline void gpio_init_callback(struct gpio_callback *callback, gpio_callback_handler_t handler,
                                      gpio_port_pins_t pin_mask) {
    callback->next = 0;
    callback->handler = handler;
    callback->pin_mask = pin_mask;
}

int gpio_pin_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags);
// Logical levels (active-low pins inverted): 0 or 1, or a negative error.
int gpio_pin_set(const struct device *port, gpio_pin_t pin, int value);
int gpio_pin_get(const struct device *port, gpio_pin_t pin);
int gpio_pin_toggle(const struct device *port, gpio_pin_t pin);
int gpio_pin_set_raw(const struct device *port, gpio_pin_t pin, int value);
int gpio_pin_get_raw(const struct device *port, gpio_pin_t pin);
int gpio_pin_interrupt_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags);
int gpio_add_callback(const struct device *port, struct gpio_callback *callback);
int gpio_remove_callback(const struct device *port, struct gpio_callback *callback);

#ifdef __cplusplus
}
#endif
