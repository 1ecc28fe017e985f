// Interned strings.
#pragma once

void qstr_reset();
