// Settings lookup in /settings.toml on the drive.
#pragma once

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
