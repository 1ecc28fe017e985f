# generators: yield, yield from, send, throw, close, return values and
# generator expressions
def fib(limit):
    a, b = 0, 1
    while a < limit:
        yield a
        a, b = b, a + b


def chain(*its):
    for it in its:
        r = yield from it
        if r is not None:
            yield ("returned", r)


def sub():
    yield "x"
    return "done"


print(list(fib(100)), sum(x * x for x in fib(50) if x % 2))
print(list(chain(fib(5), sub(), (c for c in "ab"))))


def accumulate():
    total = 0
    try:
        while True:
            got = yield total
            total += got
    except GeneratorExit:
        print("closed at", total)
    finally:
        print("finally")


g = accumulate()
next(g)
print(g.send(3), g.send(4))
g.close()


def guarded():
    try:
        yield 1
        yield 2
    except KeyError as e:
        yield "caught " + str(e)


h = guarded()
print(next(h), h.throw(KeyError("k")))
print({k: v for k, v in zip("abc", fib(10))}, {x % 3 for x in range(10)})
