// Semihosting calls: a `bkpt 0xab` with the operation in r0 and its argument
// block in r1, answered by the emulator. Without a host behind it the
// breakpoint faults: the fault handler then turns every call into a failure.
#include "semihosting.h"

#include <string.h>

namespace {

enum : uint32_t {
    SYS_OPEN = 0x01,
    SYS_CLOSE = 0x02,
    SYS_WRITE = 0x05,
    SYS_READ = 0x06,
    SYS_FLEN = 0x0c,
    SYS_GET_CMDLINE = 0x15,
    SYS_EXIT = 0x18,
    SYS_EXIT_EXTENDED = 0x20,
};
constexpr uint32_t ADP_Stopped_ApplicationExit = 0x20026;
constexpr uint32_t open_mode_rb = 1;
constexpr uint32_t open_mode_a = 8; // ":tt" opened for appending is the host's stderr

int32_t call(uint32_t op, const void *args) {
    register uint32_t r0 __asm__("r0") = op;
    register const void *r1 __asm__("r1") = args;
    __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
    return (int32_t)r0;
}

int32_t stderr_handle = -1;

} // namespace

// Cleared by the fault handler when a call finds no host listening.
bool semihosting_on = true;

bool semihosting_present() { return semihosting_on; }

void semihosting_write_stderr(const char *text, size_t len) {
    if (!semihosting_on) {
        return;
    }
    if (stderr_handle < 0) {
        const uint32_t args[3] = {(uint32_t)":tt", open_mode_a, 3};
        stderr_handle = call(SYS_OPEN, args);
        if (stderr_handle < 0) {
            return;
        }
    }
    const uint32_t args[3] = {(uint32_t)stderr_handle, (uint32_t)text, (uint32_t)len};
    call(SYS_WRITE, args);
}

bool semihosting_command_line(char *buf, size_t size) {
    if (!semihosting_on || size == 0) {
        return false;
    }
    uint32_t args[2] = {(uint32_t)buf, (uint32_t)size};
    if (call(SYS_GET_CMDLINE, args) != 0) {
        return false;
    }
    buf[size - 1] = '\0';
    return buf[0] != '\0';
}

int semihosting_read_file(const char *name, uint8_t *buf, size_t size) {
    if (!semihosting_on) {
        return -1;
    }
    const uint32_t open_args[3] = {(uint32_t)name, open_mode_rb, (uint32_t)strlen(name)};
    int32_t handle = call(SYS_OPEN, open_args);
    if (handle < 0) {
        return -1;
    }
    const uint32_t handle_args[1] = {(uint32_t)handle};
    int32_t len = call(SYS_FLEN, handle_args);
    int result = -1;
    if (len >= 0 && (size_t)len <= size) {
        const uint32_t read_args[3] = {(uint32_t)handle, (uint32_t)buf, (uint32_t)len};
        // SYS_READ answers with the count of bytes not read.
        if (call(SYS_READ, read_args) == 0) {
            result = (int)len;
        }
    }
    call(SYS_CLOSE, handle_args);
    return result;
}

void semihosting_exit(int status) {
    if (semihosting_on) {
        const uint32_t args[2] = {ADP_Stopped_ApplicationExit, (uint32_t)status};
        call(SYS_EXIT_EXTENDED, args);
        // A host without the extended call knows only success and failure.
        call(SYS_EXIT, (const void *)(status == 0 ? ADP_Stopped_ApplicationExit : 0x20023u));
    }
    for (;;) {
        __asm__ volatile("wfi");
    }
}
