// I2C controller interface of the simulated board (i2c0), with the
// platform's message flags and calls.
#pragma once

#include <stdint.h>
#include <zephyr/device.h>

#define I2C_MSG_WRITE (0u << 0)
#define I2C_MSG_READ (1u << 0)
#define I2C_MSG_RW_MASK (1u << 0)
#define I2C_MSG_STOP (1u << 1)
#define I2C_MSG_RESTART (1u << 2)
#define I2C_MSG_ADDR_10_BITS (1u << 3)

#define I2C_SPEED_STANDARD (1u)
#define I2C_SPEED_FAST (2u)
#define I2C_SPEED_FAST_PLUS (3u)
#define I2C_SPEED_SHIFT (1u)
#define I2C_SPEED_SET(speed) (((speed) << I2C_SPEED_SHIFT) & I2C_SPEED_MASK)
#define I2C_SPEED_MASK (0x7u << I2C_SPEED_SHIFT)
#define I2C_SPEED_GET(cfg) (((cfg) & I2C_SPEED_MASK) >> I2C_SPEED_SHIFT)
#define I2C_MODE_CONTROLLER (1u << 4)

struct i2c_msg {
    uint8_t *buf;
    uint32_t len;
    uint8_t flags;
};

#ifdef __cplusplus
extern "C" {
#endif

// One bus transaction of `num_msgs` messages to a 7-bit address: 0, or -EIO
// when the target does not acknowledge, -EINVAL for bad arguments.
int i2c_transfer(const struct device *dev, struct i2c_msg *msgs, uint8_t num_msgs, uint16_t addr);
int i2c_configure(const struct device *dev, uint32_t dev_config);
int i2c_get_config(const struct device *dev, uint32_t *dev_config);

#ifdef __cplusplus
}
#endif
