// The chip's UART0 (TX on GP0, RX on GP1) behind the platform's UART calls:
// uart.cpp hands every call for this device to these operations.
#pragma once

#include <zephyr/drivers/uart.h>

namespace sim {

struct BoardUartApi {
    int (*configure)(const struct device *dev, const struct uart_config *cfg);
    int (*config_get)(const struct device *dev, struct uart_config *cfg);
    int (*callback_set)(const struct device *dev, uart_irq_callback_user_data_t cb, void *user_data);
    void (*rx_enable)(const struct device *dev, bool on);
    void (*tx_enable)(const struct device *dev, bool on);
    int (*rx_ready)(const struct device *dev);
    int (*tx_ready)(const struct device *dev);
    int (*tx_complete)(const struct device *dev);
    int (*fifo_read)(const struct device *dev, uint8_t *rx_data, int size);
    int (*fifo_fill)(const struct device *dev, const uint8_t *tx_data, int size);
    void (*poll_out)(const struct device *dev, unsigned char c);
    int (*line_ctrl_get)(const struct device *dev, uint32_t ctrl, uint32_t *val);
};
extern const BoardUartApi board_uart_api;

} // namespace sim

// In each UART call: hands the call to the board UART when it is meant.
#define SIM_BOARD_UART_HOOK(dev, call)                 \
    if ((dev) && (dev)->api == &sim::board_uart_api) { \
        return sim::board_uart_api.call;               \
    }
