// A 24C02 serial EEPROM: 256 bytes behind an I2C address (0x50 unless
// `address` says otherwise, 0x50 to 0x57 by its A2..A0 pins), as its
// datasheet has it. A write sends the word address and then up to a page of
// 8 bytes; further bytes wrap around within the page (the low three address
// bits roll over). The bytes are programmed at the STOP, which starts a
// self-timed write cycle of 5 ms in which the chip acknowledges nothing
// (acknowledge polling). A write with only the word address moves the
// address counter. Reads start at the counter and run on across pages,
// wrapping from 0xFF to 0x00. A new chip reads 0xFF; `file` keeps the
// contents in a 256-byte image.
#include <stdio.h>

#include <mutex>

#include "sim/board/board.h"
#include "sim/sim.h"

namespace {

constexpr int size = 256;
constexpr int page = 8;
constexpr uint64_t write_cycle_ns = 5000000;

class Eeprom : public sim::Part, public sim::I2cTarget {
public:
    Eeprom(const std::string &name, std::string file) : name_(name), file_(std::move(file)) {
        for (uint8_t &b : mem_) {
            b = 0xff;
        }
        if (!file_.empty()) {
            if (FILE *f = fopen(file_.c_str(), "rb")) {
                size_t n = fread(mem_, 1, size, f);
                (void)n;
                fclose(f);
            }
        }
    }

    bool start(bool read) override {
        if (sim::uptime_ns() < busy_until_) {
            return false; // inside the write cycle
        }
        reading_ = read;
        count_ = 0;
        return true;
    }

    bool write(uint8_t byte) override {
        if (count_++ == 0) {
            addr_ = byte;
            buffered_ = 0;
            return true;
        }
        // The page buffer: bytes land at the counter, which rolls over
        // within its page.
        pending_[addr_] = byte;
        has_[addr_] = true;
        buffered_++;
        addr_ = (uint8_t)((addr_ & ~(page - 1)) | ((addr_ + 1) & (page - 1)));
        return true;
    }

    uint8_t read(bool) override {
        uint8_t b = mem_[addr_];
        addr_ = (uint8_t)(addr_ + 1);
        return b;
    }

    void stop() override {
        if (reading_ || buffered_ == 0) {
            buffered_ = 0;
            return;
        }
        for (int i = 0; i < size; i++) {
            if (has_[i]) {
                mem_[i] = pending_[i];
                has_[i] = false;
            }
        }
        buffered_ = 0;
        busy_until_ = sim::uptime_ns() + write_cycle_ns;
        save();
    }

    std::string command(const std::vector<std::string> &args) override {
        if (args.size() == 1 && args[0] == "dump") {
            std::string out;
            static const char hex[] = "0123456789abcdef";
            for (uint8_t b : mem_) {
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            return out;
        }
        return "error: the eeprom command is dump";
    }

private:
    void save() {
        if (file_.empty()) {
            return;
        }
        std::string tmp = file_ + ".tmp";
        if (FILE *f = fopen(tmp.c_str(), "wb")) {
            bool ok = fwrite(mem_, 1, size, f) == (size_t)size;
            ok = fclose(f) == 0 && ok;
            if (ok) {
                rename(tmp.c_str(), file_.c_str());
            }
        }
    }

    std::string name_;
    std::string file_;
    uint8_t mem_[size];
    uint8_t pending_[size];
    bool has_[size] = {};
    uint8_t addr_ = 0;
    int count_ = 0;
    int buffered_ = 0;
    bool reading_ = false;
    uint64_t busy_until_ = 0;
};

} // namespace

std::unique_ptr<sim::Part> make_eeprom_24c02(sim::PartSetup &setup) {
    sim::I2cBus *bus = setup.i2c();
    int address = (int)setup.integer("address", 0x50, 0x50, 0x57);
    auto part = std::make_unique<Eeprom>(setup.name(), setup.path("file"));
    if (!sim::i2c_attach(bus, (uint16_t)address, part.get())) {
        setup.fail("another device answers at that address");
    }
    return part;
}
