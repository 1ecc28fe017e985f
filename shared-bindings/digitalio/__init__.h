// digitalio: the enumerations Direction, DriveMode and Pull, whose values
// are constant objects compared by identity.
#pragma once

#include <stdint.h>

#include "py/obj.h"

typedef enum : uint8_t { DIRECTION_INPUT = 0, DIRECTION_OUTPUT = 1 } digitalio_direction_t;
typedef enum : uint8_t { DRIVE_MODE_PUSH_PULL = 0, DRIVE_MODE_OPEN_DRAIN = 1 } digitalio_drive_mode_t;
typedef enum : uint8_t { PULL_NONE = 0, PULL_UP = 1, PULL_DOWN = 2 } digitalio_pull_t;

typedef struct {
    ov_obj_base_t base;
} digitalio_value_obj_t;

extern const ov_obj_type_t digitalio_direction_type;
extern const ov_obj_type_t digitalio_drive_mode_type;
extern const ov_obj_type_t digitalio_pull_type;
extern const digitalio_value_obj_t digitalio_direction_input_obj;
extern const digitalio_value_obj_t digitalio_direction_output_obj;
extern const digitalio_value_obj_t digitalio_drive_mode_push_pull_obj;
extern const digitalio_value_obj_t digitalio_drive_mode_open_drain_obj;
extern const digitalio_value_obj_t digitalio_pull_up_obj;
extern const digitalio_value_obj_t digitalio_pull_down_obj;

// Pull.UP, Pull.DOWN or None; TypeError naming arg_name otherwise.
digitalio_pull_t validate_pull(ov_obj_t obj, qstr arg_name);
ov_obj_t digitalio_pull_to_obj(digitalio_pull_t pull);
