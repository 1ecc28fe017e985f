// A wire joining pins into one net: `pins = ["GP2", "GP3"]` (a loopback).
#include "sim/board/board.h"

namespace {
class Wire : public sim::Part {};
} // namespace

std::unique_ptr<sim::Part> make_wire(sim::PartSetup &setup) {
    std::vector<std::string> names = setup.strings("pins");
    if (names.size() < 2) {
        setup.fail("'pins' must name at least two pins");
    }
    int first = -1;
    for (const std::string &n : names) {
        int pin = sim::pin_by_name(n);
        if (pin < 0) {
            setup.fail("'" + n + "' is no pin of the board");
        }
        if (first < 0) {
            first = pin;
        } else {
            sim::pin_connect(first, pin);
        }
    }
    return std::make_unique<Wire>();
}
