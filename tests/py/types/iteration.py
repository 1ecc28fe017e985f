# for loops over the built-in iterators and user ones: ranges across the
# small-integer boundary and up to the end of the machine range, lists
# changed while they are iterated, the other containers, iterator classes
# and generators, and loops left by break and by exceptions.
big = 2**30
print([i for i in range(big - 3, big + 2)])
print([i for i in range(-big + 1, -big - 3, -1)])
print(list(range(2**31 - 5, 2**31 - 1, 3)), list(range(-2**31 + 5, -2**31 + 1, -3)))
print(list(range(2**31 - 3, 2**31 - 1)), list(range(5, 5)), list(range(5, 0)), list(range(0, 5, -1)))
total = 0
for i in range(big - 2, big + 2):
    total += i
print(total, type(i).__name__)

# A list that grows, shrinks or is replaced while a loop runs over it.
items = [1, 2, 3]
seen = []
for x in items:
    seen.append(x)
    if x < 3:
        items.append(x * 10)
print(seen, items)
items = [1, 2, 3, 4, 5, 6]
seen = []
for x in items:
    seen.append(x)
    items.pop()
print(seen, items)
items = [1, 2, 3]
seen = []
for x in items:
    seen.append(x)
    items = [7, 8, 9]
print(seen)

print([c for c in "héllo"], [b for b in b"\x00\xff"], [t for t in (1, (2,), None)])
print([k for k in {"a": 1, "b": 2, 3: 4}], [v for v in {"a": 1, "b": 2}.values()], sorted({5, 1, 3}))
print([p for p in enumerate("ab")], [z for z in zip("ab", range(9))], [r for r in reversed([1, 2, 3])])


class Countdown:
    def __init__(self, n):
        self.n = n

    def __iter__(self):
        return self

    def __next__(self):
        if self.n == 0:
            raise StopIteration
        self.n -= 1
        return self.n


def gen(n):
    for i in range(n):
        yield i * i
    return "done"


print(list(Countdown(4)), [v for v in gen(5)], sum(x for x in range(10) if x & 1))
for x in range(10):
    if x == 3:
        break
print(x)
try:
    for x in Countdown(5):
        if x == 2:
            raise ValueError(x)
except ValueError as e:
    print("left at", e.args)


class BadNext:
    def __iter__(self):
        return self

    def __next__(self):
        raise KeyError("inside")


try:
    for x in BadNext():
        pass
except KeyError as e:
    print("KeyError", e.args)
try:
    for x in 5:
        pass
except TypeError as e:
    print("TypeError", e)
