// The chip's UART0 (TX on GP0, RX on GP1), 115200 baud 8N1 unless the
// wiring file's [uart0] or the firmware's uart_configure say otherwise.
// Bytes leave through a 32-byte transmit FIFO at the configured baud rate,
// each frame (start bit, data bits from the lowest, parity, stop bits) traced
// at the wire level; the link takes them: `none` (lost), `loopback` (TX
// wired to RX) or `pty` (a pseudo-terminal, its path printed and logged).
// Received bytes wait in a 32-byte receive FIFO; more than that while the
// firmware reads nothing is an overrun, and the byte is lost.
#include <errno.h>
namespace {
constexpr int host_eagain = EAGAIN;
constexpr int host_eintr = EINTR;
} // namespace

#include "sim/board/board_uart.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <zephyr/kernel.h>

#include "sim/board/board.h"
#include "sim/sim.h"

namespace {

constexpr size_t fifo_size = 32;

struct BoardUart {
    std::mutex mu;
    std::condition_variable cv;
    uart_config cfg = {115200, UART_CFG_PARITY_NONE, UART_CFG_STOP_BITS_1, UART_CFG_DATA_BITS_8,
                       UART_CFG_FLOW_CTRL_NONE};
    std::string link = "none";
    int pty = -1;
    // Bytes sent and not yet off the line, each with the time its frame
    // ends: the one in the shift register, then the FIFO's.
    struct Sending {
        uint8_t byte;
        uint64_t end;
    };
    std::deque<Sending> tx;
    std::deque<uint8_t> rx;
    bool rx_irq;
    bool tx_irq;
    uart_irq_callback_user_data_t cb;
    void *user_data;
    uint64_t tx_free_at;
    uint64_t rx_free_at;
    int sig_tx = -1;
    int sig_rx = -1;
    bool started;
    uint64_t overruns;
};

// Detached threads wait on this until the process ends, so it is never
// destroyed: a program that leaves through exit() must not tear down a
// condition variable a thread still waits on (that hangs the exit).
BoardUart &board = *new BoardUart(); // value-initialised: zero, as a global was

int data_bits(const uart_config &c) { return 5 + c.data_bits; }
int stop_bits(const uart_config &c) { return c.stop_bits == UART_CFG_STOP_BITS_2 ? 2 : 1; }

// Traces one frame on a line from time t; returns the time after it.
uint64_t frame(int sig, uint8_t byte, const uart_config &c, uint64_t t) {
    uint64_t bit_ns = 1000000000ull / (c.baudrate ? c.baudrate : 1);
    int bits = data_bits(c);
    int ones = 0;
    sim::trace_change(sig, 0, t);
    t += bit_ns;
    for (int i = 0; i < bits; i++) {
        int b = (byte >> i) & 1;
        ones += b;
        sim::trace_change(sig, b, t);
        t += bit_ns;
    }
    if (c.parity == UART_CFG_PARITY_ODD || c.parity == UART_CFG_PARITY_EVEN) {
        int p = c.parity == UART_CFG_PARITY_EVEN ? (ones & 1) : !(ones & 1);
        sim::trace_change(sig, p, t);
        t += bit_ns;
    }
    sim::trace_change(sig, 1, t);
    t += bit_ns * (uint64_t)stop_bits(c);
    return t;
}

// Raises the receive interrupt while bytes wait and it is enabled, as a
// level interrupt does.
void raise_rx() {
    for (;;) {
        uart_irq_callback_user_data_t cb;
        void *data;
        size_t before;
        {
            std::lock_guard<std::mutex> g(board.mu);
            if (board.rx.empty() || !board.rx_irq || !board.cb) {
                return;
            }
            cb = board.cb;
            data = board.user_data;
            before = board.rx.size();
        }
        {
            sim::IsrScope isr;
            cb(DEVICE_DT_GET(DT_NODELABEL(uart0)), data);
        }
        std::lock_guard<std::mutex> g(board.mu);
        if (board.rx.size() >= before) {
            return; // the handler took nothing: it waits for the next byte or its re-enable
        }
    }
}

// A received byte, kept unless the FIFO is full. Called with board.mu held.
void deliver_locked(uint8_t byte) {
    if (board.rx.size() >= fifo_size) {
        if (board.overruns++ == 0) {
            sim::log_line("uart0: receive overrun, byte lost");
        }
    } else {
        board.rx.push_back(byte);
    }
}

void deliver(uint8_t byte) {
    {
        std::lock_guard<std::mutex> g(board.mu);
        deliver_locked(byte);
    }
    raise_rx();
}

// A byte arrives on RX from outside now: traced as it comes, frame after
// frame at the line's pace.
void receive(uint8_t byte, uint64_t t) {
    {
        std::lock_guard<std::mutex> g(board.mu);
        uint64_t start = t > board.rx_free_at ? t : board.rx_free_at;
        board.rx_free_at = frame(board.sig_rx, byte, board.cfg, start);
        deliver_locked(byte);
    }
    raise_rx();
}

// Room for a byte: the FIFO's 32 and the shift register.
bool tx_room() { return board.tx.size() < fifo_size + 1; }

// Queues one byte: its frame starts when the line is free, so queued bytes
// go out back to back, and is traced at once. Called with board.mu held.
void send_locked(uint8_t byte) {
    uint64_t now = sim::uptime_ns();
    uint64_t start = now > board.tx_free_at ? now : board.tx_free_at;
    uint64_t end = frame(board.sig_tx, byte, board.cfg, start);
    board.tx_free_at = end;
    if (board.link == "loopback") {
        // The same frame on RX, traced with TX's times.
        board.rx_free_at = frame(board.sig_rx, byte, board.cfg, start);
    }
    board.tx.push_back({byte, end});
    board.cv.notify_all();
}

// Hands each byte to the link when its frame has ended.
void tx_thread() {
    std::unique_lock<std::mutex> g(board.mu);
    for (;;) {
        board.cv.wait(g, [] { return !board.tx.empty(); });
        BoardUart::Sending s = board.tx.front();
        std::string link = board.link;
        int pty = board.pty;
        g.unlock();
        sim::sleep_until_ns(s.end);
        if (link == "loopback") {
            deliver(s.byte);
        } else if (link == "pty" && pty >= 0) {
            for (;;) {
                ssize_t n = write(pty, &s.byte, 1);
                if (n == 1 || (n < 0 && errno != host_eintr && errno != host_eagain)) {
                    break;
                }
                if (n < 0 && errno == host_eagain) {
                    break; // nobody reads the terminal: the byte is lost, as on an unattached line
                }
            }
        }
        g.lock();
        board.tx.pop_front();
        board.cv.notify_all();
    }
}

void pty_thread(int fd) {
    for (;;) {
        pollfd pfd = {fd, POLLIN, 0};
        int r = poll(&pfd, 1, 100);
        if (r <= 0 || !(pfd.revents & POLLIN)) {
            if (pfd.revents & POLLHUP) {
                usleep(20000);
            }
            continue;
        }
        uint8_t buf[64];
        ssize_t n = read(fd, buf, sizeof(buf));
        for (ssize_t i = 0; i < n; i++) {
            receive(buf[i], sim::uptime_ns());
        }
    }
}

int open_pty() {
    int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        return -1;
    }
    const char *name = ptsname(fd);
    int slave = open(name, O_RDWR | O_NOCTTY);
    if (slave >= 0) {
        termios raw;
        if (tcgetattr(slave, &raw) == 0) {
            cfmakeraw(&raw);
            tcsetattr(slave, TCSANOW, &raw);
        }
        close(slave);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fprintf(stderr, "tazmel: uart0 on %s\n", name);
    sim::log_line("uart0 on %s", name);
    return fd;
}

// ---- the operations ----

bool valid(const uart_config &c) {
    return c.baudrate >= 50 && c.baudrate <= 4000000 && c.parity <= UART_CFG_PARITY_EVEN &&
           (c.stop_bits == UART_CFG_STOP_BITS_1 || c.stop_bits == UART_CFG_STOP_BITS_2) &&
           c.data_bits >= UART_CFG_DATA_BITS_5 && c.data_bits <= UART_CFG_DATA_BITS_8 &&
           c.flow_ctrl == UART_CFG_FLOW_CTRL_NONE;
}

int op_configure(const struct device *, const struct uart_config *cfg) {
    if (!cfg) {
        return -EINVAL;
    }
    if (!valid(*cfg)) {
        return -ENOTSUP;
    }
    std::unique_lock<std::mutex> g(board.mu);
    // The line's settings change between frames.
    board.cv.wait(g, [] { return board.tx.empty(); });
    board.cfg = *cfg;
    return 0;
}

int op_config_get(const struct device *, struct uart_config *cfg) {
    std::lock_guard<std::mutex> g(board.mu);
    *cfg = board.cfg;
    return 0;
}

int op_callback_set(const struct device *, uart_irq_callback_user_data_t cb, void *user_data) {
    std::lock_guard<std::mutex> g(board.mu);
    board.cb = cb;
    board.user_data = user_data;
    return 0;
}

void op_rx_enable(const struct device *, bool on) {
    {
        std::lock_guard<std::mutex> g(board.mu);
        board.rx_irq = on;
    }
    if (on) {
        // Bytes that waited while it was off raise it at once, from the
        // interrupt side.
        std::thread(raise_rx).detach();
    }
}

void op_tx_enable(const struct device *, bool on) {
    std::lock_guard<std::mutex> g(board.mu);
    board.tx_irq = on;
}

int op_rx_ready(const struct device *) {
    std::lock_guard<std::mutex> g(board.mu);
    return board.rx.empty() ? 0 : 1;
}

int op_tx_ready(const struct device *) {
    std::lock_guard<std::mutex> g(board.mu);
    return tx_room() ? 1 : 0;
}

int op_tx_complete(const struct device *) {
    std::lock_guard<std::mutex> g(board.mu);
    return board.tx.empty() ? 1 : 0;
}

int op_fifo_read(const struct device *, uint8_t *rx_data, int size) {
    std::lock_guard<std::mutex> g(board.mu);
    int n = 0;
    while (n < size && !board.rx.empty()) {
        rx_data[n++] = board.rx.front();
        board.rx.pop_front();
    }
    return n;
}

int op_fifo_fill(const struct device *, const uint8_t *tx_data, int size) {
    std::lock_guard<std::mutex> g(board.mu);
    int n = 0;
    while (n < size && tx_room()) {
        send_locked(tx_data[n++]);
    }
    return n;
}

void op_poll_out(const struct device *, unsigned char c) {
    std::unique_lock<std::mutex> g(board.mu);
    board.cv.wait(g, [] { return tx_room(); });
    send_locked(c);
}

int op_line_ctrl_get(const struct device *, uint32_t ctrl, uint32_t *val) {
    if (ctrl == UART_LINE_CTRL_BAUD_RATE) {
        std::lock_guard<std::mutex> g(board.mu);
        *val = board.cfg.baudrate;
        return 0;
    }
    return -ENOTSUP;
}

} // namespace

namespace sim {

const BoardUartApi board_uart_api = {
    op_configure, op_config_get, op_callback_set, op_rx_enable,   op_tx_enable,   op_rx_ready,
    op_tx_ready,  op_tx_complete, op_fifo_read,   op_fifo_fill,   op_poll_out,    op_line_ctrl_get,
};

void uart_board_setup(PartSetup &setup) {
    std::string link = setup.string("link", "none");
    if (link != "none" && link != "loopback" && link != "pty") {
        setup.fail("'link' must be \"none\", \"loopback\" or \"pty\"");
    }
    uart_config c = board.cfg;
    c.baudrate = (uint32_t)setup.integer("baudrate", 115200, 50, 4000000);
    std::string parity = setup.string("parity", "none");
    if (parity == "none") {
        c.parity = UART_CFG_PARITY_NONE;
    } else if (parity == "odd") {
        c.parity = UART_CFG_PARITY_ODD;
    } else if (parity == "even") {
        c.parity = UART_CFG_PARITY_EVEN;
    } else {
        setup.fail("'parity' must be \"none\", \"odd\" or \"even\"");
    }
    c.stop_bits = setup.integer("stop_bits", 1, 1, 2) == 2 ? UART_CFG_STOP_BITS_2 : UART_CFG_STOP_BITS_1;
    c.data_bits = (uint8_t)(setup.integer("data_bits", 8, 5, 8) - 5);
    board.cfg = c;
    board.link = link;
}

void uart_trace_setup() {
    if (trace_chosen("uart0")) {
        board.sig_tx = trace_signal("uart0_tx");
        board.sig_rx = trace_signal("uart0_rx");
        trace_initial(board.sig_tx, 1);
        trace_initial(board.sig_rx, 1);
    }
}

void board_uart_start() {
    if (board.started) {
        return;
    }
    board.started = true;
    if (board.link == "pty") {
        board.pty = open_pty();
        if (board.pty >= 0) {
            std::thread(pty_thread, board.pty).detach();
        }
    }
    std::thread(tx_thread).detach();
}

} // namespace sim

const struct device sim_device_uart0 = {"uart0", &sim::board_uart_api, &board};
