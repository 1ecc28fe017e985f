# Products, long divisions and decimal text of integers from a few to a few
# hundred digits long, odd and even numbers of 16-bit digits, divisors with
# small and large top digits: all checked against reductions of the exact
# results.
M = (1 << 61) - 1


def num(bits, seed):
    x = seed
    v = 1
    while v.bit_length() < bits:
        x = (x * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        v = (v << 64) | x
    return v >> (v.bit_length() - bits)


out = []
for bits in (40, 63, 64, 65, 127, 129, 300, 511, 513, 1000, 2049, 3300):
    for k in (1, 2, 3):
        a = num(bits, k)
        b = num(bits // 2 + k * 7, k + 10)
        c = num(bits, k + 20) | 1
        p = a * b
        q, r = divmod(p + c, b)
        assert q * b + r == p + c and 0 <= r < b
        q2, r2 = divmod(a, b | (1 << (b.bit_length() - 1)))
        s = str(a * c)
        assert int(s) == a * c
        out.append((p % M, q % M, r % M, q2 % M, r2 % M, len(s), s[:5], s[-5:]))
        # A divisor whose top digit is small, and one of all ones.
        d = (1 << (bits // 2)) + 3
        e = (1 << (bits // 2)) - 1
        out.append((a // d % M, a % d % M, (a * a) // e % M, (-a * b) // c % M, (-a) % c % M))
for row in out:
    print(row)

# Lopsided products and squares across the schoolbook/Karatsuba crossovers,
# & with a short non-negative operand (only its digits take part) and with
# a short negative one, and decimal text of powers of ten and their
# neighbours, whose many zero digits come from the padding of the split.
for abits, bbits in ((20000, 1100), (9000, 64), (4100, 4100), (2047, 2049), (1025, 1023)):
    a = num(abits, abits)
    b = num(bbits, bbits + 1)
    p = a * b
    assert p // b == a and p % b == 0 and (-p) // a == -b
    sq = a * a
    assert sq // a == a
    print(abits, bbits, p % M, sq % M, (-a & b) % M, (a & -b) % M, (a & 0xFFFFFFFF), (-a) & 0xFFFF)
for k in (130, 135, 144, 145, 288, 289, 1000, 2305):
    for v in (10 ** k - 1, 10 ** k, 10 ** k + 1, 7 * 10 ** k + 3 * 10 ** (k // 2)):
        s = str(v)
        assert int(s) == v
        print(k, len(s), s[:3], s[k // 2 - 2:k // 2 + 3], s[-4:], s.count("0"))
