# Integer operators around the edges of the machine's word sizes: small
# integers, 32 and 64 bits, and just past them, in every sign combination.
edges = []
for e in (30, 31, 32, 47, 48, 62, 63, 64):
    for d in (-1, 0, 1):
        edges.append(2 ** e + d)
values = sorted(set(edges + [0, 1, 2, 3, 7, 10, 2654435761]))
values = values + [-v for v in values if v]

ops = [
    ("+", lambda a, b: a + b),
    ("-", lambda a, b: a - b),
    ("*", lambda a, b: a * b),
    ("//", lambda a, b: a // b),
    ("%", lambda a, b: a % b),
    ("&", lambda a, b: a & b),
    ("|", lambda a, b: a | b),
    ("^", lambda a, b: a ^ b),
    ("<", lambda a, b: a < b),
    ("==", lambda a, b: a == b),
    (">=", lambda a, b: a >= b),
]

# One checksum per operator over all pairs, and a few results in full.
for name, f in ops:
    total = 0
    count = 0
    for a in values:
        for b in values:
            if name in ("//", "%") and b == 0:
                continue
            r = f(a, b)
            total = (total * 31 + int(r)) % (2 ** 61 - 1)
            count += 1
    print(name, count, total)

print(2 ** 62 * 2, -(2 ** 63) // -1, (-(2 ** 63)) % -1, (2 ** 63 - 1) + 1)
print(-7 // 2 ** 40, -7 % 2 ** 40, 7 // -(2 ** 40), 7 % -(2 ** 40))
print((2 ** 62) * (2 ** 62) // 2 ** 62, type(2 ** 30 - 1 + 1).__name__)
try:
    (2 ** 40) // 0
except ZeroDivisionError:
    print("ZeroDivisionError")
try:
    (2 ** 40) % 0
except ZeroDivisionError:
    print("ZeroDivisionError")
