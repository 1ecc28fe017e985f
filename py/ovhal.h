// Hardware abstraction the interpreter core calls: console text in and out,
// delays and the interrupt character. Implemented by the supervisor.
#pragma once

#include <stddef.h>
#include <stdint.h>

void ov_hal_stdout_tx_strn(const char *str, size_t len);
void ov_hal_stdout_tx_str(const char *str);
void ov_hal_stdout_tx_strn_cooked(const char *str, size_t len);
int ov_hal_stdin_rx_chr();
#define OV_STREAM_POLL_RD 0x0001
uintptr_t ov_hal_stdio_poll(uintptr_t flags);
void ov_hal_set_interrupt_char(int c);
void ov_hal_delay_ms(uint32_t ms);
