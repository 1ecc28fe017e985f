// The main thread's stack: its bounds come from the platform, so there is
// nothing to set up and no sentinel to check.
#include "supervisor/shared/stack.h"

void stack_init() {}
bool stack_ok() { return true; }
