# Native work that may take scratch room on the machine stack (big-integer
# products and divisions, sorting, formatting) run by a leaf
# at the bottom of the deepest nesting whose repr still works, where the
# stack is all but used up: each gives its result or RuntimeError "maximum
# recursion depth exceeded", never a crash.
A = 7 ** 1183
B = 3 ** 2095 + 1
data = [(i * 2654435761) % 100003 for i in range(3000)]


class Leaf:
    def __init__(self, f):
        self.f = f

    def __repr__(self):
        return repr(self.f())


def nest(depth, f):
    x = Leaf(f)
    for _ in range(depth):
        x = [x]
    return x


def at_the_bottom(f):
    lo, hi = 0, 2000
    while lo < hi:
        mid = (lo + hi + 1) // 2
        try:
            repr(nest(mid, f))
            lo = mid
        except RuntimeError:
            hi = mid - 1
    try:
        text = repr(nest(lo, f))
    except RuntimeError as e:
        return str(e) == "maximum recursion depth exceeded"
    return text[lo:len(text) - lo] == repr(f())


work = [
    ("product", lambda: (A * B) % 1000003),
    ("division", lambda: (A * B // (B - 5)) % 1000003),
    ("sort", lambda: sorted(data)[:3] + sorted(data, reverse=True)[:3]),
    ("keyed sort", lambda: sorted(data, key=lambda v: -v)[:3]),
    ("format", lambda: "{:>8}|{}|%s".format("x", "y" * 70) % 5),
]
for name, f in work:
    print(name, at_the_bottom(f))
