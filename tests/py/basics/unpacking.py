# sequence unpacking, starred targets and swaps
a, b = 1, 2
a, b = b, a
print(a, b)

first, *rest = [1, 2, 3, 4]
print(first, rest)
*init, last = "abcd"
print(init, last)
x, *mid, y = range(6)
print(x, mid, y)
p, *q = (9,)
print(p, q)

(m, n), o = (1, 2), 3
print(m, n, o)
for i, (k, v) in enumerate([("a", 1), ("b", 2)]):
    print(i, k, v)

try:
    u, v = [1, 2, 3]
except ValueError as e:
    print("ValueError")
try:
    u, v, w = [1, 2]
except ValueError as e:
    print("ValueError")


# starred items in displays are not supported
try:
    exec("[*a]")
except SyntaxError:
    print("SyntaxError")

# Starred targets over iterators (no length known up front), with items on
# both sides of the star.
x, y, *z, w = (i for i in range(6))
print(x, y, z, w)
a, *b, c, d = iter("abcde")
print(a, b, c, d)
p, q, r, *s = iter([1, 2, 3])
print(p, q, r, s)
*t, u, v = iter((7, 8))
print(t, u, v)
try:
    m, n, *o, k = iter([1, 2])
except ValueError as e:
    print("ValueError")
