"""A generated module of about 2,000 lines in the style of real programs:
functions with loops, branches, comprehensions, exception handling and
closures, and classes with methods; importing it defines them all and calls
a few. The same shape as the compiler benchmark's module, made importable."""

HEAD = '''import math
from collections import namedtuple
from orvane import const

SCALE = const(16)
Point = namedtuple("Point", ("x", "y"))


class Lock:
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


class Base:
    lock = Lock()

    def area(self):
        return 1


'''

BLOCK = '''def func_%(n)s(a, b=2, *args, **kw):
    """Computes something for case %(n)s."""
    total = 0
    for j in range(a):
        if j %% 3 == 0 and b > 1:
            total += j * b * SCALE
        elif j %% 5 == 0:
            total -= 1
        else:
            continue
    items = [x * %(n)s for x in args if x]
    table = {'key_%(n)s': total, 'count': len(items), 'ratio': 1.5}
    try:
        value = table['key_%(n)s'] / (b - 2)
    except ZeroDivisionError as e:
        value = None
    finally:
        total += 1
    return lambda y: y + total + (value or 0)


class Shape_%(n)s(Base):
    sides = %(n)s

    def __init__(self, w, h=1.0):
        self.w, self.h = w, h

    def area(self):
        with self.lock:
            return super().area() + self.w * self.h * math.pi

    def describe(self, *parts, sep=', '):
        return f"{self.w}x{self.h} ({sep.join(str(p) for p in parts)})"


'''

TAIL = '''print("loaded", func_0(7)(1), func_3(10, 3, 4, 5)(0), Shape_2(2).describe(1, Point(3, 4)))
print(round(Shape_1(2, 3).area(), 2), Shape_5.sides, len([k for k in globals() if k.startswith("func_")]))
'''


def generate(min_lines=2000):
    src = HEAD
    n = 0
    while src.count("\n") + TAIL.count("\n") < min_lines:
        src += BLOCK % {"n": n}
        n += 1
    return src + TAIL


if __name__ == "__main__":
    import sys
    sys.stdout.write(generate(int(sys.argv[1]) if len(sys.argv) > 1 else 2000))
