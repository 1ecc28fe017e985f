// Module objects: a globals dictionary behind attribute access; and the
// built-in modules defined in the core.
#pragma once

#include "py/bc.h"
#include "py/obj.h"

extern const ov_obj_type_t ov_type_module;

// The io module: StringIO and BytesIO.
extern const ov_obj_module_t ov_module_io;
