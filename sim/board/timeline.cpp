// The board's stimulus thread: functions scheduled at an uptime (timelines
// of buttons and encoders) run here in order of time.
#include <time.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "sim/board/board.h"
#include "sim/sim.h"

namespace {

// Detached threads wait on these until the process ends, so it is never
// destroyed: a program that leaves through exit() must not tear down a
// condition variable a thread still waits on (that hangs the exit).
std::mutex &mu = *new std::mutex;
std::condition_variable &cv = *new std::condition_variable;
std::multimap<uint64_t, std::function<void()>> due;
bool started;

void stimulus_thread() {
    std::unique_lock<std::mutex> g(mu);
    for (;;) {
        if (due.empty()) {
            cv.wait(g);
            continue;
        }
        auto first = due.begin();
        uint64_t now = sim::uptime_ns();
        if (first->first > now) {
            cv.wait_for(g, std::chrono::nanoseconds(first->first - now));
            continue;
        }
        std::function<void()> fn = std::move(first->second);
        due.erase(first);
        g.unlock();
        fn();
        g.lock();
    }
}

} // namespace

namespace sim {

void schedule(uint64_t at_ns, std::function<void()> fn) {
    std::lock_guard<std::mutex> g(mu);
    due.emplace(at_ns, std::move(fn));
    if (!started) {
        started = true;
        std::thread(stimulus_thread).detach();
    }
    cv.notify_all();
}

void sleep_until_ns(uint64_t t_ns) {
    uint64_t now = uptime_ns();
    if (t_ns <= now) {
        return;
    }
    uint64_t target = host_now_ns() + (t_ns - now);
    timespec ts = {(time_t)(target / 1000000000ull), (long)(target % 1000000000ull)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

} // namespace sim
