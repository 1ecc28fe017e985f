# Calls between Python functions: results, arguments, closures and bound
# methods, exceptions that leave or stop in calling frames, globals of code
# run by exec, generators between calls, and deep recursion.
import gc


def add(a, b=10):
    return a + b


def kw(a, *, k=1):
    return a * k


class Box:
    def __init__(self, v):
        self.v = v

    def get(self, extra=0):
        return self.v + extra


def make_adder(n):
    def inner(x, y=0):
        return x + y + n
    return inner


print(add(1), add(1, 2), add(b=3, a=4), kw(5), kw(5, k=3))
b = Box(7)
m = b.get
inner = make_adder(100)
print(b.get(), b.get(1), m(), m(2), inner(1), inner(1, 2), inner(1, 2, *[]))
# Bound methods and closures with more words of arguments than the stack buffer.
print(m(extra=5), inner(x=1, y=2))


def level3(n):
    if n == 0:
        raise KeyError("deep")
    return level3(n - 1)


def level2(tag):
    junk = [tag] * 3
    try:
        level3(5)
    except KeyError as e:
        # The frame's locals are still its own after the exception left the
        # frames above it, also across a collection.
        gc.collect()
        spare = [str(i) for i in range(50)]
        return junk, e.args, len(spare)


print(level2("x"))

# An exception raised and caught through frames many times leaves nothing
# behind on the Python stack.
for i in range(3000):
    try:
        level3(3)
    except KeyError:
        pass
print("after 3000 unwinds")


def wrong_count():
    try:
        add(1, 2, 3)
    except TypeError as e:
        return str(e)


def missing():
    try:
        kw()
    except TypeError as e:
        return str(e)


print(wrong_count())
print(missing())


def cleanup(log):
    try:
        return level2("y")[1]
    finally:
        log.append("finally ran")


log = []
print(cleanup(log), log)


def raise_in_handler():
    try:
        level3(2)
    except KeyError:
        add(None)


try:
    raise_in_handler()
except TypeError as e:
    # Raised in a called frame with no handler of its own running: no context.
    print(type(e).__name__, e.__context__)
try:
    try:
        level3(1)
    except KeyError:
        raise ValueError("in handler")
except ValueError as e:
    print(type(e).__name__, type(e.__context__).__name__, e.__context__.args)

# Code run by exec with its own globals calls functions of this module and
# is called back; each sees its own globals.
g = {"value": 1}
exec("def h(f):\n    return f() + value\n", g)
value = 1000


def from_module():
    return value


print(g["h"](from_module))


def squares(n):
    for i in range(n):
        yield add(i * i, 0)


def total(n):
    return sum(add(v) for v in squares(n))


print(list(squares(4)), total(4))


def recurse(n):
    return recurse(n + 1)


try:
    recurse(0)
except RuntimeError as e:
    print(e)
print(add(2, 3))


def outer_fail():
    inner_fail()


def inner_fail():
    return Box(1).get(None)


outer_fail()
