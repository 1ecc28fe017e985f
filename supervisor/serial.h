// The serial console: output to every console output, input from the USB
// console channel.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/vstr.h"

void serial_early_init();
void serial_init();
bool serial_connected();
uint32_t serial_bytes_available();
char serial_read();
void serial_write(const char *text);
uint32_t serial_write_substring(const char *text, uint32_t length);
bool serial_console_write_disable(bool disabled);
bool serial_display_write_disable(bool disabled);
// Prints a message text on the console's stdout route.
void serial_write_compressed(const char *text);

// While set, console output on the stdout route is also captured here
// (start-up output for boot_out.txt).
extern vstr_t *boot_output;
// Capacity of the capture, including its truncation notice.
constexpr size_t boot_output_capacity = 512;
