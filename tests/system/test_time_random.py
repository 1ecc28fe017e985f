"""time's calendar against CPython's time.gmtime and calendar.timegm, and
random against a model of its generator written here."""
import calendar
import os
import random as host_random
import subprocess
import tempfile
import time

from conftest import TAZMEL


def run_program(text, timeout=60):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "prog.py")
        with open(path, "w") as f:
            f.write(text)
        r = subprocess.run([TAZMEL, "--run", path], capture_output=True, text=True, timeout=timeout)
        assert r.returncode == 0, r.stdout + r.stderr
        return r.stdout


def timestamps():
    rng = host_random.Random(15)
    first = calendar.timegm((2000, 1, 1, 0, 0, 0))
    end = calendar.timegm((2100, 1, 1, 0, 0, 0))
    stamps = [first, first + 1, end - 1, end, end + 59 * 86400 - 1, end + 59 * 86400,
              calendar.timegm((2100, 3, 1, 0, 0, 0)), calendar.timegm((2400, 2, 29, 12, 0, 0))]
    for year in range(2000, 2100):
        for month, day in ((1, 1), (2, 28), (2, 29), (3, 1), (12, 31)):
            if month == 2 and day == 29 and not calendar.isleap(year):
                continue
            stamps.append(calendar.timegm((year, month, day, 23, 59, 59)))
    stamps += [rng.randrange(first, end) for _ in range(300)]
    return stamps


def test_localtime_and_mktime_agree_with_cpython():
    stamps = timestamps()
    # In chunks: one literal of every stamp would not fit the board's Python stack.
    prog = "import time\ndef show(stamps):\n    for s in stamps:\n        t = time.localtime(s)\n        print(tuple(t), time.mktime(t))\n"
    for i in range(0, len(stamps), 40):
        prog += "show(%r)\n" % stamps[i:i + 40]
    lines = run_program(prog).splitlines()
    assert len(lines) == len(stamps)
    for s, line in zip(stamps, lines):
        g = time.gmtime(s)
        want = (g.tm_year, g.tm_mon, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec, g.tm_wday, g.tm_yday, -1)
        assert line == "%r %d" % (want, s), s


def test_mktime_normalises_like_timegm():
    cases = [(2000, 13, 1, 0, 0, 0), (2000, 1, 32, 0, 0, 0), (2001, 2, 29, 0, 0, 0), (2100, 2, 29, 0, 0, 0),
             (2000, 3, 0, 0, 0, 0), (2004, 0, 1, 0, 0, 0), (2000, 1, 1, 25, 61, 61), (2000, 6, 15, -5, -70, -3600),
             (2000, -11, 1, 0, 0, 0), (2000, 12000, 1, 0, 0, 0), (2000, 1, 1000000, 0, 0, 0),
             (2050, 1, -400, 0, 0, 0)]
    prog = "import time\nfor c in %r:\n    print(time.mktime(c + (0, 0, 0)))\n" % cases
    got = [int(v) for v in run_program(prog).split()]
    # timegm counts days, hours, minutes and seconds on from the month's
    # first; months out of range are carried into the year here.
    want = [calendar.timegm((y + (m - 1) // 12, (m - 1) % 12 + 1, d, H, M, S)) for (y, m, d, H, M, S) in cases]
    assert got == want


def test_huge_fields_do_not_take_long():
    prog = ("import time\nt = time.monotonic()\n"
            "print(time.mktime((2000, 1000000000, 1, 0, 0, 0, 0, 0, 0)))\n"
            "print(time.mktime((2000, 1, 1000000000, 0, 0, 0, 0, 0, 0)))\n"
            "print(time.monotonic() - t < 1)\n")
    out = run_program(prog, timeout=20).split()
    # Beyond CPython's own range; the same arithmetic in days, from year 2000.
    days_per_400y = 146097
    assert out[2] == "True"
    month_total = calendar.timegm((2000 + (1000000000 - 1) % (400 * 12) // 12, 1 + (1000000000 - 1) % 12, 1, 0, 0,
                                   0))
    cycles = (1000000000 - 1) // (400 * 12)
    assert int(out[0]) == month_total + cycles * days_per_400y * 86400
    assert int(out[1]) == calendar.timegm((2000, 1, 1, 0, 0, 0)) + (1000000000 - 1) * 86400


class Yasmarang:
    """The generator as published: 32-bit pad, n, d and an 8-bit dat."""

    def __init__(self, seed):
        self.pad, self.n, self.d, self.dat = seed & 0xFFFFFFFF, 69, 233, 0

    def next(self):
        m = 0xFFFFFFFF
        t = (self.pad + self.dat + self.d * self.n) & m
        self.pad = ((t << 3) | (t >> 29)) & m
        self.n = self.pad | 2
        self.d ^= ((self.pad >> 1) | (self.pad << 31)) & m
        self.dat = (self.dat ^ (self.d >> 8) ^ self.pad ^ 1) & 0xFF
        return (self.pad ^ (self.pad >> 18) ^ (self.d << 5) ^ (self.dat << 1)) & m

    def below(self, n):
        mask = 1
        while n & mask < n:
            mask = (mask << 1) | 1
        while True:
            r = self.next() & mask
            if r < n:
                return r


def test_random_follows_the_generator():
    prog = ("import random\n"
            "for seed in (1, 0xEDA4BABA, 2**40 + 7, -3):\n"
            "    random.seed(seed)\n"
            "    print([random.getrandbits(32) for _ in range(20)])\n"
            "    print([random.getrandbits(k) for k in (1, 7, 31, 32, 0)])\n"
            "    print([random.randrange(1000) for _ in range(10)], random.randrange(-5, 5, 3), random.randint(7, 9))\n"
            "    print(random.choice('abcdefg'), random.random(), random.uniform(2, 4))\n")
    lines = run_program(prog).splitlines()
    import struct
    for i, seed in enumerate((1, 0xEDA4BABA, 2**40 + 7, -3)):
        g = Yasmarang(seed)
        assert lines[4 * i] == repr([g.next() for _ in range(20)])
        bits = [g.next() & ((1 << k) - 1) for k in (1, 7, 31, 32)] + [0]
        assert lines[4 * i + 1] == repr(bits)
        vals = [g.below(1000) for _ in range(10)]
        step = -5 + 3 * g.below(4)
        rint = 7 + g.below(3)
        assert lines[4 * i + 2] == "%r %d %d" % (vals, step, rint)
        ch = "abcdefg"[g.below(7)]
        f1 = struct.unpack("<f", struct.pack("<I", 0x3F800000 | (g.next() & 0x7FFFFF)))[0] - 1.0
        f2 = struct.unpack("<f", struct.pack("<I", 0x3F800000 | (g.next() & 0x7FFFFF)))[0] - 1.0
        parts = lines[4 * i + 3].split()
        assert parts[0] == ch
        assert abs(float(parts[1]) - f1) < 1e-6
        assert abs(float(parts[2]) - (2 + 2 * f2)) < 1e-5
    # Every bit of getrandbits(32) takes both values.
    ones = 0
    for v in eval(lines[0]) + eval(lines[4]):
        ones |= v
    assert ones == 0xFFFFFFFF
