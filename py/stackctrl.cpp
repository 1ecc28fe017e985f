// Machine-stack depth checks and the Python stack, a bump allocator for
// bytecode frames released in strict last-in first-out order.
#include "py/stackctrl.h"

#include "py/runtime.h"

// Tracks two stacks for each thread: the machine stack, measured from a recorded top down to the
// address of a local, and the Python stack, a caller-supplied range with a moving current pointer.
// Usage and room checks need the top and limit set beforehand.
void ov_stack_ctrl_init() {
    volatile int here = 0;
    OV_STATE_THREAD(stack_top) = (char *)&here;
}

void ov_stack_set_top(void *top) { OV_STATE_THREAD(stack_top) = (char *)top; }
void ov_stack_set_limit(size_t limit) { OV_STATE_THREAD(stack_limit) = limit; }

__attribute__((noinline)) size_t ov_stack_usage() {
    volatile int here = 0;
    return (size_t)(OV_STATE_THREAD(stack_top) - (char *)&here);
}

bool ov_cstack_has_room(size_t bytes) {
    size_t used = ov_stack_usage();
    size_t limit = OV_STATE_THREAD(stack_limit);
    // Testing used < limit first keeps the subtraction from wrapping. With limit 1000 and 900
    // used, 99 bytes fit but 100 do not.
    return used < limit && limit - used > bytes;
}

void ov_pystack_init(void *start, void *end) {
    OV_STATE_THREAD(pystack_start) = (uint8_t *)start;
    OV_STATE_THREAD(pystack_end) = (uint8_t *)end;
    OV_STATE_THREAD(pystack_cur) = (uint8_t *)start;
}

void ov_pystack_raise_exhausted() { ov_raise_msg(&ov_type_RuntimeError, OV_COMPRESSED_ROM_TEXT("pystack exhausted")); }

size_t ov_pystack_usage() { return (size_t)(OV_STATE_THREAD(pystack_cur) - OV_STATE_THREAD(pystack_start)); }
