// The chip's first SPI controller (spi0: SCK on GP18, MOSI on GP19, MISO on
// GP16; chip selects are GPIOs that the users drive). A transfer runs on the
// controller's own thread: every word goes to the targets whose chip select
// is active at that moment, the transfer takes the time its clock needs, and
// its end raises the caller's signal in interrupt context. The waveform of
// SCK, MOSI and MISO follows the clock mode.
#include <zephyr/drivers/spi.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sim/board/board.h"
#include "sim/sim.h"

// Holds one SPI controller's state and runs its transfers on a background thread. A request is
// checked and stored under mu with busy set, and the thread is woken. The thread exchanges words
// with the selected targets, sleeps until the simulated end time, clears busy and raises the
// caller's signal. The transfer itself runs without mu: busy keeps other requests from replacing
// its buffers, clock and mode meanwhile. The blocking call is the signalled one plus a wait.
struct sim::SpiBus {
    const char *name;
    int sck_pin;
    int mosi_pin;
    int miso_pin;
    std::mutex mu;
    std::condition_variable cv;
    struct Attached {
        SpiTarget *target;
        int cs_pin;
        int active;
    };
    std::vector<Attached> targets;
    const spi_config *applied; // the record last applied, known by its identity
    uint32_t hz;
    uint16_t operation;
    // The transfer in flight.
    bool busy;
    // Copies of the descriptors, not of the data: the caller's memory must stay valid until the
    // signal is raised.
    std::vector<spi_buf> tx;
    std::vector<spi_buf> rx;
    k_poll_signal *sig;
    // Simulated time at which the last transfer ends; the next one's clock starts no earlier.
    uint64_t free_at;
    bool thread_started;
    int sig_sck = -1, sig_mosi = -1, sig_miso = -1;
    bool signals_made;
    uint64_t reconfigurations;
};

namespace {

// Detached threads wait on this until the process ends, so it is never
// destroyed: a program that leaves through exit() must not tear down a
// condition variable a thread still waits on (that hangs the exit).
sim::SpiBus &spi0 = *new sim::SpiBus{"spi0", 18, 19, 16, {}, {}, {}, nullptr, 0, 0, false, {}, {}, nullptr, 0, false, -1, -1, -1, false, 0};

void make_signals(sim::SpiBus &bus) {
    if (bus.signals_made) {
        return;
    }
    // Set even when the bus isn't chosen for tracing, so that choice is made once and the ids then
    // stay -1.
    bus.signals_made = true;
    if (sim::trace_chosen(bus.name)) {
        bus.sig_sck = sim::trace_signal(std::string(bus.name) + "_sck");
        bus.sig_mosi = sim::trace_signal(std::string(bus.name) + "_mosi");
        bus.sig_miso = sim::trace_signal(std::string(bus.name) + "_miso");
        sim::trace_initial(bus.sig_sck, 0);
        sim::trace_initial(bus.sig_mosi, 0);
        sim::trace_initial(bus.sig_miso, 0);
    }
}

// Reads and writes words across the buffers of a set.
struct Cursor {
    const std::vector<spi_buf> &bufs;
    size_t index = 0;
    size_t offset = 0;
    int frame;

    // Also steps past used-up and zero-length buffers, so get and put must call it before they
    // index bufs.
    bool at_end() {
        while (index < bufs.size() && offset >= bufs[index].len) {
            index++;
            offset = 0;
        }
        return index >= bufs.size();
    }
    // The low byte comes first in memory: with a two-byte frame, 34 12 gives 0x1234. Past the end,
    // or in a null buffer, it yields zeros, so the clock keeps running for a longer receive side.
    uint16_t get() {
        if (at_end()) {
            return 0;
        }
        const spi_buf &b = bufs[index];
        uint16_t v = 0;
        for (int k = 0; k < frame && offset < b.len; k++, offset++) {
            uint8_t byte = b.buf ? ((const uint8_t *)b.buf)[offset] : 0;
            v |= (uint16_t)(byte << (8 * k));
        }
        return v;
    }
    // Words past the end are dropped. A null buffer discards its bytes but still advances, which
    // lets a caller skip part of an answer.
    void put(uint16_t v) {
        if (at_end()) {
            return;
        }
        const spi_buf &b = bufs[index];
        for (int k = 0; k < frame && offset < b.len; k++, offset++) {
            if (b.buf) {
                ((uint8_t *)b.buf)[offset] = (uint8_t)(v >> (8 * k));
            }
        }
    }
};

size_t total(const std::vector<spi_buf> &bufs) {
    size_t n = 0;
    for (const spi_buf &b : bufs) {
        n += b.len;
    }
    return n;
}

void run_transfer(sim::SpiBus &bus) {
    int bits = (int)SPI_WORD_SIZE_GET(bus.operation);
    // Words of more than 8 bits take two bytes in memory, so a 12-bit word does too.
    int frame = bits > 8 ? 2 : 1;
    int cpol = (bus.operation & SPI_MODE_CPOL) ? 1 : 0;
    int cpha = (bus.operation & SPI_MODE_CPHA) ? 1 : 0;
    int mode = cpol * 2 + cpha;
    uint16_t mask = (uint16_t)((1u << bits) - 1);
    // The longer side sets the length: 3 bytes out and 8 bytes in make 8 words of 8 bits. The
    // division rounds up.
    size_t bytes = std::max(total(bus.tx), total(bus.rx));
    size_t words = (bytes + frame - 1) / frame;
    Cursor out{bus.tx, 0, 0, frame};
    Cursor in{bus.rx, 0, 0, frame};
    uint64_t now = sim::uptime_ns();
    uint64_t t = now > bus.free_at ? now : bus.free_at;
    // The controller divides its 125 MHz peripheral clock by at most 254 x 256:
    // a slower rate asked for runs at that slowest one, as on the chip.
    constexpr uint32_t slowest_hz = 125000000u / (254u * 256u);
    // Half a clock period in ns: 1 MHz gives 500. The floor works out at 1922 Hz, or 260145 ns.
    uint64_t half = 500000000ull / std::max(bus.hz, slowest_hz);
    // Rates above 500 MHz divide to 0, which would stop time and put all edges at one instant.
    if (half == 0) {
        half = 1;
    }
    bool tracing = bus.sig_sck >= 0;
    for (size_t i = 0; i < words; i++) {
        uint16_t mosi = out.get() & mask;
        uint16_t miso = 0;
        bool driven = false;
        for (const auto &a : bus.targets) {
            // Sampled for each word, so a select that changes during the transfer counts from the
            // next word on.
            if (sim::pin_level(a.cs_pin) == a.active) {
                uint16_t v = a.target->exchange(mosi, bits, mode);
                if (a.target->drives_miso()) {
                    // Several drivers combine as a wired AND: 0xF0 and 0x3C read as 0x30. With no
                    // driver the word reads 0.
                    miso = driven ? (miso & v) : v;
                    driven = true;
                }
            }
        }
        miso &= mask;
        in.put(miso);
        if (tracing) {
            for (int b = bits - 1; b >= 0; b--) {
                int mo = (mosi >> b) & 1, mi = (miso >> b) & 1;
                // With CPHA 0 the data is set half a period before the leading edge, which samples
                // it. With CPHA 1 it changes shortly after the leading edge (125 ns at 1 MHz) and
                // is stable at the trailing one.
                if (!cpha) {
                    sim::trace_change(bus.sig_mosi, mo, t);
                    sim::trace_change(bus.sig_miso, mi, t);
                    t += half;
                    sim::trace_change(bus.sig_sck, !cpol, t);
                    t += half;
                    sim::trace_change(bus.sig_sck, cpol, t);
                } else {
                    sim::trace_change(bus.sig_sck, !cpol, t);
                    sim::trace_change(bus.sig_mosi, mo, t + half / 4);
                    sim::trace_change(bus.sig_miso, mi, t + half / 4);
                    t += half;
                    sim::trace_change(bus.sig_sck, cpol, t);
                    t += half;
                }
            }
        } else {
            // Same duration as the traced path, two halves per bit: 8 bits at 1 MHz take 8000 ns.
            t += 2 * half * (uint64_t)bits;
        }
    }
    bus.free_at = t;
    sim::sleep_until_ns(t);
}

void controller_thread(sim::SpiBus *bus) {
    std::unique_lock<std::mutex> g(bus->mu);
    for (;;) {
        bus->cv.wait(g, [bus] { return bus->busy && bus->sig; });
        g.unlock();
        run_transfer(*bus);
        g.lock();
        // Taken before busy is cleared, since the next request may then store its own signal.
        k_poll_signal *sig = bus->sig;
        bus->sig = nullptr;
        bus->busy = false;
        g.unlock();
        {
            // Raised with mu released and busy already false, so whoever it wakes can start the
            // next transfer at once without -EBUSY.
            sim::IsrScope isr;
            k_poll_signal_raise(sig, 0);
        }
        bus->cv.notify_all();
        g.lock();
    }
}

// Returns as soon as the transfer is handed over. On an error nothing is started and sig is never
// raised.
int start(sim::SpiBus &bus, const spi_config *config, const spi_buf_set *tx, const spi_buf_set *rx,
          k_poll_signal *sig) {
    if (!config || (config->operation & SPI_OP_MODE_SLAVE)) {
        return -ENOTSUP;
    }
    int bits = (int)SPI_WORD_SIZE_GET(config->operation);
    if (bits < 4 || bits > 16 || (config->operation & (SPI_MODE_LOOP | SPI_TRANSFER_LSB))) {
        return -ENOTSUP;
    }
    if (config->frequency == 0) {
        return -EINVAL;
    }
    std::unique_lock<std::mutex> g(bus.mu);
    // Requests aren't queued: a second one during a transfer is refused.
    if (bus.busy) {
        return -EBUSY;
    }
    make_signals(bus);
    // Compared by address, not content: a record edited in place and passed again keeps the old
    // clock and mode.
    if (config != bus.applied) {
        // A record not applied before: the controller is set up again.
        bus.applied = config;
        // Alternating between two records with equal settings counts each time but logs nothing
        // new.
        bus.reconfigurations++;
        if (bus.hz != config->frequency || bus.operation != config->operation) {
            sim::log_line("%s: %u Hz, mode %d, %d-bit words", bus.name, (unsigned)config->frequency,
                          ((config->operation & SPI_MODE_CPOL) ? 2 : 0) + ((config->operation & SPI_MODE_CPHA) ? 1 : 0),
                          bits);
        }
        bus.hz = config->frequency;
        bus.operation = config->operation;
        // Moves SCK to the new idle level, no earlier than the previous transfer's last edge.
        if (bus.sig_sck >= 0) {
            sim::trace_change(bus.sig_sck, (config->operation & SPI_MODE_CPOL) ? 1 : 0,
                              std::max(sim::uptime_ns(), bus.free_at));
        }
    }
    bus.tx.clear();
    bus.rx.clear();
    // A null set counts as empty. If both are, no words are clocked, yet the signal is still
    // raised.
    if (tx) {
        bus.tx.assign(tx->buffers, tx->buffers + tx->count);
    }
    if (rx) {
        bus.rx.assign(rx->buffers, rx->buffers + rx->count);
    }
    bus.busy = true;
    bus.sig = sig;
    // The thread starts with the first transfer. If it begins waiting after the notify, its
    // predicate already holds, so no wake-up is lost.
    if (!bus.thread_started) {
        bus.thread_started = true;
        std::thread(controller_thread, &bus).detach();
    }
    bus.cv.notify_all();
    return 0;
}

} // namespace

const struct device sim_device_spi0 = {"spi0", nullptr, &spi0};

namespace sim {

SpiBus *spi_bus(const std::string &name) { return name == "spi0" ? &spi0 : nullptr; }

// The bus and the pin watcher keep the bare pointer and nothing here detaches it, so the target
// must outlive their use of it.
void spi_attach(SpiBus *bus, SpiTarget *target, int cs_pin, int cs_active_level) {
    {
        std::lock_guard<std::mutex> g(bus->mu);
        bus->targets.push_back({target, cs_pin, cs_active_level});
    }
    // Passes on level changes only; last = -1 lets the first reported level through. With active
    // level 0, a fall to 0 selects and a rise to 1 deselects.
    pin_watch(cs_pin, [target, cs_active_level, last = -1](int, int level, uint64_t) mutable {
        if (level != last) {
            last = level;
            target->select(level == cs_active_level);
        }
    });
}

void spi_trace_setup() { make_signals(spi0); }

} // namespace sim

extern "C" {

int spi_transceive_signal(const struct device *dev, const struct spi_config *config,
                          const struct spi_buf_set *tx_bufs, const struct spi_buf_set *rx_bufs,
                          struct k_poll_signal *sig) {
    if (dev != &sim_device_spi0 || !sig) {
        return -EINVAL;
    }
    return start(spi0, config, tx_bufs, rx_bufs, sig);
}

int spi_transceive(const struct device *dev, const struct spi_config *config, const struct spi_buf_set *tx_bufs,
                   const struct spi_buf_set *rx_bufs) {
    if (dev != &sim_device_spi0) {
        return -EINVAL;
    }
    k_poll_signal sig;
    k_poll_signal_init(&sig);
    int r = start(spi0, config, tx_bufs, rx_bufs, &sig);
    // Must return before the wait, as no one would raise the signal.
    if (r != 0) {
        return r;
    }
    k_poll_event ev;
    k_poll_event_init(&ev, K_POLL_TYPE_SIGNAL, K_POLL_MODE_NOTIFY_ONLY, &sig);
    // Waiting without a timeout keeps the stack signal and the caller's buffers alive while the
    // thread uses them.
    k_poll(&ev, 1, K_FOREVER);
    return sig.result;
}

int spi_release(const struct device *dev, const struct spi_config *) { return dev == &sim_device_spi0 ? 0 : -EINVAL; }

} // extern "C"
