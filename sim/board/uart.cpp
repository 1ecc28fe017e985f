// UART devices of the simulated board: the two USB CDC-ACM channels and the
// chip's UART0, each attached to a host file descriptor. A receive thread per
// device feeds a small FIFO and raises the device's interrupt; a full FIFO
// holds further bytes back in the host descriptor, as a USB endpoint would.
// The receive interrupt is level-triggered: enabling it while bytes wait
// raises it at once (the receive thread is woken from its poll for that).
// The host's error numbers are read before the platform headers replace them.
#include <errno.h>
namespace {
constexpr int host_eagain = EAGAIN;
constexpr int host_eintr = EINTR;
} // namespace

#include <zephyr/drivers/uart.h>
#include <zephyr/kernel.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include "sim/board/board_uart.h"
#include "sim/sim.h"

namespace {

// Also the size of the read buffer in rx_thread, so a read limited to the free room fits both.
constexpr size_t fifo_size = 64;

struct Uart {
    sim::Link link;
    int rx_fd;
    int tx_fd;
    bool connected;   // DTR for the USB channels: a terminal has the port open
    bool rx_eof;
    bool held_cr;     // script link: a carriage return waiting to see what follows
    bool rx_irq;
    bool rx_kick;     // the interrupt was enabled again: raise it if bytes wait
    bool tx_irq;
    uart_irq_callback_user_data_t cb;
    void *user_data;
    uint8_t fifo[fifo_size];
    size_t fifo_head;
    size_t fifo_count;
    struct uart_config config;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int wake_fds[2]; // a byte written here ends the receive thread's poll
};

Uart uarts[3];

// Must keep the order of uarts, because device_of uses the same index for both arrays.
const struct device *const devices[3] = {&sim_device_cdc_acm_uart0, &sim_device_cdc_acm_uart1, &sim_device_uart0};

Uart *uart_of(const struct device *dev) { return dev ? (Uart *)dev->data : nullptr; }

const struct device *device_of(Uart *u) {
    for (int i = 0; i < 3; i++) {
        if (&uarts[i] == u) {
            return devices[i];
        }
    }
    return nullptr;
}

// Raises the receive interrupt while bytes wait and it is enabled.
void raise_rx(Uart *u) {
    // Each pass copies the state under the lock but calls the handler without it: the handler
    // reads through uart_fifo_read, which takes the same mutex and would deadlock. Reading rx_irq
    // afresh lets a handler end the loop by disabling the interrupt.
    for (;;) {
        pthread_mutex_lock(&u->mutex);
        bool pending = u->fifo_count > 0 && u->rx_irq && u->cb;
        uart_irq_callback_user_data_t cb = u->cb;
        void *data = u->user_data;
        size_t before = u->fifo_count;
        pthread_mutex_unlock(&u->mutex);
        if (!pending) {
            return;
        }
        {
            // Lives only in this inner block, so the interrupt scope ends before the mutex is
            // taken again.
            sim::IsrScope isr;
            cb(device_of(u), data);
        }
        pthread_mutex_lock(&u->mutex);
        // Only the receive thread adds bytes, and it is the one running here, so an equal count
        // means that the handler took none.
        bool stuck = u->fifo_count == before;
        pthread_mutex_unlock(&u->mutex);
        if (stuck) {
            // The handler took nothing: try again shortly, like a level interrupt.
            usleep(1000);
        }
    }
}

void *rx_thread(void *arg) {
    Uart *u = (Uart *)arg;
    bool exit_key_active = u->link == sim::Link::stdio && isatty(u->rx_fd);
    for (;;) {
        pthread_mutex_lock(&u->mutex);
        while (u->fifo_count == fifo_size && !u->rx_kick) {
            pthread_cond_wait(&u->cond, &u->mutex);
        }
        bool kicked = u->rx_kick;
        u->rx_kick = false;
        size_t room = fifo_size - u->fifo_count;
        pthread_mutex_unlock(&u->mutex);
        if (kicked || room == 0) {
            // Like a level interrupt: bytes that waited while it was off.
            raise_rx(u);
            continue;
        }

        pollfd pfds[2] = {{u->rx_fd, POLLIN, 0}, {u->wake_fds[0], POLLIN, 0}};
        int r = poll(pfds, 2, 50);
        if (r < 0) {
            continue;
        }
        if (pfds[1].revents & POLLIN) {
            uint8_t drain[16];
            while (read(u->wake_fds[0], drain, sizeof(drain)) > 0) {
            }
        }
        pollfd &pfd = pfds[0];
        if (u->link == sim::Link::pty) {
            bool up = !(pfd.revents & POLLHUP);
            if (up != u->connected) {
                u->connected = up;
                sim::log_line("%s %s", device_of(u)->name, up ? "connected" : "disconnected");
                sim::kernel_notify_all();
            }
            if (!up) {
                usleep(20000);
                continue;
            }
        }
        if (!(pfd.revents & POLLIN)) {
            // Bytes that came before a handler was set or the interrupt enabled.
            raise_rx(u);
            continue;
        }
        uint8_t buf[fifo_size];
        ssize_t n = read(u->rx_fd, buf, room);
        if (n == 0 || (n < 0 && errno != host_eagain && errno != host_eintr)) {
            if (u->link == sim::Link::stdio || u->link == sim::Link::script) {
                u->rx_eof = true;
                // What was read before the end is still delivered.
                for (;;) {
                    raise_rx(u);
                    usleep(20000);
                }
            }
            continue;
        }
        if (n < 0) {
            continue;
        }
        if (exit_key_active && memchr(buf, sim::exit_key, (size_t)n)) {
            sim::exit_program(0);
        }
        pthread_mutex_lock(&u->mutex);
        for (ssize_t i = 0; i < n; i++) {
            u->fifo[(u->fifo_head + u->fifo_count) % fifo_size] = buf[i];
            u->fifo_count++;
        }
        pthread_mutex_unlock(&u->mutex);
        raise_rx(u);
    }
}

size_t write_raw(Uart *u, const uint8_t *data, size_t len);

// The script link turns the console's "\r\n" line ends into plain "\n".
void write_script(Uart *u, const uint8_t *data, size_t len) {
    uint8_t out[256];
    size_t n = 0;
    for (size_t i = 0; i < len; i++) {
        uint8_t c = data[i];
        // held_cr outlives the call, so a "\r" and "\n" sent one by one through uart_poll_out
        // still become a single "\n". For "\r\r\n" the second "\r" releases the first, giving
        // "\r\n". A final "\r" stays held until another byte comes.
        if (u->held_cr) {
            u->held_cr = false;
            if (c != '\n') {
                out[n++] = '\r';
            }
        }
        if (c == '\r') {
            u->held_cr = true;
        } else {
            out[n++] = c;
        }
        // One pass can add two bytes, a held "\r" and the current one. Flushing at 255 means a
        // pass starts with at most 254, so 256 is never exceeded.
        if (n >= sizeof(out) - 1) {
            write_raw(u, out, n);
            n = 0;
        }
    }
    write_raw(u, out, n);
}

sim::ConsoleTap console_tap_fn;

// The count the host side took.
size_t write_all(Uart *u, const uint8_t *data, size_t len) {
    size_t n = len;
    if (u->link == sim::Link::script) {
        write_script(u, data, len);
    } else {
        n = write_raw(u, data, len);
    }
    if (console_tap_fn && u == &uarts[0] && n > 0) {
        console_tap_fn(data, n);
    }
    return n;
}

// A pseudo-terminal takes what its buffer has room for and no more, as a USB
// endpoint that the host does not read holds the rest back: the firmware
// waits (Ctrl-C and its write timeout end the wait) and offers it again.
// Other links take everything, waiting for the host if they must.
size_t write_raw(Uart *u, const uint8_t *data, size_t len) {
    if (u->link == sim::Link::none || (u->link == sim::Link::pty && !u->connected)) {
        return len; // nobody listens: the bytes are lost, as on an unopened port
    }
    size_t done = 0;
    while (done < len) {
        ssize_t n = write(u->tx_fd, data + done, len - done);
        if (n < 0) {
            if (errno == host_eintr) {
                continue;
            }
            if (errno == host_eagain) {
                if (u->link == sim::Link::pty) {
                    return done;
                }
                pollfd pfd = {u->tx_fd, POLLOUT, 0};
                poll(&pfd, 1, 50);
                if (pfd.revents & POLLHUP) {
                    return len;
                }
                continue;
            }
            return len; // the host side went away: the rest is lost
        }
        done += (size_t)n;
    }
    return done;
}

} // namespace

const struct device sim_device_cdc_acm_uart0 = {"cdc_acm_uart0", nullptr, &uarts[0]};
const struct device sim_device_cdc_acm_uart1 = {"cdc_acm_uart1", nullptr, &uarts[1]};

namespace sim {

void console_tap(ConsoleTap tap) { console_tap_fn = tap; }

void uart_attach(const struct device *dev, Link link, int rx_fd, int tx_fd) {
    Uart *u = uart_of(dev);
    pthread_mutex_init(&u->mutex, nullptr);
    pthread_cond_init(&u->cond, nullptr);
    u->link = link;
    u->rx_fd = rx_fd;
    u->tx_fd = tx_fd;
    u->connected = link == Link::stdio || link == Link::script;
    if (link == Link::none) {
        return;
    }
    if (link == Link::pty) {
        fcntl(tx_fd, F_SETFL, fcntl(tx_fd, F_GETFL) | O_NONBLOCK);
    }
    if (pipe(u->wake_fds) == 0) {
        fcntl(u->wake_fds[0], F_SETFL, O_NONBLOCK);
        fcntl(u->wake_fds[1], F_SETFL, O_NONBLOCK);
    } else {
        u->wake_fds[0] = u->wake_fds[1] = -1;
    }
    pthread_t thread;
    pthread_create(&thread, nullptr, rx_thread, u);
    pthread_detach(thread);
}

} // namespace sim

extern "C" {

int uart_configure(const struct device *dev, const struct uart_config *cfg) {
    SIM_BOARD_UART_HOOK(dev, configure(dev, cfg))
    Uart *u = uart_of(dev);
    if (!u || !cfg) {
        return -EINVAL;
    }
    u->config = *cfg;
    return 0;
}

int uart_irq_callback_user_data_set(const struct device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    SIM_BOARD_UART_HOOK(dev, callback_set(dev, cb, user_data))
    Uart *u = uart_of(dev);
    if (!u) {
        return -ENOSYS;
    }
    pthread_mutex_lock(&u->mutex);
    u->cb = cb;
    u->user_data = user_data;
    pthread_mutex_unlock(&u->mutex);
    return 0;
}

void uart_irq_rx_enable(const struct device *dev) {
    SIM_BOARD_UART_HOOK(dev, rx_enable(dev, true))
    Uart *u = uart_of(dev);
    pthread_mutex_lock(&u->mutex);
    u->rx_irq = true;
    u->rx_kick = true;
    pthread_cond_signal(&u->cond);
    pthread_mutex_unlock(&u->mutex);
    // The thread may be in its poll of the host descriptor, with bytes
    // already in the FIFO and nothing more coming from the host.
    if (u->link != sim::Link::none && u->wake_fds[1] >= 0) {
        uint8_t one = 1;
        ssize_t n = write(u->wake_fds[1], &one, 1);
        (void)n; // a full pipe already wakes it
    }
}

void uart_irq_rx_disable(const struct device *dev) {
    SIM_BOARD_UART_HOOK(dev, rx_enable(dev, false))
    Uart *u = uart_of(dev);
    pthread_mutex_lock(&u->mutex);
    u->rx_irq = false;
    pthread_mutex_unlock(&u->mutex);
}

void uart_irq_tx_enable(const struct device *dev) {
    SIM_BOARD_UART_HOOK(dev, tx_enable(dev, true))
    uart_of(dev)->tx_irq = true;
}
void uart_irq_tx_disable(const struct device *dev) {
    SIM_BOARD_UART_HOOK(dev, tx_enable(dev, false))
    uart_of(dev)->tx_irq = false;
}
int uart_irq_update(const struct device *dev) { return uart_of(dev) ? 1 : 0; }

int uart_irq_rx_ready(const struct device *dev) {
    SIM_BOARD_UART_HOOK(dev, rx_ready(dev))
    Uart *u = uart_of(dev);
    pthread_mutex_lock(&u->mutex);
    int r = u->fifo_count > 0;
    pthread_mutex_unlock(&u->mutex);
    return r;
}

int uart_irq_tx_ready(const struct device *dev) {
    SIM_BOARD_UART_HOOK(dev, tx_ready(dev))
    return uart_of(dev) ? 1 : 0;
}
int uart_irq_tx_complete(const struct device *dev) {
    SIM_BOARD_UART_HOOK(dev, tx_complete(dev))
    return uart_of(dev) ? 1 : 0;
}
int uart_irq_is_pending(const struct device *dev) { return uart_irq_rx_ready(dev); }

int uart_fifo_read(const struct device *dev, uint8_t *rx_data, int size) {
    SIM_BOARD_UART_HOOK(dev, fifo_read(dev, rx_data, size))
    Uart *u = uart_of(dev);
    pthread_mutex_lock(&u->mutex);
    int n = 0;
    while (n < size && u->fifo_count > 0) {
        rx_data[n++] = u->fifo[u->fifo_head];
        u->fifo_head = (u->fifo_head + 1) % fifo_size;
        u->fifo_count--;
    }
    if (n > 0) {
        pthread_cond_signal(&u->cond);
    }
    pthread_mutex_unlock(&u->mutex);
    return n;
}

int uart_fifo_fill(const struct device *dev, const uint8_t *tx_data, int size) {
    SIM_BOARD_UART_HOOK(dev, fifo_fill(dev, tx_data, size))
    Uart *u = uart_of(dev);
    return size > 0 ? (int)write_all(u, tx_data, (size_t)size) : 0;
}

// Waits until the host side has taken the byte.
void uart_poll_out(const struct device *dev, unsigned char out_char) {
    SIM_BOARD_UART_HOOK(dev, poll_out(dev, out_char))
    while (write_all(uart_of(dev), &out_char, 1) == 0) {
        usleep(1000);
    }
}

// Takes from the same FIFO as the interrupt handler, so each byte goes to whichever reads first;
// -1 means it was empty.
int uart_poll_in(const struct device *dev, unsigned char *p_char) {
    return uart_fifo_read(dev, p_char, 1) == 1 ? 0 : -1;
}

int uart_line_ctrl_get(const struct device *dev, uint32_t ctrl, uint32_t *val) {
    SIM_BOARD_UART_HOOK(dev, line_ctrl_get(dev, ctrl, val))
    Uart *u = uart_of(dev);
    if (!u) {
        return -ENODEV;
    }
    if (ctrl == UART_LINE_CTRL_DTR || ctrl == UART_LINE_CTRL_DCD || ctrl == UART_LINE_CTRL_DSR) {
        *val = u->connected ? 1 : 0;
        return 0;
    }
    if (ctrl == UART_LINE_CTRL_BAUD_RATE) {
        *val = u->config.baudrate ? u->config.baudrate : 115200;
        return 0;
    }
    return -ENOTSUP;
}

int uart_config_get(const struct device *dev, struct uart_config *cfg) {
    SIM_BOARD_UART_HOOK(dev, config_get(dev, cfg))
    Uart *u = uart_of(dev);
    if (!u || !cfg) {
        return -EINVAL;
    }
    *cfg = u->config;
    return 0;
}

} // extern "C"
