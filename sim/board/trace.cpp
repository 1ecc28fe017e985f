// The logic trace (--trace FILE.vcd): chosen pins and bus lines as a VCD
// waveform with the simulated timing, for PulseView, GTKWave or sigrok-cli.
// Changes may arrive ahead of time (a bus computes its waveform when a
// transfer starts), so they wait in a heap and are written in time order
// once the clock has passed them; closing writes the rest.
#include <stdio.h>

#include <algorithm>
#include <mutex>
#include <queue>
#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/sim.h"

namespace {

struct Change {
    uint64_t t;
    uint64_t seq;
    int signal;
    int level;
    bool operator>(const Change &o) const { return t != o.t ? t > o.t : seq > o.seq; }
};

std::mutex mu;
FILE *out;
std::string path;
bool header_done;
std::vector<std::string> names;
std::vector<int> initial;
std::vector<int> last;
std::vector<std::string> chosen;
std::priority_queue<Change, std::vector<Change>, std::greater<Change>> pending;
uint64_t seq;
uint64_t written_t = UINT64_MAX;
uint64_t last_flush_ns;

std::string id_of(int n) {
    std::string s;
    do {
        s += (char)('!' + n % 94);
        n /= 94;
    } while (n > 0);
    return s;
}

void write_header() {
    header_done = true;
    fprintf(out, "$version tazmel board simulator $end\n$timescale 1ns $end\n$scope module board $end\n");
    for (size_t i = 0; i < names.size(); i++) {
        fprintf(out, "$var wire 1 %s %s $end\n", id_of((int)i).c_str(), names[i].c_str());
    }
    fprintf(out, "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
    for (size_t i = 0; i < names.size(); i++) {
        fprintf(out, "%c%s\n", initial[i] < 0 ? 'x' : (char)('0' + initial[i]), id_of((int)i).c_str());
        last[i] = initial[i];
    }
    fprintf(out, "$end\n");
    written_t = 0;
}

// Writes every change at or before `upto`. Called with mu held.
void flush(uint64_t upto) {
    if (!out) {
        return;
    }
    if (!header_done) {
        write_header();
    }
    while (!pending.empty() && pending.top().t <= upto) {
        Change c = pending.top();
        pending.pop();
        if (last[c.signal] == c.level) {
            continue;
        }
        last[c.signal] = c.level;
        // A change that comes after later ones were written (it should not)
        // goes at the last time written: the file stays readable.
        if (c.t < written_t) {
            c.t = written_t;
        }
        if (c.t != written_t) {
            fprintf(out, "#%llu\n", (unsigned long long)c.t);
            written_t = c.t;
        }
        fprintf(out, "%d%s\n", c.level, id_of(c.signal).c_str());
    }
}

} // namespace

namespace sim {

bool trace_open(const char *file) {
    std::lock_guard<std::mutex> g(mu);
    out = fopen(file, "w");
    if (!out) {
        return false;
    }
    path = file;
    return true;
}

bool trace_enabled() { return out != nullptr; }

void trace_choose(const std::vector<std::string> &which) {
    std::lock_guard<std::mutex> g(mu);
    chosen = which;
}

bool trace_chosen(const std::string &name) {
    if (!out) {
        return false;
    }
    std::lock_guard<std::mutex> g(mu);
    if (chosen.empty()) {
        return true;
    }
    for (const std::string &c : chosen) {
        if (c == name) {
            return true;
        }
        int a = pin_by_name(c), b = pin_by_name(name);
        if (a >= 0 && a == b) {
            return true;
        }
    }
    return false;
}

int trace_signal(const std::string &name) {
    std::lock_guard<std::mutex> g(mu);
    if (!out || header_done) {
        return -1;
    }
    names.push_back(name);
    initial.push_back(-1);
    last.push_back(-1);
    return (int)names.size() - 1;
}

void trace_initial(int signal, int level) {
    std::lock_guard<std::mutex> g(mu);
    if (signal >= 0 && signal < (int)initial.size()) {
        initial[signal] = level;
    }
}

void trace_change(int signal, int level, uint64_t t_ns) {
    if (signal < 0) {
        return;
    }
    std::lock_guard<std::mutex> g(mu);
    if (!out) {
        return;
    }
    uint64_t now = uptime_ns();
    pending.push({t_ns, seq++, signal, level ? 1 : 0});
    flush(now);
    // The file is readable while the board runs, a tenth of a second behind.
    if (now - last_flush_ns > 100000000ull) {
        last_flush_ns = now;
        fflush(out);
    }
}

void trace_start() {
    std::lock_guard<std::mutex> g(mu);
    if (out && !header_done) {
        write_header();
        fflush(out);
    }
}

void trace_close() {
    std::unique_lock<std::mutex> g(mu, std::try_to_lock);
    if (!g.owns_lock() || !out) {
        return;
    }
    flush(UINT64_MAX);
    // A last time stamp past the last change: readers see every level last
    // for a while, the final STOP of a bus included.
    uint64_t end = uptime_ns();
    if (written_t != UINT64_MAX && end < written_t + 10000) {
        end = written_t + 10000;
    }
    fprintf(out, "#%llu\n", (unsigned long long)end);
    fclose(out);
    out = nullptr;
}

} // namespace sim
