// SPI controller interface of the simulated board (spi0), with the
// platform's configuration record, buffer sets and calls.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <zephyr/device.h>
#include <zephyr/kernel.h>

#define SPI_OP_MODE_MASTER 0u
#define SPI_OP_MODE_SLAVE (1u << 0)
#define SPI_MODE_CPOL (1u << 1)
#define SPI_MODE_CPHA (1u << 2)
#define SPI_MODE_LOOP (1u << 3)
#define SPI_TRANSFER_MSB 0u
#define SPI_TRANSFER_LSB (1u << 4)
#define SPI_WORD_SIZE_SHIFT (5u)
#define SPI_WORD_SIZE_MASK (0x3Fu << SPI_WORD_SIZE_SHIFT)
#define SPI_WORD_SIZE_GET(operation) (((operation) & SPI_WORD_SIZE_MASK) >> SPI_WORD_SIZE_SHIFT)
#define SPI_WORD_SET(word_size) ((word_size) << SPI_WORD_SIZE_SHIFT)

typedef uint16_t spi_operation_t;

// Chip-select control by the driver; a null port means none.
struct spi_cs_control {
    const struct device *gpio_port;
    uint8_t gpio_pin;
    uint32_t delay;
};

struct spi_config {
    uint32_t frequency;
    spi_operation_t operation;
    uint16_t slave;
    struct spi_cs_control cs;
    uint32_t word_delay;
};

// A buffer of a transfer; a null `buf` sends zeros or drops what arrives.
struct spi_buf {
    void *buf;
    size_t len;
};

struct spi_buf_set {
    const struct spi_buf *buffers;
    size_t count;
};

#ifdef __cplusplus
extern "C" {
#endif

// Starts a transfer and returns at once; `sig` is raised in interrupt context
// with the result when the last word has been clocked. Words of more than 8
// bits take two bytes (little-endian). A second transfer while one runs
// gives -EBUSY.
int spi_transceive_signal(const struct device *dev, const struct spi_config *config,
                          const struct spi_buf_set *tx_bufs, const struct spi_buf_set *rx_bufs,
                          struct k_poll_signal *sig);
// The same, waiting for the end.
int spi_transceive(const struct device *dev, const struct spi_config *config, const struct spi_buf_set *tx_bufs,
                   const struct spi_buf_set *rx_bufs);
int spi_release(const struct device *dev, const struct spi_config *config);

#ifdef __cplusplus
}
#endif
