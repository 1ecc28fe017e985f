// An LED on a pin, to ground (lit while the pin is driven high) or with
// `active = "low"` to 3.3 V (lit while driven low). Every change of what it
// shows goes to the kernel log: "led NAME on" / "led NAME off".
#include "sim/board/board.h"
#include "sim/sim.h"

namespace {

class Led : public sim::Part {
public:
    Led(const std::string &name, int pin, int active) : name_(name), pin_(pin), active_(active) {}

    void start() override {
        sim::pin_watch(pin_, [this](int, int, uint64_t) {
            int lit = sim::pin_driven(pin_, active_) ? 1 : 0;
            if (lit != lit_) {
                lit_ = lit;
                sim::log_line("led %s %s", name_.c_str(), lit ? "on" : "off");
            }
        });
    }

    std::string command(const std::vector<std::string> &args) override {
        if (args.size() == 1 && args[0] == "state") {
            return sim::pin_driven(pin_, active_) ? "on" : "off";
        }
        return "error: the led command is state";
    }

private:
    std::string name_;
    int pin_;
    int active_;
    int lit_ = 0;
};

} // namespace

std::unique_ptr<sim::Part> make_led(sim::PartSetup &setup) {
    int pin = setup.pin("pin");
    std::string active = setup.string("active", "high");
    if (active != "high" && active != "low") {
        setup.fail("'active' must be \"high\" or \"low\"");
    }
    return std::make_unique<Led>(setup.name(), pin, active == "high" ? 1 : 0);
}
