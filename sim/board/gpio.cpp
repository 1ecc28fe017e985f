// The chip's GPIO bank (gpio0, 30 pins) and the nets the pins sit on. Each
// net's level is resolved from every driver on it: the chip's output and
// pulls, and the parts of the wiring file. Level changes are passed to the
// pin watchers at once and, for pins with edge interrupts enabled, to the
// interrupt thread, which calls the registered callbacks in interrupt
// context. The status LED on GPIO 25 logs every change it shows.
#include <zephyr/drivers/gpio.h>
#include <zephyr/kernel.h>

#include <ctype.h>
#include <stdlib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "sim/board/board.h"
#include "sim/sim.h"

namespace {

constexpr int led_pin = 25;

struct Driver {
    const void *owner;
    sim::Drive drive;
};

struct PinRec {
    gpio_flags_t flags;
    int latch;          // the output register, as a physical level
    uint32_t int_flags; // interrupt configuration, physical edges
    int level;          // the net's level as this pin last reported it
    int driven;         // the level a strong driver holds the net at, -1 none
    int parent;         // union-find link of the pin's net
    int net_size;       // pins in the net, kept at its root
    std::vector<Driver> drivers;
};

std::recursive_mutex mu;
PinRec pins[sim::pin_count];
bool pins_ready;
std::vector<std::pair<int, sim::PinWatch>> watches;
gpio_callback *callbacks;
bool contention[sim::pin_count];
int led_shown;

// Owners of the chip's own drivers.
const char chip_output = 0;
const char chip_pull = 0;

// Edge events for the interrupt thread: masks of pins whose edge fired.
// Detached threads wait on these until the process ends, so it is never
// destroyed: a program that leaves through exit() must not tear down a
// condition variable a thread still waits on (that hangs the exit).
std::mutex &irq_mu = *new std::mutex;
std::condition_variable &irq_cv = *new std::condition_variable;
std::deque<uint32_t> irq_queue;
bool irq_thread_started;
uint64_t irq_posted; // edge masks posted so far
uint64_t irq_done;   // of those, the ones whose handlers have run
// The last edge mask this thread posted; pin_drive waits for its handlers.
thread_local uint64_t posted_by_this_thread;
thread_local int drive_depth;

void init_pins() {
    if (pins_ready) {
        return;
    }
    pins_ready = true;
    for (int i = 0; i < sim::pin_count; i++) {
        pins[i].parent = i;
        pins[i].net_size = 1;
        pins[i].driven = -1;
    }
}

int root(int p) {
    while (pins[p].parent != p) {
        pins[p].parent = pins[pins[p].parent].parent;
        p = pins[p].parent;
    }
    return p;
}

void set_driver(int pin, const void *owner, sim::Drive drive) {
    auto &ds = pins[pin].drivers;
    for (auto it = ds.begin(); it != ds.end(); ++it) {
        if (it->owner == owner) {
            if (drive == sim::Drive::none) {
                ds.erase(it);
            } else {
                it->drive = drive;
            }
            return;
        }
    }
    if (drive != sim::Drive::none) {
        ds.push_back({owner, drive});
    }
}

bool edge_fires(const PinRec &p, int level) {
    if (!(p.int_flags & GPIO_INT_ENABLE)) {
        return false;
    }
    return level ? (p.int_flags & GPIO_INT_HIGH_1) != 0 : (p.int_flags & GPIO_INT_LOW_0) != 0;
}

void post_edges(uint32_t mask) {
    {
        std::lock_guard<std::mutex> g(irq_mu);
        irq_queue.push_back(mask);
        posted_by_this_thread = ++irq_posted;
    }
    irq_cv.notify_all();
}

// Resolves the net of `pin` and reports what changed. Called with mu held.
void resolve(int pin) {
    int r = root(pin);
    bool low = false, high = false, pull_low = false, pull_high = false;
    int members[sim::pin_count];
    int n = 0;
    // A pin alone on its net (most are) needs no search for the others.
    int first = pins[r].net_size == 1 ? pin : 0;
    int last = pins[r].net_size == 1 ? pin + 1 : sim::pin_count;
    for (int i = first; i < last; i++) {
        if (root(i) != r) {
            continue;
        }
        members[n++] = i;
        for (const Driver &d : pins[i].drivers) {
            switch (d.drive) {
                case sim::Drive::low: low = true; break;
                case sim::Drive::high: high = true; break;
                case sim::Drive::pull_down: pull_low = true; break;
                case sim::Drive::pull_up: pull_high = true; break;
                case sim::Drive::none: break;
            }
        }
    }
    int level = pins[pin].level;
    if (low && high) {
        if (!contention[r]) {
            sim::log_line("gpio0 %d (%s) contention: driven low and high", pin, sim::pin_name(pin));
        }
        contention[r] = true;
        level = 0;
    } else {
        contention[r] = false;
        if (low || high) {
            level = high ? 1 : 0;
        } else if (pull_low != pull_high) {
            level = pull_high ? 1 : 0;
        }
    }
    int driven = high != low ? (high ? 1 : 0) : -1;
    int changed[sim::pin_count];
    int n_changed = 0;
    uint32_t edges = 0;
    for (int k = 0; k < n; k++) {
        PinRec &p = pins[members[k]];
        bool level_changed = p.level != level;
        if (!level_changed && p.driven == driven) {
            continue;
        }
        if (level_changed && edge_fires(p, level)) {
            edges |= 1u << members[k];
        }
        p.level = level;
        p.driven = driven;
        changed[n_changed++] = members[k];
    }
    if (edges) {
        post_edges(edges);
    }
    uint64_t t = n_changed && !watches.empty() ? sim::uptime_ns() : 0;
    for (int k = 0; k < n_changed; k++) {
        int q = changed[k];
        if (q == led_pin) {
            int lit = driven == 1 ? 1 : 0;
            if (lit != led_shown) {
                led_shown = lit;
                sim::log_line("gpio0 %d (LED) %s", led_pin, lit ? "on" : "off");
            }
        }
        // Watchers added by a watcher are seen from the next change on.
        size_t count = watches.size();
        for (size_t w = 0; w < count; w++) {
            if (watches[w].first == -1 || watches[w].first == q) {
                watches[w].second(q, level, t);
            }
        }
    }
}

// The chip's drivers on a pin from its configuration and output register.
void update_chip(int pin) {
    PinRec &p = pins[pin];
    sim::Drive out = sim::Drive::none;
    if (p.flags & GPIO_OUTPUT) {
        if ((p.flags & GPIO_OPEN_DRAIN) == GPIO_OPEN_DRAIN) {
            out = p.latch ? sim::Drive::none : sim::Drive::low;
        } else {
            out = p.latch ? sim::Drive::high : sim::Drive::low;
        }
    }
    sim::Drive pull = (p.flags & GPIO_PULL_UP)     ? sim::Drive::pull_up
                      : (p.flags & GPIO_PULL_DOWN) ? sim::Drive::pull_down
                                                   : sim::Drive::none;
    set_driver(pin, &chip_output, out);
    set_driver(pin, &chip_pull, pull);
    resolve(pin);
}

void irq_thread() {
    for (;;) {
        uint32_t mask;
        {
            std::unique_lock<std::mutex> g(irq_mu);
            irq_cv.wait(g, [] { return !irq_queue.empty(); });
            mask = irq_queue.front();
            irq_queue.pop_front();
        }
        struct Done {
            ~Done() {
                {
                    std::lock_guard<std::mutex> g(irq_mu);
                    irq_done++;
                }
                irq_cv.notify_all();
            }
        } done;
        gpio_callback *due[16];
        gpio_port_pins_t due_pins[16];
        int n = 0;
        {
            std::lock_guard<std::recursive_mutex> g(mu);
            for (gpio_callback *cb = callbacks; cb && n < 16; cb = cb->next) {
                if (cb->pin_mask & mask) {
                    due[n] = cb;
                    due_pins[n] = cb->pin_mask & mask;
                    n++;
                }
            }
        }
        for (int i = 0; i < n; i++) {
            // A callback removed meanwhile is not called: removal takes the
            // interrupt lock, so it waits for a handler that runs.
            sim::IsrScope isr;
            bool still = false;
            {
                std::lock_guard<std::recursive_mutex> g(mu);
                for (gpio_callback *cb = callbacks; cb; cb = cb->next) {
                    still = still || cb == due[i];
                }
            }
            if (still) {
                due[i]->handler(&sim_device_gpio0, due[i], due_pins[i]);
            }
        }
    }
}

bool bad(const struct device *port, gpio_pin_t pin) { return port != &sim_device_gpio0 || pin >= sim::pin_count; }

int physical(const PinRec &p, int logical) { return (p.flags & GPIO_ACTIVE_LOW) ? !logical : (logical ? 1 : 0); }

} // namespace

const struct device sim_device_gpio0 = {"gpio0", nullptr, nullptr};

namespace sim {

namespace {
struct PinNameRec {
    const char *name;
    int pin;
};
// Board names first, in the board's order, then the chip's.
const PinNameRec pin_names[] = {
    {"GP0", 0},   {"GP1", 1},   {"GP2", 2},   {"GP3", 3},   {"GP4", 4},       {"GP5", 5},   {"GP6", 6},
    {"GP7", 7},   {"GP8", 8},   {"GP9", 9},   {"GP10", 10}, {"GP11", 11},     {"GP12", 12}, {"GP13", 13},
    {"GP14", 14}, {"GP15", 15}, {"GP16", 16}, {"GP17", 17}, {"GP18", 18},     {"GP19", 19}, {"GP20", 20},
    {"GP21", 21}, {"GP22", 22}, {"LED", 25},  {"LED0", 25}, {"GP26_A0", 26},  {"GP26", 26}, {"A0", 26},
    {"GP27_A1", 27}, {"GP27", 27}, {"A1", 27}, {"GP28_A2", 28}, {"GP28", 28}, {"A2", 28}, {"P_23", 23},
    {"P_24", 24}, {"P_29", 29},
};
} // namespace

int pin_by_name(const std::string &name) {
    for (const PinNameRec &r : pin_names) {
        if (name == r.name) {
            return r.pin;
        }
    }
    if (name.size() == 4 && name.rfind("P_", 0) == 0 && isdigit((unsigned char)name[2]) &&
        isdigit((unsigned char)name[3])) {
        int n = (name[2] - '0') * 10 + (name[3] - '0');
        return n < pin_count ? n : -1;
    }
    if (!name.empty() && name.size() <= 2 && isdigit((unsigned char)name[0]) &&
        (name.size() == 1 || isdigit((unsigned char)name[1]))) {
        int n = atoi(name.c_str());
        return n < pin_count ? n : -1;
    }
    return -1;
}

const char *pin_name(int pin) {
    for (const PinNameRec &r : pin_names) {
        if (r.pin == pin) {
            return r.name;
        }
    }
    return "?";
}

// A part's change that fires an edge interrupt waits for its handler, as on
// the chip, where the interrupt is taken before the next change can come;
// an interrupt held off longer (interrupts disabled) stops the wait after
// 50 ms. Changes made by watchers do not wait: they run with the pin lock.
void pin_drive(int pin, const void *owner, Drive drive) {
    if (pin < 0 || pin >= pin_count) {
        return;
    }
    uint64_t before = posted_by_this_thread;
    drive_depth++;
    {
        std::lock_guard<std::recursive_mutex> g(mu);
        init_pins();
        set_driver(pin, owner, drive);
        resolve(pin);
    }
    drive_depth--;
    if (drive_depth == 0 && posted_by_this_thread != before) {
        uint64_t want = posted_by_this_thread;
        std::unique_lock<std::mutex> g(irq_mu);
        irq_cv.wait_for(g, std::chrono::milliseconds(50), [want] { return irq_done >= want; });
    }
}

int pin_level(int pin) {
    if (pin < 0 || pin >= pin_count) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> g(mu);
    return pins[pin].level;
}

bool pin_driven(int pin, int level) {
    if (pin < 0 || pin >= pin_count) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> g(mu);
    return pins[pin].driven == level;
}

void pin_connect(int a, int b) {
    std::lock_guard<std::recursive_mutex> g(mu);
    init_pins();
    int ra = root(a), rb = root(b);
    if (ra != rb) {
        pins[ra].parent = rb;
        pins[rb].net_size += pins[ra].net_size;
    }
    resolve(b);
}

void pin_watch(int pin, PinWatch watch) {
    std::lock_guard<std::recursive_mutex> g(mu);
    watches.emplace_back(pin, std::move(watch));
}

PinInfo pin_info(int pin) {
    std::lock_guard<std::recursive_mutex> g(mu);
    const PinRec &p = pins[pin];
    PinInfo info;
    info.level = p.level;
    info.output = (p.flags & GPIO_OUTPUT) != 0;
    info.open_drain = (p.flags & GPIO_OPEN_DRAIN) == GPIO_OPEN_DRAIN;
    info.pull = (p.flags & GPIO_PULL_UP) ? Drive::pull_up : (p.flags & GPIO_PULL_DOWN) ? Drive::pull_down : Drive::none;
    info.chip_drives = false;
    for (const Driver &d : p.drivers) {
        info.chip_drives = info.chip_drives || (d.owner == &chip_output && d.drive != Drive::none);
    }
    return info;
}

void gpio_start() {
    std::lock_guard<std::recursive_mutex> g(mu);
    init_pins();
    if (!irq_thread_started) {
        irq_thread_started = true;
        std::thread(irq_thread).detach();
    }
}

} // namespace sim

extern "C" {

int gpio_pin_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags) {
    if (bad(port, pin)) {
        return -EINVAL;
    }
    std::lock_guard<std::recursive_mutex> g(mu);
    init_pins();
    PinRec &p = pins[pin];
    p.flags = flags;
    if (flags & (GPIO_OUTPUT_INIT_HIGH | GPIO_OUTPUT_INIT_LOW)) {
        int level = (flags & GPIO_OUTPUT_INIT_HIGH) ? 1 : 0;
        p.latch = (flags & GPIO_OUTPUT_INIT_LOGICAL) ? physical(p, level) : level;
    }
    update_chip(pin);
    return 0;
}

int gpio_pin_set_raw(const struct device *port, gpio_pin_t pin, int value) {
    if (bad(port, pin)) {
        return -EINVAL;
    }
    std::lock_guard<std::recursive_mutex> g(mu);
    init_pins();
    pins[pin].latch = value ? 1 : 0;
    update_chip(pin);
    return 0;
}

int gpio_pin_set(const struct device *port, gpio_pin_t pin, int value) {
    if (bad(port, pin)) {
        return -EINVAL;
    }
    std::lock_guard<std::recursive_mutex> g(mu);
    return gpio_pin_set_raw(port, pin, physical(pins[pin], value));
}

int gpio_pin_get_raw(const struct device *port, gpio_pin_t pin) {
    if (bad(port, pin)) {
        return -EINVAL;
    }
    std::lock_guard<std::recursive_mutex> g(mu);
    return pins[pin].level;
}

int gpio_pin_get(const struct device *port, gpio_pin_t pin) {
    if (bad(port, pin)) {
        return -EINVAL;
    }
    std::lock_guard<std::recursive_mutex> g(mu);
    return physical(pins[pin], pins[pin].level);
}

int gpio_pin_toggle(const struct device *port, gpio_pin_t pin) {
    if (bad(port, pin)) {
        return -EINVAL;
    }
    std::lock_guard<std::recursive_mutex> g(mu);
    return gpio_pin_set_raw(port, pin, !pins[pin].latch);
}

int gpio_pin_interrupt_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags) {
    if (bad(port, pin)) {
        return -EINVAL;
    }
    std::lock_guard<std::recursive_mutex> g(mu);
    PinRec &p = pins[pin];
    if (flags & GPIO_INT_DISABLE) {
        p.int_flags = 0;
        return 0;
    }
    if (!(flags & GPIO_INT_ENABLE)) {
        return -EINVAL;
    }
    if (!(flags & GPIO_INT_EDGE)) {
        return -ENOTSUP; // level interrupts are not simulated
    }
    uint32_t f = flags;
    if ((flags & GPIO_INT_LEVELS_LOGICAL) && (p.flags & GPIO_ACTIVE_LOW)) {
        // Logical edges of an active-low pin are the opposite physical ones.
        uint32_t lo = f & GPIO_INT_LOW_0, hi = f & GPIO_INT_HIGH_1;
        f &= ~(GPIO_INT_LOW_0 | GPIO_INT_HIGH_1);
        f |= (lo ? GPIO_INT_HIGH_1 : 0) | (hi ? GPIO_INT_LOW_0 : 0);
    }
    p.int_flags = f;
    sim::gpio_start();
    return 0;
}

int gpio_add_callback(const struct device *port, struct gpio_callback *callback) {
    if (port != &sim_device_gpio0 || !callback) {
        return -EINVAL;
    }
    std::lock_guard<std::recursive_mutex> g(mu);
    for (gpio_callback *cb = callbacks; cb; cb = cb->next) {
        if (cb == callback) {
            return 0;
        }
    }
    callback->next = callbacks;
    callbacks = callback;
    return 0;
}

int gpio_remove_callback(const struct device *port, struct gpio_callback *callback) {
    if (port != &sim_device_gpio0 || !callback) {
        return -EINVAL;
    }
    unsigned int key = irq_lock();
    int result = -EINVAL;
    {
        std::lock_guard<std::recursive_mutex> g(mu);
        for (gpio_callback **p = &callbacks; *p; p = &(*p)->next) {
            if (*p == callback) {
                *p = callback->next;
                result = 0;
                break;
            }
        }
    }
    irq_unlock(key);
    return result;
}

} // extern "C"
