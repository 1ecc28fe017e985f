// Devices of the simulated board. A device is named in the devicetree way,
// DEVICE_DT_GET(DT_NODELABEL(label)), and resolves to a simulator record.
#pragma once

#include <stdbool.h>

struct device {
    const char *name;
    const void *api;
    void *data;
};

#define DT_NODELABEL(label) label
#define SIM_DEVICE_REF(node) (&sim_device_##node)
#define DEVICE_DT_GET(node) SIM_DEVICE_REF(node)
#define DEVICE_DT_DECLARE(node) extern const struct device sim_device_##node

#ifdef __cplusplus
extern "C" {
#endif

static inline bool device_is_ready(const struct device *dev) { return dev != 0; }

DEVICE_DT_DECLARE(gpio0);
DEVICE_DT_DECLARE(cdc_acm_uart0);
DEVICE_DT_DECLARE(cdc_acm_uart1);
DEVICE_DT_DECLARE(uart0);
DEVICE_DT_DECLARE(i2c0);
DEVICE_DT_DECLARE(spi0);
DEVICE_DT_DECLARE(watchdog_scratch);

#ifdef __cplusplus
}
#endif
