// A push button between a pin and ground (`to = "vcc"`: 3.3 V). Pressed, it
// holds the pin there; released, it leaves the pin to its pull. Presses come
// from `timeline = [[press, release], ...]` in seconds of uptime, or from the
// control socket: `part NAME press`, `part NAME release`, `part NAME state`.
#include <mutex>

#include "sim/board/board.h"
#include "sim/sim.h"

namespace {

class Button : public sim::Part {
public:
    Button(const std::string &name, int pin, bool to_vcc, std::vector<std::vector<double>> timeline)
        : name_(name), pin_(pin), to_vcc_(to_vcc), timeline_(std::move(timeline)) {}

    void start() override {
        for (const auto &row : timeline_) {
            if (row[0] <= 0) {
                set(true); // held from power-up, before the firmware looks
            } else {
                sim::schedule((uint64_t)(row[0] * 1e9), [this] { set(true); });
            }
            sim::schedule((uint64_t)(row[1] * 1e9), [this] { set(false); });
        }
    }

    std::string command(const std::vector<std::string> &args) override {
        if (args.size() == 1 && (args[0] == "press" || args[0] == "release")) {
            set(args[0] == "press");
            return "ok";
        }
        if (args.size() == 1 && args[0] == "state") {
            std::lock_guard<std::mutex> g(mu_);
            return pressed_ ? "pressed" : "released";
        }
        return "error: button commands are press, release and state";
    }

private:
    void set(bool pressed) {
        {
            std::lock_guard<std::mutex> g(mu_);
            if (pressed == pressed_) {
                return;
            }
            pressed_ = pressed;
        }
        sim::log_line("button %s %s", name_.c_str(), pressed ? "pressed" : "released");
        sim::pin_drive(pin_, this, pressed ? (to_vcc_ ? sim::Drive::high : sim::Drive::low) : sim::Drive::none);
    }

    std::string name_;
    int pin_;
    bool to_vcc_;
    std::vector<std::vector<double>> timeline_;
    std::mutex mu_;
    bool pressed_ = false;
};

} // namespace

std::unique_ptr<sim::Part> make_button(sim::PartSetup &setup) {
    int pin = setup.pin("pin");
    std::string to = setup.string("to", "gnd");
    if (to != "gnd" && to != "vcc") {
        setup.fail("'to' must be \"gnd\" or \"vcc\"");
    }
    std::vector<std::vector<double>> timeline = setup.rows("timeline");
    for (const auto &row : timeline) {
        if (row.size() != 2 || row[0] < 0 || row[1] < row[0]) {
            setup.fail("'timeline' rows are [press, release] times in seconds, release not before press");
        }
    }
    return std::make_unique<Button>(setup.name(), pin, to == "vcc", std::move(timeline));
}
