// Settings lookup. Until the settings file reader exists the file counts as
// absent, so every key takes its default.
#include "supervisor/shared/settings.h"

settings_err_t settings_get_int(const char *, int *) { return SETTINGS_ERR_OPEN; }
settings_err_t settings_get_float(const char *, float *) { return SETTINGS_ERR_OPEN; }
settings_err_t settings_get_obj(const char *, ov_obj_t *) { return SETTINGS_ERR_OPEN; }
