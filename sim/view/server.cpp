// The live view's web server: the page and its assets, the event stream that
// pushes the board's changes, the newest frame of each panel, and the page's
// input (console keys, buttons, encoder turns).
//
// Safe by default: it listens on 127.0.0.1 unless another address is given;
// every request needs the access token printed with the page's address
// (GET: `?t=` or the X-Tazmel-Token header; POST: the header only); a request
// whose Host is not the page's own address (DNS rebinding), whose Origin is
// not the page's own origin, or that a browser marks as cross-site is
// refused with 403; nothing but the page's own built-in assets is served.
// The firmware never waits for a page: see hub.h.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <httplib.h>

#include "sim/board/board.h"
#include "sim/sim.h"
#include "sim/view/assets.h"
#include "sim/view/hub.h"
#include "sim/view/view.h"

namespace {

using sim::view::Hub;

constexpr const char *carry_env = "TAZMEL_VIEW_STATE";
constexpr int max_streams = 8;           // event streams open at once
constexpr size_t max_event_bytes = 48 * 1024; // console or log text per event

struct Config {
    bool enabled = false;
    std::string addr = "127.0.0.1";
    int port = 0;
    int family = AF_INET;
    unsigned char addr_bin[16] = {};
    bool wildcard = false;
    bool loopback = true;
    std::string token;
    bool console_page = false;
    int slave = -1; // the page's side of the console's pseudo-terminal
};

Config cfg;
httplib::Server *server;

// ---- the option ----

bool parse_address(const std::string &text, Config *c) {
    std::string a = text == "localhost" ? "127.0.0.1" : text;
    if (inet_pton(AF_INET, a.c_str(), c->addr_bin) == 1) {
        c->family = AF_INET;
        c->wildcard = a == "0.0.0.0";
        c->loopback = c->addr_bin[0] == 127;
    } else if (inet_pton(AF_INET6, a.c_str(), c->addr_bin) == 1) {
        c->family = AF_INET6;
        static const unsigned char any[16] = {}, one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        c->wildcard = memcmp(c->addr_bin, any, 16) == 0;
        c->loopback = memcmp(c->addr_bin, one, 16) == 0;
    } else {
        return false;
    }
    c->addr = a;
    return true;
}

bool parse_view_arg(const std::string &arg, Config *c) {
    std::string addr = "127.0.0.1", port;
    if (!arg.empty() && arg[0] == '[') {
        size_t close = arg.find(']');
        if (close == std::string::npos || close + 1 >= arg.size() || arg[close + 1] != ':') {
            return false;
        }
        addr = arg.substr(1, close - 1);
        port = arg.substr(close + 2);
    } else {
        size_t colon = arg.rfind(':');
        if (colon == std::string::npos) {
            port = arg;
        } else {
            addr = arg.substr(0, colon);
            port = arg.substr(colon + 1);
            if (addr.find(':') != std::string::npos) {
                return false; // an IPv6 address is written in brackets
            }
        }
    }
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    c->port = atoi(port.c_str());
    return c->port <= 65535 && parse_address(addr, c);
}

// ---- request checks ----

std::string lower(std::string s) {
    for (char &ch : s) {
        ch = (char)tolower((unsigned char)ch);
    }
    return s;
}

// The Host header names the page's own address: an address literal the
// server listens on (any, when it listens on all), or localhost for
// loopback. Any other name may be a DNS name that an outside page rebound
// to this machine.
bool host_ok(const std::string &host_header) {
    std::string h = lower(host_header);
    std::string suffix = ":" + std::to_string(cfg.port);
    std::string name;
    if (h.size() > suffix.size() && h.compare(h.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name = h.substr(0, h.size() - suffix.size());
    } else if (cfg.port == 80) {
        name = h;
    } else {
        return false;
    }
    if (name == "localhost") {
        return cfg.loopback || cfg.wildcard;
    }
    unsigned char bin[16] = {};
    int family;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        family = AF_INET6;
        if (inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), bin) != 1) {
            return false;
        }
    } else {
        family = AF_INET;
        if (inet_pton(AF_INET, name.c_str(), bin) != 1) {
            return false;
        }
    }
    if (cfg.wildcard) {
        return family == cfg.family || cfg.family == AF_INET6;
    }
    return family == cfg.family && memcmp(bin, cfg.addr_bin, family == AF_INET ? 4 : 16) == 0;
}

bool token_ok(const std::string &given) {
    // Compared in time independent of where the first difference lies.
    if (given.size() != cfg.token.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (size_t i = 0; i < given.size(); i++) {
        diff |= (unsigned char)(given[i] ^ cfg.token[i]);
    }
    return diff == 0;
}

bool allowed(const httplib::Request &req) {
    std::string host = req.get_header_value("Host");
    if (!host_ok(host)) {
        return false;
    }
    if (req.has_header("Origin") && lower(req.get_header_value("Origin")) != "http://" + lower(host)) {
        return false;
    }
    if (req.has_header("Sec-Fetch-Site")) {
        std::string site = req.get_header_value("Sec-Fetch-Site");
        if (site != "same-origin" && site != "none") {
            return false;
        }
    }
    if (req.method == "GET") {
        return token_ok(req.has_header("X-Tazmel-Token") ? req.get_header_value("X-Tazmel-Token")
                                                         : req.get_param_value("t"));
    }
    if (req.method == "POST") {
        return token_ok(req.get_header_value("X-Tazmel-Token"));
    }
    return false;
}

void guard_headers(httplib::Response &res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Cross-Origin-Resource-Policy", "same-origin");
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
                   "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
}

// ---- the page and its assets ----

const sim::view::Asset *asset(const std::string &name) {
    size_t n = 0;
    const sim::view::Asset *all = sim::view::assets(&n);
    for (size_t i = 0; i < n; i++) {
        if (name == all[i].name) {
            return &all[i];
        }
    }
    return nullptr;
}

void serve_page(const httplib::Request &, httplib::Response &res) {
    const sim::view::Asset *a = asset("index.html");
    std::string page((const char *)a->data, a->size);
    // The token is hex: it cannot change what the page's markup means.
    for (size_t at; (at = page.find("{{token}}")) != std::string::npos;) {
        page.replace(at, 9, cfg.token);
    }
    res.set_content(page, a->type);
}

void serve_asset(const httplib::Request &req, httplib::Response &res) {
    const sim::view::Asset *a = asset(req.matches[1].str());
    if (!a || std::string(a->name) == "index.html") {
        res.status = 404;
        return;
    }
    res.set_content((const char *)a->data, a->size, a->type);
}

// ---- the event stream ----

std::string hello() {
    Hub &h = Hub::get();
    std::string out = std::string("{\"console\":\"") + (cfg.console_page ? "page" : "mirror") + "\",\"panels\":[";
    {
        std::lock_guard<std::mutex> g(h.mu);
        for (size_t i = 0; i < h.panels.size(); i++) {
            const sim::view::Panel &p = h.panels[i];
            out += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) + ",\"name\":" +
                   sim::view::json_string(p.name) + ",\"type\":" + sim::view::json_string(p.type) +
                   ",\"width\":" + std::to_string(p.width) + ",\"height\":" + std::to_string(p.height) + "}";
        }
    }
    out += "],\"parts\":[";
    bool first = true;
    for (const sim::PartEntry &e : sim::part_list()) {
        if (e.type != "led" && e.type != "button" && e.type != "encoder") {
            continue;
        }
        out += (first ? "" : ",") + std::string("{\"type\":") + sim::view::json_string(e.type) +
               ",\"name\":" + sim::view::json_string(e.name) + ",\"pins\":" + sim::view::json_string(e.pins) + "}";
        first = false;
    }
    return out + "]}";
}

struct StreamState {
    uint64_t console_pos = 0;
    uint64_t log_pos = 0;
    bool resume = false;
};

// Sends what changed since the last look, newest state only: a page that
// reads slowly gets fewer, larger events, never a growing queue.
bool stream(httplib::DataSink &sink, StreamState st) {
    Hub &h = Hub::get();
    std::string first = "retry: 500\nevent: hello\ndata: " + hello() + "\n\n";
    if (!sink.write(first.data(), first.size())) {
        return false;
    }
    uint64_t seen = 0, board_sent = 0;
    std::vector<uint64_t> frames_sent;
    {
        std::lock_guard<std::mutex> g(h.mu);
        if (!st.resume) {
            st.console_pos = h.console.start();
            st.log_pos = h.log.start();
        }
    }
    auto last_send = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    for (;;) {
        // At most about a hundred sends a second: changes that come faster
        // are gathered into the next one.
        auto due = last_send + std::chrono::milliseconds(8);
        std::this_thread::sleep_until(due);
        std::string out;
        {
            std::unique_lock<std::mutex> lock(h.mu);
            if (h.version == seen) {
                // A second at most: a page that closed shows as a failed
                // write of the keep-alive below, and its stream (and the
                // buttons it held) is let go soon, also on a quiet board.
                seen = sim::view::wait_change(lock, seen, 1000);
            } else {
                seen = h.version;
            }
            if (h.board_seq != board_sent && !h.board.empty()) {
                out += "event: board\ndata: " + h.board + "\n\n";
                board_sent = h.board_seq;
            }
            frames_sent.resize(h.panels.size());
            for (size_t i = 0; i < h.panels.size(); i++) {
                const sim::view::Panel &p = h.panels[i];
                if (p.rgb && p.seq != frames_sent[i]) {
                    char buf[96];
                    snprintf(buf, sizeof(buf), "event: frame\ndata: {\"id\":%u,\"seq\":%llu,\"t\":%.3f}\n\n",
                             (unsigned)i, (unsigned long long)p.seq, p.shown_ms);
                    out += buf;
                    frames_sent[i] = p.seq;
                }
            }
            std::string text = h.console.read(&st.console_pos, max_event_bytes);
            std::string log = h.log.read(&st.log_pos, max_event_bytes);
            std::string id = "id: " + std::to_string(st.console_pos) + "." + std::to_string(st.log_pos) + "\n";
            if (!text.empty()) {
                out += "event: console\n" + id + "data: " + sim::view::base64(text) + "\n\n";
            }
            if (!log.empty()) {
                out += "event: log\n" + id + "data: " + sim::view::base64(log) + "\n\n";
            }
        }
        if (out.empty()) {
            out = ":\n\n"; // still there? (a closed page shows here as a failed write)
        }
        if (!sink.write(out.data(), out.size())) {
            return false;
        }
        last_send = std::chrono::steady_clock::now();
    }
}

void serve_events(const httplib::Request &req, httplib::Response &res) {
    Hub &h = Hub::get();
    {
        std::lock_guard<std::mutex> g(h.mu);
        if (h.clients >= max_streams) {
            res.status = 503;
            return;
        }
    }
    StreamState st;
    std::string last = req.get_header_value("Last-Event-ID");
    size_t dot = last.find('.');
    if (dot != std::string::npos) {
        st.console_pos = strtoull(last.c_str(), nullptr, 10);
        st.log_pos = strtoull(last.c_str() + dot + 1, nullptr, 10);
        st.resume = true;
    }
    h.client_opened();
    res.set_chunked_content_provider(
        "text/event-stream", [st](size_t, httplib::DataSink &sink) { return stream(sink, st); },
        [](bool) { Hub::get().client_closed(); });
}

// ---- panel frames and the page's input ----

// The newest frame of a panel as RGBA, or only the area that changed since
// the frame the page has (`since`): the header X-Rect says which.
void serve_panel(const httplib::Request &req, httplib::Response &res) {
    std::string id = req.get_param_value("id");
    if (id.empty() || id.size() > 3 || id.find_first_not_of("0123456789") != std::string::npos) {
        res.status = 400;
        return;
    }
    size_t i = (size_t)atoi(id.c_str());
    uint64_t since = strtoull(req.get_param_value("since").c_str(), nullptr, 10);
    Hub &h = Hub::get();
    std::shared_ptr<const std::vector<uint8_t>> rgb;
    uint64_t seq;
    double shown;
    int width;
    sim::view::Rect r;
    {
        std::lock_guard<std::mutex> g(h.mu);
        if (i >= h.panels.size() || !h.panels[i].rgb) {
            res.status = 404;
            return;
        }
        const sim::view::Panel &p = h.panels[i];
        rgb = p.rgb;
        seq = p.seq;
        shown = p.shown_ms;
        width = p.width;
        r = p.changed_since(since);
    }
    std::string body((size_t)r.w * r.h * 4, '\xff');
    for (int y = 0; y < r.h; y++) {
        const uint8_t *src = &(*rgb)[((size_t)(r.y + y) * width + r.x) * 3];
        char *dst = &body[(size_t)y * r.w * 4];
        for (int x = 0; x < r.w; x++) {
            dst[4 * x] = (char)src[3 * x];
            dst[4 * x + 1] = (char)src[3 * x + 1];
            dst[4 * x + 2] = (char)src[3 * x + 2];
        }
    }
    char buf[64];
    snprintf(buf, sizeof(buf), "%.3f", shown);
    res.set_header("X-Shown", buf);
    res.set_header("X-Seq", std::to_string(seq));
    snprintf(buf, sizeof(buf), "%d %d %d %d", r.x, r.y, r.w, r.h);
    res.set_header("X-Rect", buf);
    res.set_content(std::move(body), "application/octet-stream");
}

// Keys typed into the page's terminal go to the console as a terminal's
// would; a console that takes nothing for a long while drops them.
void serve_console(const httplib::Request &req, httplib::Response &res) {
    if (!cfg.console_page || cfg.slave < 0) {
        res.status = 403;
        res.set_content("the console is not the page's here\n", "text/plain");
        return;
    }
    const std::string &data = req.body;
    size_t done = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done < data.size() && std::chrono::steady_clock::now() < end) {
        ssize_t n = write(cfg.slave, data.data() + done, data.size() - done);
        if (n > 0) {
            done += (size_t)n;
        } else {
            pollfd pfd = {cfg.slave, POLLOUT, 0};
            poll(&pfd, 1, 50);
        }
    }
    res.set_content(std::to_string(done) + "\n", "text/plain");
}

void serve_part(const httplib::Request &req, httplib::Response &res) {
    std::string name = req.get_param_value("name"), action = req.get_param_value("do");
    for (const sim::PartEntry &e : sim::part_list()) {
        if (e.name != name) {
            continue;
        }
        std::vector<std::string> cmd;
        if (e.type == "button" && (action == "press" || action == "release")) {
            cmd = {action};
            Hub::get().button_held(name, action == "press");
        } else if (e.type == "encoder" && action == "turn") {
            int n = atoi(req.get_param_value("n").c_str());
            if (n < -100 || n > 100 || n == 0) {
                break;
            }
            cmd = {"turn", std::to_string(n)};
        } else {
            break;
        }
        res.set_content(e.part->command(cmd) + "\n", "text/plain");
        return;
    }
    res.status = 400;
    res.set_content("no such part or action\n", "text/plain");
}

// ---- the console's pseudo-terminal ----

void drain_console() {
    // What the firmware writes reaches the page through the console's tap;
    // this side is only kept empty, so the firmware never waits on it.
    char buf[4096];
    for (;;) {
        pollfd pfd = {cfg.slave, POLLIN, 0};
        if (poll(&pfd, 1, 1000) > 0 && read(cfg.slave, buf, sizeof(buf)) <= 0 && !(pfd.revents & POLLIN)) {
            usleep(10000);
        }
    }
}

std::string random_token() {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n > 0) {
            got += (size_t)n;
        }
    }
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

void on_console_output(const uint8_t *data, size_t len) { Hub::get().console_output(data, len); }
void on_log_output(const char *text, size_t len) { Hub::get().log_output(text, len); }

} // namespace

namespace sim {

bool view_configure(const std::string &arg) {
    Config c;
    if (!parse_view_arg(arg, &c)) {
        return false;
    }
    cfg = c;
    cfg.enabled = true;
    panel_observe(&Hub::get());
    sim::console_tap(on_console_output);
    sim::log_tap(on_log_output);
    return true;
}

bool view_enabled() { return cfg.enabled; }

int view_console_pty() {
    int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        return -1;
    }
    // Kept open across a reset of the board (no close-on-exec).
    cfg.slave = open(ptsname(fd), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (cfg.slave < 0) {
        close(fd);
        return -1;
    }
    termios raw;
    if (tcgetattr(cfg.slave, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(cfg.slave, TCSANOW, &raw);
    }
    return fd;
}

bool view_start(bool console_is_page) {
    cfg.console_page = console_is_page;
    bool carried = false;
    if (const char *state = getenv(carry_env)) {
        // port:token:slave:console position:log position
        char token[64] = {};
        int port = 0, slave = -1;
        unsigned long long cpos = 0, lpos = 0;
        if (sscanf(state, "%d:%63[0-9a-f]:%d:%llu:%llu", &port, token, &slave, &cpos, &lpos) == 5) {
            carried = true;
            cfg.port = port;
            cfg.token = token;
            if (console_is_page) {
                cfg.slave = slave;
            }
            Hub &h = Hub::get();
            std::lock_guard<std::mutex> g(h.mu);
            h.console.set_base(cpos);
            h.log.set_base(lpos);
        }
        unsetenv(carry_env);
    }
    if (!carried) {
        cfg.token = random_token();
    }

    server = new httplib::Server;
    server->new_task_queue = [] { return new httplib::ThreadPool(max_streams + 6); };
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        // Reuse the port of the image before a reset; never share it with
        // another process (no SO_REUSEPORT).
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        // Sent at once (the pages' connections inherit it): a short reply
        // never waits for the browser's delayed acknowledgement.
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        fcntl(sock, F_SETFD, FD_CLOEXEC);
    });
    server->set_keep_alive_timeout(2);
    server->set_read_timeout(5, 0);
    server->set_write_timeout(5, 0);
    server->set_payload_max_length(64 * 1024);
    server->set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        guard_headers(res);
        if (!allowed(req)) {
            res.status = 403;
            res.set_content("forbidden\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server->set_error_handler([](const httplib::Request &, httplib::Response &res) { guard_headers(res); });
    server->Get("/", serve_page);
    server->Get(R"(/([a-z]+\.(js|css)))", serve_asset);
    server->Get("/events", serve_events);
    server->Get("/panel", serve_panel);
    server->Post("/console", serve_console);
    server->Post("/part", serve_part);

    bool bound = false;
    if (cfg.port == 0) {
        int port = server->bind_to_any_port(cfg.addr);
        bound = port > 0;
        cfg.port = port;
    } else {
        // After a reset the old image's socket may take a moment to go.
        for (int tries = 0; !bound && tries < (carried ? 100 : 1); tries++) {
            bound = server->bind_to_port(cfg.addr, cfg.port);
            if (!bound && carried) {
                usleep(20000);
            }
        }
    }
    if (!bound) {
        fprintf(stderr, "tazmel: cannot serve the view on %s port %d\n", cfg.addr.c_str(), cfg.port);
        return false;
    }
    std::thread([] { server->listen_after_bind(); }).detach();
    Hub::get().start_sampler();
    if (cfg.console_page && cfg.slave >= 0) {
        std::thread(drain_console).detach();
    }
    if (!carried) {
        std::string host = cfg.wildcard ? (cfg.family == AF_INET ? "127.0.0.1" : "[::1]")
                                        : (cfg.family == AF_INET6 ? "[" + cfg.addr + "]" : cfg.addr);
        fprintf(stderr, "tazmel: view on http://%s:%d/?t=%s\n", host.c_str(), cfg.port, cfg.token.c_str());
        fflush(stderr);
    }
    return true;
}

void view_before_reboot() {
    if (!cfg.enabled || !server) {
        return;
    }
    uint64_t cpos, lpos;
    {
        Hub &h = Hub::get();
        std::lock_guard<std::mutex> g(h.mu);
        cpos = h.console.end();
        lpos = h.log.end();
    }
    char state[160];
    snprintf(state, sizeof(state), "%d:%s:%d:%llu:%llu", cfg.port, cfg.token.c_str(), cfg.console_page ? cfg.slave : -1,
             (unsigned long long)cpos, (unsigned long long)lpos);
    setenv(carry_env, state, 1);
    // The server's sockets (the listener and the pages' connections) end
    // here: the pages see their streams close and reconnect to the new image.
    DIR *d = opendir("/proc/self/fd");
    if (!d) {
        return;
    }
    while (dirent *e = readdir(d)) {
        int fd = atoi(e->d_name);
        struct stat st;
        sockaddr_storage ss;
        socklen_t len = sizeof(ss);
        if (fd <= 2 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) || getsockname(fd, (sockaddr *)&ss, &len) != 0) {
            continue;
        }
        int port = ss.ss_family == AF_INET    ? ntohs(((sockaddr_in *)&ss)->sin_port)
                   : ss.ss_family == AF_INET6 ? ntohs(((sockaddr_in6 *)&ss)->sin6_port)
                                              : -1;
        if (port == cfg.port) {
            shutdown(fd, SHUT_RDWR);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    closedir(d);
}

} // namespace sim
