// Kernel timers of the board simulator. One host thread keeps the active
// timers and calls each expiry function in interrupt context when it is due.
#include <zephyr/kernel.h>

#include <pthread.h>
#include <time.h>

#include "sim/sim.h"

namespace sim {
// Starting a timer links it into a shared list under the kernel lock and signals a condition
// variable. One detached thread then rescans the list, sleeps until the earliest deadline and
// delivers one expiry per pass. Deadlines are absolute uptime ticks, converted to host nanoseconds
// for the timed wait. Expiry functions run on that thread and stop functions on the caller's, both
// after the lock is released.
pthread_mutex_t *kernel_mutex();
}

namespace {

pthread_cond_t timer_cond;
k_timer *active_head;   // unordered list of active timers; few exist
uint64_t start_tick_ns;

constexpr uint64_t ns_per_tick = 1000000000ull / CONFIG_SYS_CLOCK_TICKS_PER_SEC;

void unlink(k_timer *timer) {
    for (k_timer **p = &active_head; *p; p = &(*p)->next_active) {
        if (*p == timer) {
            *p = timer->next_active;
            timer->next_active = nullptr;
            return;
        }
    }
}

uint64_t ticks_of(k_timeout_t t) {
    if (t.ticks <= K_TIMEOUT_ABS_BASE) {
        // An absolute time t arrives encoded as K_TIMEOUT_ABS_BASE - t, and the same subtraction
        // recovers it. At uptime 480 an encoded 500 gives 20 ticks to wait; a time already past
        // gives 0.
        uint64_t abs = (uint64_t)(K_TIMEOUT_ABS_BASE - t.ticks);
        uint64_t now = (uint64_t)k_uptime_ticks();
        return abs > now ? abs - now : 0;
    }
    return t.ticks < 0 ? 0 : (uint64_t)t.ticks;
}

void *timer_thread(void *) {
    sim::kernel_lock();
    for (;;) {
        k_timer *due = nullptr;
        uint64_t earliest = UINT64_MAX;
        for (k_timer *t = active_head; t; t = t->next_active) {
            if (t->deadline < earliest) {
                earliest = t->deadline;
                due = t;
            }
        }
        if (!due) {
            pthread_cond_wait(&timer_cond, sim::kernel_mutex());
            continue;
        }
        uint64_t now = (uint64_t)k_uptime_ticks();
        if (now < earliest) {
            uint64_t ns = start_tick_ns + earliest * ns_per_tick;
            timespec ts = {(time_t)(ns / 1000000000ull), (long)(ns % 1000000000ull)};
            // The mutex is free during the wait and a timer started meanwhile may be due sooner,
            // so each wake-up rescans the list instead of reusing this deadline.
            pthread_cond_timedwait(&timer_cond, sim::kernel_mutex(), &ts);
            continue;
        }
        if (due->period) {
            // A late expiry is delivered once; the period keeps its phase.
            do {
                // With deadline 100, period 10 and now 125, this steps over 110 and 120 to 130,
                // and status rises by one, not three.
                due->deadline += due->period;
            } while (due->deadline <= now);
        } else {
            due->active = false;
            unlink(due);
        }
        due->status++;
        k_timer_expiry_t fn = due->expiry_fn;
        // The expiry function may start or stop timers, which takes the kernel lock, so it is
        // called with the lock released.
        sim::kernel_unlock();
        if (fn) {
            sim::IsrScope isr;
            fn(due);
        }
        sim::kernel_lock();
    }
    return nullptr;
}

} // namespace

namespace sim {

void timer_thread_start() {
    pthread_condattr_t ca;
    pthread_condattr_init(&ca);
    // A condition variable's timed wait uses the realtime clock by default, but these deadlines
    // are built on the monotonic one.
    pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
    pthread_cond_init(&timer_cond, &ca);
    // Host time of tick 0, reckoned back from now by the ticks already elapsed.
    start_tick_ns = host_now_ns() - (uint64_t)k_uptime_ticks() * ns_per_tick;
    pthread_t thread;
    pthread_create(&thread, nullptr, timer_thread, nullptr);
    pthread_detach(thread);
}

} // namespace sim

extern "C" {

void k_timer_init(struct k_timer *timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn) {
    timer->expiry_fn = expiry_fn;
    timer->stop_fn = stop_fn;
    timer->deadline = 0;
    timer->period = 0;
    timer->status = 0;
    timer->active = false;
    timer->next_active = nullptr;
    timer->user_data = nullptr;
}

void k_timer_start(struct k_timer *timer, k_timeout_t duration, k_timeout_t period) {
    uint64_t now = (uint64_t)k_uptime_ticks();
    sim::kernel_lock();
    if (timer->active) {
        unlink(timer);
    }
    timer->deadline = now + ticks_of(duration);
    timer->period = period.ticks == K_TICKS_FOREVER ? 0 : ticks_of(period);
    timer->status = 0;
    timer->active = true;
    timer->next_active = active_head;
    active_head = timer;
    pthread_cond_signal(&timer_cond);
    sim::kernel_unlock();
}

void k_timer_stop(struct k_timer *timer) {
    sim::kernel_lock();
    bool was_active = timer->active;
    if (was_active) {
        timer->active = false;
        // The thread needs no signal here: at worst it wakes at the old deadline, no longer finds
        // this timer and waits again.
        unlink(timer);
    }
    sim::kernel_unlock();
    if (was_active && timer->stop_fn) {
        timer->stop_fn(timer);
    }
}

uint32_t k_timer_status_get(struct k_timer *timer) {
    sim::kernel_lock();
    uint32_t s = timer->status;
    timer->status = 0;
    sim::kernel_unlock();
    return s;
}

k_ticks_t k_timer_remaining_ticks(const struct k_timer *timer) {
    sim::kernel_lock();
    k_ticks_t r = 0;
    if (timer->active) {
        uint64_t now = (uint64_t)k_uptime_ticks();
        r = timer->deadline > now ? (k_ticks_t)(timer->deadline - now) : 0;
    }
    sim::kernel_unlock();
    return r;
}

} // extern "C"
