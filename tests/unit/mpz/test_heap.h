// Host stand-ins for what the number layer takes from the firmware: the heap
// (over malloc, with allocation failures on demand), the background-work hook
// and the stop on internal errors.
#pragma once

namespace test_heap {

// The n-th heap request from now fails (0: the next one); negative: none fail.
void fail_after(long n);
// Blocks handed out and not yet freed.
long live_blocks();
// Calls of background_callback_run_all so far.
long polls();

} // namespace test_heap
