// The monochrome OLED controller on I2C: a control byte before each command
// or data run (continuation and data/command bits), page, horizontal and
// vertical addressing, segment remap and COM scan direction, start line,
// offset and multiplex ratio, inverse and forced-on display.
#include "sim/board/panels.h"
#include "sim/board/panel_observer.h"
#include "sim/board/png_writer.h"

namespace sim {

namespace {

// Parameter bytes that follow each command.
int parameter_count(uint8_t c) {
    // A command needs its entry here even when command() ignores its effect, because an unlisted
    // one would have its parameters run as commands: the pair 0x81 0xaf would then switch the
    // display on. The largest count, 6, is also the size of params_.
    switch (c) {
        case 0x20: case 0x81: case 0x8d: case 0xa8: case 0xd3: case 0xd5: case 0xd8: case 0xd9: case 0xda: case 0xdb:
            return 1;
        case 0x21: case 0x22: case 0xa3:
            return 2;
        case 0x29: case 0x2a:
            return 5;
        case 0x26: case 0x27:
            return 6;
        default:
            return 0;
    }
}

} // namespace

OledPanel::OledPanel(const Config &config) : cfg_(config) {
    power_on_state();
    glass_ = panel_glass_add(cfg_.name, "oled_panel", cfg_.width, cfg_.height);
}

// Takes no lock itself, as std::mutex is not recursive and hardware_reset() already holds it.
// Display memory and the byte and picture counts are left as they were, so a reset changes how the
// memory is shown but not what it holds. Setting changed_ makes the now dark glass due for the
// next frame.
void OledPanel::power_on_state() {
    next_ = Next::control;
    nparam_ = 0;
    mode_ = 2;
    col_ = page_ = 0;
    col_start_ = 0;
    col_end_ = 127;
    page_start_ = 0;
    page_end_ = 7;
    segment_remap_ = com_remap_ = inverse_ = all_on_ = display_on_ = false;
    start_line_ = offset_ = 0;
    mux_ = 64;
    changed_ = true;
}

void OledPanel::hardware_reset() {
    std::lock_guard<std::mutex> g(lock_);
    power_on_state();
}

void OledPanel::start() {
    std::lock_guard<std::mutex> g(lock_);
    // Only the framing restarts. nparam_ is kept, so a command may get its parameters in later
    // transfers, each with its own control byte.
    next_ = Next::control;
}

void OledPanel::stop() {
    std::lock_guard<std::mutex> g(lock_);
    next_ = Next::control;
}

void OledPanel::write(uint8_t b) {
    std::lock_guard<std::mutex> g(lock_);
    bytes_++;
    switch (next_) {
        case Next::control: {
            // The low six bits are ignored. 0x00 opens a run of commands and 0x40 a run of data,
            // both lasting until start(), stop() or a reset; 0x80 and 0xc0 cover one byte, after
            // which another control byte is expected.
            bool continuation = (b & 0x80) != 0, is_data = (b & 0x40) != 0;
            if (continuation) {
                next_ = is_data ? Next::data_once : Next::command_once;
            } else {
                next_ = is_data ? Next::data_stream : Next::command_stream;
            }
            return;
        }
        case Next::command_once:
            command(b);
            next_ = Next::control;
            return;
        case Next::data_once:
            data(b);
            next_ = Next::control;
            return;
        case Next::command_stream:
            command(b);
            return;
        case Next::data_stream:
            data(b);
            return;
    }
}

void OledPanel::command(uint8_t c) {
    // While parameters are due, a byte is taken as one whatever its value, and the command takes
    // effect only once the last has arrived.
    if (nparam_ > 0) {
        params_[got_++] = c;
        if (--nparam_ > 0) {
            return;
        }
        switch (cmd_) {
            case 0x20:
                // Mode 3 does not exist, so the previous mode stays in force.
                if ((params_[0] & 3) != 3) {
                    mode_ = params_[0] & 3;
                }
                break;
            case 0x21:
                // The masks here and for the pages keep the counters inside mem_, which data()
                // indexes without a check. Setting the window also moves the counter to its start.
                col_start_ = params_[0] & 0x7f;
                col_end_ = params_[1] & 0x7f;
                col_ = col_start_;
                break;
            case 0x22:
                page_start_ = params_[0] & 7;
                page_end_ = params_[1] & 7;
                page_ = page_start_;
                break;
            case 0xa8:
                // The parameter is one less than the number of rows: 0x1f drives 32, 0x3f all 64.
                mux_ = (params_[0] & 0x3f) + 1;
                changed_ = true;
                break;
            case 0xd3:
                offset_ = params_[0] & 0x3f;
                changed_ = true;
                break;
            default:
                break;
        }
        return;
    }
    if (int n = parameter_count(c)) {
        cmd_ = c;
        nparam_ = n;
        got_ = 0;
        return;
    }
    if (c <= 0x0f) {
        // The column is set in two halves, each keeping the other: 0x05 and then 0x12 give column
        // 0x25, or 37.
        col_ = (col_ & 0x70) | c;
    } else if (c <= 0x1f) {
        col_ = ((c & 0x07) << 4) | (col_ & 0x0f);
    } else if (c >= 0x40 && c <= 0x7f) {
        start_line_ = c & 0x3f;
        changed_ = true;
    } else if (c >= 0xb0 && c <= 0xb7) {
        page_ = c & 7;
    } else {
        switch (c) {
            case 0xa0:
            case 0xa1:
                segment_remap_ = c == 0xa1;
                changed_ = true;
                break;
            case 0xc0:
            case 0xc8:
                com_remap_ = c == 0xc8;
                changed_ = true;
                break;
            case 0xa4:
            case 0xa5:
                all_on_ = c == 0xa5;
                changed_ = true;
                break;
            case 0xa6:
            case 0xa7:
                inverse_ = c == 0xa7;
                changed_ = true;
                break;
            case 0xae:
            case 0xaf:
                display_on_ = c == 0xaf;
                changed_ = true;
                break;
            default:
                break; // scrolling off, NOP and the like
        }
    }
}

void OledPanel::data(uint8_t d) {
    // One byte is eight pixels stacked in a column, bit 0 at the top. Rewriting the same value
    // still counts as a change.
    mem_[page_][col_] = d;
    changed_ = true;
    switch (mode_) {
        case 0: // horizontal
            // Window ends are inclusive. With columns 10 to 12 and pages 2 to 3, six bytes fill
            // page 2 and then page 3, and the seventh lands on column 10 of page 2 again.
            if (++col_ > col_end_) {
                col_ = col_start_;
                if (++page_ > page_end_) {
                    page_ = page_start_;
                }
            }
            break;
        case 1: // vertical
            // The same window filled downwards: column 10 on pages 2 and 3, then column 11 on page
            // 2.
            if (++page_ > page_end_) {
                page_ = page_start_;
                if (++col_ > col_end_) {
                    col_ = col_start_;
                }
            }
            break;
        default: // page: the column wraps within the page
            if (++col_ > 127) {
                col_ = 0;
            }
            break;
    }
}

bool OledPanel::memory(int column, int row) const {
    std::lock_guard<std::mutex> g(lock_);
    if (column < 0 || column > 127 || row < 0 || row > 63) {
        return false;
    }
    return (mem_[row / 8][column] >> (row % 8)) & 1;
}

std::vector<uint8_t> OledPanel::glass() const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<uint8_t> out((size_t)cfg_.width * cfg_.height * 3, 0);
    // Display off wins over everything, including the forced-on state, and leaves the picture
    // black.
    if (!display_on_) {
        return out;
    }
    for (int r = 0; r < cfg_.height; r++) {
        if (r >= mux_) {
            break; // rows past the multiplex ratio are not driven
        }
        // The mirror is taken within the driven rows, so with a ratio of 32 glass row 0 shows com
        // 31, not 63. The loop has stopped before r reaches mux_, so com is never negative.
        int com = com_remap_ ? mux_ - 1 - r : r;
        int row = (com + start_line_ + offset_) % 64;
        for (int c = 0; c < cfg_.width; c++) {
            // Mirrored across the 128 memory columns, not the glass width: a glass 64 wide then
            // shows columns 127 down to 64.
            int column = segment_remap_ ? 127 - c : c;
            // The inner != acts as exclusive or, flipping the memory bit when inverse is set;
            // forced-on ignores both.
            bool lit = all_on_ || ((((mem_[row / 8][column] >> (row % 8)) & 1) != 0) != inverse_);
            if (lit) {
                uint8_t *p = &out[((size_t)r * cfg_.width + c) * 3];
                p[0] = p[1] = p[2] = 255;
            }
        }
    }
    return out;
}

bool OledPanel::frame() {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!changed_ || (cfg_.png.empty() && !panel_glass_watched(glass_))) {
            return false;
        }
        // Cleared before the picture is taken, so a byte arriving in between marks the glass
        // changed again. Clearing it afterwards could lose that change. The lock is released first
        // because glass() takes it itself.
        changed_ = false;
    }
    std::vector<uint8_t> rgb = glass();
    panel_glass_shown(glass_, rgb);
    // A picture that went only to the watcher is not counted as written.
    if (cfg_.png.empty() || !png_write_rgb(cfg_.png, cfg_.width, cfg_.height, rgb)) {
        return false;
    }
    std::lock_guard<std::mutex> g(lock_);
    frames_written_++;
    return true;
}

} // namespace sim

// ---- the part: the controller on the board's I2C bus ----
//
//   [[part]]
//   type = "oled_panel"
//   bus = "i2c0"
//   address = 0x3C               (0x3C or 0x3D)
//   width = 128, height = 64     the glass (height 32 for the short panels)
//   reset = "GP22"               optional reset line, active low
//   png = "oled.png"             the picture (also --panel-png)
#include "sim/board/board.h"
#include "sim/sim.h"

namespace {

// The callbacks registered in the constructor hold this, so the part must stay at one address
// while they can still be called.
class OledPart : public sim::Part, public sim::I2cTarget {
public:
    OledPart(const sim::OledPanel::Config &cfg, int reset) : panel_(cfg) {
        if (reset >= 0) {
            // Only a fall from high to low resets, so a line held low does so once. The line is
            // taken to start high, and last lives on inside the mutable lambda between calls.
            sim::pin_watch(reset, [this, last = 1](int, int level, uint64_t) mutable {
                if (level == 0 && last == 1) {
                    panel_.hardware_reset();
                }
                last = level;
            });
        }
        sim::panel_add([this] { panel_.frame(); },
                       [this] {
                           sim::log_line("oled_panel: %llu bytes, %d pictures",
                                         (unsigned long long)panel_.bytes_received(), panel_.frames_written());
                       });
    }
    bool start(bool read) override {
        panel_.start();
        return !read; // the controller is written, not read, over I2C
    }
    bool write(uint8_t byte) override {
        panel_.write(byte);
        return true;
    }
    uint8_t read(bool) override { return 0xff; }
    void stop() override { panel_.stop(); }
    std::string command(const std::vector<std::string> &args) override {
        if (args.size() == 1 && args[0] == "stats") {
            return "bytes " + std::to_string(panel_.bytes_received()) + " frames " +
                   std::to_string(panel_.frames_written());
        }
        return "error: oled_panel commands are stats";
    }

private:
    sim::OledPanel panel_;
};

} // namespace

std::unique_ptr<sim::Part> make_oled_panel(sim::PartSetup &setup) {
    sim::I2cBus *bus = setup.i2c();
    int address = (int)setup.integer("address", 0x3c, 0x3c, 0x3d);
    int reset = setup.pin_or("reset", -1);
    sim::OledPanel::Config cfg;
    // glass() indexes memory columns unchecked, so the width must not pass 128.
    cfg.width = (int)setup.integer("width", 128, 1, 128);
    cfg.height = (int)setup.integer("height", 64, 1, 64);
    cfg.png = setup.path("png");
    cfg.name = setup.name();
    if (cfg.png.empty()) {
        cfg.png = sim::panel_png_option();
    }
    auto part = std::make_unique<OledPart>(cfg, reset);
    // The bus is handed a plain pointer; ownership goes to the caller with the return value.
    if (!sim::i2c_attach(bus, (uint16_t)address, part.get())) {
        setup.fail("another part answers at that address");
    }
    return part;
}
