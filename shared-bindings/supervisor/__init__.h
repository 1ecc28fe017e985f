// The supervisor module.
#pragma once

#include "py/objmodule.h"

extern const ov_obj_module_t ov_module_supervisor;
