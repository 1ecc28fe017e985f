// Lists: growable arrays of values.
#pragma once

#include "py/obj.h"

// The item array of a list; false for anything that is not a list.
bool ov_obj_list_get_maybe(ov_obj_t o, size_t *len, ov_obj_t **items);
