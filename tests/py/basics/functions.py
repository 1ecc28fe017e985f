# positional, default, keyword, *args, **kwargs and keyword-only parameters
def f(a, b=2, *args, c, d=4, **kw):
    return (a, b, args, c, d, sorted(kw.items()))

print(f(1, c=3))
print(f(1, 5, 6, 7, c=3, d=8, e=9, z=0))
print(f(*[1, 2, 3], **{"c": 10, "y": 11}))

def g(x, y):
    return x - y

print(g(y=1, x=10))
args = (7,)
print(g(*args, 3))
print(g(**{"x": 2, "y": 3}))

# defaults are evaluated once
def acc(item, bucket=[]):
    bucket.append(item)
    return len(bucket)

print(acc(1), acc(2), acc(3, []), acc(4))

# recursion
def fact(n):
    return 1 if n <= 1 else n * fact(n - 1)

print(fact(10), fact(20))

def fib(n):
    a, b = 0, 1
    for _ in range(n):
        a, b = b, a + b
    return a

print([fib(i) for i in range(15)])

# argument errors
for call in (lambda: g(1), lambda: g(1, 2, 3), lambda: g(1, x=2), lambda: g(1, z=2), lambda: f(1)):
    try:
        call()
    except TypeError as e:
        print("TypeError")

# functions are objects
def deco(fn):
    def wrapper(*a, **k):
        return "<" + str(fn(*a, **k)) + ">"
    return wrapper

@deco
def hello(name):
    return "hello " + name

print(hello("board"))
print(hello.__name__ if hasattr(hello, "__name__") else "?")
square = lambda v: v * v
print(list(map(square, [1, 2, 3])))
