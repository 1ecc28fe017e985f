// Settings lookup in /settings.toml on the drive: one key at a time, read
// straight from the file (nothing is cached, so an edit over USB is seen by
// the next lookup).
#pragma once

#include <stddef.h>

#include "py/obj.h"
#include "py/vstr.h"

typedef enum : uint8_t {
    SETTINGS_OK = 0,
    SETTINGS_ERR_OPEN,      // no drive, or no /settings.toml
    SETTINGS_ERR_UNICODE,   // a \u or \U escape beyond U+10FFFF
    SETTINGS_ERR_LENGTH,    // the value does not fit the caller's buffer
    SETTINGS_ERR_NOT_FOUND, // no line of the top-level table defines the key
    SETTINGS_ERR_BAD_VALUE, // malformed, or of the wrong kind for the lookup
} settings_err_t;

// The value's text appended to vstr (a quoted string with its escapes
// decoded, a bare value as written); *quoted tells which. A fixed vstr that
// fills up keeps counting: its length then tells how many bytes the value
// needed.
settings_err_t settings_get_vstr(const char *key, vstr_t *vstr, bool *quoted);
settings_err_t settings_get_raw_vstr(const char *key, vstr_t *vstr);
// The text with a NUL in value[value_len]; SETTINGS_ERR_LENGTH when text and
// NUL need more than value_len bytes.
settings_err_t settings_get_buf_terminated(const char *key, char *value, size_t value_len, bool *quoted);
// Typed lookups for the firmware's own keys. They need no heap, leave the
// output alone on any error and print a report for a malformed value.
settings_err_t settings_get_str(const char *key, char *value, size_t value_len);
settings_err_t settings_get_int(const char *key, int *value);
settings_err_t settings_get_float(const char *key, float *value);
// A str, bool, int or float object (needs a running interpreter); reports nothing.
settings_err_t settings_get_obj(const char *key, ov_obj_t *value);
// The console report for a lookup that went wrong; nothing for OK, a missing
// file or a missing key.
void settings_print_error(const char *key, settings_err_t result);
