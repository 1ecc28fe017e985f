// The colour TFT controller: commands and their parameters on the data/
// command line (or as the ninth bit of 9-bit words), an address window in
// display memory, memory access control (row/column exchange and mirrors,
// colour order), 16- and 18-bit pixel formats in big-endian byte order.
#include "sim/board/panels.h"
#include "sim/board/panel_observer.h"
#include "sim/board/png_writer.h"

namespace sim {

namespace {

enum : uint8_t {
    NOP = 0x00,
    SWRESET = 0x01,
    SLPIN = 0x10,
    SLPOUT = 0x11,
    INVOFF = 0x20,
    INVON = 0x21,
    DISPOFF = 0x28,
    DISPON = 0x29,
    CASET = 0x2a,
    RASET = 0x2b,
    RAMWR = 0x2c,
    MADCTL = 0x36,
    COLMOD = 0x3a,
    RAMWRC = 0x3c,
};

// Memory access control bits.
constexpr uint8_t MY = 0x80, MX = 0x40, MV = 0x20, BGR = 0x08;

// Widens a 6-bit channel to 8 bits by repeating its top two bits at the bottom, so 0 stays 0, 0x3f
// becomes 0xff and 0x20 becomes 0x82. Callers must pass at most 0x3f, since higher bits would leak
// into the low end.
uint8_t expand6(uint32_t c) { return (uint8_t)((c << 2) | (c >> 4)); }

} // namespace

TftPanel::TftPanel(const Config &config) : cfg_(config), mem_((size_t)config.memory_width * config.memory_height, 0) {
    software_reset();
    glass_ = panel_glass_add(cfg_.name, "tft_panel", cfg_.width, cfg_.height);
}

// Takes no lock: command() calls it with lock_ already held, and locking again would deadlock.
// mem_ is left alone, so the stored picture outlives a reset and shows again after SLPOUT and
// DISPON.
void TftPanel::software_reset() {
    madctl_ = 0;
    // The low three bits are 6 here, not 5, so pixels take three bytes until COLMOD selects the
    // 16-bit format.
    colmod_ = 0x66;
    sleeping_ = true;
    display_on_ = false;
    inverted_ = false;
    xs_ = 0;
    xe_ = cfg_.memory_width - 1;
    ys_ = 0;
    ye_ = cfg_.memory_height - 1;
    col_ = row_ = 0;
    in_memory_write_ = false;
    npix_ = 0;
    nparam_ = 0;
    // After SWRESET this replaces the command just stored, so data bytes that follow match no case
    // in parameter().
    cmd_ = NOP;
    changed_ = true;
}

void TftPanel::hardware_reset() {
    std::lock_guard<std::mutex> g(lock_);
    software_reset();
    // serial_bits_ may keep old bits: nine new shifts push them above the 0x1ff mask in
    // write_bits().
    nserial_ = 0;
}

// Runs on both edges of chip select. The current command, its parameter count and an open memory
// write are kept, so one RAMWR can be fed over several selections.
void TftPanel::select(bool selected) {
    std::lock_guard<std::mutex> g(lock_);
    // Chip select resets the serial interface: a partial 9-bit item is dropped.
    (void)selected;
    nserial_ = 0;
    serial_bits_ = 0;
}

void TftPanel::write(uint8_t byte, bool data) {
    std::lock_guard<std::mutex> g(lock_);
    bytes_++;
    if (data) {
        parameter(byte);
    } else {
        command(byte);
    }
}

// Takes bits from the highest down and carries an unfinished item over to the next call, so word
// size need not be nine. The ninth bit, sent first, marks data: 0x02c is the command RAMWR, 0x12c
// the data byte 0x2c.
void TftPanel::write_bits(uint32_t word, int bits) {
    for (int i = bits - 1; i >= 0; i--) {
        uint32_t item = 0;
        bool full = false;
        {
            // The lock covers only the shift register and is released before write(), which takes
            // it again.
            std::lock_guard<std::mutex> g(lock_);
            serial_bits_ = (serial_bits_ << 1) | ((word >> i) & 1);
            if (++nserial_ == 9) {
                item = serial_bits_ & 0x1ff;
                nserial_ = 0;
                serial_bits_ = 0;
                full = true;
            }
        }
        if (full) {
            write((uint8_t)item, (item & 0x100) != 0);
        }
    }
}

// Called with lock_ held. Each command byte, even one with no case here, ends a running memory
// write and restarts the parameter count. Commands with parameters take effect later, in
// parameter().
void TftPanel::command(uint8_t c) {
    cmd_ = c;
    nparam_ = 0;
    in_memory_write_ = false;
    switch (c) {
        case SWRESET:
            software_reset();
            break;
        case SLPIN:
            sleeping_ = true;
            changed_ = true;
            break;
        case SLPOUT:
            sleeping_ = false;
            changed_ = true;
            break;
        case INVOFF:
        case INVON:
            inverted_ = c == INVON;
            changed_ = true;
            break;
        case DISPOFF:
        case DISPON:
            display_on_ = c == DISPON;
            changed_ = true;
            break;
        case RAMWR:
            start_memory_write(true);
            break;
        case RAMWRC:
            start_memory_write(false);
            break;
        default:
            break;
    }
}

// RAMWR starts at the window's first corner, while RAMWRC goes on from where col_ and row_
// stopped. Either way the bytes of an unfinished pixel are dropped.
void TftPanel::start_memory_write(bool from_window_start) {
    in_memory_write_ = true;
    npix_ = 0;
    if (from_window_start) {
        col_ = xs_;
        row_ = ys_;
    }
}

void TftPanel::parameter(uint8_t p) {
    if (in_memory_write_) {
        pixel_byte(p);
        return;
    }
    // Surplus bytes are counted but not stored. As the count moves on, the equality tests below
    // fire once per command and later bytes change nothing.
    if (nparam_ < (int)sizeof(params_)) {
        params_[nparam_] = p;
    }
    nparam_++;
    switch (cmd_) {
        case CASET:
            // Both ends arrive high byte first and are inclusive: 00 28 01 17 gives columns 40 to
            // 279. The window changes only once all four bytes are in, and its range is not
            // checked here, which is why store_pixel() tests the bounds.
            if (nparam_ == 4) {
                xs_ = params_[0] << 8 | params_[1];
                xe_ = params_[2] << 8 | params_[3];
            }
            break;
        case RASET:
            if (nparam_ == 4) {
                ys_ = params_[0] << 8 | params_[1];
                ye_ = params_[2] << 8 | params_[3];
            }
            break;
        case MADCTL:
            if (nparam_ == 1) {
                // Applies to pixels stored from now on; what is already in mem_ is not rearranged.
                madctl_ = p;
            }
            break;
        case COLMOD:
            if (nparam_ == 1) {
                colmod_ = p;
            }
            break;
        default:
            break; // parameters of commands this model does not act on
    }
}

// Gathers the bytes of one pixel. The format cannot change halfway, because COLMOD is a command
// and ends the memory write, and the next one clears npix_; this keeps the index inside pix_.
void TftPanel::pixel_byte(uint8_t b) {
    pix_[npix_++] = b;
    bool sixteen = (colmod_ & 7) == 5;
    if (sixteen && npix_ == 2) {
        uint32_t v = (uint32_t)pix_[0] << 8 | pix_[1];
        uint32_t r5 = v >> 11, g6 = (v >> 5) & 0x3f, b5 = v & 0x1f;
        // Memory holds 18 bits, six per channel with red on top. Five-bit red and blue repeat
        // their top bit to fill six: 31 becomes 63, 16 becomes 33. Bytes f8 00 are thus stored as
        // 0x3f000.
        store_pixel(((r5 << 1 | r5 >> 4) << 12) | (g6 << 6) | (b5 << 1 | b5 >> 4));
        npix_ = 0;
    } else if (!sixteen && npix_ == 3) {
        store_pixel(((uint32_t)(pix_[0] >> 2) << 12) | ((uint32_t)(pix_[1] >> 2) << 6) | (pix_[2] >> 2));
        npix_ = 0;
    }
}

void TftPanel::store_pixel(uint32_t rgb) {
    if (madctl_ & BGR) {
        // Swaps the outer channels and leaves green in place: 0x3f000 becomes 0x0003f.
        rgb = ((rgb & 0x3f) << 12) | (rgb & 0xfc0) | (rgb >> 12);
    }
    bool exchange = (madctl_ & MV) != 0;
    // Mirrors work on the sender's columns and rows, before the exchange. With 240 by 320 memory
    // and MV and MX set, column 0, row 0 gives c = 319, r = 0, and lands at x = 0, y = 319.
    int columns = exchange ? cfg_.memory_height : cfg_.memory_width;
    int rows = exchange ? cfg_.memory_width : cfg_.memory_height;
    int c = (madctl_ & MX) ? columns - 1 - col_ : col_;
    int r = (madctl_ & MY) ? rows - 1 - row_ : row_;
    int x = exchange ? r : c, y = exchange ? c : r;
    // A pixel outside memory is dropped, yet it still counts and advances the address, so those
    // after it keep their places.
    if (x >= 0 && y >= 0 && x < cfg_.memory_width && y < cfg_.memory_height) {
        mem_[(size_t)y * cfg_.memory_width + x] = rgb;
        changed_ = true;
    }
    pixels_++;
    // Fills the window row by row and wraps from its last pixel to its first, so a sender can
    // stream picture after picture without a new RAMWR.
    if (++col_ > xe_) {
        col_ = xs_;
        if (++row_ > ye_) {
            row_ = ys_;
        }
    }
}

std::vector<uint8_t> TftPanel::glass() const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<uint8_t> out((size_t)cfg_.width * cfg_.height * 3, 0);
    if (sleeping_ || !display_on_) {
        return out; // nothing lit
    }
    for (int y = 0; y < cfg_.height; y++) {
        for (int x = 0; x < cfg_.width; x++) {
            int mx = x + cfg_.column_offset, my = y + cfg_.row_offset;
            uint32_t v = 0;
            // Glass that the offsets place beyond memory reads as 0, which inversion then turns
            // white.
            if (mx >= 0 && my >= 0 && mx < cfg_.memory_width && my < cfg_.memory_height) {
                v = mem_[(size_t)my * cfg_.memory_width + mx];
            }
            if (inverted_) {
                // Inversion is applied on reading only, so INVOFF brings the old colours back.
                v ^= 0x3ffff;
            }
            uint8_t *p = &out[((size_t)y * cfg_.width + x) * 3];
            p[0] = expand6(v >> 12);
            p[1] = expand6((v >> 6) & 0x3f);
            p[2] = expand6(v & 0x3f);
        }
    }
    return out;
}

bool TftPanel::frame() {
    {
        std::lock_guard<std::mutex> g(lock_);
        // With no picture file and no watcher changed_ stays set, so a watcher who comes later
        // still gets the current picture.
        if (!changed_ || (cfg_.png.empty() && !panel_glass_watched(glass_))) {
            return false;
        }
        // Cleared before the pixels are read: a write that arrives meanwhile sets it again and the
        // next call draws it. The lock must be dropped first, as glass() takes it.
        changed_ = false;
    }
    std::vector<uint8_t> rgb = glass();
    panel_glass_shown(glass_, rgb);
    if (cfg_.png.empty() || !png_write_rgb(cfg_.png, cfg_.width, cfg_.height, rgb)) {
        return false;
    }
    std::lock_guard<std::mutex> g(lock_);
    frames_written_++;
    return true;
}

// Gives the 18-bit value as stored, after mirroring and colour swap but before inversion.
uint32_t TftPanel::memory(int x, int y) const {
    std::lock_guard<std::mutex> g(lock_);
    if (x < 0 || y < 0 || x >= cfg_.memory_width || y >= cfg_.memory_height) {
        return 0;
    }
    return mem_[(size_t)y * cfg_.memory_width + x];
}

void TftPanel::window(int *xs, int *xe, int *ys, int *ye) const {
    std::lock_guard<std::mutex> g(lock_);
    *xs = xs_;
    *xe = xe_;
    *ys = ys_;
    *ye = ye_;
}

} // namespace sim

// ---- the part: the controller on the board's SPI bus ----
//
//   [[part]]
//   type = "tft_panel"
//   bus = "spi0"
//   cs = "GP17"                  chip select, active low
//   dc = "GP20"                  data/command line; without it, 9-bit words
//   reset = "GP21"               optional reset line, active low
//   width = 240, height = 135    the glass
//   memory_width = 240, memory_height = 320
//   column_offset = 40, row_offset = 53
//   png = "glass.png"            the picture (also --panel-png)
#include "sim/board/board.h"
#include "sim/sim.h"

namespace {

class TftPart : public sim::Part, public sim::SpiTarget {
public:
    TftPart(const sim::TftPanel::Config &cfg, int dc, int reset) : panel_(cfg), dc_(dc) {
        if (reset >= 0) {
            // Only a fall from 1 to 0 resets the panel. As last starts at 1, a first report of low
            // counts as a fall.
            sim::pin_watch(reset, [this, last = 1](int, int level, uint64_t) mutable {
                if (level == 0 && last == 1) {
                    panel_.hardware_reset();
                }
                last = level;
            });
        }
        sim::panel_add([this] { panel_.frame(); },
                       [this] {
                           sim::log_line("tft_panel: %llu bytes, %llu pixels written, %d pictures",
                                         (unsigned long long)panel_.bytes_received(),
                                         (unsigned long long)panel_.pixels_written(), panel_.frames_written());
                       });
    }
    void select(bool selected) override { panel_.select(selected); }
    uint16_t exchange(uint16_t mosi, int bits, int) override {
        if (dc_ >= 0 && bits == 8) {
            // The data/command line is sampled once per byte, at the time of the exchange: high
            // means data, low a command.
            panel_.write((uint8_t)mosi, sim::pin_level(dc_) == 1);
        } else {
            panel_.write_bits(mosi, bits);
        }
        return 0;
    }
    bool drives_miso() const override { return false; }
    std::string command(const std::vector<std::string> &args) override {
        if (args.size() == 1 && args[0] == "stats") {
            return "bytes " + std::to_string(panel_.bytes_received()) + " pixels " +
                   std::to_string(panel_.pixels_written()) + " frames " + std::to_string(panel_.frames_written());
        }
        return "error: tft_panel commands are stats";
    }

private:
    sim::TftPanel panel_;
    int dc_;
};

} // namespace

std::unique_ptr<sim::Part> make_tft_panel(sim::PartSetup &setup) {
    sim::SpiBus *bus = setup.spi();
    int cs = setup.pin("cs");
    int dc = setup.pin_or("dc", -1);
    int reset = setup.pin_or("reset", -1);
    sim::TftPanel::Config cfg;
    cfg.width = (int)setup.integer("width", 240, 1, 4096);
    cfg.height = (int)setup.integer("height", 320, 1, 4096);
    // Memory defaults to the size of the glass, so without offsets the two match pixel for pixel.
    cfg.memory_width = (int)setup.integer("memory_width", cfg.width, 1, 4096);
    cfg.memory_height = (int)setup.integer("memory_height", cfg.height, 1, 4096);
    cfg.column_offset = (int)setup.integer("column_offset", 0, 0, 4095);
    cfg.row_offset = (int)setup.integer("row_offset", 0, 0, 4095);
    cfg.png = setup.path("png");
    cfg.name = setup.name();
    // The part's own png setting wins over the command line option.
    if (cfg.png.empty()) {
        cfg.png = sim::panel_png_option();
    }
    auto part = std::make_unique<TftPart>(cfg, dc, reset);
    // The bus is given a plain pointer while the caller receives ownership, so the part has to
    // live as long as the bus may use it.
    sim::spi_attach(bus, part.get(), cs, 0);
    return part;
}
