# statements: global, del, with, try/except/else/finally chains, star
# assignment, walrus, counting loops with computed bounds, compile-time
# constants, assertions
from orvane import const
import errno

LIMIT = const(3)
_HIDDEN = const(7)
hits = 0


def bump():
    global hits
    hits += 1
    return hits


class Guard:
    def __enter__(self):
        print("enter")
        return self

    def __exit__(self, t, v, tb):
        print("exit", t.__name__ if t else None)
        return t is IndexError


with Guard() as g:
    bump()
with Guard():
    [][1]
first, *middle, last = range(6)
print(first, middle, last, hits, LIMIT, _HIDDEN, errno.ENOENT)
n = 4
for i in range(n - 1, n + LIMIT):
    if (sq := i * i) > 20:
        print("big", sq)
for i in range(bump(), bump() + 2):
    print("i", i)
try:
    for i in range(2.5):
        pass
except TypeError as e:
    print("TypeError", e)
d = {"a": 1, "b": 2}
del d["a"]
x = 5
del x
try:
    x
except NameError as e:
    print("NameError", e)
try:
    try:
        1 / 0
    except ZeroDivisionError:
        raise ValueError("from handler")
    finally:
        print("inner finally")
except ValueError as e:
    print("caught", e, type(e.__context__).__name__)
else:
    print("no else")
try:
    assert hits > 100, "hits too small"
except AssertionError as e:
    print("AssertionError", e)
print(d, [y for y in range(10) if y % LIMIT == 0], hits)
