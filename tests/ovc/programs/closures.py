# closures: cells, nonlocal, lambdas with defaults, keyword-only and star
# parameters, closures over loop variables and class bodies
def counter(start=0, *, step=1):
    n = start
    def bump(times=1):
        nonlocal n
        n += step * times
        return n
    return bump


c = counter(10, step=5)
print(c(), c(2), c())

adders = [lambda x, i=i: x + i for i in range(4)]
print([f(10) for f in adders])


def outer(*args, **kw):
    total = sum(args)
    def middle(k):
        def inner():
            return total + kw.get(k, 0)
        return inner
    return middle


print(outer(1, 2, 3, a=10)("a")(), outer(a=1)("b")())


def make():
    fs = []
    for i in range(3):
        def f(j=i):
            return i * 10 + j
        fs.append(f)
    return [f() for f in fs]


print(make())


def with_class():
    secret = 42
    class Holder:
        def get(self):
            return secret
    return Holder().get()


print(with_class(), (lambda *a, **k: (a, sorted(k.items())))(1, 2, z=3, y=4))


def params(a, b=2, *rest, c, d=4, **more):
    return a, b, rest, c, d, sorted(more)


print(params(1, c=3), params(1, 2, 3, 4, c=5, d=6, e=7, f=8))
