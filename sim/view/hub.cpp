// The live view's picture of the board: see hub.h.
#include "sim/view/hub.h"

#include <string.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "sim/board/board.h"

namespace sim::view {

// Gathers what the board reports and samples into one shared picture, guarded by the hub's mutex,
// from which the event streams take what is new to them. Console and log bytes go into rings,
// frames into their panel with the area that changed, and a sampler thread turns pins and parts
// into JSON while a client is connected. Each of these paths ends in Hub::changed(), which moves
// the version that wait_change() waits on. Slow work such as comparing frames or asking parts for
// their state is done without the lock. The text helpers at the end make strings that fit on one
// line of an event.
void Ring::append(const uint8_t *data, size_t len) {
    size_t cap = buf_.size();
    // Only the last cap bytes can survive, but end_ still counts the skipped ones, so positions
    // keep matching the whole stream. With a capacity of 8 and 11 bytes, 3 are skipped and end_
    // grows by 11 in total.
    if (len > cap) {
        data += len - cap;
        end_ += len - cap;
        len = cap;
    }
    size_t at = (size_t)(end_ % cap);
    // Splits the copy where the buffer wraps. With cap 8, end_ 6 and len 5, two bytes go to index
    // 6 and three to index 0; without a wrap the second copy has length zero.
    size_t first = len < cap - at ? len : cap - at;
    memcpy(&buf_[at], data, first);
    memcpy(&buf_[0], data + first, len - first);
    end_ += len;
}

std::string Ring::read(uint64_t *pos, size_t max) const {
    if (*pos < start()) {
        *pos = start();
    }
    if (*pos > end_) {
        *pos = end_; // a position from before a reset of the board that lost bytes
    }
    // What exceeds max stays in the ring, and *pos stops before it, so the next call carries on
    // there.
    size_t n = (size_t)(end_ - *pos);
    if (n > max) {
        n = max;
    }
    std::string out;
    out.reserve(n);
    size_t cap = buf_.size();
    // Runs at most twice, as n can't exceed the capacity: once up to the end of the buffer and
    // once from its beginning.
    for (size_t i = 0; i < n;) {
        size_t at = (size_t)((*pos + i) % cap);
        size_t run = n - i < cap - at ? n - i : cap - at;
        out.append((const char *)&buf_[at], run);
        i += run;
    }
    *pos += n;
    return out;
}

Hub &Hub::get() {
    static Hub hub;
    return hub;
}

// Call with mu held and after the data is in place, so that whoever sees the new version also sees
// the change. The notify is skipped when nobody is counted in waiters.
void Hub::changed() {
    version++;
    if (waiters > 0) {
        cv.notify_all();
    }
}

// The count is raised under the lock, so changed() can't miss this waiter; wait_for() gives up the
// lock while it sleeps. It returns at once if the version already differs from seen, and after a
// timeout it returns the unchanged version.
uint64_t wait_change(std::unique_lock<std::mutex> &lock, uint64_t seen, int ms) {
    Hub &h = Hub::get();
    h.waiters++;
    h.cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return h.version != seen; });
    h.waiters--;
    return h.version;
}

double wall_ms() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

void Hub::panel_added(int glass, const std::string &name, const std::string &type, int width, int height) {
    std::lock_guard<std::mutex> g(mu);
    // Panels are indexed by glass number and may arrive in any order; a gap is filled with default
    // entries that have no size and no frame.
    if ((int)panels.size() <= glass) {
        panels.resize((size_t)glass + 1);
    }
    Panel &p = panels[(size_t)glass];
    p.name = name;
    p.type = type;
    p.width = width;
    p.height = height;
    changed();
}

// An empty rectangle adds nothing, so its position must not stretch the result. Joining {2,3,4,5}
// with {10,0,1,1} gives {2,0,9,8}.
Rect Rect::joined(const Rect &o) const {
    if (o.w == 0 || o.h == 0) {
        return *this;
    }
    if (w == 0 || h == 0) {
        return o;
    }
    int x1 = std::min(x, o.x), y1 = std::min(y, o.y);
    int x2 = std::max(x + w, o.x + o.w), y2 = std::max(y + h, o.y + o.h);
    return {x1, y1, x2 - x1, y2 - y1};
}

Rect Panel::changed_since(uint64_t since) const {
    // Zero stands for a page without a frame. With seq 20, since 17 joins the areas of frames 18
    // to 20 from slots 2 to 4, while since 4 is 16 frames back and gets the whole glass.
    if (since == 0 || since >= seq || seq - since >= (uint64_t)kept) {
        return {0, 0, width, height};
    }
    Rect r;
    for (uint64_t k = since + 1; k <= seq; k++) {
        r = r.joined(changed[k % kept]);
    }
    return r;
}

namespace {

// The smallest rectangle holding every pixel that differs between two frames.
Rect difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int width, int height) {
    // Frames of unequal size can't be compared pixel by pixel, so everything counts as changed.
    if (a.size() != b.size()) {
        return {0, 0, width, height};
    }
    size_t row = (size_t)width * 3;
    int y1 = -1, y2 = -1, x1 = width, x2 = -1;
    for (int y = 0; y < height; y++) {
        const uint8_t *pa = &a[(size_t)y * row], *pb = &b[(size_t)y * row];
        if (memcmp(pa, pb, row) == 0) {
            continue;
        }
        if (y1 < 0) {
            y1 = y;
        }
        y2 = y;
        int left = 0;
        // Only columns left of the box found so far are searched, since others can't widen it. In
        // the first differing row x1 is still width, and the scan ends at the pixel that differs.
        while (left < x1 && memcmp(pa + left * 3, pb + left * 3, 3) == 0) {
            left++;
        }
        int right = width - 1;
        while (right > x2 && memcmp(pa + right * 3, pb + right * 3, 3) == 0) {
            right--;
        }
        x1 = std::min(x1, left);
        x2 = std::max(x2, right);
    }
    // Identical frames give an empty area; the frame still counts in seq, and joined() ignores its
    // entry.
    if (y1 < 0) {
        return {};
    }
    return {x1, y1, x2 - x1 + 1, y2 - y1 + 1};
}

} // namespace

void Hub::panel_shown(int glass, const std::vector<uint8_t> &rgb) {
    // The copy and the comparison are made outside the lock (only this
    // panel's frame clock replaces its frame): a page reading the newest
    // frame never holds up the clock for long.
    std::shared_ptr<const std::vector<uint8_t>> before;
    int width, height;
    {
        std::lock_guard<std::mutex> g(mu);
        if (glass < 0 || glass >= (int)panels.size()) {
            return;
        }
        // The shared pointer keeps the old frame alive for the comparison after the lock is
        // released.
        before = panels[(size_t)glass].rgb;
        width = panels[(size_t)glass].width;
        height = panels[(size_t)glass].height;
    }
    auto frame = std::make_shared<const std::vector<uint8_t>>(rgb);
    Rect area = before ? difference(*before, *frame, width, height) : Rect{0, 0, width, height};
    double t = wall_ms();
    std::lock_guard<std::mutex> g(mu);
    // Looked up again, because panel_added() may have moved the vector's elements in between. The
    // index still holds, as the vector only grows.
    Panel &p = panels[(size_t)glass];
    p.rgb = std::move(frame);
    p.seq++;
    p.changed[p.seq % Panel::kept] = area;
    p.shown_ms = t;
    changed();
}

void Hub::console_output(const uint8_t *data, size_t len) {
    std::lock_guard<std::mutex> g(mu);
    console.append(data, len);
    changed();
}

void Hub::log_output(const char *text, size_t len) {
    std::lock_guard<std::mutex> g(mu);
    log.append((const uint8_t *)text, len);
    changed();
}

void Hub::client_opened() {
    std::lock_guard<std::mutex> g(mu);
    clients++;
    // A copy for watching(), which reads it without taking the mutex.
    clients_now = clients;
    changed();
}

void Hub::client_closed() {
    std::vector<std::string> release;
    {
        std::lock_guard<std::mutex> g(mu);
        clients--;
        clients_now = clients;
        if (clients == 0) {
            // Taken out under the lock, but the release commands run after it, so the mutex isn't
            // held while a part's code runs.
            release.swap(held_);
        }
        changed();
    }
    // A page closed while a button was held does not leave it pressed.
    for (const std::string &name : release) {
        if (Part *p = part_by_name(name)) {
            p->command({"release"});
        }
    }
}

// Removing the name before adding it keeps at most one entry per button, however often a press is
// repeated.
void Hub::button_held(const std::string &name, bool held) {
    std::lock_guard<std::mutex> g(mu);
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        if (*it == name) {
            held_.erase(it);
            break;
        }
    }
    if (held) {
        held_.push_back(name);
    }
}

void Hub::start_sampler() {
    // The thread never ends and nothing joins it, so this is to be called once, on the static hub.
    std::thread([this] { sampler(); }).detach();
}

// The board as the page shows it: every pin's level, direction, pull and
// whether the chip drives it, the status LED, and the state of each LED,
// button and encoder of the wiring file.
std::string Hub::sample() const {
    std::string levels, dirs, pulls;
    for (int pin = 0; pin < pin_count; pin++) {
        // Each pin gives one character to each string, so the character at index n belongs to pin
        // n.
        PinInfo i = pin_info(pin);
        levels += (char)('0' + i.level);
        dirs += i.output ? (i.open_drain ? 'd' : 'o') : 'i';
        pulls += i.pull == Drive::pull_up ? 'u' : i.pull == Drive::pull_down ? 'd' : '-';
    }
    std::string out = "{\"levels\":\"" + levels + "\",\"dirs\":\"" + dirs + "\",\"pulls\":\"" + pulls +
                      "\",\"status\":" + (pin_driven(25, 1) ? "1" : "0") + ",\"parts\":{";
    bool first = true;
    for (const PartEntry &e : part_list()) {
        std::string state;
        if (e.type == "led" || e.type == "button" || e.type == "encoder") {
            state = e.part->command({e.type == "encoder" ? "detents" : "state"});
        } else {
            continue;
        }
        out += (first ? "" : ",") + json_string(e.name) + ":" + json_string(state);
        first = false;
    }
    return out + "}}";
}

void Hub::sampler() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mu);
            while (clients == 0) {
                // Any change can end this wait, hence the loop around it; client_opened() is the
                // one that lets the sampler go on.
                wait_change(lock, version, 1000);
            }
        }
        std::string now = sample();
        {
            std::lock_guard<std::mutex> g(mu);
            // An unchanged board leaves the version alone, so the streams aren't woken sixty times
            // a second for nothing.
            if (now != board) {
                board = std::move(now);
                board_seq++;
                changed();
            }
        }
        // Sixty looks a second, as often as the panels end frames.
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
}

std::string json_string(const std::string &text) {
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up don't compare as negative and get escaped; UTF-8 text
    // passes through as it is.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '&') {
            char buf[8];
            snprintf(buf, sizeof(buf), "\\u%04x", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

std::string base64(const std::string &bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (uint8_t)bytes[i] << 16 | (uint8_t)bytes[i + 1] << 8 | (uint8_t)bytes[i + 2];
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    // One or two bytes are left over; missing ones count as zero bits and = fills the group to
    // four. "M" becomes "TQ==" and "Ma" becomes "TWE=".
    if (i < bytes.size()) {
        uint32_t v = (uint8_t)bytes[i] << 16 | (i + 1 < bytes.size() ? (uint8_t)bytes[i + 1] << 8 : 0);
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace sim::view
