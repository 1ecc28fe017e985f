// The colour wheel: a position on a 256-step wheel as a 24-bit RGB value.
#pragma once

#include <stdint.h>

#include "py/obj.h"

// pos must be finite.
int32_t common_hal_rainbowio_colorwheel(ov_float_t pos);
