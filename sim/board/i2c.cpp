// The chip's I2C controller (i2c0: SDA on GP4, SCL on GP5, 100 kHz unless
// the wiring file says otherwise). A transfer is clocked byte by byte to the
// target at the message's address, takes the bus time its bits need, and is
// traced at the wire level: START, address and R/W, ACK/NACK, data, STOP.
#include <zephyr/drivers/i2c.h>

#include <mutex>

#include "sim/board/board.h"
#include "sim/sim.h"

struct sim::I2cBus {
    const char *name;
    int sda_pin;
    int scl_pin;
    uint32_t hz;
    std::mutex mu;
    std::vector<std::pair<uint16_t, I2cTarget *>> targets;
    uint64_t free_at; // uptime (ns) at which the last transfer's bits end
    int sig_scl = -1;
    int sig_sda = -1;
    bool signals_made = false;
};

namespace {

sim::I2cBus i2c0{"i2c0", 4, 5, 100000, {}, {}, 0};

// Writes the waveform of one transfer at the bus's pace: t is the time
// cursor, half the half period of the clock.
struct Wave {
    sim::I2cBus &bus;
    uint64_t t;
    uint64_t half;
    bool on;

    void scl(int v) {
        if (on) {
            sim::trace_change(bus.sig_scl, v, t);
        }
    }
    void sda(int v) {
        if (on) {
            sim::trace_change(bus.sig_sda, v, t);
        }
    }
    // From idle (both high) or, with SCL low, a repeated START.
    void start(bool repeated) {
        if (repeated) {
            sda(1);
            t += half / 2;
            scl(1);
            t += half / 2;
        }
        sda(0);
        t += half;
        scl(0);
        t += half / 2;
    }
    void bit(int v) {
        sda(v);
        t += half / 2;
        scl(1);
        t += half;
        scl(0);
        t += half / 2;
    }
    void byte(uint8_t b) {
        for (int i = 7; i >= 0; i--) {
            bit((b >> i) & 1);
        }
    }
    void stop() {
        sda(0);
        t += half / 2;
        scl(1);
        t += half / 2;
        sda(1);
        t += half;
    }
};

sim::I2cTarget *target_at(sim::I2cBus &bus, uint16_t addr) {
    for (auto &p : bus.targets) {
        if (p.first == addr) {
            return p.second;
        }
    }
    return nullptr;
}

void make_signals(sim::I2cBus &bus) {
    if (bus.signals_made) {
        return;
    }
    bus.signals_made = true;
    if (sim::trace_chosen(bus.name)) {
        bus.sig_scl = sim::trace_signal(std::string(bus.name) + "_scl");
        bus.sig_sda = sim::trace_signal(std::string(bus.name) + "_sda");
        sim::trace_initial(bus.sig_scl, 1);
        sim::trace_initial(bus.sig_sda, 1);
    }
}

} // namespace

const struct device sim_device_i2c0 = {"i2c0", nullptr, &i2c0};

namespace sim {

I2cBus *i2c_bus(const std::string &name) { return name == "i2c0" ? &i2c0 : nullptr; }

bool i2c_attach(I2cBus *bus, uint16_t address, I2cTarget *target) {
    std::lock_guard<std::mutex> g(bus->mu);
    if (target_at(*bus, address)) {
        return false;
    }
    bus->targets.emplace_back(address, target);
    return true;
}

void i2c_set_frequency(I2cBus *bus, uint32_t hz) { bus->hz = hz; }

void i2c_trace_setup() { make_signals(i2c0); }

} // namespace sim

extern "C" {

int i2c_configure(const struct device *dev, uint32_t dev_config) {
    if (dev != &sim_device_i2c0) {
        return -EINVAL;
    }
    static const uint32_t speeds[] = {0, 100000, 400000, 1000000};
    uint32_t speed = I2C_SPEED_GET(dev_config);
    if (speed == 0 || speed > 3) {
        return -ENOTSUP;
    }
    i2c0.hz = speeds[speed];
    return 0;
}

int i2c_get_config(const struct device *dev, uint32_t *dev_config) {
    if (dev != &sim_device_i2c0) {
        return -EINVAL;
    }
    uint32_t speed = i2c0.hz >= 1000000 ? I2C_SPEED_FAST_PLUS : i2c0.hz >= 400000 ? I2C_SPEED_FAST : I2C_SPEED_STANDARD;
    *dev_config = I2C_MODE_CONTROLLER | I2C_SPEED_SET(speed);
    return 0;
}

int i2c_transfer(const struct device *dev, struct i2c_msg *msgs, uint8_t num_msgs, uint16_t addr) {
    if (dev != &sim_device_i2c0 || (num_msgs > 0 && !msgs)) {
        return -EINVAL;
    }
    if (num_msgs == 0) {
        return 0;
    }
    for (uint8_t i = 0; i < num_msgs; i++) {
        if (msgs[i].flags & I2C_MSG_ADDR_10_BITS) {
            return -ENOTSUP;
        }
    }
    sim::I2cBus &bus = i2c0;
    std::lock_guard<std::mutex> g(bus.mu);
    make_signals(bus);
    uint64_t now = sim::uptime_ns();
    Wave w{bus, now > bus.free_at ? now : bus.free_at, 500000000ull / bus.hz, bus.sig_scl >= 0};
    sim::I2cTarget *target = target_at(bus, addr & 0x7f);
    if (addr > 0x7f) {
        target = nullptr; // a 7-bit bus: nobody answers there
    }
    int result = 0;
    bool started = false; // a START was sent and no STOP yet
    bool acked = false;   // the target acknowledged its address
    int dir = -1;
    for (uint8_t i = 0; i < num_msgs && result == 0; i++) {
        i2c_msg &m = msgs[i];
        bool rd = (m.flags & I2C_MSG_RW_MASK) == I2C_MSG_READ;
        if (!started || (m.flags & I2C_MSG_RESTART) || (int)rd != dir) {
            w.start(started);
            w.byte((uint8_t)((addr & 0x7f) << 1 | (rd ? 1 : 0)));
            acked = target && target->start(rd);
            w.bit(acked ? 0 : 1);
            started = true;
            dir = rd;
            if (!acked) {
                result = -EIO;
                break;
            }
        }
        for (uint32_t j = 0; j < m.len; j++) {
            if (rd) {
                bool last = j + 1 == m.len;
                m.buf[j] = target->read(last);
                w.byte(m.buf[j]);
                w.bit(last ? 1 : 0);
            } else {
                w.byte(m.buf[j]);
                bool ack = target->write(m.buf[j]);
                w.bit(ack ? 0 : 1);
                if (!ack) {
                    result = -EIO;
                    break;
                }
            }
        }
        if (result == 0 && (m.flags & I2C_MSG_STOP)) {
            w.stop();
            target->stop();
            started = false;
            acked = false;
        }
    }
    if (started) {
        // A failed transfer, or one whose last message asked for no STOP:
        // the controller ends it with a STOP either way.
        w.stop();
        if (acked) {
            target->stop();
        }
    }
    bus.free_at = w.t;
    sim::sleep_until_ns(w.t);
    return result;
}

} // extern "C"
