// The frame clock of the board's panels: a host thread that ends a frame of
// every panel 60 times a second, and the last frame at exit.
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/board/panels.h"

namespace sim {

namespace {

std::mutex frames_lock;
std::vector<std::function<void()>> frames;
std::vector<std::function<void()>> reports;
bool frame_thread_started;

void frame_thread() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
        std::lock_guard<std::mutex> g(frames_lock);
        for (auto &f : frames) {
            f();
        }
    }
}

} // namespace

void panel_add(std::function<void()> end_frame, std::function<void()> report) {
    std::lock_guard<std::mutex> g(frames_lock);
    frames.push_back(std::move(end_frame));
    if (report) {
        reports.push_back(std::move(report));
    }
    if (!frame_thread_started) {
        frame_thread_started = true;
        std::thread(frame_thread).detach();
    }
}

namespace {
std::string png_option;
}

const std::string &panel_png_option() { return png_option; }
void set_panel_png_option(const std::string &path) { png_option = path; }

void panels_flush() {
    std::lock_guard<std::mutex> g(frames_lock);
    for (auto &f : frames) {
        f();
    }
    for (auto &r : reports) {
        r();
    }
}

} // namespace sim
