// The colour wheel, in single precision: red to green to blue and back.
#include "shared-module/rainbowio/__init__.h"

#include <math.h>

#include "py/objfloat.h"

int32_t common_hal_rainbowio_colorwheel(ov_float_t pos) {
    if (pos >= 0 && pos < 4294967296.0f) {
        pos = ov_float_round(pos - 256.0f * (ov_float_t)(uint32_t)(pos * (1.0f / 256.0f)));
    } else {
        // Beyond the unsigned range and below zero the wheel still turns:
        // the position is taken modulo 256 (exactly) into 0 to 256.
        pos = fmodf(pos, 256.0f);
        if (pos < 0) {
            pos = ov_float_round(pos + 256.0f);
        }
    }
    int shift_up, shift_down; // the rising and the falling channel
    if (pos < 85) {
        shift_up = 8;
        shift_down = 16;
    } else if (pos < 170) {
        pos = ov_float_round(pos - 85);
        shift_up = 0;
        shift_down = 8;
    } else {
        pos = ov_float_round(pos - 170);
        shift_up = 16;
        shift_down = 0;
    }
    int32_t p = (int32_t)ov_float_round(pos * 3);
    if (p > 255) {
        p = 255;
    }
    if (p < 0) {
        p = 0;
    }
    return (255 - p) << shift_down | p << shift_up;
}
