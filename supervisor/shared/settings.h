// Settings lookup in /settings.toml on the drive.
#pragma once

#include "py/obj.h"

typedef enum {
    SETTINGS_OK = 0,
    SETTINGS_ERR_OPEN,
    SETTINGS_ERR_UNICODE,
    SETTINGS_ERR_LENGTH,
    SETTINGS_ERR_NOT_FOUND,
    SETTINGS_ERR_BAD_VALUE,
} settings_err_t;

settings_err_t settings_get_int(const char *key, int *value);
settings_err_t settings_get_float(const char *key, float *value);
// A str, bool, int or float object; reports nothing.
settings_err_t settings_get_obj(const char *key, ov_obj_t *value);
