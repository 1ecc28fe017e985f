// The part of the platform kernel's interface portable code uses on this
// port: the kernel log (declared with the port's configuration) and the
// idle wait.
#pragma once

#include "py/ovconfig.h"

static inline void arch_cpu_idle() { __asm__ volatile("wfi" ::: "memory"); }
