# math in single precision with its domain checks, the colour wheel, and
# warnings under each filter action.
import math
import rainbowio
import warnings

def attempt(f, *args):
    try:
        print(repr(f(*args)))
    except Exception as e:
        print(type(e).__name__, e)

print(math.__name__, math.e, math.pi, repr(math.e), repr(math.pi))
print(math.sqrt(16), math.sqrt(2), math.sqrt(-0.0), math.pow(2, 10), math.exp(0), math.log(1), math.log(8, 2))
print(math.cos(0), math.sin(0), math.tan(0), math.atan2(1, 1), math.acos(1), math.atan(0))
attempt(math.sqrt, -1)
attempt(math.log, 0)
attempt(math.log, -1)
attempt(math.log, 2, 1)
attempt(math.log, 2, 0)
attempt(math.log, 2, -2)
print(math.asin(2), math.acos(-2), math.sqrt(float("inf")), math.log(float("inf")))
print(math.floor(2.5), math.ceil(-2.5), math.trunc(-2.7), math.floor(-0.5), type(math.floor(2.0)).__name__)
print(math.floor(1e20), math.ceil(-3e9), math.trunc(2**40 + 0.0))
for f in (math.floor, math.ceil, math.trunc):
    attempt(f, float("inf"))
    attempt(f, float("-inf"))
    attempt(f, float("nan"))
print(math.copysign(1, -0.0), math.copysign(-2, 3), math.copysign(float("nan"), -1), math.fabs(-0.0), math.fabs(-3))
print(math.fmod(7, 3), math.fmod(-7, 3), math.frexp(8), math.frexp(0), math.frexp(-0.75), math.modf(-2.5), math.modf(3))
print(math.ldexp(1, 3.9), math.ldexp(1, -3.9), math.ldexp(3, 0), math.ldexp(1, 200), math.ldexp(1, -200))
print(math.ldexp(1, 1e30), math.ldexp(1, -1e30), math.ldexp(0, 1e30), math.ldexp(1, 2**40))
attempt(math.ldexp, 1, float("nan"))
attempt(math.ldexp, 1, float("inf"))
attempt(math.ldexp, 1, float("-inf"))
print(math.isfinite(3.4028235e38), math.isfinite(float("inf")), math.isfinite(float("nan")), math.isfinite(True))
print(math.isinf(float("-inf")), math.isinf(1e38), math.isnan(float("nan")), math.isnan(0))
print(math.radians(180), math.degrees(math.pi), math.degrees(1))
attempt(math.sqrt, "4")
attempt(math.pow, 1)

for pos in (0, 42.5, 85, 127.5, 170, 212.5, 255, 256, 256 + 85, 511.9, 1e9, 1e30, -1, -85, -0.5, -1e30, True):
    print(pos, "%06x" % rainbowio.colorwheel(pos))
print(rainbowio.colorwheel(256 + 85) == rainbowio.colorwheel(85))
for pos in (float("nan"), float("inf"), float("-inf")):
    attempt(rainbowio.colorwheel, pos)
attempt(rainbowio.colorwheel, "red")

warnings.warn("first")
warnings.warn("second", FutureWarning)
class MyWarning(Warning):
    pass
warnings.warn("third", MyWarning)
warnings.simplefilter("ignore")
warnings.warn("not shown")
warnings.simplefilter("always")
warnings.warn("shown again")
warnings.warn("and again")
warnings.simplefilter("error")
attempt(warnings.warn, "raised")
attempt(warnings.warn, "raised too", MyWarning)
try:
    warnings.warn("caught", FutureWarning)
except Warning as e:
    print(type(e).__name__, e.args)
attempt(warnings.simplefilter, "once")
attempt(warnings.simplefilter, "default")
attempt(warnings.warn, "x", ValueError)
attempt(warnings.warn, "x", 5)
attempt(warnings.warn, 5)
