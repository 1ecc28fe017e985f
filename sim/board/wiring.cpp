// The wiring file (--wiring FILE, TOML): the parts attached to the board's
// pins and buses, the buses' device-tree settings and the traced signals.
//
//   [[part]]                 one table per part; `type` picks the part
//   type = "button"          (sim/board/parts.def lists them), `name` names
//   name = "A"               it for the control socket (default: the type,
//   pin = "GP14"             numbered from the second on); the other keys
//                            are the part's own settings
//   [i2c0]  frequency = 400000
//   [uart0] link = "loopback" | "pty" | "none", baudrate, parity, stop_bits
//   [trace] signals = ["GP14", "i2c0", "spi0", "uart0"]
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <stdexcept>
#include <toml++/toml.h>

#include "sim/board/board.h"
#include "sim/sim.h"

namespace sim {
// Reads the TOML wiring file and turns it into live parts, bus settings and a choice of traced
// signals. board_wire() runs load(), which wraps each table in a PartSetup and hands it to a part
// factory or a bus setup; the typed getters of PartSetup note each key they are asked for, so that
// a key nobody read can be refused afterwards. Errors travel as exceptions up to board_wire(),
// which prints them and returns false. Finished parts collect in `parts` and `entries`, which the
// lookups read. board_start() has to follow board_wire(), since it starts the parts present at
// that moment.
void uart_board_setup(PartSetup &setup);
}

namespace {

// Its text already begins with file and line, so board_wire() prints it without adding the path;
// other exceptions get the path put in front.
struct WiringError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Owns the parts, in the order of their [[part]] tables, which is also the order board_start()
// starts them in. The raw pointers in `entries` stay valid when this vector grows, because only
// the unique_ptrs move.
std::vector<std::pair<std::string, std::unique_ptr<sim::Part>>> parts;
std::vector<sim::PartEntry> entries; // beside `parts`, in the same order

// The pins a part's table names under "pin" or "pins".
std::string pins_named(const toml::table &t) {
    // With pins = ["GP2", "GP3"] the result is "GP2 GP3". Only strings are picked up; a pin
    // written as a number adds nothing, and no name is checked here.
    std::string out;
    if (auto pin = t["pin"].value<std::string>()) {
        out = *pin;
    }
    if (const toml::array *a = t["pins"].as_array()) {
        for (const toml::node &n : *a) {
            if (auto pin = n.value<std::string>()) {
                out += (out.empty() ? "" : " ") + *pin;
            }
        }
    }
    return out;
}

// PartSetup carries its table as an untyped pointer, so the pointer given to its constructor must
// really be that of a toml::table.
const toml::table &tab(const void *p) { return *(const toml::table *)p; }

std::string where_of(const toml::node &n, const std::string &file) {
    return file + ":" + std::to_string(n.source().begin.line);
}

} // namespace

namespace sim {

// The list is built on the first call: SIM_PART turns each line of parts.def into a type name with
// its factory, so a type added there is known to load() without a change here.
const std::vector<PartType> &part_types() {
    static const std::vector<PartType> types = {
#define SIM_PART(type, factory) {type, factory},
#include "sim/board/parts.def"
#undef SIM_PART
    };
    return types;
}

// Returns a copy of the list, but the part pointers in it still refer to objects owned by `parts`.
std::vector<PartEntry> part_list() { return entries; }

// Gives null for an unknown name. load() relies on that to refuse duplicates, which is why the
// first match is the only one.
Part *part_by_name(const std::string &name) {
    for (auto &p : parts) {
        if (p.first == name) {
            return p.second.get();
        }
    }
    return nullptr;
}

// `where` is the "file:line" that fail() puts in front of messages; `dir` is empty or ends in a
// slash, as path() joins it without adding one. The table is not copied and must outlive this
// object.
PartSetup::PartSetup(const void *table, const std::string &type, const std::string &name, const std::string &dir,
                     const std::string &where)
    : table_(table), type_(type), name_(name), dir_(dir), where_(where) {}

// A key is noted even when the table lacks it, and noting it twice does no harm.
void PartSetup::use(const char *key) { used_.push_back(key); }

// Does not return: the throw ends the getter or factory, so callers go on to use the checked value
// without an else branch. A message reads like "board.toml:7: A: needs 'pin', a pin".
void PartSetup::fail(const std::string &message) const {
    throw WiringError(where_ + ": " + (name_.empty() ? type_ : name_) + ": " + message);
}

// Does not count as reading the key. A factory that tests a key with has() must also fetch it, or
// check_all_used() reports it as unknown.
bool PartSetup::has(const char *key) const { return tab(table_).contains(key); }

// `absent` is returned unchecked, so a caller can pass -1 to learn that an optional pin was left
// out. A key that is present but names no pin is an error instead.
int PartSetup::pin_or(const char *key, int absent) {
    use(key);
    const toml::node *n = tab(table_).get(key);
    if (!n) {
        return absent;
    }
    int pin = -1;
    if (auto s = n->value<std::string>()) {
        pin = pin_by_name(*s);
    } else if (auto i = n->value<int64_t>()) {
        // The range is tested on the 64-bit value, before the cast, so a huge number cannot wrap
        // round to a valid pin.
        pin = *i >= 0 && *i < pin_count ? (int)*i : -1;
    }
    if (pin < 0) {
        fail(std::string("'") + key + "' is no pin of the board (GP0 to GP28, LED, A0 to A2 or P_00 to P_29)");
    }
    return pin;
}

int PartSetup::pin(const char *key) {
    // Tested first because pin_or() would quietly return its -1 for a missing key.
    if (!has(key)) {
        fail(std::string("needs '") + key + "', a pin");
    }
    return pin_or(key, -1);
}

// Both limits are inclusive and apply to values from the file; the default is returned as it is.
// The exact read refuses 5.0 or true where 5 is meant.
int64_t PartSetup::integer(const char *key, int64_t absent, int64_t min, int64_t max) {
    use(key);
    const toml::node *n = tab(table_).get(key);
    if (!n) {
        return absent;
    }
    auto v = n->value_exact<int64_t>();
    if (!v || *v < min || *v > max) {
        fail(std::string("'") + key + "' must be an integer from " + std::to_string(min) + " to " +
             std::to_string(max));
    }
    return *v;
}

int64_t PartSetup::required_integer(const char *key, int64_t min, int64_t max) {
    if (!has(key)) {
        fail(std::string("needs '") + key + "'");
    }
    // The default 0 cannot come back, since the key is known to exist; it therefore need not lie
    // between min and max.
    return integer(key, 0, min, max);
}

double PartSetup::number(const char *key, double absent) {
    use(key);
    const toml::node *n = tab(table_).get(key);
    if (!n) {
        return absent;
    }
    // The converting read lets a whole number such as 3 stand for 3.0, unlike the exact reads of
    // the integer, string and boolean getters.
    auto v = n->value<double>();
    if (!v) {
        fail(std::string("'") + key + "' must be a number");
    }
    return *v;
}

std::string PartSetup::string(const char *key, const std::string &absent) {
    use(key);
    const toml::node *n = tab(table_).get(key);
    if (!n) {
        return absent;
    }
    auto v = n->value_exact<std::string>();
    if (!v) {
        fail(std::string("'") + key + "' must be a string");
    }
    return *v;
}

bool PartSetup::boolean(const char *key, bool absent) {
    use(key);
    const toml::node *n = tab(table_).get(key);
    if (!n) {
        return absent;
    }
    auto v = n->value_exact<bool>();
    if (!v) {
        fail(std::string("'") + key + "' must be true or false");
    }
    return *v;
}

// Takes two spellings: "A0:1F 03" and [160, 31, 3] both give the bytes 160, 31, 3. A missing key
// gives an empty vector, the same as an empty string or array.
std::vector<uint8_t> PartSetup::bytes(const char *key) {
    use(key);
    std::vector<uint8_t> out;
    const toml::node *n = tab(table_).get(key);
    if (!n) {
        return out;
    }
    if (auto s = n->value_exact<std::string>()) {
        std::string hex;
        for (char c : *s) {
            // Separators are dropped before pairing, so they may stand anywhere. The cast matters
            // because isspace() is undefined for negative char values.
            if (!isspace((unsigned char)c) && c != ':') {
                hex += c;
            }
        }
        // Must precede the conversion: strtoul() would turn a bad pair into a number without
        // complaint, and an odd count would leave a lone digit at the end.
        if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            fail(std::string("'") + key + "' must be hex digits in pairs");
        }
        for (size_t i = 0; i < hex.size(); i += 2) {
            out.push_back((uint8_t)strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
        }
        return out;
    }
    const toml::array *a = n->as_array();
    if (!a) {
        fail(std::string("'") + key + "' must be an array of bytes or a string of hex digits");
    }
    for (const toml::node &e : *a) {
        auto v = e.value_exact<int64_t>();
        // Checked before narrowing, as 256 would otherwise become 0.
        if (!v || *v < 0 || *v > 255) {
            fail(std::string("'") + key + "' must hold integers from 0 to 255");
        }
        out.push_back((uint8_t)*v);
    }
    return out;
}

// Relative paths are taken from the wiring file's directory, not the working directory: "img.bin"
// in cfg/board.toml gives "cfg/img.bin". An empty result means the setting is missing or empty,
// and is not joined to the directory.
std::string PartSetup::path(const char *key) {
    std::string p = string(key, "");
    if (p.empty() || p[0] == '/') {
        return p;
    }
    return dir_ + p;
}

// Without the key the part lands on i2c0. An unknown name throws, so callers need no null check.
I2cBus *PartSetup::i2c(const char *key) {
    std::string name = string(key, "i2c0");
    I2cBus *bus = i2c_bus(name);
    if (!bus) {
        fail("no I2C bus '" + name + "' (the board has i2c0)");
    }
    return bus;
}

SpiBus *PartSetup::spi(const char *key) {
    std::string name = string(key, "spi0");
    SpiBus *bus = spi_bus(name);
    if (!bus) {
        fail("no SPI bus '" + name + "' (the board has spi0)");
    }
    return bus;
}

// Rows may differ in length or be empty; a caller that needs a fixed number of columns has to
// check that itself.
std::vector<std::vector<double>> PartSetup::rows(const char *key) {
    use(key);
    std::vector<std::vector<double>> out;
    const toml::node *n = tab(table_).get(key);
    if (!n) {
        return out;
    }
    const toml::array *a = n->as_array();
    if (!a) {
        fail(std::string("'") + key + "' must be an array of arrays of numbers");
    }
    for (const toml::node &row : *a) {
        const toml::array *r = row.as_array();
        if (!r) {
            fail(std::string("'") + key + "' must be an array of arrays of numbers");
        }
        std::vector<double> values;
        for (const toml::node &e : *r) {
            auto v = e.value<double>();
            if (!v) {
                fail(std::string("'") + key + "' must hold numbers only");
            }
            values.push_back(*v);
        }
        out.push_back(values);
    }
    return out;
}

std::vector<std::string> PartSetup::strings(const char *key) {
    use(key);
    std::vector<std::string> out;
    const toml::node *n = tab(table_).get(key);
    if (!n) {
        return out;
    }
    const toml::array *a = n->as_array();
    if (!a) {
        fail(std::string("'") + key + "' must be an array of strings");
    }
    for (const toml::node &e : *a) {
        auto v = e.value_exact<std::string>();
        if (!v) {
            fail(std::string("'") + key + "' must be an array of strings");
        }
        out.push_back(*v);
    }
    return out;
}

std::vector<std::pair<std::string, int64_t>> PartSetup::integer_table(const char *key) {
    use(key);
    std::vector<std::pair<std::string, int64_t>> out;
    const toml::node *n = tab(table_).get(key);
    if (!n) {
        return out;
    }
    const toml::table *t = n->as_table();
    if (!t) {
        fail(std::string("'") + key + "' must be a table of integers");
    }
    // toml++ keeps a table sorted by key, so the pairs come out in key order, not in file order: b
    // = 1, a = 2 yields a, then b.
    for (auto &&[k, v] : *t) {
        auto i = v.value_exact<int64_t>();
        if (!i) {
            fail(std::string("'") + key + "." + std::string(k.str()) + "' must be an integer");
        }
        out.emplace_back(std::string(k.str()), *i);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> PartSetup::string_table(const char *key) {
    use(key);
    std::vector<std::pair<std::string, std::string>> out;
    const toml::node *n = tab(table_).get(key);
    if (!n) {
        return out;
    }
    const toml::table *t = n->as_table();
    if (!t) {
        fail(std::string("'") + key + "' must be a table of strings");
    }
    for (auto &&[k, v] : *t) {
        auto s = v.value_exact<std::string>();
        if (!s) {
            fail(std::string("'") + key + "." + std::string(k.str()) + "' must be a string");
        }
        out.emplace_back(std::string(k.str()), *s);
    }
    return out;
}

// Compares the table with the keys noted by use(). "type" and "name" are exempt because load()
// reads them straight from the table.
std::vector<std::string> PartSetup::unused_keys() const {
    std::vector<std::string> out;
    for (auto &&[k, v] : tab(table_)) {
        (void)v;
        std::string key(k.str());
        bool used = key == "type" || key == "name";
        for (const std::string &u : used_) {
            used = used || u == key;
        }
        if (!used) {
            out.push_back(key);
        }
    }
    return out;
}

namespace {

// Call it after the settings have been read, since any key not yet asked for counts as unknown.
// This is what catches a misspelt setting that would otherwise silently leave the default in
// force. Only the first such key is reported.
void check_all_used(PartSetup &setup) {
    std::vector<std::string> unused = setup.unused_keys();
    if (!unused.empty()) {
        setup.fail("unknown setting '" + unused[0] + "'");
    }
}

void load(const std::string &file) {
    toml::table root;
    try {
        root = toml::parse_file(file);
    } catch (const toml::parse_error &e) {
        // Rethrown so that syntax errors carry the same "file:line: message" form as the errors
        // found later.
        throw WiringError(file + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description()));
    }
    size_t slash = file.rfind('/');
    // Keeps the trailing slash: "cfg/board.toml" gives "cfg/", and a bare "board.toml" gives an
    // empty string.
    std::string dir = slash == std::string::npos ? "" : file.substr(0, slash + 1);
    std::map<std::string, int> counts;
    // Sections arrive in key order, wherever they stand in the file: i2c0, part, trace, uart0. The
    // I2C frequency is thus set before any part is built. The parts themselves are an array and
    // keep their file order.
    for (auto &&[k, v] : root) {
        std::string key(k.str());
        std::string where = where_of(v, file);
        if (key == "part") {
            const toml::array *a = v.as_array();
            // This check is what allows as_table() to be dereferenced unchecked in the loop below.
            if (!a || !a->is_array_of_tables()) {
                throw WiringError(where + ": 'part' must be written as [[part]] tables");
            }
            for (const toml::node &n : *a) {
                const toml::table &t = *n.as_table();
                std::string pw = where_of(n, file);
                auto type = t["type"].value<std::string>();
                if (!type) {
                    throw WiringError(pw + ": a part needs a 'type'");
                }
                PartFactory factory = nullptr;
                for (const PartType &pt : part_types()) {
                    if (*type == pt.type) {
                        factory = pt.factory;
                    }
                }
                if (!factory) {
                    std::string known;
                    for (const PartType &pt : part_types()) {
                        known += known.empty() ? "" : ", ";
                        known += pt.type;
                    }
                    throw WiringError(pw + ": unknown part type '" + *type + "' (known: " + known + ")");
                }
                // Named parts count too: after a button named "A", an unnamed second button
                // becomes "button2", while an unnamed first one is just "button".
                int count = ++counts[*type];
                std::string name = t["name"].value_or(count == 1 ? *type : *type + std::to_string(count));
                // Also catches a generated name that an earlier part was given explicitly, such as
                // "button2".
                if (part_by_name(name)) {
                    throw WiringError(pw + ": a second part named '" + name + "'");
                }
                // Points into `root`, which is gone when load() returns, so a factory must copy
                // the values it needs and not keep the setup.
                PartSetup setup(&t, *type, name, dir, pw);
                std::unique_ptr<Part> part = factory(setup);
                check_all_used(setup);
                // Recorded only once the factory and the key check have passed. The entry has to
                // be made before the move, which leaves `part` null.
                entries.push_back({*type, name, pins_named(t), part.get()});
                parts.emplace_back(name, std::move(part));
            }
        } else if (key == "i2c0") {
            if (!v.as_table()) {
                throw WiringError(where + ": [i2c0] must be a table");
            }
            PartSetup setup(v.as_table(), "i2c0", "i2c0", dir, where);
            // The limits, 1000 to 1000000, also make the cast to 32 bits lossless.
            i2c_set_frequency(i2c_bus("i2c0"), (uint32_t)setup.integer("frequency", 100000, 1000, 1000000));
            check_all_used(setup);
        } else if (key == "uart0") {
            if (!v.as_table()) {
                throw WiringError(where + ": [uart0] must be a table");
            }
            PartSetup setup(v.as_table(), "uart0", "uart0", dir, where);
            uart_board_setup(setup);
            check_all_used(setup);
        } else if (key == "trace") {
            if (!v.as_table()) {
                throw WiringError(where + ": [trace] must be a table");
            }
            PartSetup setup(v.as_table(), "trace", "trace", dir, where);
            std::vector<std::string> signals = setup.strings("signals");
            for (const std::string &s : signals) {
                if (pin_by_name(s) < 0 && s != "i2c0" && s != "spi0" && s != "uart0") {
                    setup.fail("'" + s + "' is no pin or bus of the board");
                }
            }
            // Reached only when each name has proved to be a pin or one of the three buses.
            trace_choose(signals);
            check_all_used(setup);
        } else {
            throw WiringError(where + ": unknown section '" + key + "' (part, i2c0, uart0, trace)");
        }
    }
}

} // namespace

bool board_wire(const char *wiring_path) {
    // Running without a wiring file is valid: no parts are attached and the call succeeds.
    if (!wiring_path || !*wiring_path) {
        return true;
    }
    try {
        load(wiring_path);
    } catch (const WiringError &e) {
        fprintf(stderr, "tazmel: wiring %s\n", e.what());
        return false;
    } catch (const std::exception &e) {
        fprintf(stderr, "tazmel: wiring %s: %s\n", wiring_path, e.what());
        return false;
    }
    return true;
}

// Wiring must be finished by now: factories such as the wire's join pins into nets while the file
// is loaded, and the levels read here depend on those nets.
void board_start() {
    gpio_start();
    // Traced pins follow their nets; buses and parts add their lines.
    for (int pin = 0; pin < pin_count; pin++) {
        const char *name = pin_name(pin);
        if (!trace_chosen(name)) {
            continue;
        }
        int sig = trace_signal(name);
        trace_initial(sig, pin_level(pin));
        // The signal number is captured by value because the callback outlives this pass of the
        // loop. The starting level is recorded first, so later changes have something to follow.
        pin_watch(pin, [sig](int, int level, uint64_t t) { trace_change(sig, level, t); });
    }
    i2c_trace_setup();
    spi_trace_setup();
    uart_trace_setup();
    board_uart_start();
    for (auto &p : parts) {
        p.second->start();
    }
    // Comes last, after the pins, buses and parts have had their chance to register signals.
    trace_start();
}

} // namespace sim
