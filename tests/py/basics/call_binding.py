# How arguments bind to parameters in calls with keywords, defaults and
# keyword-only parameters, and which error a bad call gets: the same
# through every kind of call (function, closure, bound method, a call with
# a run-time keyword dict) and for a signature too large for the call
# summary of its code unit.


def f(a, b, c=3, d=4, *, e=5, g):
    return (a, b, c, d, e, g)


def outer(k):
    def inner(a, b, c=3, d=4, *, e=5, g):
        return (a, b, c, d, e, g, k)
    return inner


class C:
    def m(self, a, b, c=3, d=4, *, e=5, g):
        return (a, b, c, d, e, g)


# 300 keyword-only parameters with defaults, the last one without.
src = "def big(x, *, " + ", ".join("k%d=%d" % (i, i) for i in range(299)) + ", last):\n"
src += "    return (x, k0, k150, k298, last)\n"
exec(src)

cases = [
    ((1, 2), {"g": 7}),
    ((1,), {"b": 2, "g": 7}),
    ((), {"g": 7, "a": 1, "b": 2, "d": 9}),
    ((1, 2, 30), {"e": 50, "g": 7}),
    ((1, 2, 30, 40), {"g": 7}),
    ((1,), {"g": 7}),
    ((), {"g": 7}),
    ((), {"c": 1, "g": 7}),
    ((1, 2), {}),
    ((1, 2), {"z": 0, "g": 7}),
    ((1, 2), {"a": 0, "g": 7}),
    ((1, 2, 3, 4, 5), {"g": 7}),
    ((1, 2), {"g": 7, "e": 6, "d": 8, "c": 9}),
]

bound = C().m
closure = outer("k")
for args, kw in cases:
    row = []
    for fn in (f, closure, bound):
        try:
            row.append(fn(*args, **kw))
        except TypeError as e:
            row.append("TypeError: %s" % e)
    print(row[0])
    # The same outcome through a closure and a bound method (whose cells
    # and self count among the positional arguments in the messages).
    print(row[1], row[2])

# Keywords written in the call rather than unpacked from a dict.
print(f(1, 2, g=7), f(b=2, a=1, g=7, e=0), closure(1, 2, d=0, g=1), bound(a=1, b=2, g=3))
# Keyword names made at run time.
name = "".join(["g"])
print(f(1, 2, **{name: 8}))
print(big(1, last=2), big(1, k150=-1, last=2))
for kw in ({}, {"k0": 0}, {"nope": 1, "last": 0}):
    try:
        big(1, **kw)
    except TypeError as e:
        print("TypeError:", e)
