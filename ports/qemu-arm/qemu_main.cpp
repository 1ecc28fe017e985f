// The emulated board's entry: with a file name after the image's on the
// emulator's command line (a script run, as the simulator's --run) that program runs in a fresh
// interpreter and the emulation ends with its exit status, after the kernel
// log has the deepest main stack it needed; without one, the board's run loop.
#include <string.h>

#include "py/ovconfig.h"
#include "qemu_board.h"
#include "semihosting.h"

int tazmel_main();
int tazmel_run_script(const char *name, const char *text, size_t len);

namespace {

// The program text, like the file on the host: outside the board's RAM.
constexpr size_t max_script_size = 256 * 1024;
__attribute__((section(".flashram"))) uint8_t script_text[max_script_size];
char command_line[256];

} // namespace

void qemu_board_main() {
    // The command line is the program image's name, then the file to run
    // when there is one.
    char *file = nullptr;
    if (semihosting_command_line(command_line, sizeof(command_line))) {
        file = strchr(command_line, ' ');
    }
    while (file && *file == ' ') {
        file++;
    }
    if (file && *file != '\0') {
        char *end = strchr(file, ' ');
        if (end) {
            *end = '\0';
        }
        int len = semihosting_read_file(file, script_text, sizeof(script_text));
        if (len < 0) {
            printk("tazmel: cannot read %s\n", file);
            semihosting_exit(2);
        }
        qemu_script_run = true;
        int status = tazmel_run_script(file, (const char *)script_text, (size_t)len);
        printk("stack used %u of %u bytes\n", (unsigned)qemu_stack_high_water(), (unsigned)qemu_stack_size());
        semihosting_exit(status);
    }
    tazmel_main();
    semihosting_exit(0);
}
