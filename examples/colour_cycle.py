# Colours around the wheel for LEDs or a display, with brightness worked
# out with math, and a warning when a value is out of range.
import math
import rainbowio
import warnings


def scaled(colour, level):
    r, g, b = colour >> 16, (colour >> 8) & 255, colour & 255
    return (int(r * level) << 16) | (int(g * level) << 8) | int(b * level)


for step in range(0, 256, 32):
    # A slow "breathing" brightness between 0.1 and 1.
    level = 0.55 + 0.45 * math.sin(step / 256 * 2 * math.pi)
    print("%3d %06x %06x" % (step, rainbowio.colorwheel(step), scaled(rainbowio.colorwheel(step), level)))


def set_brightness(level):
    if not 0 <= level <= 1:
        warnings.warn("brightness %r clipped" % level)
        level = min(max(level, 0), 1)
    return level


print(set_brightness(1.5))
warnings.simplefilter("ignore")
print(set_brightness(-1))
