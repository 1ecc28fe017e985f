// The main thread's stack as the supervisor sees it.
#pragma once

void stack_init();
bool stack_ok();
