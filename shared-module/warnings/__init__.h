// Warnings: printed, ignored or raised by the run's filter action.
#pragma once

#include "py/obj.h"
#include "py/ovstate.h"

void common_hal_warnings_warn(const char *message, const ov_obj_type_t *category);
void common_hal_warnings_simplefilter(ov_warnings_action_t action);
