// The simulated display panels, as their controller chips behave: a colour
// TFT controller on SPI (data/command line or 9-bit words) and a monochrome
// OLED controller on I2C. Each holds its display memory, and writes what its
// glass shows as a PNG after every frame in which the glass changed.
// Written from the controllers' command sets, not from the firmware.
#pragma once

#include <stdint.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// Panels on the board end a frame 60 times a second (a host thread calls
// each registered function); panels_flush() ends the last frame of every
// panel when the simulator exits.
// `report` (optional) writes the panel's counts to the kernel log at exit.
void panel_add(std::function<void()> end_frame, std::function<void()> report = nullptr);
void panels_flush();
// The picture file of --panel-png, for a panel whose wiring entry names none.
const std::string &panel_png_option();
void set_panel_png_option(const std::string &path);

// A TFT controller with 18 bits of colour per pixel of memory. Memory access
// control: MX and MY mirror the column and row addresses as sent (within the
// memory's extent along each), then MV exchanges them (column addresses run
// down the memory's rows); BGR swaps red and blue of incoming pixels.
class TftPanel {
public:
    struct Config {
        int width = 240;       // the glass, in pixels
        int height = 320;
        int memory_width = 240; // the controller's memory
        int memory_height = 320;
        int column_offset = 0; // memory column shown at the glass's left edge
        int row_offset = 0;    // memory row shown at the top
        std::string png;       // picture of the glass; "" for none
        std::string name;      // the part's name, for watchers of the glass
    };
    explicit TftPanel(const Config &config);

    // The reset line pulled low: everything back to the power-on state.
    void hardware_reset();
    // Chip select: a transfer starts and ends with it.
    void select(bool selected);
    // One byte with the data/command line's level (1: data).
    void write(uint8_t byte, bool data);
    // Words of a serial bus without a data/command line: `bits` bits, most
    // significant first, taken as 9-bit items (data/command bit, then the byte).
    void write_bits(uint32_t word, int bits);

    // Ends a frame: writes the picture when the glass changed since the last
    // one. Returns whether it wrote.
    bool frame();
    // What the glass shows: width x height x 3 bytes.
    std::vector<uint8_t> glass() const;
    // A memory cell as 0x3RGB of 6 bits each (r << 12 | g << 6 | b).
    uint32_t memory(int x, int y) const;

    // Counts for measurements.
    uint64_t bytes_received() const { return bytes_; }
    uint64_t pixels_written() const { return pixels_; }
    // The address window last set: x1, x2, y1, y2 (inclusive, as sent).
    void window(int *xs, int *xe, int *ys, int *ye) const;
    bool display_on() const { return display_on_; }
    bool sleeping() const { return sleeping_; }
    bool inverted() const { return inverted_; }
    uint8_t madctl() const { return madctl_; }
    uint8_t colmod() const { return colmod_; }
    int frames_written() const { return frames_written_; }

private:
    void command(uint8_t c);
    void parameter(uint8_t p);
    void pixel_byte(uint8_t b);
    void store_pixel(uint32_t rgb666);
    void start_memory_write(bool from_window_start);
    void software_reset();

    Config cfg_;
    mutable std::mutex lock_;
    std::vector<uint32_t> mem_;
    uint8_t cmd_ = 0;
    int nparam_ = 0;
    uint8_t params_[8] = {};
    bool in_memory_write_ = false;
    uint8_t pix_[3] = {};
    int npix_ = 0;
    int xs_ = 0, xe_ = 0, ys_ = 0, ye_ = 0; // window, in addresses
    int col_ = 0, row_ = 0;               // address counters
    uint8_t madctl_ = 0;
    uint8_t colmod_ = 0x66;
    bool sleeping_ = true;
    bool display_on_ = false;
    bool inverted_ = false;
    uint32_t serial_bits_ = 0; // 9-bit mode: collected bits
    int nserial_ = 0;
    bool changed_ = true;
    int frames_written_ = 0;
    uint64_t bytes_ = 0;
    uint64_t pixels_ = 0;
    int glass_ = -1; // number of the glass for its watchers (panel_observer.h)
};

// A 1-bit OLED controller on I2C: 128 columns by 8 pages of 8 rows.
class OledPanel {
public:
    struct Config {
        int width = 128;
        int height = 64;
        std::string png;
        std::string name;
    };
    explicit OledPanel(const Config &config);

    void hardware_reset();
    // An I2C write transfer addressed to the controller: start, bytes, stop.
    void start();
    void write(uint8_t byte);
    void stop();

    bool frame();
    std::vector<uint8_t> glass() const;
    // Memory bit at (column, row of 0-63).
    bool memory(int column, int row) const;
    uint64_t bytes_received() const { return bytes_; }
    bool display_on() const { return display_on_; }
    int frames_written() const { return frames_written_; }

private:
    void command(uint8_t c);
    void data(uint8_t d);
    void power_on_state();

    Config cfg_;
    mutable std::mutex lock_;
    uint8_t mem_[8][128] = {};
    // Transfer state: expecting a control byte, or in a stream.
    enum class Next { control, command_once, data_once, command_stream, data_stream } next_ = Next::control;
    uint8_t cmd_ = 0;     // command waiting for parameters
    int nparam_ = 0;      // parameters still expected
    uint8_t params_[6] = {};
    int got_ = 0;
    int mode_ = 2;        // 0 horizontal, 1 vertical, 2 page addressing
    int col_ = 0, page_ = 0;
    int col_start_ = 0, col_end_ = 127, page_start_ = 0, page_end_ = 7;
    bool segment_remap_ = false;
    bool com_remap_ = false;
    bool inverse_ = false;
    bool all_on_ = false;
    bool display_on_ = false;
    int start_line_ = 0;
    int offset_ = 0;
    int mux_ = 64;
    bool changed_ = true;
    int frames_written_ = 0;
    uint64_t bytes_ = 0;
    int glass_ = -1;
};

} // namespace sim
