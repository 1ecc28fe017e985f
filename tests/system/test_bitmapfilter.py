"""bitmapfilter on RGB565_SWAPPED images made here, judged by scipy and numpy.

`morph` must equal scipy.ndimage.correlate of each channel with the kernel
and edge pixels repeated (mode="nearest"), scaled, offset and clamped in the
filter's 16.16 fixed point; `mix` and `lookup` must equal the same channel
arithmetic and tables done with numpy.
"""
import numpy as np
import pytest
from scipy import ndimage

from simrun import run_program

W, H = 23, 17
PRELUDE = """import displayio, bitmapfilter
def load(data):
    data = bytes.fromhex(data)
    b = displayio.Bitmap(%d, %d, 65536)
    for i in range(len(data) // 2):
        b[i] = data[2 * i] | data[2 * i + 1] << 8
    return b
def dump(b):
    print(bytes(memoryview(b)).hex())
""" % (W, H)


def make_image(seed):
    rnd = np.random.RandomState(seed)
    r, g, b = rnd.randint(0, 32, (H, W)), rnd.randint(0, 64, (H, W)), rnd.randint(0, 32, (H, W))
    return r, g, b


def stored(r, g, b):
    """The 16-bit values the bitmap holds: RGB565 with its two bytes exchanged."""
    v = (r << 11) | (g << 5) | b
    return ((v & 0xff) << 8) | (v >> 8)


def as_hex(values):
    return values.astype("<u2").tobytes().hex()


def channels(line):
    a = np.frombuffer(bytes.fromhex(line), "<u2").reshape(H, -1)[:, :W].astype(np.int64)
    v = ((a & 0xff) << 8) | (a >> 8)
    return v >> 11, (v >> 5) & 63, v & 31


def nearest(x):
    return int(np.sign(x) * np.floor(abs(x) + 0.5))


def board_float(x):
    """x as the board's 30-bit float word keeps it."""
    bits = np.array([x], np.float32).view(np.uint32)[0] & ~np.uint32(3)
    bits |= (bits >> 2) & 3
    return float(np.array([bits], np.uint32).view(np.float32)[0])


def fixed(v, over, top):
    return np.where(v < 0, 0, np.where(v > over, top, np.clip(v >> 16, 0, top)))


KERNELS = [
    ([0, 0, 0, 0, 1, 0, 0, 0, 0], None, 0.0),
    ([1] * 9, None, 0.0),
    ([-1, -1, -1, -1, 8, -1, -1, -1, -1], None, 0.0),
    ([1, 2, 1, 2, 4, 2, 1, 2, 1], 0.0625, 0.0),
    ([0, -1, 0, -1, 5, -1, 0, -1, 0], 1.0, 0.25),
    ([1] * 25, None, 0.0),
    ([2, 0, -1, 3, 1, 0, -2, 1, 4, 0, 1, 1, -3, 2, 0, 1, 0, 1, 2, -1, 1, 1, 0, 3, 1], 0.125, -0.125),
]


def test_morph_matches_scipy_correlate(tmp_path):
    r, g, b = make_image(1)
    src = PRELUDE
    for weights, mul, add in KERNELS:
        src += "b = load(%r)\nbitmapfilter.morph(b, %r, mul=%r, add=%r)\ndump(b)\n" % (
            as_hex(stored(r, g, b)), weights, mul, add)
    lines = run_program(tmp_path, src)
    for (weights, mul, add), line in zip(KERNELS, lines):
        k = int(len(weights) ** 0.5)
        kernel = np.array(weights, np.int64).reshape(k, k)
        if mul is None:
            mul = 1.0 / sum(weights) if sum(weights) else 1.0
        m = nearest(board_float(np.float32(mul)) * 65536)
        bb = nearest(board_float(add) * 4128768)
        want = []
        for c, extra, over, top in ((r, bb, 0x1fffff, 31), (g, 2 * bb, 0x3fffff, 63), (b, bb, 0x1fffff, 31)):
            s = ndimage.correlate(c, kernel, mode="nearest")
            want.append(fixed(extra + m * s, over, top))
        for name, got_c, want_c in zip("rgb", channels(line), want):
            assert (got_c == want_c).all(), "kernel %r channel %s: %d pixels differ" % (
                weights, name, (got_c != want_c).sum())


MIXES = [
    ("ChannelScale", (1, 0.5, 2)),
    ("ChannelScaleOffset", (0.75, 1, 1.5, 0.25, -0.5, 1)),
    ("ChannelMixer", (0.3, 0.6, 0.1, 0.2, 0.5, 0.3, -0.5, 1, 0.75)),
    ("ChannelMixerOffset", (1, 0.25, 0, 0.1, 0.5, 0.5, 0.5, 0, 0, 0, 1, -0.25)),
]
PLACES = {"ChannelScale": [0, 5, 10], "ChannelScaleOffset": [0, 5, 10, 3, 7, 11],
          "ChannelMixer": [0, 1, 2, 4, 5, 6, 8, 9, 10], "ChannelMixerOffset": list(range(12))}
SCALES = [65536, 32768, 65536, 31 * 65536, 131072, 65536, 131072, 63 * 65536, 65536, 32768, 65536, 31 * 65536]


def test_mix_matches_numpy(tmp_path):
    r, g, b = make_image(2)
    src = PRELUDE
    for kind, weights in MIXES:
        src += "b = load(%r)\nbitmapfilter.mix(b, bitmapfilter.%s%r)\ndump(b)\n" % (as_hex(stored(r, g, b)), kind, weights)
    lines = run_program(tmp_path, src)
    for (kind, weights), line in zip(MIXES, lines):
        w = [0.0] * 12
        for place, v in zip(PLACES[kind], weights):
            w[place] = board_float(v)
        wt = [nearest(s * v) for s, v in zip(SCALES, w)]
        nr = r * wt[0] + g * wt[1] + b * wt[2] + wt[3]
        ng = r * wt[4] + g * wt[5] + b * wt[6] + wt[7]
        nb = r * wt[8] + g * wt[9] + b * wt[10] + wt[11]
        want = (fixed(nr, 32 * 65536 - 1, 31), fixed(ng, 64 * 65536 - 1, 63), fixed(nb, 32 * 65536 - 1, 31))
        for name, got_c, want_c in zip("rgb", channels(line), want):
            assert (got_c == want_c).all(), "%s channel %s: %d pixels differ" % (kind, name, (got_c != want_c).sum())


def test_lookup_matches_numpy(tmp_path):
    r, g, b = make_image(3)
    src = PRELUDE + "b = load(%r)\nbitmapfilter.lookup(b, (lambda v: v * v, lambda v: 1 - v, lambda v: 0.5))\ndump(b)\n" % (
        as_hex(stored(r, g, b)))
    src += "b = load(%r)\nbitmapfilter.lookup(b, lambda v: v * 3 - 1)\ndump(b)\n" % as_hex(stored(r, g, b))
    a, c = run_program(tmp_path, src)
    tr = np.array([nearest(31 * board_float(board_float(i / 31) ** 2)) for i in range(32)])
    tg = np.array([nearest(63 * board_float(1 - board_float(i / 63))) for i in range(64)])
    tb = np.array([nearest(31 * 0.5)] * 32)
    for got_c, want_c in zip(channels(a), (tr[r], tg[g], tb[b])):
        assert (got_c == want_c).all()
    f = lambda i, top: min(top, max(0, nearest(top * board_float(board_float(i / top) * 3 - 1))))
    for got_c, want_c in zip(channels(c), (np.array([f(i, 31) for i in range(32)])[r],
                                           np.array([f(i, 63) for i in range(64)])[g],
                                           np.array([f(i, 31) for i in range(32)])[b])):
        assert (got_c == want_c).all()
