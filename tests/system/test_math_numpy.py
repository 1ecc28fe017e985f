"""math against numpy in single precision. The reference is numpy's
float32 result of the exact function (evaluated in double precision and
rounded once to float32), reduced to the board's float word. Functions the
C library computes exactly (sqrt, and everything that only moves bits or
rounds to an integer) must match it exactly; the transcendental functions
(exp, log, pow, sin, cos, tan, asin, acos, atan, atan2, log with a base)
within one float32 ulp."""
import random
import struct

import numpy as np
import pytest

from simrun import board_bits, run_program


def f32(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def bits_of(x):
    return struct.unpack("<I", struct.pack("<f", float(np.float32(x))))[0]


def board_value(x):
    """A float32 value as the board keeps it."""
    b = bits_of(x)
    if (b & 0x7f800000) == 0x7f800000 and b & 0x7fffff:
        return "nan"
    return "%08x" % board_bits(b)


def near_values(x):
    """The board words of x and of its float32 neighbours."""
    b = bits_of(x)
    words = {board_value(x)}
    for n in (b - 1, b + 1):
        if 0 <= n < 2**32:
            words.add(board_value(f32(n)))
    return words


def board(x):
    """The board float nearest below x's float32 value."""
    return f32(board_bits(bits_of(x)))


def sample(rng, lo, hi, n=300):
    """Board floats spread over [lo, hi] (uniformly and by magnitude)."""
    out = []
    for i in range(n):
        if i % 2 and lo > 0:
            x = float(np.exp(rng.uniform(np.log(lo), np.log(hi))))
        else:
            x = rng.uniform(lo, hi)
        out.append(board(x))
    return out


def run_fn(tmp_path, expr, args):
    """Evaluates expr (over a, b) on the board for each argument tuple; each
    result printed as its float bits, ints as they are."""
    program = """import math, struct
def w(x):
    if isinstance(x, float):
        return "nan" if math.isnan(x) else struct.pack(">f", x).hex()
    if isinstance(x, tuple):
        return ",".join(w(y) for y in x)
    return repr(x)
def f(h):
    return struct.unpack(">f", bytes.fromhex(h))[0]
for t in %r:
    a = f(t[0]); b = f(t[1]) if len(t) > 1 else None
    print(w(%s))
""" % ([tuple(struct.pack(">f", v).hex() for v in t) for t in args], expr)
    return run_program(tmp_path, program)


RNG = random.Random(754)
F = np.float64

TRANSCENDENTAL = {
    "exp": ("math.exp(a)", [(x,) for x in sample(RNG, -87, 88)], lambda a: np.exp(F(a))),
    "log": ("math.log(a)", [(x,) for x in sample(RNG, 1e-37, 3e38)], lambda a: np.log(F(a))),
    "pow": ("math.pow(a, b)", list(zip(sample(RNG, 1e-3, 100), sample(RNG, -8, 8))), lambda a, b: np.power(F(a), F(b))),
    "sin": ("math.sin(a)", [(x,) for x in sample(RNG, -100, 100) + sample(RNG, 1e-6, 3, 100)], lambda a: np.sin(F(a))),
    "cos": ("math.cos(a)", [(x,) for x in sample(RNG, -100, 100)], lambda a: np.cos(F(a))),
    "tan": ("math.tan(a)", [(x,) for x in sample(RNG, -1.5, 1.5) + sample(RNG, -50, 50, 100)],
            lambda a: np.tan(F(a))),
    "asin": ("math.asin(a)", [(x,) for x in sample(RNG, -1, 1)], lambda a: np.arcsin(F(a))),
    "acos": ("math.acos(a)", [(x,) for x in sample(RNG, -1, 1)], lambda a: np.arccos(F(a))),
    "atan": ("math.atan(a)", [(x,) for x in sample(RNG, -1e6, 1e6) + sample(RNG, 1e-5, 10, 100)],
             lambda a: np.arctan(F(a))),
    "atan2": ("math.atan2(a, b)", list(zip(sample(RNG, -100, 100), sample(RNG, -100, 100))),
              lambda a, b: np.arctan2(F(a), F(b))),
    # logf(x) / logf(base): two library results, then one division.
    "log_base": ("math.log(a, b)", list(zip(sample(RNG, 1e-3, 1e6), sample(RNG, 1.5, 50))),
                 lambda a, b: np.log(F(a)) / np.log(F(b))),
}


@pytest.mark.parametrize("name", sorted(TRANSCENDENTAL))
def test_within_one_ulp(tmp_path, name):
    expr, args, ref = TRANSCENDENTAL[name]
    lines = run_fn(tmp_path, expr, args)
    assert len(lines) == len(args)
    exact = 0
    for t, line in zip(args, lines):
        want = ref(*t)
        if name == "log_base":
            # Within one ulp of each logarithm and of the quotient.
            words = set()
            ba, bb = bits_of(np.log(F(t[0]))), bits_of(np.log(F(t[1])))
            for la in (ba - 1, ba, ba + 1):
                for lb in (bb - 1, bb, bb + 1):
                    words |= near_values(np.float32(f32(la)) / np.float32(f32(lb)))
        else:
            words = near_values(want)
        assert line in words, (name, t, line, board_value(want))
        exact += line == board_value(want)
    # Most results are the correctly rounded value itself.
    assert exact >= 0.9 * len(args), (name, exact)


EXACT = {
    "sqrt": ("math.sqrt(a)", [(x,) for x in sample(RNG, 0, 3e38) + [0.0, board(1e-40)]], lambda a: np.sqrt(np.float32(a))),
    "fabs": ("math.fabs(a)", [(x,) for x in sample(RNG, -1e30, 1e30)], lambda a: np.fabs(np.float32(a))),
    "copysign": ("math.copysign(a, b)", list(zip(sample(RNG, -1e10, 1e10), sample(RNG, -5, 5))),
                 lambda a, b: np.copysign(np.float32(a), np.float32(b))),
    "fmod": ("math.fmod(a, b)", list(zip(sample(RNG, -1e6, 1e6), sample(RNG, 0.01, 1000))),
             lambda a, b: np.fmod(np.float32(a), np.float32(b))),
    "radians": ("math.radians(a)", [(x,) for x in sample(RNG, -720, 720)],
                lambda a: np.float32(a) * np.float32(f32(0x3C8EFA35))),
    "degrees": ("math.degrees(a)", [(x,) for x in sample(RNG, -20, 20)],
                lambda a: np.float32(a) * np.float32(f32(0x42652EE0))),
    "ldexp": ("math.ldexp(a, b)", list(zip(sample(RNG, -1e3, 1e3), [float(RNG.randint(-60, 60)) for _ in range(300)])),
              lambda a, b: np.ldexp(np.float32(a), int(b))),
}


@pytest.mark.parametrize("name", sorted(EXACT))
def test_exact(tmp_path, name):
    expr, args, ref = EXACT[name]
    lines = run_fn(tmp_path, expr, args)
    assert len(lines) == len(args)
    for t, line in zip(args, lines):
        assert line == board_value(ref(*t)), (name, t, line)


def test_integer_results_and_pairs(tmp_path):
    xs = sample(RNG, -1e9, 1e9) + sample(RNG, -10, 10, 100) + [board(x) for x in (0.5, -0.5, 2.5, -2.5, 1e20, -3e9)]
    lines = run_fn(tmp_path, "(math.floor(a), math.ceil(a), math.trunc(a), math.frexp(a), math.modf(a))",
                   [(x,) for x in xs])
    for x, line in zip(xs, lines):
        v = np.float32(x)
        m, e = np.frexp(v)
        frac, whole = np.modf(v)
        want = [str(int(np.floor(v))), str(int(np.ceil(v))), str(int(np.trunc(v))), board_value(m), str(int(e)),
                board_value(frac), board_value(whole)]
        assert line.split(",") == want, (x, line)
