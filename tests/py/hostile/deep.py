# Structures nested deeper than the machine stack can follow through every
# native operation that walks them: comparison, membership, search, sorting,
# hashing, printing and formatting. Each ends in RuntimeError "maximum
# recursion depth exceeded", never a crash, and the interpreter goes on.
import io
from collections import OrderedDict

DEPTH = 600


def nest(wrap, depth=DEPTH, leaf=0):
    x = leaf
    for _ in range(depth):
        x = wrap(x)
    return x


shapes = [
    ("list", lambda x: [x]),
    ("tuple", lambda x: (x,)),
    ("dict", lambda x: {1: x}),
    ("OrderedDict", lambda x: OrderedDict([(1, x)])),
    ("frozenset", lambda x: frozenset([x])),
    ("list of tuple", lambda x: [(x,)]),
    ("dict values", lambda x: {"k": [x]}),
]

ops = [
    ("==", lambda a, b: a == b),
    ("!=", lambda a, b: a != b),
    ("<", lambda a, b: a < b),
    ("in", lambda a, b: a in [b]),
    ("index", lambda a, b: [b].index(a)),
    ("count", lambda a, b: (b,).count(a)),
    ("sorted", lambda a, b: sorted([a, b])),
    ("max", lambda a, b: max([a, b])),
    ("hash", lambda a, b: hash(a)),
    ("frozenset of it", lambda a, b: frozenset([a, b])),
    ("set member", lambda a, b: a in {b}),
    ("dict key", lambda a, b: {a: 1}[b]),
    ("repr", lambda a, b: repr(a)),
    ("str", lambda a, b: str(a)),
    ("%", lambda a, b: "%s" % (a,)),
    ("format", lambda a, b: "{}".format(a)),
    ("print", lambda a, b: print(a, file=io.StringIO())),
]

for name, wrap in shapes:
    try:
        a = nest(wrap)
        b = nest(wrap)
    except RuntimeError as e:
        print(name + ": building:", e)
        a = b = None
        continue
    results = []
    for op_name, op in ops:
        try:
            op(a, b)
            results.append(op_name + " ok")
        except RuntimeError as e:
            results.append(op_name + (" RE" if str(e) == "maximum recursion depth exceeded" else " " + str(e)))
        except TypeError:
            results.append(op_name + " TypeError")
    print(name + ":", ", ".join(results))
    a = b = None

# A frozenset keeps its hash: one nested far deeper than the stack is built
# and hashed level by level; results of its algebra get their own.
f = nest(lambda x: frozenset([x]), 2 * DEPTH)
print(hash(f) == hash(f), f in {f}, len(f))
g = frozenset([1, "two", (3,)])
h = hash(g)
print(hash(g.copy()) == h, hash(g | frozenset()) == h, hash(g & g) == h, hash(g - frozenset([1])) == hash(frozenset(["two", (3,)])),
      hash(g | {4}) == hash(frozenset([1, "two", (3,), 4])), hash(g ^ {1}) == hash(frozenset(["two", (3,)])), hash(g) == h)
f = g = None

# The view printers and a key view's membership.
d = {1: nest(lambda x: [x])}
for name, view in (("keys", d.keys()), ("values", d.values()), ("items", d.items())):
    try:
        repr(view)
        print(name, "ok")
    except RuntimeError:
        print(name, "RE")

# Classes whose bases nest: building one deep enough is refused, and what
# was built answers isinstance and attribute lookups.
class Mixin:
    flag = 1


C = object
built = []
try:
    while True:  # until the stack runs out
        class C(C, Mixin):
            pass
        built.append(C)
except RuntimeError as e:
    print("class nesting:", e)
C = built[len(built) // 2]
print(len(built) > 10, isinstance(C(), Mixin), issubclass(C, (int, Mixin)), C.flag)
built = C = None

# Still usable afterwards.
print([[1, [2]]] == [[1, [2]]], hash((1, (2, 3))) == hash((1, (2, 3))))
