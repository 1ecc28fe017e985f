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
