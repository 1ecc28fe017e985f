// A simulated e-paper panel behind an SPI controller of the common
// two-memory kind: a black/white memory and a colour memory of one bit per
// pixel each, a RAM window and address counters set in bytes of eight
// pixels along x and in rows along y, data entry modes, software reset,
// deep sleep, and a refresh (master activation) that shows the memories on
// the glass and holds BUSY high for a configured time. The glass changes
// only at a refresh: its picture (PNG) is written then, never on a memory
// write. Written from the controller's command set, not from the firmware.
//
//   [[part]]
//   type = "epaper_panel"
//   bus = "spi0"
//   cs = "GP17"                 chip select, active low
//   dc = "GP20"                 data/command line (1: data)
//   busy = "GP22"               BUSY output, high while the controller works
//   reset = "GP21"              optional reset line, active low
//   width = 128, height = 296   the glass, in pixels (width a multiple of 8)
//   refresh_ms = 50             BUSY time of a refresh
//   reset_ms = 2                BUSY time of a software reset
//   colour = 0xff0000           what a set bit of the colour memory shows
//   png = "paper.png"           the picture (also --panel-png)
#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/board/panels.h"
#include "sim/board/panel_observer.h"
#include "sim/board/png_writer.h"
#include "sim/sim.h"

namespace {

class EpaperPart : public sim::Part, public sim::SpiTarget {
public:
    struct Config {
        int width = 128;
        int height = 296;
        uint64_t refresh_ns = 50'000'000;
        uint64_t reset_ns = 2'000'000;
        uint32_t colour = 0xff0000;
        std::string png;
        std::string name;
    };

    EpaperPart(const Config &cfg, int dc, int busy, int reset) : cfg_(cfg), dc_(dc), busy_(busy) {
        bytes_per_row_ = cfg_.width / 8;
        // Memory content at power-up: white, no colour.
        black_.assign((size_t)bytes_per_row_ * cfg_.height, 0xff);
        colour_.assign((size_t)bytes_per_row_ * cfg_.height, 0x00);
        power_on();
        sim::pin_drive(busy_, this, sim::Drive::low);
        if (reset >= 0) {
            sim::pin_watch(reset, [this, last = 1](int, int level, uint64_t) mutable {
                if (level == 0 && last == 1) {
                    std::lock_guard<std::mutex> g(lock_);
                    power_on();
                    sleeping_ = false;
                }
                last = level;
            });
        }
        glass_ = sim::panel_glass_add(cfg_.name, "epaper_panel", cfg_.width, cfg_.height);
        sim::panel_add([] {}, [this] {
            sim::log_line("epaper_panel: %llu bytes, %d refreshes, %d pictures", (unsigned long long)bytes_, refreshes_,
                          pictures_);
        });
    }

    void select(bool) override {}

    uint16_t exchange(uint16_t mosi, int bits, int) override {
        std::lock_guard<std::mutex> g(lock_);
        if (bits != 8 || sleeping_) {
            return 0; // in deep sleep only a hardware reset is heard
        }
        bytes_++;
        if (sim::pin_level(dc_) == 0) {
            command_ = (uint8_t)mosi;
            params_.clear();
            start_command();
        } else {
            data((uint8_t)mosi);
        }
        return 0;
    }
    bool drives_miso() const override { return false; }

    std::string command(const std::vector<std::string> &args) override {
        std::lock_guard<std::mutex> g(lock_);
        if (args.size() == 1 && args[0] == "stats") {
            return "refreshes " + std::to_string(refreshes_) + " busy " + std::to_string(busy_level_) + " sleeping " +
                   std::to_string(sleeping_);
        }
        return "error: epaper_panel commands are stats";
    }

private:
    // Registers to their defaults; a reset leaves the memories as they are.
    void power_on() {
        entry_mode_ = 0x03;
        xs_ = 0;
        xe_ = bytes_per_row_ - 1;
        ys_ = 0;
        ye_ = cfg_.height - 1;
        xc_ = 0;
        yc_ = 0;
        command_ = 0;
        params_.clear();
    }

    void start_command() {
        switch (command_) {
            case 0x12: // software reset: registers to their defaults (not the memories), BUSY meanwhile
                power_on();
                busy_for(cfg_.reset_ns);
                break;
            case 0x20: // master activation: the glass shows the memories
                refresh();
                break;
            default:
                break;
        }
    }

    void data(uint8_t d) {
        switch (command_) {
            case 0x24:
                write_ram(black_, d);
                return;
            case 0x26:
                write_ram(colour_, d);
                return;
            default:
                params_.push_back(d);
                apply_params();
                return;
        }
    }

    // Parameters take effect as they complete.
    void apply_params() {
        const std::vector<uint8_t> &p = params_;
        switch (command_) {
            case 0x11: // data entry mode: bit 0 x increments, bit 1 y increments
                if (p.size() == 1) {
                    entry_mode_ = p[0] & 0x07;
                }
                break;
            case 0x44: // RAM x window, in bytes
                if (p.size() == 2) {
                    xs_ = p[0] & 0x3f;
                    xe_ = p[1] & 0x3f;
                    xc_ = xs_;
                }
                break;
            case 0x45: // RAM y window, 9-bit rows, low byte first
                if (p.size() == 4) {
                    ys_ = p[0] | (p[1] & 1) << 8;
                    ye_ = p[2] | (p[3] & 1) << 8;
                    yc_ = ys_;
                }
                break;
            case 0x4e: // x address counter
                if (p.size() == 1) {
                    xc_ = p[0] & 0x3f;
                }
                break;
            case 0x4f: // y address counter
                if (p.size() == 2) {
                    yc_ = p[0] | (p[1] & 1) << 8;
                }
                break;
            case 0x10: // deep sleep
                if (p.size() == 1 && (p[0] & 0x03) != 0) {
                    sleeping_ = true;
                }
                break;
            default:
                break; // driver output, border, update control, temperature: no effect on the picture
        }
    }

    // One byte into a memory at the address counters, which then advance
    // within the window as the data entry mode says (x first).
    void write_ram(std::vector<uint8_t> &ram, uint8_t d) {
        if (xc_ >= 0 && xc_ < bytes_per_row_ && yc_ >= 0 && yc_ < cfg_.height) {
            ram[(size_t)yc_ * bytes_per_row_ + xc_] = d;
        }
        bool x_up = entry_mode_ & 1, y_up = entry_mode_ & 2;
        int xlo = xs_ < xe_ ? xs_ : xe_, xhi = xs_ < xe_ ? xe_ : xs_;
        int ylo = ys_ < ye_ ? ys_ : ye_, yhi = ys_ < ye_ ? ye_ : ys_;
        if (x_up ? xc_ < xhi : xc_ > xlo) {
            xc_ += x_up ? 1 : -1;
            return;
        }
        xc_ = x_up ? xlo : xhi;
        if (y_up ? yc_ < yhi : yc_ > ylo) {
            yc_ += y_up ? 1 : -1;
        } else {
            yc_ = y_up ? ylo : yhi;
        }
    }

    void busy_for(uint64_t ns) {
        uint64_t until = sim::uptime_ns() + ns;
        if (until > busy_until_) {
            busy_until_ = until;
        }
        set_busy(1);
        uint64_t at = busy_until_;
        sim::schedule(at, [this, at] {
            std::lock_guard<std::mutex> g(lock_);
            if (busy_until_ == at) {
                set_busy(0);
            }
        });
    }

    void set_busy(int level) {
        busy_level_ = level;
        sim::pin_drive(busy_, this, level ? sim::Drive::high : sim::Drive::low);
    }

    void refresh() {
        refreshes_++;
        busy_for(cfg_.refresh_ns);
        std::vector<uint8_t> rgb((size_t)cfg_.width * cfg_.height * 3);
        uint8_t cr = (uint8_t)(cfg_.colour >> 16), cg = (uint8_t)(cfg_.colour >> 8), cb = (uint8_t)cfg_.colour;
        for (int y = 0; y < cfg_.height; y++) {
            for (int x = 0; x < cfg_.width; x++) {
                size_t byte = (size_t)y * bytes_per_row_ + x / 8;
                int bit = 7 - x % 8;
                uint8_t *px = &rgb[((size_t)y * cfg_.width + x) * 3];
                if ((colour_[byte] >> bit) & 1) {
                    px[0] = cr;
                    px[1] = cg;
                    px[2] = cb;
                } else {
                    uint8_t v = ((black_[byte] >> bit) & 1) ? 255 : 0;
                    px[0] = px[1] = px[2] = v;
                }
            }
        }
        sim::panel_glass_shown(glass_, rgb);
        if (!cfg_.png.empty() && sim::png_write_rgb(cfg_.png, cfg_.width, cfg_.height, rgb)) {
            pictures_++;
        }
    }

    Config cfg_;
    int dc_;
    int busy_;
    int bytes_per_row_ = 16;
    std::mutex lock_;
    std::vector<uint8_t> black_, colour_;
    uint8_t command_ = 0;
    std::vector<uint8_t> params_;
    uint8_t entry_mode_ = 3;
    int xs_ = 0, xe_ = 0, ys_ = 0, ye_ = 0, xc_ = 0, yc_ = 0;
    bool sleeping_ = false;
    int busy_level_ = 0;
    uint64_t busy_until_ = 0;
    uint64_t bytes_ = 0;
    int refreshes_ = 0;
    int pictures_ = 0;
    int glass_ = -1; // for watchers of the glass (panel_observer.h)
};

} // namespace

std::unique_ptr<sim::Part> make_epaper_panel(sim::PartSetup &setup) {
    sim::SpiBus *bus = setup.spi();
    int cs = setup.pin("cs");
    int dc = setup.pin("dc");
    int busy = setup.pin("busy");
    int reset = setup.pin_or("reset", -1);
    EpaperPart::Config cfg;
    cfg.width = (int)setup.integer("width", 128, 8, 504);
    cfg.height = (int)setup.integer("height", 296, 1, 512);
    if (cfg.width % 8 != 0) {
        setup.fail("width must be a multiple of 8");
    }
    cfg.refresh_ns = (uint64_t)setup.integer("refresh_ms", 50, 0, 600000) * 1'000'000;
    cfg.reset_ns = (uint64_t)setup.integer("reset_ms", 2, 0, 600000) * 1000000;
    cfg.colour = (uint32_t)setup.integer("colour", 0xff0000, 0, 0xffffff);
    cfg.png = setup.path("png");
    cfg.name = setup.name();
    if (cfg.png.empty()) {
        cfg.png = sim::panel_png_option();
    }
    auto part = std::make_unique<EpaperPart>(cfg, dc, busy, reset);
    sim::spi_attach(bus, part.get(), cs, 0);
    return part;
}
