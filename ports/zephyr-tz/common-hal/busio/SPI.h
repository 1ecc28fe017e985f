// The SPI bus record: a platform SPI controller, its lock, the current and
// the previous configuration record, and the completion signal.
#pragma once

#include <zephyr/device.h>
#include <zephyr/drivers/spi.h>
#include <zephyr/kernel.h>

#include "py/obj.h"

typedef struct {
    ov_obj_base_t base;
    const struct device *spi_device;
    struct k_mutex mutex;
    bool has_lock;
    struct spi_config config[2];
    uint8_t active_config;
    struct k_poll_signal signal;
} busio_spi_obj_t;
