// A quadrature rotary encoder with its common contact to ground: channels A
// and B (`pins = ["GP10", "GP11"]`) are open between detents' contacts and
// pull the pin low while closed, so the firmware's pull-ups give the levels.
// At rest both are open (high). One detent clockwise steps A ahead of B
// through the four quarter steps; anticlockwise B leads. Turns come from
// `timeline = [[time, detents], ...]` (seconds of uptime, negative detents
// anticlockwise) or from the control socket: `part NAME turn N`. Quarter
// steps are `step_ms` apart (default 2).
#include <mutex>

#include "sim/board/board.h"
#include "sim/sim.h"

namespace {

class Encoder : public sim::Part {
public:
    Encoder(const std::string &name, int a, int b, double step_ms, std::vector<std::vector<double>> timeline)
        : name_(name), a_(a), b_(b), step_ns_((uint64_t)(step_ms * 1e6)), timeline_(std::move(timeline)) {}

    void start() override {
        for (const auto &row : timeline_) {
            int detents = (int)row[1];
            sim::schedule((uint64_t)(row[0] * 1e9), [this, detents] { turn(detents); });
        }
    }

    std::string command(const std::vector<std::string> &args) override {
        if (args.size() == 2 && args[0] == "turn") {
            char *end = nullptr;
            long n = strtol(args[1].c_str(), &end, 10);
            if (end == args[1].c_str() || *end || n < -10000 || n > 10000) {
                return "error: turn takes a number of detents";
            }
            uint64_t t = sim::uptime_ns();
            std::lock_guard<std::mutex> g(mu_);
            queue_turn(t, (int)n);
            return "ok";
        }
        if (args.size() == 1 && args[0] == "detents") {
            std::lock_guard<std::mutex> g(mu_);
            return std::to_string(detents_);
        }
        return "error: encoder commands are turn N and detents";
    }

private:
    void turn(int detents) {
        std::lock_guard<std::mutex> g(mu_);
        queue_turn(sim::uptime_ns(), detents);
    }

    // Schedules the quarter steps after any turn still in progress.
    void queue_turn(uint64_t now, int detents) {
        uint64_t t = busy_until_ > now ? busy_until_ : now;
        int dir = detents < 0 ? -1 : 1;
        for (int d = 0; d < detents * dir; d++) {
            for (int q = 0; q < 4; q++) {
                t += step_ns_;
                sim::schedule(t, [this, dir] { quarter(dir); });
            }
        }
        busy_until_ = t;
    }

    // Gray sequence of (A, B) closed contacts from rest, clockwise.
    void quarter(int dir) {
        static const uint8_t closed[4] = {0, 2, 3, 1}; // bit 1: A closed, bit 0: B closed
        std::lock_guard<std::mutex> g(mu_);
        phase_ = (phase_ + (dir > 0 ? 1 : 3)) % 4;
        if (phase_ == 0) {
            detents_ += dir;
        }
        uint8_t c = closed[phase_];
        sim::pin_drive(a_, this, (c & 2) ? sim::Drive::low : sim::Drive::none);
        sim::pin_drive(b_, this, (c & 1) ? sim::Drive::low : sim::Drive::none);
    }

    std::string name_;
    int a_, b_;
    uint64_t step_ns_;
    std::vector<std::vector<double>> timeline_;
    std::mutex mu_;
    int phase_ = 0;
    long detents_ = 0;
    uint64_t busy_until_ = 0;
};

} // namespace

std::unique_ptr<sim::Part> make_encoder(sim::PartSetup &setup) {
    std::vector<std::string> names = setup.strings("pins");
    if (names.size() != 2) {
        setup.fail("'pins' must name channel A and channel B");
    }
    int a = sim::pin_by_name(names[0]), b = sim::pin_by_name(names[1]);
    if (a < 0 || b < 0 || a == b) {
        setup.fail("'pins' must name two different pins of the board");
    }
    double step_ms = setup.number("step_ms", 2.0);
    if (step_ms < 0.1 || step_ms > 1000) {
        setup.fail("'step_ms' must be from 0.1 to 1000");
    }
    std::vector<std::vector<double>> timeline = setup.rows("timeline");
    for (const auto &row : timeline) {
        if (row.size() != 2 || row[0] < 0) {
            setup.fail("'timeline' rows are [time, detents]");
        }
    }
    return std::make_unique<Encoder>(setup.name(), a, b, step_ms, std::move(timeline));
}
