"""bitmaptools as a program uses it, judged by PIL and numpy.

Each test runs one program in the simulator that draws into bitmaps and
prints their storage; PIL draws the same figures (rectangles, lines, circle
outlines, flood fills, pastes through a mask, affine resampling) and numpy
writes the raw files and carries a reference of the error-diffusion kernels.
"""
import random

import numpy as np
import pytest
from PIL import Image, ImageDraw

from simrun import run_program

DUMP = """
def dump(b):
    print(bytes(memoryview(b)).hex())
def load(b, data, n):
    data = bytes.fromhex(data)
    for i in range(len(data) // n):
        b[i] = int.from_bytes(data[n * i:n * i + n], 'little')
"""


def load(name, values, n):
    """Program text that fills bitmap `name` with values (n bytes each)."""
    data = b"".join(int(v).to_bytes(n, "little") for v in np.asarray(values).flatten())
    return "load(%s, %r, %d)\n" % (name, data.hex(), n)


def bitmap(line, w, h, bits):
    """A dumped bitmap's values as an h x w array."""
    raw = bytes.fromhex(line)
    stride = (w * bits + 31) // 32 * 4
    rows = np.frombuffer(raw, np.uint8).reshape(h, stride)
    if bits == 8:
        return rows[:, :w].astype(np.int64)
    if bits == 16:
        return rows[:, :2 * w].copy().view("<u2").astype(np.int64)
    if bits == 32:
        return rows[:, :4 * w].copy().view("<u4").astype(np.int64)
    per = 8 // bits
    out = np.zeros((h, w), np.int64)
    for x in range(w):
        out[:, x] = (rows[:, x // per] >> (bits * (per - 1 - x % per))) & ((1 << bits) - 1)
    return out


def assert_same(got, want, what):
    bad = np.argwhere(got != want)
    assert not len(bad), "%s: %d pixels differ; first at (x=%d, y=%d): got %d, want %d" % (
        what, len(bad), bad[0][1], bad[0][0], got[tuple(bad[0])], want[tuple(bad[0])])


def test_fills_lines_and_circles_match_pil(tmp_path):
    rnd = random.Random(19)
    w, h = 64, 48
    ops = []
    for _ in range(6):
        x1, x2 = sorted(rnd.sample(range(w + 1), 2))
        y1, y2 = sorted(rnd.sample(range(h + 1), 2))
        ops.append(("fill_region", x1, y1, x2, y2, rnd.randrange(1, 256)))
    ops.append(("fill_region", 50, 40, None, None, 7))
    # Lines with an odd major span: no pixel lies halfway between two
    # choices, so every correct line algorithm draws the same pixels.
    while len(ops) < 30:
        x1, y1, x2, y2 = rnd.randrange(-8, w + 8), rnd.randrange(-8, h + 8), rnd.randrange(-8, w + 8), rnd.randrange(-8, h + 8)
        if max(abs(x2 - x1), abs(y2 - y1)) % 2 == 1:
            ops.append(("draw_line", x1, y1, x2, y2, rnd.randrange(1, 256)))
    ops += [("draw_line", 5, 2, 5, 30, 9), ("draw_line", 60, 44, 3, 44, 11)]
    for r in (0, 1, 2, 3, 5, 8, 13, 30):
        ops.append(("draw_circle", rnd.randrange(w), rnd.randrange(h), r, rnd.randrange(1, 256)))
    src = "import displayio, bitmaptools\n" + DUMP + "b = displayio.Bitmap(%d, %d, 256)\n" % (w, h)
    for op in ops:
        src += "bitmaptools.%s(b, %s)\n" % (op[0], ", ".join(repr(a) for a in op[1:]))
    src += "dump(b)\n"
    got = bitmap(run_program(tmp_path, src)[-1], w, h, 8)

    im = Image.new("L", (w, h))
    d = ImageDraw.Draw(im)
    for op in ops:
        if op[0] == "fill_region":
            x1, y1, x2, y2, v = op[1:]
            x2, y2 = w if x2 is None else x2, h if y2 is None else y2
            if x2 > x1 and y2 > y1:
                d.rectangle([x1, y1, x2 - 1, y2 - 1], fill=v)
        elif op[0] == "draw_line":
            d.line(op[1:5], fill=op[5])
        else:
            x, y, r, v = op[1:]
            d.ellipse([x - r, y - r, x + r, y + r], outline=v)
    assert_same(got, np.array(im, np.int64), "drawing")


def test_boundary_fill_matches_pil_floodfill(tmp_path):
    rnd = random.Random(7)
    w, h = 40, 30
    walls = [(rnd.randrange(w), rnd.randrange(h), rnd.randrange(1, 12), rnd.randrange(1, 12), rnd.randrange(1, 4))
             for _ in range(40)]
    seeds = [(rnd.randrange(w), rnd.randrange(h), rnd.randrange(4, 8)) for _ in range(5)]
    src = "import displayio, bitmaptools\n" + DUMP + "b = displayio.Bitmap(%d, %d, 16)\n" % (w, h)
    im = Image.new("L", (w, h))
    d = ImageDraw.Draw(im)
    for x, y, ww, hh, v in walls:
        x2, y2 = min(w, x + ww), min(h, y + hh)
        src += "bitmaptools.fill_region(b, %d, %d, %d, %d, %d)\n" % (x, y, x2, y2, v)
        d.rectangle([x, y, x2 - 1, y2 - 1], fill=v)
    for x, y, v in seeds:
        src += "bitmaptools.boundary_fill(b, %d, %d, %d)\n" % (x, y, v)
        ImageDraw.floodfill(im, (x, y), v)
    # With a replaced value given, a start pixel of another value fills nothing.
    other = 1 + (np.array(im)[0, 0] % 15)
    src += "bitmaptools.boundary_fill(b, 0, 0, 3, %d)\ndump(b)\n" % other
    got = bitmap(run_program(tmp_path, src)[-1], w, h, 4)
    assert_same(got, np.array(im, np.int64), "flood fill")


def test_blit_with_clipping_and_skips_matches_pil_paste(tmp_path):
    rnd = random.Random(3)
    sw, sh, dw, dh = 20, 14, 32, 24
    source = np.array([[rnd.randrange(4) for _ in range(sw)] for _ in range(sh)], np.uint8)
    dest = np.array([[rnd.randrange(4) for _ in range(dw)] for _ in range(dh)], np.uint8)
    cases = [dict(x=3, y=2), dict(x=25, y=18, x1=2, y1=3),
             dict(x=0, y=5, x1=4, y1=1, x2=15, y2=9, skip_source_index=0),
             dict(x=10, y=1, skip_dest_index=2), dict(x=6, y=9, x1=0, y1=0, x2=20, y2=14,
                                                       skip_source_index=1, skip_dest_index=3)]
    src = "import displayio, bitmaptools\n" + DUMP
    src += "s = displayio.Bitmap(%d, %d, 4)\n" % (sw, sh) + load("s", source, 1)
    for case in cases:
        src += "d = displayio.Bitmap(%d, %d, 256)\n" % (dw, dh) + load("d", dest, 1)
        src += "bitmaptools.blit(d, s, %s)\ndump(d)\n" % ", ".join("%s=%r" % kv for kv in case.items())
    lines = run_program(tmp_path, src)
    for case, line in zip(cases, lines):
        x1, y1 = case.get("x1", 0), case.get("y1", 0)
        x2, y2 = case.get("x2", sw), case.get("y2", sh)
        region = Image.fromarray(source[y1:y2, x1:x2])
        canvas = Image.fromarray(dest.copy())
        mask = np.ones(source[y1:y2, x1:x2].shape, np.uint8) * 255
        if "skip_source_index" in case:
            mask[source[y1:y2, x1:x2] == case["skip_source_index"]] = 0
        if "skip_dest_index" in case:
            under = dest[case["y"]:case["y"] + (y2 - y1), case["x"]:case["x"] + (x2 - x1)]
            mask[:under.shape[0], :under.shape[1]][under == case["skip_dest_index"]] = 0
        canvas.paste(region, (case["x"], case["y"]), Image.fromarray(mask))
        assert_same(bitmap(line, dw, dh, 8), np.array(canvas, np.int64), "blit %r" % case)


def test_blit_onto_itself_overlapping(tmp_path):
    src = ("import displayio, bitmaptools\n" + DUMP +
           "b = displayio.Bitmap(9, 7, 256)\nfor i in range(63):\n    b[i] = i\n"
           "bitmaptools.blit(b, b, 1, 1, x1=0, y1=0, x2=8, y2=6)\ndump(b)\n"
           "c = displayio.Bitmap(9, 7, 16)\nfor i in range(63):\n    c[i] = i % 16\n"
           "bitmaptools.blit(c, c, 0, 0, x1=1, y1=1)\ndump(c)\n")
    a, c = run_program(tmp_path, src)
    want = np.arange(63).reshape(7, 9)
    want[1:, 1:] = np.arange(63).reshape(7, 9)[:6, :8].copy()
    assert_same(bitmap(a, 9, 7, 8), want, "shift right and down")
    want = (np.arange(63) % 16).reshape(7, 9)
    want[:6, :8] = want[1:, 1:].copy()
    assert_same(bitmap(c, 9, 7, 4), want, "shift left and up")


@pytest.mark.parametrize("scale", [1, 2])
def test_rotozoom_right_angles_match_pil_affine(tmp_path, scale):
    rnd = random.Random(scale)
    sw, sh, dw, dh = 13, 9, 40, 34
    source = np.array([[rnd.randrange(1, 200) for _ in range(sw)] for _ in range(sh)], np.int32)
    cases = []
    for quarter in range(4):
        cases.append(dict(angle=quarter, ox=dw // 2 + quarter, oy=dh // 2 - 1, px=sw // 2, py=sh // 2))
        cases.append(dict(angle=quarter, ox=31, oy=5, px=2, py=7, dest_clip0=(4, 2), dest_clip1=(36, 30),
                          source_clip0=(1, 1), source_clip1=(12, 8)))
    src = "import displayio, bitmaptools, math\n" + DUMP
    src += "s = displayio.Bitmap(%d, %d, 65536)\n" % (sw, sh) + load("s", source, 2)
    for case in cases:
        args = ", ".join("%s=%r" % (k, v) for k, v in case.items() if k != "angle")
        src += ("d = displayio.Bitmap(%d, %d, 65536)\nd.fill(999)\n"
                "bitmaptools.rotozoom(d, s, angle=%d * math.pi / 2, scale=%d, %s)\ndump(d)\n" % (
                    dw, dh, case["angle"], scale, args))
    lines = run_program(tmp_path, src)
    for case, line in zip(cases, lines):
        c, s = [(1, 0), (0, 1), (-1, 0), (0, -1)][case["angle"]]
        ox, oy, px, py = case["ox"], case["oy"], case["px"], case["py"]
        # PIL maps output pixel centres (x + 0.5, y + 0.5) to the input; the
        # constants take the half pixel back out, so both sample the source at
        # px + ((x - ox) c + (y - oy) s) / scale, py + ((y - oy) c - (x - ox) s) / scale.
        a, b = c / scale, s / scale
        dd, e = -s / scale, c / scale
        coeffs = (a, b, px - (0.5 + ox) * a - (0.5 + oy) * b, dd, e, py - (0.5 + ox) * dd - (0.5 + oy) * e)
        sc0, sc1 = case.get("source_clip0", (0, 0)), case.get("source_clip1", (sw, sh))
        clipped = np.zeros_like(source)
        clipped[sc0[1]:sc1[1], sc0[0]:sc1[0]] = source[sc0[1]:sc1[1], sc0[0]:sc1[0]]
        inside = np.zeros((sh, sw), np.int32)
        inside[sc0[1]:sc1[1], sc0[0]:sc1[0]] = 1
        moved = np.array(Image.fromarray(clipped).transform((dw, dh), Image.AFFINE, coeffs, Image.NEAREST))
        covered = np.array(Image.fromarray(inside).transform((dw, dh), Image.AFFINE, coeffs, Image.NEAREST))
        dc0, dc1 = case.get("dest_clip0", (0, 0)), case.get("dest_clip1", (dw, dh))
        window = np.zeros((dh, dw), bool)
        window[dc0[1]:dc1[1], dc0[0]:dc1[0]] = True
        want = np.where((covered == 1) & window, moved, 999)
        assert_same(bitmap(line, dw, dh, 16), want, "rotozoom %r scale %d" % (case, scale))


def pack_row(values, bpp, element_size, reverse_pixels, swap_bytes):
    """A file row as the reader expects it, written with numpy."""
    w = len(values)
    n_elements = -(-w * bpp // (8 * element_size))
    out = np.zeros(n_elements * element_size, np.uint8)
    if bpp < 8:
        per = 8 // bpp
        for x, v in enumerate(values):
            slot = x % per
            shift = bpp * (per - 1 - slot) if reverse_pixels else bpp * slot
            out[x // per] |= np.uint8(v << shift)
    elif bpp == 8:
        out[:w] = values
    elif bpp == 16:
        out[:2 * w] = np.array(values, "<u2").view(np.uint8)
    elif bpp == 24:
        v = np.array(values, np.uint32)
        out[0:3 * w:3], out[1:3 * w:3], out[2:3 * w:3] = v >> 16, (v >> 8) & 255, v & 255
    else:
        out[:4 * w] = np.array(values, "<u4").view(np.uint8)
    if swap_bytes and element_size > 1:
        out = out.reshape(-1, element_size)[:, ::-1].flatten()
    return out.tobytes()


def test_readinto_raw_files_written_by_numpy(tmp_path):
    rnd = random.Random(5)
    w, h = 21, 5
    cases = [(1, 1, False, False, False), (1, 1, True, False, True), (2, 2, False, True, False),
             (4, 1, True, False, False), (4, 4, False, True, True), (8, 1, False, False, True),
             (8, 2, False, True, False), (16, 2, False, False, False), (16, 2, False, True, True),
             (24, 1, False, False, False), (32, 4, False, True, False), (32, 4, False, False, True)]
    src = "import displayio, bitmaptools\n" + DUMP
    wants = []
    for i, (bpp, esize, rev, swap, rows_up) in enumerate(cases):
        values = np.array([[rnd.randrange(1 << min(bpp, 31)) for _ in range(w)] for _ in range(h)], np.int64)
        data = b"".join(pack_row(list(values[y]), bpp, esize, rev, swap) for y in (range(h - 1, -1, -1) if rows_up
                                                                                   else range(h)))
        # Bitmaps hold at most 16 bits per value: wider pixels are cut to them.
        bits = 16 if bpp > 8 else 8
        src += "with open('/f%d.raw', 'wb') as f:\n    f.write(%r)\n" % (i, data)
        src += ("b = displayio.Bitmap(%d, %d, %d)\n" % (w, h, 1 << bits) +
                "with open('/f%d.raw', 'rb') as f:\n    bitmaptools.readinto(b, f, %d, %d, %r, %r, %r)\ndump(b)\n" % (
                    i, bpp, esize, rev, swap, rows_up))
        wants.append((values & ((1 << bits) - 1), bits))
    src += ("b = displayio.Bitmap(8, 4, 256)\ntry:\n    bitmaptools.readinto(b, open('/f0.raw', 'rb'), 32, 4)\n"
            "except EOFError:\n    print('EOFError')\n")
    lines = run_program(tmp_path, src)
    for case, (want, bits), line in zip(cases, wants, lines):
        assert_same(bitmap(line, w, h, bits), want, "readinto %r" % (case,))
    assert lines[-1] == "EOFError"


KERNELS = {
    "Atkinson": (2, 32, [(2, 0, 32), (-1, 1, 32), (0, 1, 32), (0, 2, 32)]),
    "FloydStenberg": (1, 112, [(-1, 1, 48), (0, 1, 80), (1, 1, 16)]),
}


def tdiv(a, b):
    """Integer division truncated toward zero."""
    q = abs(a) // b
    return q if a >= 0 else -q


def dither_reference(lum, algorithm):
    """Serpentine error diffusion over luminance rows, a plain Python model."""
    mx, dl, terms = KERNELS[algorithm]
    h, w = lum.shape
    rows = np.zeros((h + 3, w + 2 * mx), np.int64)
    rows[:h, mx:mx + w] = lum
    out = np.zeros((h, w), np.int64)
    e = 0
    for y in range(h):
        ltr = y % 2 == 0
        for i in range(w):
            x = i if ltr else w - 1 - i
            v = e + rows[y, mx + x]
            out[y, x] = v > 127
            r = v - 255 if v >= 128 else v
            for dx, dy, wt in terms:
                rows[y + dy, mx + x + (dx if ltr else -dx)] += tdiv(r * wt, 256)
            e = tdiv(r * dl, 256)
    return out


@pytest.mark.parametrize("algorithm", ["Atkinson", "FloydStenberg"])
def test_dither_matches_numpy_reference(tmp_path, algorithm):
    rnd = np.random.RandomState(len(algorithm))
    w, h = 37, 11
    rgb = rnd.randint(0, 65536, (h, w))
    gray = rnd.randint(0, 256, (h, w))
    src = "import displayio, bitmaptools\n" + DUMP
    src += "s = displayio.Bitmap(%d, %d, 65536)\n" % (w, h) + load("s", rgb, 2)
    src += "g = displayio.Bitmap(%d, %d, 256)\n" % (w, h) + load("g", gray, 1)
    a = "bitmaptools.DitherAlgorithm.%s" % algorithm
    for space in ("RGB565", "RGB565_SWAPPED", "BGR565", "BGR565_SWAPPED"):
        src += "d = displayio.Bitmap(%d, %d, 2)\nbitmaptools.dither(d, s, displayio.Colorspace.%s, %s)\ndump(d)\n" % (
            w, h, space, a)
    src += "d = displayio.Bitmap(%d, %d, 65536)\nbitmaptools.dither(d, g, displayio.Colorspace.L8, %s)\ndump(d)\n" % (w, h, a)
    lines = run_program(tmp_path, src)
    for space, line in zip(("RGB565", "RGB565_SWAPPED", "BGR565", "BGR565_SWAPPED"), lines):
        p = rgb.copy()
        if "SWAPPED" in space:
            p = ((p & 0xff) << 8) | (p >> 8)
        r, g, b = (p >> 8) & 0xf8, (p >> 3) & 0xfc, (p << 3) & 0xff
        if space.startswith("BGR"):
            r, b = b, r
        lum = (78 * r + 154 * g + 29 * b) >> 8
        assert_same(bitmap(line, w, h, 1), dither_reference(lum, algorithm), "dither %s" % space)
    assert_same(bitmap(lines[4], w, h, 16), dither_reference(gray, algorithm) * 0xffff, "dither L8")
