// Lists.
#include "py/objlist.h"

// The list type joins with the containers; no value is a list before that.
bool ov_obj_list_get_maybe(ov_obj_t, size_t *, ov_obj_t **) { return false; }
