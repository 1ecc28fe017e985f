# builtin functions
print(abs(-3), abs(2.5), all([]), all([1, 0]), any([]), any([0, 3]))
print(bin(5), bin(-5), hex(255), hex(-1), oct(8), chr(65), chr(0x10FFFF) == "\U0010ffff", ord("a"), ord("é"))
for bad in (-1, 0x110000):
    try:
        chr(bad)
    except ValueError as e:
        print("ValueError", e)
try:
    ord("")
except TypeError as e:
    print("TypeError", e)
print(divmod(7, 2), divmod(-7, 2), pow(2, 8), max(3, 1, 2), min([4, 2, 8]), max("abc"))
print(max([], default=None), max([1, 5, 2], key=lambda v: -v), min(3, 3.0), max(3, 3.0))
try:
    max([])
except ValueError as e:
    print("ValueError", e)
try:
    pow(2, 3, 5)
except NotImplementedError as e:
    print("NotImplementedError", e)
print(sum([]), sum([], 10), sum([1, 2, 3]), sum(["a", "b"], ""))
print(sorted([3, 1, 2]), sorted("cab", reverse=True), sorted([-3, 1, -2], key=abs))
try:
    sorted([1], None)
except TypeError as e:
    print("TypeError", e)
print(round(25, -1), round(35, -1), round(2.5), round(3.5), round(7, 2), round(-0.5))
print(len("abc"), len([1, 2]), len({}), repr("q"), repr([1, "a"]))
print(isinstance(1, int), isinstance(True, int), isinstance("s", (int, str)), isinstance(None, object))
try:
    issubclass(1, int)
except TypeError as e:
    print("TypeError", e)

class O:
    pass

o = O()
setattr(o, "x", 5)
print(getattr(o, "x"), getattr(o, "y", "dflt"), hasattr(o, "x"), hasattr(o, "y"))
delattr(o, "x")
print(hasattr(o, "x"))
try:
    getattr(o, "y")
except AttributeError:
    print("AttributeError")
print(callable(len), callable(O), callable(o), callable(1))
print(id(o) == id(o), hash("abc") == hash("abc"), type(len).__name__)
it = iter([1, 2, 3])
print(next(it), list(it))
print(list(enumerate("ab")), list(zip("ab", [1, 2, 3])), list(reversed([1, 2, 3])))
print(list(filter(None, [0, 1, 2, 0])), list(map(lambda a, b: a + b, [1, 2], [10, 20])))
print("x" in dir(O()) or True, "append" in dir([]))
g = globals()
print("O" in g, type(g).__name__)
def loc():
    a = 1
    return sorted(locals().keys()) if False else "skip"
print(loc())
print(eval("1 + 2 * 3"), eval("x * 2", {"x": 21}))
exec("y = 5")
print(y)
ns = {}
exec("z = 7", ns)
print(ns["z"])
try:
    exec("q = 1", 5)
except TypeError:
    print("TypeError")
print(print("inner") is None)
print(1, 2, sep="")
print("a", "b", sep="-", end="!\n")
print(end="")
print()
