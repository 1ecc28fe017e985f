// The wired board: pins and their nets, the buses, the tracer and the
// simulated parts that the wiring file attaches. Host code of the simulator;
// the firmware never includes this header.
//
// Adding a part
// -------------
// 1. Write sim/board/<type>.cpp with a class derived from sim::Part and a
//    factory `std::unique_ptr<sim::Part> make_<type>(sim::PartSetup &setup)`;
//    add the file to sim/CMakeLists.txt.
// 2. Add one line `SIM_PART("<type>", make_<type>)` to sim/board/parts.def.
// The factory reads its settings from `setup` (every key of the part's table
// must be read, or the wiring file is refused as having an unknown setting)
// and attaches the part:
//  - to pins: pin_drive() (as a driver of its own: low, high, a pull or
//    released), pin_level(), pin_watch() (called on every change of a
//    pin's level);
//  - to the I2C bus at an address: i2c_attach(bus, address, target), the
//    target's methods are called byte by byte as the controller clocks;
//  - to an SPI bus with a chip-select pin: spi_attach(bus, target, cs pin,
//    cs active level); the target sees select/deselect and every word while
//    selected; extra pins (data/command, reset, busy) are read with
//    pin_level() or driven with pin_drive() by the part itself;
//  - to time: schedule() runs a function at an uptime (timelines);
//  - to the outside: a part's command() answers the control socket's
//    `part NAME ...` lines (buttons pressed, knobs turned at run time).
// A part writes its files (pictures of a panel, a card image) itself; paths
// in the wiring file are relative to the wiring file's folder.
//
// Threads: pin watchers run on the thread that changed the level, with the
// board's pin lock held (a recursive lock: they may read and drive pins, but
// must not wait). I2C targets run on the firmware's thread inside the
// transfer; SPI targets on the SPI controller's thread; scheduled functions
// and commands on the board's stimulus and control threads. A part that
// shares state between these guards it itself.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

// ---- pins ----

constexpr int pin_count = 30;

// What one driver does to a pin's net. Strong drivers win over pulls; two
// strong drivers at different levels are contention (logged; the net reads 0).
enum class Drive : uint8_t { none, low, high, pull_down, pull_up };

// Board names and numbers: "GP3", "3", "LED", "GP26_A0", "A0", "P_23".
// Returns -1 for a name that is no pin.
int pin_by_name(const std::string &name);
// The pin's first board name ("GP3", "LED"), or "P_23" for unnamed pins.
const char *pin_name(int pin);

// Sets what `owner` drives onto the pin (one driver per owner and pin).
void pin_drive(int pin, const void *owner, Drive drive);
// The level of the pin's net: 0 or 1. A floating net keeps its last level.
int pin_level(int pin);
// Whether a strong driver holds the net at `level` (an LED to ground is lit
// while its pin is driven high, one to 3.3 V while driven low).
bool pin_driven(int pin, int level);
// Joins the nets of two pins: a wire.
void pin_connect(int a, int b);

// Called on every change of the pin's level or of whether it is driven;
// `pin` -1 watches every pin.
using PinWatch = std::function<void(int pin, int level, uint64_t t_ns)>;
void pin_watch(int pin, PinWatch watch);

// A pin as the chip sees it, for the control socket and views.
struct PinInfo {
    int level;
    bool output;
    bool open_drain;
    Drive pull;
    bool chip_drives; // the chip drives the net now
};
PinInfo pin_info(int pin);

// ---- time ----

// Runs fn on the stimulus thread at the given uptime (ns); in order of time.
void schedule(uint64_t at_ns, std::function<void()> fn);
// Waits on the host until the given uptime (ns).
void sleep_until_ns(uint64_t t_ns);

// ---- buses ----

// An I2C target at one address. The controller calls start() after the
// address byte (ack with true), then write() per byte it sends (ack with
// true) or read() per byte it receives (`last`: the controller will NACK it),
// and stop() at a STOP. A repeated START calls start() again.
class I2cTarget {
public:
    virtual ~I2cTarget() = default;
    virtual bool start(bool read) = 0;
    virtual bool write(uint8_t byte) = 0;
    virtual uint8_t read(bool last) = 0;
    virtual void stop() {}
};

// An SPI target behind a chip-select pin. select(true) when its chip-select
// goes active and select(false) when it goes inactive (on the thread that
// drives the pin), and exchange() per word clocked while it is active: `mosi` is what the
// controller sends (bits wide, 8 or 9), the result is the target's answer
// on MISO (ignored when drives_miso() is false; an undriven MISO reads 0).
class SpiTarget {
public:
    virtual ~SpiTarget() = default;
    virtual void select(bool selected) { (void)selected; }
    virtual uint16_t exchange(uint16_t mosi, int bits, int mode) = 0;
    virtual bool drives_miso() const { return true; }
};

struct I2cBus;
struct SpiBus;
// The board's buses by device name ("i2c0", "spi0"); null when unknown.
I2cBus *i2c_bus(const std::string &name);
SpiBus *spi_bus(const std::string &name);
// False when another target already answers at that address.
bool i2c_attach(I2cBus *bus, uint16_t address, I2cTarget *target);
void spi_attach(SpiBus *bus, SpiTarget *target, int cs_pin, int cs_active_level);
// Device-tree settings that the wiring file may change.
void i2c_set_frequency(I2cBus *bus, uint32_t hz);

// ---- the wiring file ----

class Part {
public:
    virtual ~Part() = default;
    // Called once the whole board is wired, before the firmware starts.
    virtual void start() {}
    // A control-socket command for this part; the reply line, or an error
    // message starting with "error".
    virtual std::string command(const std::vector<std::string> &args) {
        (void)args;
        return "error: this part takes no commands";
    }
};

// A part's table in the wiring file. Getters fail (with the file, the part
// and the key in the message) on a missing required key or a bad value.
class PartSetup {
public:
    // `table` is the part's TOML table (only the wiring loader knows its type).
    PartSetup(const void *table, const std::string &type, const std::string &name, const std::string &dir,
              const std::string &where);
    const std::string &type() const { return type_; }
    const std::string &name() const { return name_; }

    bool has(const char *key) const;
    int pin(const char *key);                 // required
    int pin_or(const char *key, int absent);  // optional
    int64_t integer(const char *key, int64_t absent, int64_t min, int64_t max);
    int64_t required_integer(const char *key, int64_t min, int64_t max);
    double number(const char *key, double absent);
    std::string string(const char *key, const std::string &absent);
    bool boolean(const char *key, bool absent);
    // An array of integers 0..255 or a string of hex digits.
    std::vector<uint8_t> bytes(const char *key);
    // A file path relative to the wiring file's folder; "" when absent.
    std::string path(const char *key);
    I2cBus *i2c(const char *key = "bus");
    SpiBus *spi(const char *key = "bus");
    // Structured settings: an array of arrays of numbers (a timeline such as
    // [[0.5, 1], [0.7, 0]]), an array of strings, a table of integers or of
    // strings (keys in file order). Absent keys give empty results.
    std::vector<std::vector<double>> rows(const char *key);
    std::vector<std::string> strings(const char *key);
    std::vector<std::pair<std::string, int64_t>> integer_table(const char *key);
    std::vector<std::pair<std::string, std::string>> string_table(const char *key);
    [[noreturn]] void fail(const std::string &message) const;

    std::vector<std::string> unused_keys() const;

private:
    const void *table_;
    std::string type_;
    std::string name_;
    std::string dir_;
    std::string where_;
    std::vector<std::string> used_;
    void use(const char *key);
};

using PartFactory = std::unique_ptr<Part> (*)(PartSetup &setup);

// The part a control command names; null when none has that name.
Part *part_by_name(const std::string &name);
// The parts of the wiring file in file order, for views of the board: type,
// name and the pins its table names ("GP14", "GP10 GP11").
struct PartEntry {
    std::string type;
    std::string name;
    std::string pins;
    Part *part;
};
std::vector<PartEntry> part_list();
// Every (type, factory) pair of sim/board/parts.def.
struct PartType {
    const char *type;
    PartFactory factory;
};
const std::vector<PartType> &part_types();

// ---- the tracer (--trace FILE.vcd) ----

// Opens the waveform file; signals are added before the first change.
bool trace_open(const char *path);
void trace_close();
bool trace_enabled();
// A named wire in the waveform (scope "board", e.g. "GP3" or "i2c0_scl");
// returns its handle, or -1 when not tracing or not chosen.
int trace_signal(const std::string &name);
// A level change of a signal at an uptime (ns). Changes may be given ahead
// of time (a bus transfer computes its waveform at its start); the file is
// written in time order.
void trace_change(int signal, int level, uint64_t t_ns);
// Which signals to record: names of pins and buses ("GP3", "i2c0", "spi0",
// "uart0"); empty records all.
void trace_choose(const std::vector<std::string> &names);
bool trace_chosen(const std::string &name);

// ---- start-up of the board's own pieces ----

void gpio_start();
void i2c_trace_setup();
void spi_trace_setup();
void uart_trace_setup();
void board_uart_start();
void trace_initial(int signal, int level);
// Writes the waveform's header: every signal is known by then.
void trace_start();
bool control_open(const char *path);

} // namespace sim

#define SIM_PART(type, factory) std::unique_ptr<sim::Part> factory(sim::PartSetup &setup);
#include "sim/board/parts.def"
#undef SIM_PART
