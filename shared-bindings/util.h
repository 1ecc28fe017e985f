// Helpers shared by the hardware modules' bindings: the released-object
// error and the context-manager exit that releases the object.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"

// ValueError "Object has been deinitialized and can no longer be used.
// Create a new object."
[[noreturn]] void raise_deinited_error();

// __exit__(self, exc_type, exc_value, traceback): calls self.deinit(),
// returns None.
extern const ov_obj_fun_builtin_var_t default___exit___obj;

// Enumeration values with a number and a name (microcontroller.ResetReason).
typedef struct {
    ov_obj_base_t base;
    int16_t value;
    uint16_t name;
} tz_enum_obj_t;

// The first value object in the type's locals table whose value matches,
// or None.
ov_obj_t tz_enum_find(const ov_obj_type_t *type, int value);
// Prints "module.Type.NAME".
void tz_enum_obj_print_helper(qstr module, const ov_print_t *print, ov_obj_t self, ov_print_kind_t kind);
