// The debug channel to the host: the emulator's semihosting calls, for the
// kernel log, the program file of a script run and the exit status.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Whether the host answers semihosting calls (the emulator was started with
// them on); every call below is a no-op returning failure otherwise.
bool semihosting_present();
void semihosting_write_stderr(const char *text, size_t len);
// The command line the emulator passes to the program, NUL-terminated;
// false when there is none.
bool semihosting_command_line(char *buf, size_t size);
// Reads a whole host file into buf; the file's length, or -1 when it cannot
// be opened or does not fit.
int semihosting_read_file(const char *name, uint8_t *buf, size_t size);
// Ends the emulation with this process exit status.
[[noreturn]] void semihosting_exit(int status);
