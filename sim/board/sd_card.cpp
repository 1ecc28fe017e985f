// An SD memory card in its SPI mode, behind a chip select on an SPI bus, as
// the SD physical layer defines that mode. The card powers up in SD mode
// and answers nothing until a CMD0 with a valid CRC, which puts it into SPI
// mode in the idle state. From there: CMD8 (interface condition, R7; an
// illegal command for a version-1 card), CMD58 (OCR, R3), CMD55 and ACMD41
// (initialisation: idle until `init_ms` after the first ACMD41; a
// high-capacity card stays idle unless the host announced high capacity
// after a CMD8), CMD59 (CRC checking), and in the ready state CMD9 and
// CMD10 (CSD and CID as data blocks), CMD13 (status, R2), CMD16 (block
// length), CMD17 and CMD18 (reads: data token 0xFE after an access time of
// `read_us`, 512 bytes, CRC16; CMD12 ends a multi-block read after one
// stuff byte with R1b), CMD24 and CMD25 (writes: token 0xFE, or 0xFC per
// block and 0xFD to stop; each block gets a data-response token, 0x05
// accepted, 0x0B CRC error, 0x0D write error, and then the card is busy,
// MISO low, for `write_us`). Commands other than CMD0 and CMD8 carry a
// checked CRC only once CMD59 (or `crc = true`) turns checking on. Responses
// come one byte (NCR) after the command; R1 bits: 0x01 idle, 0x04 illegal
// command, 0x08 CRC error, 0x20 address error, 0x40 parameter error.
//
// Kinds: "sdhc" is block addressed with a CSD 2.0 register (SDXC above
// 32 GiB: the same register with a larger C_SIZE); "sdsc" is byte addressed
// with a CSD 1.0 register (up to 2 GiB), and `version = 1` makes it a card of
// the first physical-layer version. The contents are the image file
// `image` (created sparse with `size` when missing), or memory of `size`
// bytes without one; an accepted block is in the image before its busy
// period ends. The socket pulls the chip select up; an empty socket reads
// 0xFF (MISO pulled up).
//
// Faults: `inserted = false` (no card), `stuck_idle` (ACMD41 never
// completes), `read_timeout_block` (that block's data token never comes),
// `reject_write_block` (a write error token for that block),
// `no_write_response_block` (no data response at all for it), `remove_at`
// (seconds of uptime at which the card is pulled out). Control commands:
// `remove`, `insert`, `stats`. The counts of commands and blocks go to the
// kernel log when the simulator ends.
// Card images pass 4 GiB: 64-bit file offsets in this 32-bit program.
#define _FILE_OFFSET_BITS 64
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

#include "sim/board/board.h"
#include "sim/board/panels.h"
#include "sim/sim.h"

namespace {

constexpr uint32_t block_size = 512;
constexpr uint8_t r1_idle = 0x01, r1_illegal = 0x04, r1_crc = 0x08, r1_address = 0x20, r1_parameter = 0x40;
constexpr uint8_t token_single = 0xFE, token_multi = 0xFC, token_stop = 0xFD;
constexpr uint8_t data_accepted = 0x05, data_crc_error = 0x0B, data_write_error = 0x0D;
constexpr uint8_t error_out_of_range = 0x08;
constexpr uint32_t ocr_voltages = 0x00FF8000; // 2.7 to 3.6 V
constexpr uint32_t ocr_busy = 0x80000000, ocr_ccs = 0x40000000;
constexpr uint32_t acmd41_hcs = 0x40000000;

uint8_t crc7(const uint8_t *p, size_t n) {
    uint8_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        for (int b = 7; b >= 0; b--) {
            int bit = ((p[i] >> b) & 1) ^ ((crc >> 6) & 1);
            crc = (uint8_t)((crc << 1) & 0x7F);
            if (bit) {
                crc ^= 0x09;
            }
        }
    }
    return crc;
}

uint16_t crc16(const uint8_t *p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        crc ^= (uint16_t)(p[i] << 8);
        for (int b = 0; b < 8; b++) {
            crc = (crc & 0x8000) ? (uint16_t)((crc << 1) ^ 0x1021) : (uint16_t)(crc << 1);
        }
    }
    return crc;
}

uint64_t parse_size(const std::string &s, bool *ok) {
    char *end = nullptr;
    unsigned long long v = strtoull(s.c_str(), &end, 10);
    *ok = end != s.c_str();
    std::string unit = end ? end : "";
    if (unit == "K") {
        v <<= 10;
    } else if (unit == "M") {
        v <<= 20;
    } else if (unit == "G") {
        v <<= 30;
    } else if (!unit.empty()) {
        *ok = false;
    }
    return v;
}

struct Config {
    bool high_capacity = true;
    int version = 2;
    bool crc = false;
    bool inserted = true;
    bool stuck_idle = false;
    uint64_t init_ns = 20000000;
    uint64_t read_ns = 100000;
    uint64_t write_ns = 250000;
    int64_t read_timeout_block = -1;
    int64_t reject_write_block = -1;
    int64_t no_write_response_block = -1;
    double remove_at = -1;
};

class SdCard : public sim::Part, public sim::SpiTarget {
public:
    SdCard(const Config &cfg, int fd, uint64_t bytes) : cfg_(cfg), fd_(fd) {
        inserted_ = cfg.inserted;
        make_registers(bytes);
        power_up();
        sim::panel_add([] {}, [this] { report(); });
    }
    ~SdCard() override {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    void start() override {
        if (cfg_.remove_at >= 0) {
            sim::schedule((uint64_t)(cfg_.remove_at * 1e9), [this] {
                std::lock_guard<std::mutex> g(mu_);
                remove_card();
            });
        }
    }

    void select(bool selected) override {
        std::lock_guard<std::mutex> g(mu_);
        selected_ = selected;
    }

    uint16_t exchange(uint16_t mosi, int bits, int) override {
        std::lock_guard<std::mutex> g(mu_);
        bytes_clocked_++;
        if (!inserted_ || bits != 8) {
            return 0xFF;
        }
        uint8_t out = next_out();
        take((uint8_t)mosi);
        return out;
    }

    std::string command(const std::vector<std::string> &args) override {
        std::lock_guard<std::mutex> g(mu_);
        if (args.size() == 1 && args[0] == "remove") {
            remove_card();
            return "ok";
        }
        if (args.size() == 1 && args[0] == "insert") {
            if (!inserted_) {
                inserted_ = true;
                power_up();
            }
            return "ok";
        }
        if (args.size() == 1 && args[0] == "stats") {
            return stats_line();
        }
        return "error: sd_card commands are remove, insert and stats";
    }

private:
    enum class Mode { sd, idle, ready };
    enum class Data { none, read_single, read_multi, read_ended, write_single, write_multi, receive };

    // ---- registers ----

    void make_registers(uint64_t bytes) {
        uint64_t sectors = bytes / block_size;
        csd_.fill(0);
        if (cfg_.high_capacity) {
            // CSD 2.0: capacity = (C_SIZE + 1) * 512 KiB, C_SIZE in 22 bits.
            uint32_t c_size = (uint32_t)(sectors / 1024) - 1;
            if (c_size > 0x3FFFFF) {
                c_size = 0x3FFFFF;
            }
            capacity_ = ((uint64_t)c_size + 1) * 1024;
            csd_[0] = 0x40;
            csd_[1] = 0x0E; // TAAC 1 ms
            csd_[3] = 0x32; // 25 MHz
            csd_[4] = 0x5B; // command classes 0x5B5
            csd_[5] = 0x59; // ... and READ_BL_LEN 9
            csd_[7] = (uint8_t)(c_size >> 16 & 0x3F);
            csd_[8] = (uint8_t)(c_size >> 8);
            csd_[9] = (uint8_t)c_size;
            csd_[10] = 0x7F; // ERASE_BLK_EN, SECTOR_SIZE 0x7F
            csd_[11] = 0x80;
            csd_[12] = 0x0A; // R2W_FACTOR 2, WRITE_BL_LEN 9
            csd_[13] = 0x40;
        } else {
            // CSD 1.0: capacity = (C_SIZE + 1) << (C_SIZE_MULT + 2) blocks of
            // 2^READ_BL_LEN bytes; the largest such capacity the image holds.
            uint64_t best = 0;
            uint32_t best_len = 9, best_mult = 0, best_c = 0;
            for (uint32_t len = 9; len <= 10; len++) {
                for (uint32_t mult = 0; mult <= 7; mult++) {
                    uint64_t unit = (uint64_t)((1u << len) / block_size) << (mult + 2);
                    uint64_t c = sectors / unit;
                    if (c == 0) {
                        continue;
                    }
                    if (c > 4096) {
                        c = 4096;
                    }
                    if (c * unit > best) {
                        best = c * unit;
                        best_len = len;
                        best_mult = mult;
                        best_c = (uint32_t)(c - 1);
                    }
                }
            }
            capacity_ = best;
            csd_[0] = 0x00;
            csd_[1] = 0x26;
            csd_[3] = 0x32;
            csd_[4] = 0x5F;
            csd_[5] = (uint8_t)(0x50 | best_len);
            csd_[6] = (uint8_t)(0x80 | (best_c >> 10 & 0x03)); // READ_BL_PARTIAL
            csd_[7] = (uint8_t)(best_c >> 2);
            csd_[8] = (uint8_t)((best_c & 0x03) << 6 | 0x2D); // current ratings
            csd_[9] = (uint8_t)(0xB4 | (best_mult >> 1));
            csd_[10] = (uint8_t)((best_mult & 1) << 7 | 0x7F);
            csd_[11] = 0x80;
            csd_[12] = (uint8_t)(0x10 | best_len >> 2); // R2W_FACTOR 4, WRITE_BL_LEN
            csd_[13] = (uint8_t)((best_len & 3) << 6);
        }
        csd_[15] = (uint8_t)(crc7(csd_.data(), 15) << 1 | 1);
        static const uint8_t cid[15] = {0x7E, 'T', 'Z', 'S', 'I', 'M', 'S', 'D', 0x10, 0x12, 0x34, 0x56, 0x78,
                                        0x01, 0xA7};
        std::copy(cid, cid + 15, cid_.begin());
        cid_[15] = (uint8_t)(crc7(cid_.data(), 15) << 1 | 1);
    }

    void power_up() {
        mode_ = Mode::sd;
        data_ = Data::none;
        out_.clear();
        cmd_len_ = 0;
        app_ = false;
        crc_on_ = cfg_.crc;
        host_v2_ = false;
        init_started_ = false;
        busy_until_ = 0;
        busy_bytes_ = 0;
        status_error_ = false;
    }

    void remove_card() {
        if (inserted_) {
            inserted_ = false;
            sim::log_line("sd_card: removed");
        }
        power_up();
    }

    // ---- the data ----

    bool read_block(uint64_t block, uint8_t *dst) {
        if (fd_ >= 0) {
            ssize_t n = pread(fd_, dst, block_size, (off_t)(block * block_size));
            if (n < 0) {
                return false;
            }
            std::fill(dst + (n > 0 ? n : 0), dst + block_size, 0);
            return true;
        }
        auto it = mem_.find(block);
        if (it == mem_.end()) {
            std::fill(dst, dst + block_size, 0);
        } else {
            std::copy(it->second.begin(), it->second.end(), dst);
        }
        return true;
    }

    bool write_block(uint64_t block, const uint8_t *src) {
        if (fd_ >= 0) {
            return pwrite(fd_, src, block_size, (off_t)(block * block_size)) == (ssize_t)block_size;
        }
        std::array<uint8_t, block_size> &b = mem_[block];
        std::copy(src, src + block_size, b.begin());
        return true;
    }

    // ---- the wire ----

    bool busy() { return busy_bytes_ > 0 || sim::uptime_ns() < busy_until_; }

    void start_busy(uint64_t ns) {
        busy_bytes_ = 1; // at least one byte shows the busy state
        busy_until_ = sim::uptime_ns() + ns;
    }

    // Programming a block takes a real card hundreds of microseconds or
    // more, thousands of byte times at any SPI clock; the time alone, taken
    // from the host's clock, could pass in one byte when the host stalls
    // the firmware, so programming also lasts this many bytes.
    static constexpr int program_min_bytes = 16;

    void start_programming() {
        start_busy(cfg_.write_ns);
        if (cfg_.write_ns > 0) {
            busy_bytes_ = program_min_bytes;
        }
    }

    void push_block(const uint8_t *data, size_t n) {
        out_.push_back(token_single);
        out_.insert(out_.end(), data, data + n);
        uint16_t crc = crc16(data, n);
        out_.push_back((uint8_t)(crc >> 8));
        out_.push_back((uint8_t)crc);
    }

    // The byte the card puts on MISO while the host clocks its next byte.
    uint8_t next_out() {
        if (!out_.empty()) {
            uint8_t b = out_.front();
            out_.pop_front();
            return b;
        }
        if (busy()) {
            if (busy_bytes_ > 0) {
                busy_bytes_--;
            }
            return 0x00;
        }
        if (data_ == Data::read_single || data_ == Data::read_multi) {
            if ((int64_t)next_block_ == cfg_.read_timeout_block || sim::uptime_ns() < ready_at_) {
                return 0xFF;
            }
            if (next_block_ >= capacity_) {
                out_.push_back(error_out_of_range);
                data_ = data_ == Data::read_multi ? Data::read_ended : Data::none;
            } else {
                uint8_t buf[block_size];
                if (!read_block(next_block_, buf)) {
                    out_.push_back(0x01); // error token: general error
                    data_ = data_ == Data::read_multi ? Data::read_ended : Data::none;
                } else {
                    push_block(buf, block_size);
                    blocks_read_++;
                    if (data_ == Data::read_multi) {
                        next_block_++;
                        ready_at_ = sim::uptime_ns() + cfg_.read_ns;
                    } else {
                        data_ = Data::none;
                    }
                }
            }
            uint8_t b = out_.front();
            out_.pop_front();
            return b;
        }
        return 0xFF;
    }

    // What the host sent on MOSI.
    void take(uint8_t b) {
        if (data_ == Data::receive) {
            block_[block_len_++] = b;
            if (block_len_ == block_size + 2) {
                finish_block();
            }
            return;
        }
        if (cmd_len_ > 0) {
            cmd_[cmd_len_++] = b;
            if (cmd_len_ == 6) {
                cmd_len_ = 0;
                run_command();
            }
            return;
        }
        if (busy()) {
            return; // the card is programming: it hears nothing
        }
        if (data_ == Data::write_single || data_ == Data::write_multi) {
            bool multi = data_ == Data::write_multi;
            if (b == (multi ? token_multi : token_single)) {
                write_multi_ = multi;
                data_ = Data::receive;
                block_len_ = 0;
                return;
            }
            if (multi && b == token_stop) {
                data_ = Data::none;
                out_.push_back(0xFF); // one byte, then busy
                start_programming();
                busy_bytes_ += 1;
                return;
            }
            if ((b & 0xC0) != 0x40) {
                return; // filler between blocks
            }
            // A command instead of a token ends the write, as a stop would.
            data_ = Data::none;
        }
        if ((b & 0xC0) == 0x40) {
            cmd_[0] = b;
            cmd_len_ = 1;
        }
    }

    void finish_block() {
        uint64_t block = next_block_;
        data_ = write_multi_ ? Data::write_multi : Data::none;
        if (write_multi_) {
            next_block_++;
        }
        uint16_t crc = (uint16_t)(block_[block_size] << 8 | block_[block_size + 1]);
        if (crc_on_ && crc != crc16(block_, block_size)) {
            out_.push_back(data_crc_error);
            return;
        }
        if ((int64_t)block == cfg_.no_write_response_block) {
            return; // the block is lost and nothing says so
        }
        if ((int64_t)block == cfg_.reject_write_block || block >= capacity_ || !write_block(block, block_)) {
            status_error_ = true;
            out_.push_back(data_write_error);
            start_programming();
            return;
        }
        blocks_written_++;
        out_.push_back(data_accepted);
        start_programming();
    }

    void respond(uint8_t r1) {
        out_.push_back(0xFF); // NCR
        out_.push_back(r1);
    }

    uint8_t r1(uint8_t bits = 0) const { return (uint8_t)((mode_ == Mode::idle ? r1_idle : 0) | bits); }

    // The block a read or write command names, or false after answering
    // with the error.
    bool address(uint32_t arg, uint64_t *block) {
        if (cfg_.high_capacity) {
            *block = arg;
        } else {
            if (arg % block_size != 0) {
                respond(r1(r1_address));
                return false;
            }
            *block = arg / block_size;
        }
        if (*block >= capacity_) {
            respond(r1(r1_parameter));
            return false;
        }
        return true;
    }

    void run_command() {
        uint8_t index = cmd_[0] & 0x3F;
        uint32_t arg = (uint32_t)cmd_[1] << 24 | (uint32_t)cmd_[2] << 16 | (uint32_t)cmd_[3] << 8 | cmd_[4];
        bool crc_ok = cmd_[5] == (uint8_t)(crc7(cmd_, 5) << 1 | 1);
        bool acmd = app_;
        app_ = false;
        commands_[(acmd ? 100 : 0) + index]++;
        if (mode_ == Mode::sd) {
            // Still in SD mode: only a correct CMD0 with the card selected
            // switches it to SPI mode.
            if (index == 0 && crc_ok && selected_) {
                mode_ = Mode::idle;
                respond(r1());
            }
            return;
        }
        if ((crc_on_ || index == 8) && !crc_ok) {
            respond(r1(r1_crc));
            return;
        }
        bool reading = data_ == Data::read_single || data_ == Data::read_multi || data_ == Data::read_ended;
        if (index == 12 && reading) {
            // One stuff byte (where the data stopped), then R1b.
            uint8_t stuff = out_.empty() ? 0xFF : out_.front();
            out_.clear();
            data_ = Data::none;
            out_.push_back(stuff);
            out_.push_back(r1());
            start_busy(0);
            busy_bytes_ = 2;
            return;
        }
        if (reading) {
            out_.clear();
            data_ = Data::none;
        }
        if (acmd) {
            run_app_command(index, arg);
            return;
        }
        if (mode_ == Mode::idle && index != 0 && index != 1 && index != 8 && index != 55 && index != 58 &&
            index != 59) {
            respond(r1(r1_illegal));
            return;
        }
        switch (index) {
        case 0:
            power_up();
            mode_ = Mode::idle;
            respond(r1());
            return;
        case 1:
            initialise(true);
            return;
        case 8:
            if (cfg_.version == 1) {
                respond(r1(r1_illegal));
                return;
            }
            host_v2_ = true;
            respond(r1());
            out_.push_back(0x00);
            out_.push_back(0x00);
            out_.push_back((uint8_t)((arg >> 8) & 0x0F) == 1 ? 0x01 : 0x00);
            out_.push_back((uint8_t)arg);
            return;
        case 9:
        case 10:
            respond(r1());
            out_.push_back(0xFF);
            push_block(index == 9 ? csd_.data() : cid_.data(), 16);
            return;
        case 12:
            respond(r1());
            return;
        case 13:
            respond(r1());
            out_.push_back(status_error_ ? 0x04 : 0x00);
            status_error_ = false;
            return;
        case 16:
            respond(r1(cfg_.high_capacity || (arg >= 1 && arg <= block_size) ? 0 : r1_parameter));
            return;
        case 17:
        case 18: {
            uint64_t block;
            if (!address(arg, &block)) {
                return;
            }
            respond(r1());
            next_block_ = block;
            ready_at_ = sim::uptime_ns() + cfg_.read_ns;
            data_ = index == 17 ? Data::read_single : Data::read_multi;
            return;
        }
        case 24:
        case 25: {
            uint64_t block;
            if (!address(arg, &block)) {
                return;
            }
            respond(r1());
            next_block_ = block;
            data_ = index == 24 ? Data::write_single : Data::write_multi;
            return;
        }
        case 55:
            app_ = true;
            respond(r1());
            return;
        case 58: {
            uint32_t ocr = ocr_voltages;
            if (mode_ == Mode::ready) {
                ocr |= ocr_busy | (cfg_.high_capacity ? ocr_ccs : 0);
            }
            respond(r1());
            for (int s = 24; s >= 0; s -= 8) {
                out_.push_back((uint8_t)(ocr >> s));
            }
            return;
        }
        case 59:
            crc_on_ = arg & 1;
            respond(r1());
            return;
        default:
            respond(r1(r1_illegal));
            return;
        }
    }

    void run_app_command(uint8_t index, uint32_t arg) {
        switch (index) {
        case 41:
            initialise((arg & acmd41_hcs) != 0);
            return;
        case 23:
            respond(r1(mode_ == Mode::ready ? 0 : r1_illegal));
            return;
        default:
            respond(r1(r1_illegal));
            return;
        }
    }

    // ACMD41 (or CMD1): the card leaves the idle state `init_ms` after the
    // first one, unless it cannot work with this host.
    void initialise(bool hcs) {
        if (mode_ == Mode::idle) {
            if (!init_started_) {
                init_started_ = true;
                init_at_ = sim::uptime_ns() + cfg_.init_ns;
            }
            bool refuses = cfg_.stuck_idle || (cfg_.high_capacity && (!hcs || !host_v2_));
            if (!refuses && sim::uptime_ns() >= init_at_) {
                mode_ = Mode::ready;
            }
        }
        respond(r1());
    }

    std::string stats_line() {
        std::string s = "commands";
        uint64_t total = 0;
        for (auto &kv : commands_) {
            total += kv.second;
        }
        s += " " + std::to_string(total);
        for (auto &kv : commands_) {
            s += (kv.first >= 100 ? " ACMD" + std::to_string(kv.first - 100) : " CMD" + std::to_string(kv.first)) +
                 "=" + std::to_string(kv.second);
        }
        s += " read " + std::to_string(blocks_read_) + " written " + std::to_string(blocks_written_) + " bytes " +
             std::to_string(bytes_clocked_);
        return s;
    }

    void report() {
        std::lock_guard<std::mutex> g(mu_);
        sim::log_line("sd_card: %s", stats_line().c_str());
    }

    Config cfg_;
    int fd_;
    std::unordered_map<uint64_t, std::array<uint8_t, block_size>> mem_;
    std::mutex mu_;
    uint64_t capacity_ = 0; // blocks
    std::array<uint8_t, 16> csd_{}, cid_{};
    bool inserted_ = true;
    bool selected_ = false;
    Mode mode_ = Mode::sd;
    Data data_ = Data::none;
    std::deque<uint8_t> out_;
    uint8_t cmd_[6] = {};
    int cmd_len_ = 0;
    bool app_ = false;
    bool crc_on_ = false;
    bool host_v2_ = false;
    bool init_started_ = false;
    uint64_t init_at_ = 0;
    uint64_t busy_until_ = 0;
    int busy_bytes_ = 0;
    bool status_error_ = false;
    uint64_t next_block_ = 0;
    uint64_t ready_at_ = 0;
    bool write_multi_ = false;
    uint8_t block_[block_size + 2] = {};
    size_t block_len_ = 0;
    std::map<int, uint64_t> commands_;
    uint64_t blocks_read_ = 0, blocks_written_ = 0, bytes_clocked_ = 0;
};

} // namespace

std::unique_ptr<sim::Part> make_sd_card(sim::PartSetup &setup) {
    sim::SpiBus *bus = setup.spi();
    int cs = setup.pin("cs");
    Config cfg;
    std::string kind = setup.string("kind", "sdhc");
    if (kind != "sdhc" && kind != "sdsc") {
        setup.fail("'kind' must be \"sdhc\" or \"sdsc\"");
    }
    cfg.high_capacity = kind == "sdhc";
    cfg.version = (int)setup.integer("version", 2, 1, 2);
    if (cfg.version == 1 && cfg.high_capacity) {
        setup.fail("a version-1 card is an \"sdsc\" card");
    }
    cfg.crc = setup.boolean("crc", false);
    cfg.inserted = setup.boolean("inserted", true);
    cfg.stuck_idle = setup.boolean("stuck_idle", false);
    cfg.init_ns = (uint64_t)setup.integer("init_ms", 20, 0, 10000) * 1000000;
    cfg.read_ns = (uint64_t)setup.integer("read_us", 100, 0, 1000000) * 1000;
    cfg.write_ns = (uint64_t)setup.integer("write_us", 250, 0, 1000000) * 1000;
    cfg.read_timeout_block = setup.integer("read_timeout_block", -1, -1, INT64_MAX);
    cfg.reject_write_block = setup.integer("reject_write_block", -1, -1, INT64_MAX);
    cfg.no_write_response_block = setup.integer("no_write_response_block", -1, -1, INT64_MAX);
    cfg.remove_at = setup.number("remove_at", -1);
    uint64_t size = 0;
    if (setup.has("size")) {
        bool ok;
        size = parse_size(setup.string("size", ""), &ok);
        if (!ok || size < 1024 * 1024) {
            setup.fail("'size' must be a size of at least 1M, in bytes or with a K, M or G suffix");
        }
    }
    std::string image = setup.path("image");
    int fd = -1;
    if (!image.empty()) {
        fd = open(image.c_str(), O_RDWR | O_CREAT, 0644);
        if (fd < 0) {
            setup.fail("cannot open the image " + image);
        }
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_size == 0 && size != 0 && ftruncate(fd, (off_t)size) != 0) {
            close(fd);
            setup.fail("cannot make the image " + image);
        }
        if (fstat(fd, &st) != 0 || st.st_size < (off_t)(1024 * 1024)) {
            close(fd);
            setup.fail("the image " + image + " is missing or smaller than 1M: give 'size' to make it");
        }
        size = (uint64_t)st.st_size;
    } else if (size == 0) {
        setup.fail("needs 'image', a card image file, or 'size' for a card in memory");
    }
    auto part = std::make_unique<SdCard>(cfg, fd, size);
    // The card's socket holds its chip select high while nothing drives it.
    sim::pin_drive(cs, part.get(), sim::Drive::pull_up);
    sim::spi_attach(bus, part.get(), cs, 0);
    return part;
}
