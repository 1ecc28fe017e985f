// UART driver interface (interrupt-driven FIFO calls and polling) of the
// simulated board. The USB CDC-ACM channels are UART devices too.
#pragma once

#include <stdint.h>
#include <zephyr/device.h>

enum uart_line_ctrl {
    UART_LINE_CTRL_BAUD_RATE = 1u << 0,
    UART_LINE_CTRL_RTS = 1u << 1,
    UART_LINE_CTRL_DTR = 1u << 2,
    UART_LINE_CTRL_DCD = 1u << 3,
    UART_LINE_CTRL_DSR = 1u << 4,
};

enum uart_config_parity { UART_CFG_PARITY_NONE, UART_CFG_PARITY_ODD, UART_CFG_PARITY_EVEN };
enum uart_config_stop_bits { UART_CFG_STOP_BITS_1 = 1, UART_CFG_STOP_BITS_2 = 3 };
enum uart_config_data_bits {
    UART_CFG_DATA_BITS_5, UART_CFG_DATA_BITS_6, UART_CFG_DATA_BITS_7, UART_CFG_DATA_BITS_8, UART_CFG_DATA_BITS_9
};
enum uart_config_flow_control { UART_CFG_FLOW_CTRL_NONE };

struct uart_config {
    uint32_t baudrate;
    uint8_t parity;
    uint8_t stop_bits;
    uint8_t data_bits;
    uint8_t flow_ctrl;
};

typedef void (*uart_irq_callback_user_data_t)(const struct device *dev, void *user_data);

#ifdef __cplusplus
extern "C" {
#endif

int uart_configure(const struct device *dev, const struct uart_config *cfg);
int uart_config_get(const struct device *dev, struct uart_config *cfg);
int uart_irq_callback_user_data_set(const struct device *dev, uart_irq_callback_user_data_t cb, void *user_data);
void uart_irq_rx_enable(const struct device *dev);
void uart_irq_rx_disable(const struct device *dev);
void uart_irq_tx_enable(const struct device *dev);
void uart_irq_tx_disable(const struct device *dev);
int uart_irq_update(const struct device *dev);
int uart_irq_rx_ready(const struct device *dev);
int uart_irq_tx_ready(const struct device *dev);
int uart_irq_tx_complete(const struct device *dev);
int uart_irq_is_pending(const struct device *dev);
// Moves up to `size` received bytes out of the receive FIFO; returns the count.
int uart_fifo_read(const struct device *dev, uint8_t *rx_data, int size);
// Queues bytes for transmission; returns the count accepted.
int uart_fifo_fill(const struct device *dev, const uint8_t *tx_data, int size);
void uart_poll_out(const struct device *dev, unsigned char out_char);
int uart_poll_in(const struct device *dev, unsigned char *p_char);
int uart_line_ctrl_get(const struct device *dev, uint32_t ctrl, uint32_t *val);

#ifdef __cplusplus
}
#endif
