// The simulated RP2040: its free RAM region at the chip's addresses, the
// firmware's main thread with a fixed stack, the unique id and reboot.
#include <zephyr/kernel.h>
#include <zephyr/drivers/hwinfo.h>
#include <zephyr/linker/linker-defs.h>
#include <zephyr/sys/reboot.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "sim/sim.h"

uint8_t *z_free_ram_start;
uint8_t *z_free_ram_end;

namespace sim {
void set_current_thread(k_thread *thread);
}

namespace {

constexpr size_t page = 4096;
// RAM after reset holds no useful contents; a fixed pattern makes reads of
// uninitialised pool memory visible.
constexpr uint8_t fresh_ram_pattern = 0xa5;

sim::RebootHandler reboot_handler;
sim::ExitHandler exit_handler;

struct FirmwareThread {
    int (*entry)();
    size_t stack_size;
    int result;
    k_thread record;
};

void *firmware_thread(void *arg) {
    FirmwareThread *ft = (FirmwareThread *)arg;
    volatile uint8_t marker = 0;
    // The stack the firmware sees starts just above this frame and extends
    // stack_size bytes down; a guard page below it stops a runaway stack.
    uintptr_t top = (((uintptr_t)&marker) + 64 + 15) & ~(uintptr_t)15;
    uintptr_t start = top - ft->stack_size;
    uintptr_t guard = (start & ~(page - 1)) - page;
    mprotect((void *)guard, page, PROT_NONE);
    ft->record.stack_info.start = start;
    ft->record.stack_info.size = ft->stack_size;
    ft->record.stack_info.delta = 0;
    ft->record.prio = 0;
    ft->record.name = "main";
    sim::set_current_thread(&ft->record);
    ft->result = ft->entry();
    return nullptr;
}

} // namespace

namespace sim {

bool ram_map(size_t bytes) {
    uintptr_t end = SIM_SRAM_END_ADDRESS;
    uintptr_t map_start = (end - bytes) & ~(page - 1);
    void *p = mmap((void *)map_start, end - map_start, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED || (uintptr_t)p != map_start) {
        // The chip's addresses are taken on this host: map the region anywhere.
        if (p != MAP_FAILED) {
            munmap(p, end - map_start);
        }
        size_t len = (bytes + page - 1) & ~(page - 1);
        p = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            return false;
        }
        z_free_ram_start = (uint8_t *)p + (len - bytes);
        z_free_ram_end = (uint8_t *)p + len;
    } else {
        z_free_ram_start = (uint8_t *)(end - bytes);
        z_free_ram_end = (uint8_t *)end;
    }
    memset(z_free_ram_start, fresh_ram_pattern, bytes);
    return true;
}

size_t ram_size() { return (size_t)(z_free_ram_end - z_free_ram_start); }

int run_firmware_thread(int (*entry)(), size_t stack_size) {
    // Room above the firmware's stack for the host thread's own records.
    const size_t host_reserve = 256 * 1024;
    size_t total = stack_size + host_reserve + 2 * page;
    void *mem = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mem == MAP_FAILED) {
        return -1;
    }
    static FirmwareThread ft;
    ft.entry = entry;
    ft.stack_size = stack_size;
    ft.result = 0;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, mem, total);
    pthread_t thread;
    if (pthread_create(&thread, &attr, firmware_thread, &ft) != 0) {
        return -1;
    }
    pthread_join(thread, nullptr);
    return ft.result;
}

void set_reboot_handler(RebootHandler handler) { reboot_handler = handler; }
void set_exit_handler(ExitHandler handler) { exit_handler = handler; }

void exit_program(int status) {
    if (exit_handler) {
        exit_handler(status);
    }
    fflush(stdout);
    _exit(status);
}

} // namespace sim

extern "C" {

ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length) {
    static const uint8_t id[8] = {0x54, 0x41, 0x5a, 0x4d, 0x45, 0x4c, 0x00, 0x01};
    size_t n = length < sizeof(id) ? length : sizeof(id);
    memcpy(buffer, id, n);
    return (ssize_t)n;
}

void sys_reboot(int type) {
    sim::log_line("reboot (%s)", type == SYS_REBOOT_COLD ? "cold" : "warm");
    if (reboot_handler) {
        reboot_handler();
    }
    printk("sys_reboot: no way to restart the firmware here\n");
    abort();
}

} // extern "C"
