// The live view's picture of the board: what the firmware and the parts
// report (console output, kernel log, panel frames) and what the view samples
// (pins, LEDs, buttons, encoders), kept so that the firmware never waits for
// a page: every report is a short copy under the hub's lock, old output is
// overwritten in fixed rings, and only the newest frame of a panel is kept.
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/board/panel_observer.h"

namespace sim::view {

// The last `capacity` bytes of a stream, addressed by their position in the
// whole stream (positions carry on across a reset of the board).
class Ring {
public:
    explicit Ring(size_t capacity) : buf_(capacity) {}
    void append(const uint8_t *data, size_t len);
    uint64_t end() const { return end_; }
    uint64_t start() const { return end_ > buf_.size() ? end_ - buf_.size() : base_; }
    void set_base(uint64_t pos) { base_ = end_ = pos; }
    // Up to `max` bytes from *pos on (moved up to start() when older bytes
    // were overwritten); advances *pos.
    std::string read(uint64_t *pos, size_t max) const;

private:
    std::vector<uint8_t> buf_;
    uint64_t base_ = 0;
    uint64_t end_ = 0;
};

// A rectangle of a panel's glass; empty when w or h is 0.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    Rect joined(const Rect &o) const;
};

struct Panel {
    static constexpr int kept = 16; // changed areas remembered, one per frame

    std::string name;
    std::string type;
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::vector<uint8_t>> rgb; // newest frame, null before the first
    uint64_t seq = 0;                                // frames shown so far
    double shown_ms = 0;                             // when the newest was shown (epoch ms)
    Rect changed[kept];                              // frame k changed changed[k % kept]

    // What changed from frame `since` to the newest: the whole glass when
    // `since` is too old (or not one of this image's frames).
    Rect changed_since(uint64_t since) const;
};

class Hub : public PanelObserver {
public:
    static Hub &get();

    void panel_added(int glass, const std::string &name, const std::string &type, int width, int height) override;
    void panel_shown(int glass, const std::vector<uint8_t> &rgb) override;
    bool watching() const override { return clients_now.load(std::memory_order_relaxed) > 0; }
    void console_output(const uint8_t *data, size_t len);
    void log_output(const char *text, size_t len);

    // Samples pins, LEDs, buttons and encoders while a page is open.
    void start_sampler();
    // A page's event stream opens and closes; the last one to close lets go
    // of the buttons the pages held.
    void client_opened();
    void client_closed();
    void button_held(const std::string &name, bool held);

    std::mutex mu;
    std::condition_variable cv;
    uint64_t version = 0; // moves on every change under mu
    Ring console{128 * 1024};
    Ring log{64 * 1024};
    std::vector<Panel> panels;
    std::string board;    // the sampled state as JSON
    uint64_t board_seq = 0;
    int clients = 0;
    std::atomic<int> clients_now{0}; // `clients`, read without the lock
    int waiters = 0; // event streams waiting in wait_change()

private:
    void changed(); // with mu held
    void sampler();
    std::string sample() const;
    std::vector<std::string> held_;
};

// Waits on the hub for a change after `seen` (with mu held by `lock`), at
// most `ms`; returns the hub's version.
uint64_t wait_change(std::unique_lock<std::mutex> &lock, uint64_t seen, int ms);

// Epoch milliseconds, the page's own clock on the same machine.
double wall_ms();

std::string json_string(const std::string &text);
std::string base64(const std::string &bytes);

} // namespace sim::view
