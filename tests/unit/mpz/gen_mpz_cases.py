#!/usr/bin/python3
# Writes the mpz test tables (a C++ include) with every expected value taken
# from Python's own integers. Usage: gen_mpz_cases.py OUTPUT
import random
import struct
import sys

sys.set_int_max_str_digits(0)
rng = random.Random(20260723)
B = 1 << 16


def hx(v):
    return '"%s%x"' % ("-" if v < 0 else "", abs(v))


def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def edge_digits(n):
    # n digits drawn from values that stress carries, borrows and estimates.
    pick = [0, 1, 0x7FFF, 0x8000, 0xFFFF, 0xFFFE]
    ds = [rng.choice(pick) if rng.random() < 0.7 else rng.randrange(B) for _ in range(n)]
    ds[-1] = ds[-1] or 1
    return sum(d << (16 * i) for i, d in enumerate(ds))


def rand_bits(bits):
    return rng.getrandbits(bits) | (1 << (bits - 1))


def floordiv_parts(a, b):
    if b == 0:
        return None
    return a // b, a % b


# ---- Operand pairs: every pair of edge values, then structured and large ones ----
magnitudes = [0, 1, 0xFFFF, 0x10000, 2**30 - 1, 2**30, 2**31, 2**32 - 1, 2**32, 2**64 - 1, 2**64,
              0x1234_5678_9ABC_DEF0_1357_9BDF_2468_ACE1, 2**128, 3**100]
values = [0] + [s * m for m in magnitudes[1:] for s in (1, -1)]
pairs = [(a, b) for a in values for b in values]
for _ in range(240):
    a = edge_digits(rng.randrange(1, 9)) * rng.choice((1, -1))
    b = edge_digits(rng.randrange(1, 7)) * rng.choice((1, -1))
    pairs.append((a, b))
# Sizes in digits around the multiplication crossover, balanced and lopsided.
for an, bn in [(31, 31), (32, 32), (33, 32), (47, 40), (64, 64), (65, 33), (100, 99), (127, 64), (200, 150),
               (257, 255), (600, 33), (600, 290), (1040, 1040), (700, 40)]:
    a = rand_bits(16 * an) * rng.choice((1, -1))
    b = rand_bits(16 * bn) * rng.choice((1, -1))
    pairs.append((a, b))
    pairs.append((b, a))
# Numbers full of 0xFFFF digits squared and divided: long carry chains.
pairs.append((B**80 - 1, B**80 - 1))
pairs.append((B**90 - 1, B**45 + 1))
pairs.append((B**60 - 1, B**30 - 1))

arith = []
for a, b in pairs:
    qr = floordiv_parts(a, b)
    q, r = qr if qr else (0, 0)
    cmp = (a > b) - (a < b)
    arith.append("{%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %d}" % (
        hx(a), hx(b), hx(a + b), hx(a - b), hx(a * b), hx(q), hx(r), hx(a & b), hx(a | b), hx(a ^ b),
        "true" if qr else "false", cmp))

# ---- Shifts ----
shift_values = [1, 5, 0xFFFF, 0x8000_0001, 2**40, 2**64 + 3, 3**100, edge_digits(6)]
shifts = []
for m in shift_values:
    for v in (m, -m):
        for n in (0, 1, 15, 16, 17, 31, 32, 33, 64, 100, 170, 1000):
            shifts.append("{%s, %d, %s, %s}" % (hx(v), n, hx(v << n), hx(v >> n)))
shifts.append("{%s, %d, %s, %s}" % (hx(0), 5, hx(0), hx(0)))


# ---- One-operand conversions ----
def float32_bits(x):
    try:
        return struct.unpack("<I", struct.pack("<f", x))[0]
    except OverflowError:
        return 0xFF800000 if x < 0 else 0x7F800000


def as_float_bits(v):
    # v = v * 65536 + digit, rounded to single precision after every digit.
    digits = []
    m = abs(v)
    while m:
        digits.append(m & 0xFFFF)
        m >>= 16
    f = 0.0
    for d in reversed(digits):
        f = struct.unpack("<f", struct.pack("<I", float32_bits(f * 65536 + d)))[0]
    return float32_bits(-f if v < 0 else f)


unary_values = [0] + [s * m for m in magnitudes[1:] + [2**31 - 1, 2**24 + 1, 2**24 + 3, 2**40 + 2**16,
                                                       (2**24 - 1) * 2**104, 2**128 - 2**104, 2**200,
                                                       edge_digits(5), 0xFFFF_8000, 0xFFFF_FFFF_FFFF_8000]
                    for s in (1, -1)]
# A tie after two digits breaks by the third in exact rounding, not in the
# digit-by-digit rule: the table must hold such a value.
tie = (2**24 + 1) * 2**16 + 1
assert as_float_bits(tie) != float32_bits(float(tie))
unary_values += [tie, -tie]
unary = []
for v in unary_values:
    fits = abs(v) <= 2**31 - 1
    ufits = 0 <= v <= 2**32 - 1
    h = v % 2**32  # the low 32 bits of |v|, negated for a negative v
    unary.append("{%s, %s, %s, %s, 0x%08Xu, %s, %d, %s, %du, %d, 0x%08Xu}" % (
        hx(v), hx(-v), hx(abs(v)), hx(~v), h, "true" if fits else "false", v if fits else 0,
        "true" if ufits else "false", v if ufits else 0, abs(v).bit_length(), as_float_bits(v)))

# ---- Powers ----
powers = []
for base in (0, 1, -1, 2, -2, 3, -3, 10, 0xFFFF, 2**31, -(2**40) + 1, edge_digits(3)):
    for e in (0, 1, 2, 3, 7, 31, 32, 64, 100):
        powers.append("{%s, %s, %s}" % (hx(base), hx(e), hx(base**e)))
powers.append("{%s, %s, %s}" % (hx(10), hx(1000), hx(10**1000)))
powers.append("{%s, %s, %s}" % (hx(7), hx(-3), hx(0)))


# ---- Text ----
def to_base(v, base, letters):
    if v == 0:
        return "0"
    out = []
    m = abs(v)
    while m:
        m, d = divmod(m, base)
        out.append(letters[d])
    return ("-" if v < 0 else "") + "".join(reversed(out))


def group(digits, size, sep):
    head = len(digits) % size or size
    parts = [digits[:head]] + [digits[i:i + size] for i in range(head, len(digits), size)]
    return sep.join(parts)


LOWER = "0123456789abcdefghijklmnopqrstuvwxyz"
UPPER = LOWER.upper()
text_values = [0, 1, 9, 10, 0xFFFF, 2**30, 2**32 - 1, 2**64, 10**20, 10**20 - 1, 3**100, edge_digits(7),
               rand_bits(2000)]
texts = []
for v in text_values + [-x for x in text_values if x]:
    for base in (2, 3, 8, 10, 16, 36):
        for prefix, upper, sep in (("", False, ""), ("0x", True, ""), ("", False, "_"), ("0o", False, ",")):
            digits = to_base(abs(v), base, UPPER if upper else LOWER)
            if sep:
                digits = group(digits, 3 if base == 10 else 4, sep)
            text = ("-" if v < 0 else "") + prefix + digits
            texts.append("{%s, %d, %s, '%s', %s, %s}" % (
                hx(v), base, cstr(prefix) if prefix else "nullptr", "A" if upper else "a",
                "'%s'" % sep if sep else "0", cstr(text)))
# Powers of ten and their neighbours: long runs of zero or nine digits
# across the halves that large numbers are split into.
for n in (64, 128, 129, 512, 1000, 1024):
    for v in (10**n - 1, 10**n, 10**n + 1, -(10**n)):
        for base in (3, 10, 36):
            texts.append("{%s, %d, nullptr, 'a', 0, %s}" % (hx(v), base, cstr(to_base(v, base, LOWER))))
# Python's own grouping agrees with the rule above for these forms.
assert "{:_x}".format(2**40) == "100_0000_0000" and "{:,}".format(2**40) == "1,099,511,627,776"
big = rand_bits(16610)  # about 5000 decimal digits
texts.append("{%s, 10, nullptr, 'a', 0, %s}" % (hx(big), cstr(str(big))))
texts.append("{%s, 10, nullptr, 'a', ',', %s}" % (hx(-big), cstr("{:,}".format(-big))))
texts.append("{%s, 16, \"0x\", 'a', 0, %s}" % (hx(-big), cstr("%#x" % -big)))

parses = []


def add_parse(text, base, neg, stop=None):
    n = len(text) if stop is None else stop
    body = text[:n].replace("_", "")
    v = int(body, base) if body else 0
    parses.append("{%s, %d, %s, %d, %s}" % (cstr(text), base, "true" if neg else "false", n, hx(-v if neg else v)))


for v in text_values:
    for base in (2, 8, 10, 16, 36):
        digits = to_base(v, base, LOWER)
        mixed = "".join(c.upper() if rng.random() < 0.5 else c for c in digits)
        add_parse(mixed, base, False)
        add_parse(mixed, base, True)
        if len(digits) > 3:
            add_parse(digits[:2] + "_" + digits[2:], base, False)
        stop = "z" if base < 36 else "!"
        add_parse(digits + stop + "12", base, False, len(digits))
add_parse("", 10, True)
add_parse("_", 10, False)
add_parse("x12", 16, False, 0)
add_parse("0009", 10, True)
add_parse("1_000_000_000_000", 10, False)
add_parse("129", 8, False, 2)
add_parse("zZ", 36, False)
add_parse(str(big), 10, False)

# ---- Bytes ----
bytes_rows = []
for v in (0, 1, 127, 128, 255, 256, -1, -128, -129, -256, 2**40, -(2**40), 2**63, -(2**63), 2**64 - 1,
          -(2**64), edge_digits(5), -edge_digits(5), 2**120 + 1):
    for length in (0, 1, 2, 3, 8, 9, 16, 20):
        for big_endian in (False, True):
            for signed in (False, True):
                if signed:
                    ok = -(2 ** (8 * length - 1)) <= v < 2 ** (8 * length - 1) if length else v == 0
                else:
                    ok = 0 <= v < 2 ** (8 * length)
                data = (v % 2 ** (8 * length)).to_bytes(length, "big" if big_endian else "little")
                bytes_rows.append("{%s, %d, %s, %s, %s, %s}" % (
                    hx(v), length, "true" if big_endian else "false", "true" if signed else "false",
                    "true" if ok else "false", cstr(data.hex())))
from_bytes_rows = []
for data in (b"", b"\x00", b"\x01\x00", b"\x00\x01", b"\xff" * 3, bytes(range(1, 20)), b"\x00\x00\x80"):
    for big_endian in (False, True):
        v = int.from_bytes(data, "big" if big_endian else "little")
        from_bytes_rows.append("{%s, %s, %s}" % (cstr(data.hex()), "true" if big_endian else "false", hx(v)))

# ---- Floats to integers (truncation toward zero) ----
float_bits = [0x00000000, 0x80000000, 0x00000001, 0x3F000000, 0x3F7FFFFF, 0x3F800000, 0x3FFFFFFF, 0xBFC00000,
              0x4B000000, 0x4B7FFFFF, 0x4B800000, 0x4AFFFFFF, 0x4EFFFFFF, 0x4F000000, 0xCF000000, 0x5F800000,
              0x5F7FFFFF, 0x7F7FFFFF, 0xFF7FFFFF, 0x501502F9, 0x7F800000, 0xFF800000, 0x7FC00000]
float_bits += [rng.randrange(127, 255) << 23 | rng.getrandbits(23) | rng.getrandbits(1) << 31 for _ in range(30)]
from_float = []
for bits in float_bits:
    f = struct.unpack("<f", struct.pack("<I", bits))[0]
    v = 0 if f != f or f in (float("inf"), float("-inf")) else int(f)
    from_float.append("{0x%08Xu, %s}" % (bits, hx(v)))


def table(ctype, name, rows):
    return "static const %s %s[] = {\n    %s,\n};\n" % (ctype, name, ",\n    ".join(rows))


with open(sys.argv[1], "w") as out:
    out.write("// Generated by tests/unit/mpz/gen_mpz_cases.py from Python's integers; do not edit.\n")
    out.write(table("arith_case", "arith_cases", arith))
    out.write(table("shift_case", "shift_cases", shifts))
    out.write(table("unary_case", "unary_cases", unary))
    out.write(table("pow_case", "pow_cases", powers))
    out.write(table("str_case", "str_cases", texts))
    out.write(table("parse_case", "parse_cases", parses))
    out.write(table("bytes_case", "bytes_cases", bytes_rows))
    out.write(table("from_bytes_case", "from_bytes_cases", from_bytes_rows))
    out.write(table("from_float_case", "from_float_cases", from_float))
