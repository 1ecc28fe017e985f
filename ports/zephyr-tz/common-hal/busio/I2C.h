// The I2C bus record: a platform I2C controller and its lock.
#pragma once

#include <zephyr/device.h>
#include <zephyr/kernel.h>

#include "py/obj.h"

typedef struct {
    ov_obj_base_t base;
    const struct device *i2c_device;
    struct k_mutex mutex;
    bool has_lock;
} busio_i2c_obj_t;
