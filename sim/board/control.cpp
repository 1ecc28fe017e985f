// The control socket (--control PATH): a Unix stream socket on which a test
// or a person sets and reads the board's pins and talks to its parts while
// the firmware runs. One command per line, one reply line each:
//   get PIN              the pin's level: 0 or 1
//   set PIN 0|1|z|up|down   drive the pin from outside (z releases it)
//   info PIN             level, direction, pull and who drives it
//   pins                 the levels of GPIO 0 to 29 as 30 digits
//   wait PIN LEVEL MS    until the pin has that level: ok, or timeout
//   part NAME ARGS...    a command of a part of the wiring file
// Errors reply with a line starting "error:".
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/board/board.h"
#include "sim/sim.h"

namespace {

const char control_owner = 0;

std::string drive_name(sim::Drive d) {
    switch (d) {
        case sim::Drive::pull_up: return "up";
        case sim::Drive::pull_down: return "down";
        default: return "none";
    }
}

std::string handle(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    std::string word;
    while (in >> word) {
        w.push_back(word);
    }
    if (w.empty()) {
        return "error: empty command";
    }
    int pin = w.size() > 1 ? sim::pin_by_name(w[1]) : -1;
    if ((w[0] == "get" || w[0] == "set" || w[0] == "info" || w[0] == "wait") && pin < 0) {
        return "error: no such pin";
    }
    if (w[0] == "get" && w.size() == 2) {
        return std::to_string(sim::pin_level(pin));
    }
    if (w[0] == "set" && w.size() == 3) {
        static const std::pair<const char *, sim::Drive> drives[] = {
            {"0", sim::Drive::low},        {"1", sim::Drive::high},     {"z", sim::Drive::none},
            {"up", sim::Drive::pull_up},   {"down", sim::Drive::pull_down},
        };
        for (const auto &d : drives) {
            if (w[2] == d.first) {
                sim::pin_drive(pin, &control_owner, d.second);
                return "ok";
            }
        }
        return "error: set takes 0, 1, z, up or down";
    }
    if (w[0] == "info" && w.size() == 2) {
        sim::PinInfo i = sim::pin_info(pin);
        return std::string("level=") + std::to_string(i.level) + " direction=" + (i.output ? "output" : "input") +
               " drive=" + (i.output ? (i.open_drain ? "open_drain" : "push_pull") : "none") +
               " pull=" + drive_name(i.pull) + " chip_drives=" + (i.chip_drives ? "1" : "0");
    }
    if (w[0] == "pins" && w.size() == 1) {
        std::string out;
        for (int p = 0; p < sim::pin_count; p++) {
            out += (char)('0' + sim::pin_level(p));
        }
        return out;
    }
    if (w[0] == "wait" && w.size() == 4) {
        int level = atoi(w[2].c_str());
        long ms = atol(w[3].c_str());
        uint64_t end = sim::uptime_ns() + (uint64_t)(ms > 0 ? ms : 0) * 1000000ull;
        while (sim::pin_level(pin) != level) {
            if (sim::uptime_ns() >= end) {
                return "timeout";
            }
            usleep(1000);
        }
        return "ok";
    }
    if (w[0] == "part" && w.size() >= 2) {
        sim::Part *part = sim::part_by_name(w[1]);
        if (!part) {
            return "error: no part named " + w[1];
        }
        return part->command(std::vector<std::string>(w.begin() + 2, w.end()));
    }
    return "error: unknown command (get, set, info, pins, wait, part)";
}

void serve(int fd) {
    std::string buf;
    char chunk[256];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n <= 0) {
            break;
        }
        buf.append(chunk, (size_t)n);
        size_t nl;
        while ((nl = buf.find('\n')) != std::string::npos) {
            std::string line = buf.substr(0, nl);
            buf.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            std::string reply = handle(line) + "\n";
            if (write(fd, reply.data(), reply.size()) < 0) {
                break;
            }
        }
        if (buf.size() > 4096) {
            break; // no command is that long
        }
    }
    close(fd);
}

void accept_loop(int listener) {
    for (;;) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd >= 0) {
            std::thread(serve, fd).detach();
        }
    }
}

} // namespace

namespace sim {

bool control_open(const char *path) {
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (strlen(path) >= sizeof(addr.sun_path)) {
        return false;
    }
    strcpy(addr.sun_path, path);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    unlink(path);
    // Only this user may drive the board's pins.
    if (bind(fd, (sockaddr *)&addr, sizeof(addr)) != 0 || chmod(path, 0600) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return false;
    }
    std::thread(accept_loop, fd).detach();
    return true;
}

} // namespace sim
