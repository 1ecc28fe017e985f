// Kernel log output of the board simulator (stderr, or the file given with --log).
#pragma once

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

void printk(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void vprintk(const char *fmt, va_list ap);

#ifdef __cplusplus
}
#endif
