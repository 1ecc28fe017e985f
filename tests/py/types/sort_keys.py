# Sorting: the order of equal keys (the sort is not stable) and the key calls
# must be the same whichever way the sort gets its keys. A key that only
# computes from plain values may be called once per item; a key with side
# effects is called at every comparison. `seen` below has side effects, so it
# sorts the slow way and gives the reference order.
calls = [0]


def seen(x):
    calls[0] += 1
    return x


def same(data, **kw):
    a = [repr(v) for v in sorted(data, **kw)]
    key = kw.pop("key", None)
    b = [repr(v) for v in sorted(data, key=(lambda x: seen(key(x))) if key else seen, **kw)]
    # Reprs tell 0.0 from -0.0 and 1 from 1.0, which compare equal, and a
    # NaN equals its own repr.
    assert a == b, (a, b)
    return a


ints = [(i * 7919) % 101 - 50 for i in range(120)]
floats = [((i * 37) % 23) / 4 - 2 for i in range(60)] + [0.0, -0.0, float("inf"), -float("inf"), float("nan"), 2.5]
strs = ["b", "a", "", "ab", "é", "e", "B", "aa", "a" * 40, "a" * 39 + "b"] + [str(i % 13) for i in range(30)]
mixed = [3, 1.0, 2, 1, True, 2.0, 10 ** 20, -10 ** 20, 0, False, 0.0]
pairs = [(i % 5, i) for i in range(40)]
# Lists of small ints whose words differ in one, two, three or all four
# bytes (the number of passes a radix sort makes), duplicates included.
spans = [[(i * 2654435761) % m + base for i in range(200)] for m, base in ((60, 0), (900, 0), (2**23, 0), (3000, -1500), (2**31, -2**30))]
spans = [span + span[::3] for span in spans]
off = 3
table = [(span, kw) for span in spans for kw in ({}, {"reverse": True})] + [
    (ints, {}),
    (ints, {"reverse": True}),
    (floats, {}),
    (floats, {"reverse": True}),
    (strs, {}),
    (strs, {"reverse": True}),
    (mixed, {}),
    (pairs, {"key": lambda p: p[0]}),
    (pairs, {"key": lambda p: p[0], "reverse": True}),
    (pairs, {"key": lambda p: (p[0] - off) % 5 or -p[1]}),
    (pairs, {"key": lambda p: str(p[1])[-1:]}),
    (strs, {"key": len}),
    (strs, {"key": str.upper}),
    (ints, {"key": abs}),
    (ints, {"key": lambda v: v * 10 ** 12}),
    (ints, {"key": lambda v: v / 3 if v > 0 else -v}),
    ([[3, 1], [2], [], [1, 1, 1], [2, 0]], {"key": lambda l: (len(l), sum(l))}),
]
for data, kw in table:
    print(same(data, **kw))

# A key that raises part way: the error is the one the slow sort raises, and
# the list is left as the slow sort leaves it.
for key in (lambda v: 100 // v, lambda v: [1, 2][v]):
    for k in (key, lambda v: seen(key(v))):
        l = [5, 3, 0, 9, 1, 7, 2, 8]
        try:
            l.sort(key=k)
        except Exception as e:
            print(type(e).__name__, l)

# Keys whose calls show: each runs at every comparison.
log = []
sorted(ints[:30], key=lambda v: log.append(v) or v)
print("logged", len(log))
lists = [[i % 4] for i in range(20)]


def grows(x):
    y = x
    y += [0]  # extends the item itself
    return len(y) + x[0]


lists.sort(key=grows)
print("grown", sum(len(l) for l in lists))


class Num:
    def __init__(self, v):
        self.v = v

    def __lt__(self, other):
        calls[0] += 1
        return self.v < other.v


calls[0] = 0
nums = sorted([Num(v) for v in ints[:25]], key=lambda n: n)
print("compared", calls[0], [n.v for n in nums][:5])


def len(x):  # a global that shadows the built-in
    calls[0] += 1
    return 0


calls[0] = 0
print(sorted(strs[:12], key=lambda s: len(s)) == strs[:12] or "moved", calls[0] > 12)
