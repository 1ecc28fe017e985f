# Generators driven by for loops: values, return values, exceptions raised
# inside them (with their tracebacks), StopIteration raised inside one,
# a generator looping over another, yield from inside a looped generator,
# send/throw/close around a loop, a loop over a running generator, loops
# under exec's globals, and a runaway recursion of generators.
import sys


def squares(n):
    for i in range(n):
        yield i * i
    return "done"


total = 0
for v in squares(5):
    total += v
print(total, [v for v in squares(4)], list(squares(0)))


def nested(n):
    # A generator looping over generators, which loop over generators.
    for i in range(n):
        for j in squares(i):
            yield (i, j)


print(list(nested(4)))


def with_yield_from():
    yield "start"
    r = yield from squares(3)
    yield r
    for x in squares(2):
        yield from ("x", x)


print([v for v in with_yield_from()])


def fails(n):
    for i in range(n):
        if i == 2:
            raise ValueError("at %d" % i)
        yield i


seen = []
try:
    for v in fails(5):
        seen.append(v)
except ValueError as e:
    print("caught", e.args, seen)

g = fails(5)
for v in g:
    if v == 1:
        break
# The loop left it suspended: it goes on from there.
try:
    next(g)
except ValueError as e:
    print("then", e.args, next(g, "finished"))
g = squares(4)
for v in g:
    if v == 1:
        break
print(next(g), [v for v in g], next(g, "finished"))


def leaks_stop():
    yield 1
    raise StopIteration("inner")


try:
    for v in leaks_stop():
        print("got", v)
except RuntimeError as e:
    print("RuntimeError", e.args)


def cleanup():
    try:
        yield 1
        yield 2
    finally:
        print("finally ran")


g = cleanup()
for v in g:
    break
g.close()
for v in cleanup():
    pass


def self_loop():
    for v in me:
        yield v


me = self_loop()
try:
    next(me)
except ValueError as e:
    print("ValueError", e.args)


def counter():
    n = 0
    while True:
        got = yield n
        n += 1 if got is None else got


g = counter()
out = []
for v in g:
    out.append(v)
    if v == 2:
        out.append(g.send(10))
    if v > 20:
        break
print(out)
g = counter()
next(g)
try:
    for v in g:
        if v == 3:
            g.throw(KeyError("thrown"))
except KeyError as e:
    print("KeyError", e.args, next(g, "closed"))

# Code under exec's globals loops over a generator of this module, and over one of its own.
exec("acc = [v for v in squares(3)]\ndef own():\n    yield from range(2)\nfor w in own():\n    acc.append(w)\nprint(acc)", {"squares": squares})


def deep(n):
    if n:
        for v in deep(n - 1):
            yield v
    yield n


print(sum(deep(30)))
try:
    sum(deep(100000))
except RuntimeError as e:
    print("RuntimeError", e.args)


# Tracebacks keep the generator's line and the loop's.
def broken():
    yield 1
    yield 1 / 0


for v in broken():
    pass
