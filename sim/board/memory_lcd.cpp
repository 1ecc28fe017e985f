// A simulated memory LCD on SPI, as the panel itself behaves: chip select
// active high; each selection starts with the mode bits M0 (write lines),
// M1 (VCOM) and M2 (clear all), sent first, then five dummy bits; a write
// carries, per line, its 8-bit gate address least significant bit first,
// one bit per pixel (1 white, the first pixel first) and 8 dummy bits, and
// ends with 8 more dummy bits. The memory holds what the glass shows; its
// picture (PNG) is written after each selection that changed it. The panel
// counts VCOM levels as they arrive, for checks that the host inverts it.
// Written from the panel's serial protocol, not from the firmware.
//
//   [[part]]
//   type = "memory_lcd"
//   bus = "spi0"
//   cs = "GP17"                 chip select, active high
//   width = 144, height = 168   the glass, in pixels
//   png = "lcd.png"             the picture (also --panel-png)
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

class MemoryLcdPart : public sim::Part, public sim::SpiTarget {
public:
    MemoryLcdPart(int width, int height, const std::string &png, const std::string &name)
        : width_(width), height_(height), png_(png) {
        // Power-on memory content is undefined on the glass; the model starts white.
        memory_.assign((size_t)width_ * height_, 1);
        glass_ = sim::panel_glass_add(name, "memory_lcd", width_, height_);
        sim::panel_add([] {}, [this] {
            sim::log_line("memory_lcd: %d updates, %d lines, %d clears, %d vcom changes, %d pictures", updates_,
                          lines_, clears_, vcom_changes_, pictures_);
        });
    }

    void select(bool selected) override {
        std::lock_guard<std::mutex> g(lock_);
        if (selected) {
            nbits_ = 0;
            changed_ = false;
            return;
        }
        if (nbits_ > 0) {
            updates_++;
        }
        if (changed_ && (!png_.empty() || glass_ >= 0)) {
            std::vector<uint8_t> rgb((size_t)width_ * height_ * 3);
            for (size_t i = 0; i < memory_.size(); i++) {
                rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = memory_[i] ? 255 : 0;
            }
            sim::panel_glass_shown(glass_, rgb);
            if (!png_.empty() && sim::png_write_rgb(png_, width_, height_, rgb)) {
                pictures_++;
            }
        }
    }

    uint16_t exchange(uint16_t mosi, int bits, int) override {
        std::lock_guard<std::mutex> g(lock_);
        for (int i = bits - 1; i >= 0; i--) {
            bit((mosi >> i) & 1);
        }
        return 0;
    }
    bool drives_miso() const override { return false; }

    std::string command(const std::vector<std::string> &args) override {
        std::lock_guard<std::mutex> g(lock_);
        if (args.size() == 1 && args[0] == "stats") {
            return "updates " + std::to_string(updates_) + " lines " + std::to_string(lines_) + " vcom_changes " +
                   std::to_string(vcom_changes_);
        }
        return "error: memory_lcd commands are stats";
    }

private:
    // One bit as the panel clocks it in, counted from the selection.
    void bit(int b) {
        uint64_t n = nbits_++;
        if (n < 8) {
            if (n == 0) {
                write_mode_ = b;
            } else if (n == 1) {
                if (seen_vcom_ && b != vcom_) {
                    vcom_changes_++;
                }
                vcom_ = b;
                seen_vcom_ = true;
            } else if (n == 2 && b && !write_mode_) {
                std::fill(memory_.begin(), memory_.end(), 1);
                clears_++;
                changed_ = true;
            }
            return;
        }
        if (!write_mode_) {
            return;
        }
        // Lines of address (8), pixels (width) and dummy (8) bits.
        uint64_t per_line = 16 + (uint64_t)width_;
        uint64_t k = (n - 8) % per_line;
        if (k < 8) {
            address_ = (k == 0 ? 0 : address_) | (b << k);
            return;
        }
        if (k < 8 + (uint64_t)width_) {
            int x = (int)(k - 8);
            // Gate lines are numbered from 1; others are not on the glass.
            if (address_ >= 1 && address_ <= height_) {
                uint8_t &cell = memory_[(size_t)(address_ - 1) * width_ + x];
                if (cell != b) {
                    changed_ = true;
                }
                cell = (uint8_t)b;
            }
            if (x == width_ - 1) {
                lines_++;
            }
        }
    }

    int width_, height_;
    std::string png_;
    std::mutex lock_;
    std::vector<uint8_t> memory_;
    uint64_t nbits_ = 0;
    int write_mode_ = 0;
    int vcom_ = 0;
    bool seen_vcom_ = false;
    int address_ = 0;
    bool changed_ = false;
    int updates_ = 0, lines_ = 0, clears_ = 0, vcom_changes_ = 0, pictures_ = 0;
    int glass_ = -1; // for watchers of the glass (panel_observer.h)
};

} // namespace

std::unique_ptr<sim::Part> make_memory_lcd(sim::PartSetup &setup) {
    sim::SpiBus *bus = setup.spi();
    int cs = setup.pin("cs");
    int width = (int)setup.integer("width", 144, 8, 1024);
    int height = (int)setup.integer("height", 168, 1, 255);
    std::string png = setup.path("png");
    if (png.empty()) {
        png = sim::panel_png_option();
    }
    auto part = std::make_unique<MemoryLcdPart>(width, height, png, setup.name());
    sim::spi_attach(bus, part.get(), cs, 1);
    return part;
}
