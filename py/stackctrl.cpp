// Machine-stack and Python-stack bounds of the interpreter.
#include "py/stackctrl.h"

#include "py/ovstate.h"

void ov_stack_ctrl_init() {
    volatile int here = 0;
    OV_STATE_THREAD(stack_top) = (char *)&here;
}

void ov_stack_set_top(void *top) { OV_STATE_THREAD(stack_top) = (char *)top; }
void ov_stack_set_limit(size_t limit) { OV_STATE_THREAD(stack_limit) = limit; }

void ov_pystack_init(void *start, void *end) {
    OV_STATE_THREAD(pystack_start) = (uint8_t *)start;
    OV_STATE_THREAD(pystack_end) = (uint8_t *)end;
    OV_STATE_THREAD(pystack_cur) = (uint8_t *)start;
}
