// A register-file device on I2C, standing for a sensor: 256 byte-wide
// registers behind an address. A write's first byte sets the register
// pointer and further bytes are stored from there; reads return registers
// from the pointer; the pointer steps on after every byte (wrapping at 255).
// `registers = { "0x00" = 0x19, "0x01" = 0x60 }` presets them (others read
// 0); `read_only = true` keeps the presets whatever is written. The control
// socket reads and sets them: `part NAME get REG`, `part NAME set REG VALUE`.
#include <stdlib.h>

#include <mutex>

#include "sim/board/board.h"
#include "sim/sim.h"

namespace {

long parse_number(const std::string &s, bool *ok) {
    char *end = nullptr;
    long v = strtol(s.c_str(), &end, 0);
    *ok = !s.empty() && end && *end == '\0';
    return v;
}

class Registers : public sim::Part, public sim::I2cTarget {
public:
    explicit Registers(bool read_only) : read_only_(read_only) {}

    uint8_t regs[256] = {};

    bool start(bool) override {
        first_ = true;
        return true;
    }

    bool write(uint8_t byte) override {
        std::lock_guard<std::mutex> g(mu_);
        if (first_) {
            first_ = false;
            ptr_ = byte;
            return true;
        }
        if (!read_only_) {
            regs[ptr_] = byte;
        }
        ptr_ = (uint8_t)(ptr_ + 1);
        return true;
    }

    uint8_t read(bool) override {
        std::lock_guard<std::mutex> g(mu_);
        first_ = false;
        uint8_t b = regs[ptr_];
        ptr_ = (uint8_t)(ptr_ + 1);
        return b;
    }

    std::string command(const std::vector<std::string> &args) override {
        bool ok1 = false, ok2 = false;
        if (args.size() == 2 && args[0] == "get") {
            long r = parse_number(args[1], &ok1);
            if (ok1 && r >= 0 && r < 256) {
                std::lock_guard<std::mutex> g(mu_);
                return std::to_string(regs[r]);
            }
        } else if (args.size() == 3 && args[0] == "set") {
            long r = parse_number(args[1], &ok1), v = parse_number(args[2], &ok2);
            if (ok1 && ok2 && r >= 0 && r < 256 && v >= 0 && v < 256) {
                std::lock_guard<std::mutex> g(mu_);
                regs[r] = (uint8_t)v;
                return "ok";
            }
        }
        return "error: register commands are get REG and set REG VALUE (0 to 255)";
    }

private:
    bool read_only_;
    std::mutex mu_;
    bool first_ = true;
    uint8_t ptr_ = 0;
};

} // namespace

std::unique_ptr<sim::Part> make_i2c_registers(sim::PartSetup &setup) {
    sim::I2cBus *bus = setup.i2c();
    int address = (int)setup.required_integer("address", 0x08, 0x77);
    auto part = std::make_unique<Registers>(setup.boolean("read_only", false));
    for (const auto &kv : setup.integer_table("registers")) {
        bool ok = false;
        long r = parse_number(kv.first, &ok);
        if (!ok || r < 0 || r > 255 || kv.second < 0 || kv.second > 255) {
            setup.fail("'registers' maps register numbers 0 to 255 to byte values, not '" + kv.first + "'");
        }
        part->regs[r] = (uint8_t)kv.second;
    }
    if (!sim::i2c_attach(bus, (uint16_t)address, part.get())) {
        setup.fail("another device answers at that address");
    }
    return part;
}
