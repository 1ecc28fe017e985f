# number constants: big integers, folded constants, floats at the edges of
# single precision, complex numbers, and numbers inside constant tuples
big = 123456789012345678901234567890
neg = -98765432109876543210
print(big, neg, big + neg, big * 3 // 7, -big % 1000003)
print(2 ** 100, 1 << 70, -(1 << 62), 0x7fffffff, 0x40000000, -0x40000000, -0x40000001)
print(1073741823, 1073741824, -1073741824, -1073741825, 10 ** 20 // 10 ** 19)
print(0.1, 2.5, -0.0, 1e30, 1e-30, 3.4e38, 1.2e-38, 1e-45, 1e1000, -1e1000)
print(1 / 3, 2.0 ** 0.5, 7.5 / 2.5, 1e10 * 1e10, 0.1 + 0.2, 1e1000 - 1e1000)
print(2j, -3.5j, 1 + 2j, (1.5j) * (2j), 1e30j, 0j)
consts = (1, -5, 2.5, 3j, 10 ** 25, (0.5, (-7, 1e-10)), -0.0)
print(consts, consts[5][1][0] * 2, [type(x).__name__ for x in consts])
print(int("12345678901234567890") == 12345678901234567890, hash(2.5) == hash(2.5))
print(12345678901234567890 & 0xFFFF, ~big, abs(neg), divmod(big, 97))
