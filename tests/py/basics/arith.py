# integer arithmetic across the small/big boundary, and mixed with floats
print(7 // 2, -7 // 2, 7 % 3, -7 % 3, 7 % -3, divmod(-17, 5))
print(2 ** 10, 2 ** 100, (-2) ** 63, 10 ** 20 // 7)
big = 1 << 70
print(big, big >> 69, big - 1, -big, big * big)
print(0x7fffffff + 1, 1073741823 + 1, -1073741824 - 1)
print(abs(-5), abs(-(2 ** 40)), -(-5))
print(3 & 5, 3 | 5, 3 ^ 5, ~7, ~(2 ** 40))
print(1 / 2, 3 / 1, 2 ** -1)
print(int(3.9), int(-3.9), int("-42"), int("ff", 16), int("0b101", 0))
print(7 == 7.0, 1 < 2.5, 2 ** 31 == 2147483648, True + True, True * 10)
x = 5
x += 3
x *= 2
x -= 1
x //= 3
x **= 2
x %= 7
print(x)
try:
    1 // 0
except ZeroDivisionError as e:
    print("ZeroDivisionError", e)
try:
    1 % 0
except ZeroDivisionError:
    print("mod zero")
print(hash(1) == hash(1.0), hash(True) == hash(1))

# complex numbers to small whole powers multiply out exactly
print((1+2j)**2, (1+2j)**3, (1+1j)**-2, (2+0j)**10, (1j)**0, (3+4j)**-1)

# float operators with floats and small integers on either side, signed
# zeros, infinities and NaN
vals = [0.0, -0.0, 1.5, -2.25, 3, -7, float("inf"), float("nan")]
for a in vals:
    print(repr(a), " ".join(repr(r) for b in vals for r in (a + b, a - b, a * b, a < b, a > b, a <= b, a >= b)))

# small-integer operators next to the boundary of the small range, with
# their in-place forms (results that leave the range become big integers)
M = 2 ** 30 - 1
vals = [0, 1, -1, 7, -7, 46341, -46341, M, -M - 1]
for a in vals:
    row = []
    for b in vals:
        row += [a * b, a & b, a | b, a ^ b, a >> b if b >= 0 else None]
        if b:
            row += [a // b, a % b]
        x = a
        x *= b
        y = a
        y ^= b
        row += [x, y]
    print(a, row)
