// Internal interface of the board simulator, shared by its parts and by the
// program entry. Firmware code never includes this header.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <zephyr/device.h>

namespace sim {

// ---- interrupt context ----
// A simulated interrupt handler runs between isr_enter() and isr_exit(): it
// holds the global interrupt lock and k_is_in_isr() is true.
void isr_enter();
void isr_exit();
struct IsrScope {
    IsrScope() { isr_enter(); }
    ~IsrScope() { isr_exit(); }
    IsrScope(const IsrScope &) = delete;
    IsrScope &operator=(const IsrScope &) = delete;
};

// ---- kernel ----
void kernel_init();                 // starts the uptime clock and the timer thread
uint64_t host_now_ns();             // host monotonic clock
uint64_t uptime_ns();               // time since the kernel started, in ns
void kernel_notify_all();           // wakes every thread waiting on a kernel object
void kernel_lock();
void kernel_unlock();

// ---- kernel log ----
bool log_open(const char *path, bool append); // null path: stderr; false when the file cannot be opened
void log_discard();                           // no log at all
void log_line(const char *fmt, ...) __attribute__((format(printf, 1, 2))); // "[uptime] sim: ..." line
// A watcher of the log's text (also while the log is discarded); called on
// the writer's thread with the log's lock held, so it must not wait.
using LogTap = void (*)(const char *text, size_t len);
void log_tap(LogTap tap);

// ---- system heap (k_malloc) ----
size_t system_heap_used();

// ---- chip ----
bool ram_map(size_t bytes);         // maps the free-RAM region ending at the chip's RAM end
size_t ram_size();

// Firmware main thread: runs `entry` on a thread with a stack of `stack_size`
// bytes plus guard page; returns the entry's result.
int run_firmware_thread(int (*entry)(), size_t stack_size);

// Reboot handling: the program entry installs how to restart the firmware.
using RebootHandler = void (*)();
void set_reboot_handler(RebootHandler handler);

// The watchdog scratch registers (retained memory): the program entry
// carries them across a reboot; the RUN pin clears them.
constexpr size_t scratch_size = 32;
void scratch_get(uint8_t out[scratch_size]);
void scratch_set(const uint8_t in[scratch_size]);
void scratch_clear();

// ---- UART devices (console and board UART) ----
enum class Link {
    none,     // nothing attached: output dropped, no input
    stdio,    // the terminal (or pipe) the simulator was started from
    pty,      // a pseudo-terminal; connected while its slave side is open
    script,   // stdin and stdout of a --run: plain "\n" line ends, no exit key
};
// Attaches a UART device to file descriptors and starts its receive thread.
void uart_attach(const struct device *dev, Link link, int rx_fd, int tx_fd);
// A watcher of the USB console's output (cdc_acm_uart0): the bytes the host
// side took, on the firmware's thread; it must not wait.
using ConsoleTap = void (*)(const uint8_t *data, size_t len);
void console_tap(ConsoleTap tap);
// Byte that ends the simulator when typed on the stdio console (Ctrl-]).
constexpr uint8_t exit_key = 0x1d;
using ExitHandler = void (*)(int status);
void set_exit_handler(ExitHandler handler);
[[noreturn]] void exit_program(int status);

// ---- USB device ----
// What the host side of the USB functions is: the data channel's link (pty or
// none), the drive's NBD socket path (null: no host for the drive), and the
// data channel's pseudo-terminal carried across a reset (-1: none yet).
void usb_configure(Link data, const char *drive_socket, int carried_data_fd);
int usb_data_fd();

// ---- the wired board (sim/board/board.h has the parts' interface) ----
// Reads the wiring file and attaches its parts; false after printing why.
bool board_wire(const char *wiring_path);
// Starts the parts' timelines and the edge-interrupt thread.
void board_start();

} // namespace sim
