// The board simulator program: parses the options, sets up the simulated
// chip and its console, and runs the firmware on its main thread.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <zephyr/kernel.h>
#include <zephyr/sys/reboot.h>

#include "sim/board/board.h"
#include "sim/board/panels.h"
#include "sim/sim.h"
#include "sim/sim_flash.h"
#include "sim/view/view.h"

// Turns the command line into a simulated board and runs the firmware on it. Control goes from
// main through parse_options into the shared options struct, then either to run_script for a
// single program or through log, RAM, flash and console setup to wire_board and the firmware
// thread. A reboot does not loop inside main: reboot_firmware packs the descriptors, terminal
// settings and scratch registers into an environment variable and executes the same program again,
// and main unpacks them. Attaching the flash and consoles has to come before wire_board, and
// wire_board before the firmware starts.
int sim_firmware_main();
int tazmel_run_script(const char *name, const char *text, size_t len);

namespace {

// 212 * 1024 is 217088 bytes, the same figure the usage text gives as 212K; change both together.
constexpr size_t default_ram = 212 * 1024;
constexpr size_t max_ram = 64 * 1024 * 1024;
// The same 2 MiB as sim::flash_chip_size in sim_flash.h. ensure_flash_file fills a new image to
// this length, so the two have to stay equal.
constexpr size_t flash_size = 2 * 1024 * 1024;
// Carries the state string from reboot_firmware to the next main. Its mere presence marks a start
// as a reboot, whatever it holds.
constexpr const char *reboot_env = "TAZMEL_SIM_REBOOT";

// Filled by parse_options and read by the rest of the setup. An empty string means the option was
// not given; main replaces an empty flash or log with a default, while run_script takes the
// emptiness itself as the choice of a chip in memory and no log.
struct Options {
    std::string flash;
    std::string flash_window; // --flash-window FILE
    sim::FlashTiming flash_timing = sim::FlashTiming::instant;
    size_t ram = default_ram;
    sim::Link console = sim::Link::stdio;
    std::string log;
    std::string run;  // --run FILE: the program to run instead of booting
    std::string wiring;  // --wiring FILE: parts on the board's pins and buses
    std::string trace;   // --trace FILE.vcd: the logic trace
    std::string control; // --control PATH: the control socket
    sim::Link data_console = sim::Link::pty; // --data-console pty|off
    std::string drive_socket;                // --drive-socket PATH
    bool console_view = false;               // --console view: the console is the view page's terminal
};

Options options;
// Pointers into main's own argv, not copies. reboot_firmware hands them to execv, so the next run
// parses the same options again.
std::vector<char *> saved_argv;
int console_fd = -1;      // the pseudo-terminal's master side with --console pty
int data_fd = -1;         // the data channel's pseudo-terminal, once boot.py enabled it
// Starts false and guards saved_termios: restore_terminal touches nothing until this is set,
// either by main on a first start or from the state a reboot carried over.
bool have_saved_termios;  // the terminal was switched to raw mode
termios saved_termios;

const char usage_text[] =
    "usage: tazmel [options]\n"
    "Runs the firmware on a simulated Raspberry Pi Pico.\n"
    "\n"
    "  --flash FILE     flash chip image (default: flash.bin beside the program);\n"
    "                   created erased when missing\n"
    "  --flash-window FILE  note in FILE which flash page is being erased and\n"
    "                   programmed again; a start that finds the note of a\n"
    "                   run killed inside that window logs it\n"
    "  --flash-timing KIND  instant: erases and programs take no time (default);\n"
    "                   real: the chip's own times (45 ms per 4 KiB erase, 0.4 ms\n"
    "                   per 256-byte program), busy meanwhile\n"
    "  --ram SIZE       RAM left free for the port pool, in bytes or with a K or M\n"
    "                   suffix (default: 212K, as on the chip)\n"
    "  --console KIND   stdio: this terminal (default); pty: a new pseudo-terminal,\n"
    "                   whose path is printed; view: the terminal of the --view\n"
    "                   page\n"
    "  --data-console KIND  the second USB serial channel, when boot.py enables\n"
    "                   it: pty (default), a new pseudo-terminal whose path is\n"
    "                   printed; off: none\n"
    "  --drive-socket PATH  serve the drive to NBD clients (the USB host) on\n"
    "                   a Unix socket at PATH\n"
    "  --log FILE       kernel log; - for stderr (default: a file beside the\n"
    "                   flash image, named like it with .log; with --run: none)\n"
    "  --run FILE       run one program file in a fresh interpreter of the\n"
    "                   board's size instead of booting; its output goes to\n"
    "                   stdout with plain line ends; exit status 0 when it ends\n"
    "                   normally, 1 after an uncaught exception, the SystemExit\n"
    "                   code otherwise; the flash chip is a new one in memory\n"
    "                   unless --flash is given\n"
    "  --wiring FILE    attach the simulated parts that the TOML file FILE\n"
    "                   lists to the board's pins and buses\n"
    "  --panel-png FILE picture of a panel's glass, for a panel of the wiring\n"
    "                   file that names no `png` of its own\n"
    "  --trace FILE.vcd record pins and bus lines as a VCD logic trace\n"
    "  --control PATH   a Unix socket on which to set and read pins and talk\n"
    "                   to parts while the board runs\n"
    "  --view [ADDR:]PORT  serve a live page of the board (panels, LEDs, pins,\n"
    "                   buttons, encoders, console, kernel log) on 127.0.0.1, or\n"
    "                   on ADDR when given; PORT 0 takes a free port. The page's\n"
    "                   address with its access token is printed\n"
    "  --help           this text\n"
    "\n"
    "On this terminal, Ctrl-] leaves the simulator. SIGUSR1 pulls the board's\n"
    "RUN pin low: a hard reset.\n";

// The format must contain exactly one %s, because arg is passed along every time. Callers with
// nothing to insert end their text with %s and pass an empty string. Leaves with status 2.
[[noreturn]] void usage_error(const char *fmt, const char *arg) {
    fprintf(stderr, "tazmel: ");
    fprintf(stderr, fmt, arg);
    fprintf(stderr, "\n%s", usage_text);
    exit(2);
}

// Reads a decimal number and treats whatever follows it as the suffix: "212K" gives 212 * 1024 =
// 217088. The limit applies to the multiplied value, so "64M" passes and "65M" does not. On
// failure *out keeps its old value.
bool parse_size(const char *text, size_t *out) {
    char *end = nullptr;
    unsigned long long v = strtoull(text, &end, 10);
    // end == text means there were no digits at all. The sign needs its own test because strtoull
    // accepts "-1" and returns it wrapped to a huge positive number.
    if (end == text || text[0] == '-') {
        return false;
    }
    std::string suffix(end);
    if (suffix == "K" || suffix == "k" || suffix == "KiB") {
        v *= 1024;
    } else if (suffix == "M" || suffix == "MiB") {
        v *= 1024 * 1024;
    } else if (!suffix.empty()) {
        return false;
    }
    if (v > max_ram) {
        return false;
    }
    *out = (size_t)v;
    return true;
}

void parse_options(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        std::string opt = argv[i];
        std::string value;
        bool has_value = false;
        size_t eq = opt.find('=');
        // Splits at the first '=' and leaves later ones in the value: "--flash=a=b.bin" gives the
        // option --flash and the value a=b.bin. Arguments that do not begin with two dashes are
        // not split.
        if (opt.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = opt.substr(eq + 1);
            opt = opt.substr(0, eq);
            has_value = true;
        }
        // Returns the text after '=', or else takes the next argument and moves i past it, so that
        // the loop does not read the value as an option. Call it once per option: a second call in
        // the form without '=' would swallow another argument. The next argument is taken as it
        // stands, even when it begins with dashes.
        auto need_value = [&]() -> std::string {
            if (has_value) {
                return value;
            }
            if (i + 1 >= argc) {
                usage_error("option %s needs a value", opt.c_str());
            }
            return argv[++i];
        };
        if (opt == "--help" || opt == "-h") {
            fputs(usage_text, stdout);
            exit(0);
        } else if (opt == "--flash") {
            options.flash = need_value();
            if (options.flash.empty()) {
                usage_error("--flash needs a file name%s", "");
            }
        } else if (opt == "--flash-window") {
            options.flash_window = need_value();
            if (options.flash_window.empty()) {
                usage_error("--flash-window needs a file name%s", "");
            }
        } else if (opt == "--flash-timing") {
            std::string v = need_value();
            if (v == "instant") {
                options.flash_timing = sim::FlashTiming::instant;
            } else if (v == "real") {
                options.flash_timing = sim::FlashTiming::real;
            } else {
                usage_error("unknown flash timing '%s' (instant or real)", v.c_str());
            }
        } else if (opt == "--ram") {
            std::string v = need_value();
            if (!parse_size(v.c_str(), &options.ram)) {
                usage_error("bad RAM size '%s'", v.c_str());
            }
        } else if (opt == "--console") {
            std::string v = need_value();
            if (v == "stdio") {
                options.console = sim::Link::stdio;
            } else if (v == "pty") {
                options.console = sim::Link::pty;
            } else if (v == "view") {
                // The view page's console is a pseudo-terminal too. console_view tells main to get
                // the master side from sim::view_console_pty instead of open_console_pty.
                options.console = sim::Link::pty;
                options.console_view = true;
            } else {
                usage_error("unknown console kind '%s' (stdio, pty or view)", v.c_str());
            }
        } else if (opt == "--data-console") {
            std::string v = need_value();
            if (v == "pty") {
                options.data_console = sim::Link::pty;
            } else if (v == "off") {
                options.data_console = sim::Link::none;
            } else {
                usage_error("unknown data console kind '%s' (pty or off)", v.c_str());
            }
        } else if (opt == "--drive-socket") {
            options.drive_socket = need_value();
            if (options.drive_socket.empty()) {
                usage_error("--drive-socket needs a path%s", "");
            }
        } else if (opt == "--log") {
            options.log = need_value();
        } else if (opt == "--wiring") {
            options.wiring = need_value();
            if (options.wiring.empty()) {
                usage_error("--wiring needs a file name%s", "");
            }
        } else if (opt == "--panel-png") {
            std::string v = need_value();
            if (v.empty()) {
                usage_error("--panel-png needs a file name%s", "");
            }
            sim::set_panel_png_option(v);
        } else if (opt == "--trace") {
            options.trace = need_value();
            if (options.trace.empty()) {
                usage_error("--trace needs a file name%s", "");
            }
        } else if (opt == "--control") {
            options.control = need_value();
            if (options.control.empty()) {
                usage_error("--control needs a socket path%s", "");
            }
        } else if (opt == "--view") {
            std::string v = need_value();
            if (!sim::view_configure(v)) {
                usage_error("bad --view address '%s' (PORT, ADDR:PORT or [ADDR]:PORT)", v.c_str());
            }
        } else if (opt == "--run") {
            options.run = need_value();
            if (options.run.empty()) {
                usage_error("--run needs a file name%s", "");
            }
        } else {
            usage_error("unknown option '%s'", argv[i]);
        }
    }
    // Tested after the loop so that --console view and --view may come in either order.
    if (options.console_view && !sim::view_enabled()) {
        usage_error("--console view needs --view [ADDR:]PORT%s", "");
    }
}

// Replaces the program's own file name: /opt/sim/tazmel gives /opt/sim/flash.bin. When the link
// cannot be read, the result is flash.bin in the current directory.
std::string default_flash_path() {
    char buf[PATH_MAX];
    // readlink does not terminate its result, so one byte of the buffer is kept back for the zero
    // written below.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) {
        return "flash.bin";
    }
    buf[n] = '\0';
    std::string path(buf);
    size_t slash = path.rfind('/');
    return path.substr(0, slash + 1) + "flash.bin";
}

// A missing flash image is a new chip: every byte erased.
bool ensure_flash_file(const std::string &path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        return false;
    }
    off_t size = lseek(fd, 0, SEEK_END);
    // Only an empty file, which includes one that open has just created, is filled with erased
    // bytes. An image that already has contents is left alone.
    if (size == 0) {
        std::vector<unsigned char> erased(flash_size, 0xff);
        if (write(fd, erased.data(), erased.size()) != (ssize_t)erased.size()) {
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

// Both start paths call this right after the chip is attached and before the firmware runs, so the
// chosen timing holds from the firmware's first flash operation.
void watch_flash_window() {
    sim::flash_set_timing(options.flash_timing);
    if (!options.flash_window.empty() && !sim::flash_watch_file(options.flash_window.c_str())) {
        fprintf(stderr, "tazmel: cannot open %s\n", options.flash_window.c_str());
        exit(1);
    }
}

// What the chip went through, for benchmarks and tests.
void log_flash_stats() {
    sim::FlashStats st = sim::flash_stats();
    // busy_ns counts the part's real times even with instant timing. Divided by 1e6 it is in
    // milliseconds: one sector erase and its sixteen page programs come to about 45 + 16 * 0.4 =
    // 51.4 ms.
    sim::log_line("flash: %llu reads, %llu programs of %llu bytes, %llu pages erased, %llu programs refused, "
                  "%.1f ms busy at the chip's own timing",
                  (unsigned long long)st.reads, (unsigned long long)st.writes, (unsigned long long)st.bytes_written,
                  (unsigned long long)st.erases, (unsigned long long)st.refused, (double)st.busy_ns / 1e6);
}

// Reached from the normal exit and from on_signal alike. With a pseudo-terminal console or piped
// input no settings were saved, and this does nothing.
void restore_terminal() {
    if (have_saved_termios) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    }
}

#ifdef TAZMEL_PGO_GENERATE
extern "C" void __gcov_dump();
#endif

// The last work before the process ends, registered with sim::set_exit_handler by both start
// paths. It does not use the status it is given.
void on_exit_program(int) {
#ifdef TAZMEL_PGO_GENERATE
    // A profiling build writes its counts here: the program leaves by _exit.
    __gcov_dump();
#endif
    sim::panels_flush();
    log_flash_stats();
    sim::trace_close();
    restore_terminal();
}

// Puts the terminal back, then lets the signal end the process in its usual way, so the parent
// sees the real cause of death. The signal stays blocked while its handler runs, so the raised one
// takes effect as this function returns. Unlike on_exit_program, this writes no flash statistics
// and flushes no panels.
void on_signal(int sig) {
    sim::trace_close();
    restore_terminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

void install_signal_handlers() {
    // With SIGPIPE ignored, writing to a closed pipe or socket fails with EPIPE instead of ending
    // the simulator.
    signal(SIGPIPE, SIG_IGN);
    const int sigs[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
    for (int s : sigs) {
        struct sigaction sa;
        memset(&sa, 0, sizeof(sa));
        sa.sa_handler = on_signal;
        // The first delivery also puts the default action back, so a second fault inside on_signal
        // ends the process rather than entering the handler again.
        sa.sa_flags = SA_RESETHAND;
        sigaction(s, &sa, nullptr);
    }
}

// The board's RUN pin: SIGUSR1 resets the chip, as pulling the pin low does.
void *reset_pin_thread(void *) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    int sig;
    // sigwait takes the signal as an ordinary call, so the log and reset below run in normal
    // thread context and not inside a signal handler. It relies on SIGUSR1 being blocked, which
    // start_reset_pin does before it creates this thread.
    while (sigwait(&set, &sig) == 0) {
        sim::log_line("RUN pin pulled low");
        // A chip-level reset: the watchdog block starts over too.
        sim::scratch_clear();
        // Comes after the clear because reboot_firmware passes on whatever the scratch registers
        // hold at that moment.
        sys_reboot(SYS_REBOOT_COLD);
    }
    return nullptr;
}

void start_reset_pin() {
    // Every thread created after this keeps SIGUSR1 blocked; only the
    // reset-pin thread takes it.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    // A thread that did not block SIGUSR1 could receive it with the default action, which ends the
    // process; this is why main calls this function before sim::kernel_init. The mask also
    // survives execv, so a signal that arrives during a reboot stays pending until the new
    // reset-pin thread waits for it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pthread_t thread;
    pthread_create(&thread, nullptr, reset_pin_thread, nullptr);
    pthread_detach(thread);
}

// Raw mode turns off echo, line editing and the signal keys, so Ctrl-C reaches the firmware as a
// byte. When fd is not a terminal, tcgetattr fails and nothing changes.
void make_raw(int fd) {
    termios raw;
    if (tcgetattr(fd, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(fd, TCSANOW, &raw);
    }
}

// A new pseudo-terminal whose slave side a terminal program opens, as it
// would open the board's serial device.
int open_console_pty() {
    // Opened without O_CLOEXEC: the master side must stay open through the execv in
    // reboot_firmware, so that a connected terminal keeps its port. O_NOCTTY keeps it from
    // becoming the controlling terminal.
    int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        return -1;
    }
    const char *name = ptsname(fd);
    // Open and close the slave once: the port then reads as closed until a
    // terminal opens it, and its settings are raw for whoever does.
    int slave = open(name, O_RDWR | O_NOCTTY);
    if (slave >= 0) {
        make_raw(slave);
        close(slave);
    }
    printf("tazmel: console on %s\n", name);
    // When stdout is a pipe it is fully buffered, and a script waiting for the path would not see
    // it without this flush.
    fflush(stdout);
    return fd;
}

// Writes two lowercase digits per byte in memory order: the bytes 0a ff become "0aff". unhex
// reverses it.
std::string hex_of(const void *data, size_t len) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const unsigned char *p = (const unsigned char *)data;
    for (size_t i = 0; i < len; i++) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// The length must match exactly, or data is left untouched. That is how the "-" written for
// missing terminal settings is turned down, as is text saved for a structure of another size.
bool unhex(const std::string &text, void *data, size_t len) {
    if (text.size() != 2 * len) {
        return false;
    }
    unsigned char *p = (unsigned char *)data;
    for (size_t i = 0; i < len; i++) {
        p[i] = (unsigned char)strtoul(text.substr(2 * i, 2).c_str(), nullptr, 16);
    }
    return true;
}

// The wired board: parts, trace and control socket, before the firmware runs.
void wire_board() {
    // A trace or control socket that cannot be opened ends the program with status 1, a wiring
    // failure with 2. The trace is opened first, ahead of the parts and board_start.
    if (!options.trace.empty() && !sim::trace_open(options.trace.c_str())) {
        fprintf(stderr, "tazmel: cannot write %s\n", options.trace.c_str());
        exit(1);
    }
    // Called without --wiring too, with an empty path.
    if (!sim::board_wire(options.wiring.c_str())) {
        exit(2);
    }
    if (!options.control.empty() && !sim::control_open(options.control.c_str())) {
        fprintf(stderr, "tazmel: cannot open the control socket %s\n", options.control.c_str());
        exit(1);
    }
    sim::board_start();
    // The page gets the console only on a normal boot. With --run the program's console is stdin
    // and stdout, even if --console view was given.
    if (sim::view_enabled() && !sim::view_start(options.console_view && options.run.empty())) {
        exit(1);
    }
}

// A reboot restarts the program image in this same process, so RAM starts
// fresh; the console descriptor and the saved terminal settings carry over.
void reboot_firmware() {
    // A reset drops what the host had sent and the board had not yet read,
    // as a USB device that re-enumerates does: none of it reaches the new run.
    if (options.console == sim::Link::pty && console_fd >= 0) {
        tcflush(console_fd, TCIFLUSH);
    } else if (isatty(STDIN_FILENO)) {
        tcflush(STDIN_FILENO, TCIFLUSH);
    }
    // The channel may have been opened since this run began, so the USB side is asked for its
    // present descriptor before it is saved.
    data_fd = sim::usb_data_fd();
    if (data_fd >= 0) {
        tcflush(data_fd, TCIFLUSH);
    }
    uint8_t scratch[sim::scratch_size];
    sim::scratch_get(scratch);
    // Four fields joined by colons: console descriptor, terminal settings in hex or "-", data
    // descriptor, scratch registers in hex. With no pseudo-terminal and no saved settings it
    // begins "-1:-:-1:". main takes it apart in the same order, so change both together.
    std::string state = std::to_string(console_fd) + ":" +
                        (have_saved_termios ? hex_of(&saved_termios, sizeof(saved_termios)) : "-") + ":" +
                        std::to_string(data_fd) + ":" + hex_of(scratch, sizeof(scratch));
    setenv(reboot_env, state.c_str(), 1);
    sim::view_before_reboot();
    // execv discards the stdio buffers, so text still waiting in stdout would be lost.
    fflush(stdout);
    // execv needs a null pointer after the last argument.
    saved_argv.push_back(nullptr);
    // /proc/self/exe finds the program even when argv[0] is a relative name. On success this does
    // not return and the process's other threads are gone; the lines below run only when it fails.
    execv("/proc/self/exe", saved_argv.data());
    perror("tazmel: reboot failed");
    sim::exit_program(1);
}

// The kernel log never shares the console's terminal unless asked to (-).
void open_log(bool append) {
    // A null path stands for stderr. options.log must not be empty here: main fills in a default
    // first, and run_script discards the log instead of calling this. main appends after a reboot,
    // so the log of the earlier boot is kept.
    const char *path = options.log == "-" ? nullptr : options.log.c_str();
    if (!sim::log_open(path, append)) {
        fprintf(stderr, "tazmel: cannot open the log %s\n", options.log.c_str());
        exit(1);
    }
}

// Beside the flash image, with its name: flash.bin gives flash.log.
std::string default_log_path(const std::string &flash) {
    size_t slash = flash.rfind('/');
    size_t dot = flash.rfind('.');
    // The dot counts only when it comes after the last slash: "a.b/flash" becomes "a.b/flash.log",
    // not "a.log".
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? flash.substr(0, dot)
                                                                                               : flash;
    return stem + ".log";
}

// Kept at file scope because run_script_entry is passed as a plain function without arguments and
// has no other way to reach the text.
std::string script_text;

int run_script_entry() {
    return tazmel_run_script(options.run.c_str(), script_text.data(), script_text.size());
}

// Appends to *out, so pass an empty string to get just the file. fread returns 0 at the end and on
// an error alike; ferror tells them apart, and after an error *out may hold part of the file.
bool read_file(const std::string &path, std::string *out) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
        out->append(buf, n);
    }
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// --run: no supervisor; the console is this process's stdin and stdout.
[[noreturn]] void run_script() {
    if (!read_file(options.run, &script_text)) {
        fprintf(stderr, "tazmel: cannot read %s\n", options.run.c_str());
        exit(2);
    }
    // A program run is quiet: its log only when asked for.
    if (options.log.empty()) {
        sim::log_discard();
    } else {
        open_log(false);
    }
    sim::kernel_init();
    if (!sim::ram_map(options.ram)) {
        fprintf(stderr, "tazmel: cannot map %zu bytes of RAM\n", options.ram);
        exit(1);
    }
    // A program run needs no drive: without --flash the chip is a new one in
    // memory, and nothing is formatted on it.
    if (options.flash.empty()) {
        sim::flash_attach_memory();
    } else if (!sim::flash_attach_file(options.flash.c_str())) {
        fprintf(stderr, "tazmel: cannot open flash image %s\n", options.flash.c_str());
        exit(1);
    }
    watch_flash_window();
    // A program run sets this handler only: no reboot handler, no signal handlers and no reset-pin
    // thread, all of which main installs for a normal boot.
    sim::set_exit_handler(on_exit_program);
    sim::uart_attach(DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart0)), sim::Link::script, STDIN_FILENO, STDOUT_FILENO);
    sim::uart_attach(DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart1)), sim::Link::none, -1, -1);
    wire_board();
    // The script's own result comes back here and becomes the exit status of the process.
    int status = sim::run_firmware_thread(run_script_entry, CONFIG_MAIN_STACK_SIZE);
    sim::exit_program(status);
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 0; i < argc; i++) {
        saved_argv.push_back(argv[i]);
    }
    parse_options(argc, argv);
    if (!options.run.empty()) {
        // Does not return, so everything below belongs to a normal boot.
        run_script();
    }

    const char *reboot_state = getenv(reboot_env);
    bool rebooted = reboot_state != nullptr;
    if (rebooted) {
        std::string s(reboot_state);
        size_t colon = s.find(':');
        size_t colon2 = colon == std::string::npos ? colon : s.find(':', colon + 1);
        console_fd = atoi(s.substr(0, colon).c_str());
        // Stays false when the field is "-", since unhex wants two digits for each byte of
        // termios.
        have_saved_termios = colon != std::string::npos &&
                             unhex(s.substr(colon + 1, colon2 == std::string::npos ? colon2 : colon2 - colon - 1),
                                   &saved_termios, sizeof(saved_termios));
        size_t colon3 = colon2 == std::string::npos ? colon2 : s.find(':', colon2 + 1);
        // The rest of the string need not be cut off, because atoi stops at the colon: "7:00ff"
        // gives 7.
        data_fd = colon2 == std::string::npos ? -1 : atoi(s.substr(colon2 + 1).c_str());
        uint8_t scratch[sim::scratch_size];
        if (colon3 != std::string::npos && unhex(s.substr(colon3 + 1), scratch, sizeof(scratch))) {
            sim::scratch_set(scratch); // what the chip's scratch registers kept
        }
        // Removed so that a simulator started from this environment does not take itself for a
        // rebooted one.
        unsetenv(reboot_env);
    }

    // The flash default must be settled before the log default, which is derived from it. It waits
    // until after the --run branch, where an empty name means a chip in memory.
    if (options.flash.empty()) {
        options.flash = default_flash_path();
    }
    if (options.log.empty()) {
        options.log = default_log_path(options.flash);
        if (!rebooted) {
            fprintf(stderr, "tazmel: kernel log in %s\n", options.log.c_str());
        }
    }
    open_log(rebooted);
    start_reset_pin();
    sim::kernel_init();
    sim::set_exit_handler(on_exit_program);
    sim::set_reboot_handler(reboot_firmware);
    install_signal_handlers();

    if (!sim::ram_map(options.ram)) {
        fprintf(stderr, "tazmel: cannot map %zu bytes of RAM\n", options.ram);
        return 1;
    }
    if (!ensure_flash_file(options.flash) || !sim::flash_attach_file(options.flash.c_str())) {
        fprintf(stderr, "tazmel: cannot open flash image %s\n", options.flash.c_str());
        return 1;
    }
    watch_flash_window();

    if (options.console == sim::Link::pty) {
        // After a reboot console_fd came from the saved state and still refers to the same
        // pseudo-terminal, so no second one is made.
        if (!rebooted) {
            console_fd = options.console_view ? sim::view_console_pty() : open_console_pty();
            if (console_fd < 0) {
                fprintf(stderr, "tazmel: cannot create a pseudo-terminal\n");
                return 1;
            }
        }
        sim::uart_attach(DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart0)), sim::Link::pty, console_fd, console_fd);
    } else {
        // The settings are read before make_raw changes them. After a reboot the terminal is
        // already raw, and saving it again would replace the user's settings with raw ones.
        if (!rebooted && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_termios) == 0) {
            have_saved_termios = true;
            fprintf(stderr, "tazmel: simulated board on this terminal; Ctrl-] leaves\n");
            make_raw(STDIN_FILENO);
        }
        sim::uart_attach(DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart0)), sim::Link::stdio, STDIN_FILENO,
                         STDOUT_FILENO);
    }
    // The data channel is attached when boot.py has enabled it and USB comes up.
    sim::usb_configure(options.data_console, options.drive_socket.empty() ? nullptr : options.drive_socket.c_str(),
                       data_fd);
    wire_board();

    int status = sim::run_firmware_thread(sim_firmware_main, CONFIG_MAIN_STACK_SIZE);
    sim::exit_program(status);
}
