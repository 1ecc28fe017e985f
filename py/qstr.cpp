// Interned strings.
#include "py/qstr.h"

void qstr_reset() {}
