// Machine-stack and Python-stack bounds of the interpreter.
#pragma once

#include <stddef.h>
#include <stdint.h>

void ov_stack_ctrl_init();
void ov_stack_set_top(void *top);
void ov_stack_set_limit(size_t limit);
// Bytes of machine stack in use below the recorded top.
size_t ov_stack_usage();
void ov_pystack_init(void *start, void *end);
