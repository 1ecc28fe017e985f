// GPIO driver interface of the simulated board (one 30-pin bank, gpio0).
#pragma once

#include <stdint.h>
#include <zephyr/device.h>

typedef uint8_t gpio_pin_t;
typedef uint32_t gpio_flags_t;

// Direction and initial level sit in bits 16 to 19 and electrical options in the low bits, so one
// gpio_flags_t can combine both groups with OR.
#define GPIO_INPUT (1u << 16)
#define GPIO_OUTPUT (1u << 17)
#define GPIO_OUTPUT_INIT_LOW (1u << 18)
#define GPIO_OUTPUT_INIT_HIGH (1u << 19)
// Joins direction and starting level: GPIO_OUTPUT_HIGH is 0x20000 | 0x80000 = 0xA0000.
#define GPIO_OUTPUT_LOW (GPIO_OUTPUT | GPIO_OUTPUT_INIT_LOW)
#define GPIO_OUTPUT_HIGH (GPIO_OUTPUT | GPIO_OUTPUT_INIT_HIGH)
// Has no bits set, so compare for equality; masking with it gives zero.
#define GPIO_DISCONNECTED 0u
#define GPIO_PULL_UP (1u << 4)
#define GPIO_PULL_DOWN (1u << 5)
#define GPIO_OPEN_DRAIN (1u << 1 | 1u << 2)
#define GPIO_ACTIVE_LOW (1u << 0)

#ifdef __cplusplus
extern "C" {
#endif

int gpio_pin_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags);
int gpio_pin_set(const struct device *port, gpio_pin_t pin, int value);
int gpio_pin_get(const struct device *port, gpio_pin_t pin);
int gpio_pin_toggle(const struct device *port, gpio_pin_t pin);

#ifdef __cplusplus
}
#endif
