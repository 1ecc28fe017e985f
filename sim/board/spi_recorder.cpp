// An SPI device that records what it receives and answers from a script.
// Behind its chip select (`cs`, active low unless `cs_active = "high"`), each
// selection is one transaction. `replies = { "9f" = "ef4016" }`: once the
// bytes received in a transaction begin with a key, the next words are
// answered with the value's bytes; otherwise, and after the reply, it
// answers `fill` (default 0xFF). Every transaction is kept as a line
// "mode M bits B: MOSI words -> MISO words" in hex, in `record` (a file,
// rewritten at each deselect) and for the control socket (`part NAME log`,
// `part NAME clear`).
#include <stdio.h>

#include <mutex>

#include "sim/board/board.h"
#include "sim/sim.h"

namespace {

std::string hex_word(uint16_t w, int bits) {
    char buf[8];
    snprintf(buf, sizeof(buf), bits > 8 ? "%03x" : "%02x", w);
    return buf;
}

class Recorder : public sim::Part, public sim::SpiTarget {
public:
    Recorder(std::string record, std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> replies,
             uint8_t fill)
        : record_(std::move(record)), replies_(std::move(replies)), fill_(fill) {}

    void select(bool selected) override {
        std::lock_guard<std::mutex> g(mu_);
        if (selected) {
            in_.clear();
            out_.clear();
            reply_ = nullptr;
            reply_pos_ = 0;
            active_ = true;
            return;
        }
        if (!active_) {
            return;
        }
        active_ = false;
        if (in_.empty()) {
            return;
        }
        std::string line = "mode " + std::to_string(mode_) + " bits " + std::to_string(bits_) + ":";
        for (uint16_t w : in_) {
            line += " " + hex_word(w, bits_);
        }
        line += " ->";
        for (uint16_t w : out_) {
            line += " " + hex_word(w, bits_);
        }
        log_.push_back(line);
        save();
    }

    uint16_t exchange(uint16_t mosi, int bits, int mode) override {
        std::lock_guard<std::mutex> g(mu_);
        bits_ = bits;
        mode_ = mode;
        uint16_t answer = fill_;
        if (reply_ && reply_pos_ < reply_->size()) {
            answer = (*reply_)[reply_pos_++];
        }
        in_.push_back(mosi);
        out_.push_back(answer);
        if (!reply_) {
            for (const auto &r : replies_) {
                if (r.first.size() == in_.size()) {
                    bool match = true;
                    for (size_t i = 0; i < in_.size(); i++) {
                        match = match && in_[i] == r.first[i];
                    }
                    if (match) {
                        reply_ = &r.second;
                        reply_pos_ = 0;
                    }
                }
            }
        }
        return answer;
    }

    std::string command(const std::vector<std::string> &args) override {
        std::lock_guard<std::mutex> g(mu_);
        if (args.size() == 1 && args[0] == "log") {
            std::string out;
            for (const std::string &l : log_) {
                out += (out.empty() ? "" : "|") + l;
            }
            return out;
        }
        if (args.size() == 1 && args[0] == "clear") {
            log_.clear();
            return "ok";
        }
        return "error: recorder commands are log and clear";
    }

private:
    void save() {
        if (record_.empty()) {
            return;
        }
        if (FILE *f = fopen(record_.c_str(), "w")) {
            for (const std::string &l : log_) {
                fprintf(f, "%s\n", l.c_str());
            }
            fclose(f);
        }
    }

    std::string record_;
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> replies_;
    uint8_t fill_;
    std::mutex mu_;
    bool active_ = false;
    std::vector<uint16_t> in_, out_;
    const std::vector<uint8_t> *reply_ = nullptr;
    size_t reply_pos_ = 0;
    int bits_ = 8, mode_ = 0;
    std::vector<std::string> log_;
};

std::vector<uint8_t> unhex(const std::string &s, bool *ok) {
    std::vector<uint8_t> out;
    std::string hex;
    for (char c : s) {
        if (c != ' ' && c != ':') {
            hex += c;
        }
    }
    *ok = hex.size() % 2 == 0 && !hex.empty() && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    for (size_t i = 0; *ok && i < hex.size(); i += 2) {
        out.push_back((uint8_t)strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    }
    return out;
}

} // namespace

std::unique_ptr<sim::Part> make_spi_recorder(sim::PartSetup &setup) {
    sim::SpiBus *bus = setup.spi();
    int cs = setup.pin("cs");
    std::string active = setup.string("cs_active", "low");
    if (active != "low" && active != "high") {
        setup.fail("'cs_active' must be \"low\" or \"high\"");
    }
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> replies;
    for (const auto &kv : setup.string_table("replies")) {
        bool ok1 = false, ok2 = false;
        std::vector<uint8_t> key = unhex(kv.first, &ok1), value = unhex(kv.second, &ok2);
        if (!ok1 || !ok2) {
            setup.fail("'replies' maps hex bytes received to hex bytes answered");
        }
        replies.emplace_back(key, value);
    }
    uint8_t fill = (uint8_t)setup.integer("fill", 0xff, 0, 255);
    auto part = std::make_unique<Recorder>(setup.path("record"), std::move(replies), fill);
    sim::spi_attach(bus, part.get(), cs, active == "high" ? 1 : 0);
    return part;
}
