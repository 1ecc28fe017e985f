# generators: yield, yield from, send, throw, close and return values
def count(n):
    for i in range(n):
        yield i

print(list(count(5)), sum(count(101)))

def echo():
    received = []
    while True:
        x = yield len(received)
        if x is None:
            break
        received.append(x)
    return received

g = echo()
print(next(g), g.send("a"), g.send("b"))
try:
    g.send(None)
except StopIteration as e:
    print("returned", e.value)

def inner():
    yield 1
    yield 2
    return "inner done"

def outer():
    r = yield from inner()
    print("inner returned", r)
    yield 3

print(list(outer()))

def catcher():
    while True:
        try:
            yield "ready"
        except ValueError as e:
            print("caught", e)

c = catcher()
print(next(c))
print(c.throw(ValueError("boom")))
c.close()
try:
    next(c)
except StopIteration:
    print("closed")

def closing():
    try:
        yield 1
    except GeneratorExit:
        print("got GeneratorExit")
        raise

cl = closing()
next(cl)
cl.close()

def fib():
    a, b = 0, 1
    while True:
        yield a
        a, b = b, a + b

f = fib()
print([next(f) for _ in range(12)])

gen = (x * x for x in range(4))
print(next(gen), list(gen), list(gen))

def delegate_throw():
    yield from catcher()

d = delegate_throw()
next(d)
print(d.throw(ValueError("through yield from")))

def stop_early():
    yield 1
    return
    yield 2

print(list(stop_early()))
it = iter([1, 2])
print(next(it), next(it), next(it, "default"))
