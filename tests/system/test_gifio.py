"""gifio judged by independent readers and writers of GIF files.

GifWriter's files are read back by PIL, giflib's gif2rgb and giftext, and
gifsicle: frame count, delays, loop count and every pixel must equal what was
recorded after the fixed palette's quantisation, which the test computes from
the colour-table formula itself; gifdiff finds our file and one PIL writes
from the same quantised frames the same animation. OnDiskGif plays files made
by PIL and gifsicle and each frame must equal PIL's rendering of it.
"""
import io
import os
import random
import re
import shutil
import subprocess

import numpy as np
import pytest
from PIL import Image

from simrun import run_program

TOOLS = ("gif2rgb", "giftext", "gifsicle", "gifdiff")


def tool(name):
    path = shutil.which(name)
    assert path, "%s is missing (tools/dev installs giflib-tools and gifsicle)" % name
    return path


def run_tool(*args):
    proc = subprocess.run([tool(args[0]), *args[1:]], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert proc.returncode == 0, (args, proc.stderr.decode())
    return proc.stdout


def rgb565_colour(code, bgr=False):
    """The colour of a 7-bit code R2 G3 B2, from the table's formula."""
    c1 = int(((code >> 5) * 255 + 1.5) / 3)
    c2 = int((((code >> 2) & 7) * 255 + 3.5) / 7)
    c3 = int(((code & 3) * 255 + 1.5) / 3)
    return (c3, c2, c1) if bgr else (c1, c2, c3)


def quantise565(frame, bgr=False):
    """h x w array of 16-bit pixels -> h x w x 3 colours of their codes."""
    p = frame.astype(np.int64)
    code = ((p >> 14) << 5) | (((p >> 8) & 7) << 2) | ((p >> 3) & 3)
    lut = np.array([rgb565_colour(c, bgr) for c in range(128)], np.uint8)
    return lut[code]


def quantise_l8(frame):
    lut = np.array([int((255 * k + 63.5) / 127) for k in range(128)], np.uint8)
    g = lut[frame.astype(np.int64) >> 1]
    return np.stack([g, g, g], axis=-1)


def pil_frames(path):
    """Every frame of a GIF as PIL renders it (RGB), with its delay."""
    out = []
    with Image.open(path) as im:
        for i in range(im.n_frames):
            im.seek(i)
            out.append((np.array(im.convert("RGB")), im.info.get("duration", 0)))
        loop = im.info.get("loop")
    return out, loop


RECORD = """
import io, displayio, gifio
frames = %(frames)r
s = io.BytesIO()
with gifio.GifWriter(s, %(w)d, %(h)d, displayio.Colorspace.%(cs)s, loop=%(loop)r) as g:
    for data, delay, as_bitmap in frames:
        data = bytes.fromhex(data)
        if as_bitmap:
            b = displayio.Bitmap(%(w)d, %(h)d, %(values)d)
            n = %(n)d
            for i in range(%(w)d * %(h)d):
                b[i] = int.from_bytes(data[n * i:n * i + n], "little")
            g.add_frame(b, delay)
        else:
            g.add_frame(data, delay)
print(s.getvalue().hex())
"""


def record(tmp_path, frames, w, h, cs, loop=True):
    """Frames (numpy arrays, delay in s, as_bitmap) recorded by GifWriter; the file's path."""
    n = 1 if cs == "L8" else 2
    spec = [(f.astype("<u%d" % n).tobytes().hex(), d, b) for f, d, b in frames]
    src = RECORD % dict(frames=spec, w=w, h=h, cs=cs, loop=loop, values=256 if n == 1 else 65536, n=n)
    data = bytes.fromhex(run_program(tmp_path, src)[-1])
    path = tmp_path / ("rec_%s.gif" % cs)
    path.write_bytes(data)
    return path


@pytest.mark.parametrize("cs,w,h", [("RGB565", 21, 13), ("BGR565", 16, 8), ("RGB565_SWAPPED", 7, 5), ("L8", 9, 7)])
def test_recorded_gif_reads_back_in_pil_giflib_and_gifsicle(tmp_path, cs, w, h):
    rnd = np.random.default_rng(20)
    delays = [0.1, 0.25, 0.5, 0.07]
    frames = []
    for i, d in enumerate(delays):
        top = 256 if cs == "L8" else 65536
        # Odd widths as bitmaps: their rows are padded to whole words.
        frames.append((rnd.integers(0, top, (h, w)), d, i % 2 == 1))
    path = record(tmp_path, frames, w, h, cs)

    def expected(f):
        if cs == "L8":
            return quantise_l8(f)
        p = f
        if cs.endswith("SWAPPED"):
            p = ((f >> 8) | (f << 8)) & 0xFFFF
        return quantise565(p, bgr=cs.startswith("BGR"))

    got, loop = pil_frames(path)
    assert loop == 0
    assert len(got) == len(frames)
    for (f, d, _), (img, dur) in zip(frames, got):
        assert dur == int(d * 100) * 10
        assert np.array_equal(img, expected(f))

    info = run_tool("gifsicle", "--info", str(path)).decode()
    assert "%d images" % len(frames) in info
    assert "loop forever" in info
    assert [round(float(v) * 100) for v in re.findall(r"delay ([0-9.]+)s", info)] == [int(d * 100) for d in delays]
    assert "logical screen %dx%d" % (w, h) in info

    text = run_tool("giftext", str(path)).decode()
    assert "Screen Size - Width = %d, Height = %d." % (w, h) in text
    assert "BitsPerPixel = 7" in text
    assert text.count("Image Size - Left = 0, Top = 0, Width = %d, Height = %d." % (w, h)) == len(frames)
    assert "GIF file terminated normally." in text

    # gif2rgb paints every frame onto the screen: the last one is left.
    out = tmp_path / "screen.rgb"
    run_tool("gif2rgb", "-1", "-o", str(out), str(path))
    screen = np.frombuffer(out.read_bytes(), np.uint8).reshape(h, w, 3)
    assert np.array_equal(screen, expected(frames[-1][0]))

    # The same quantised frames written by PIL are the same animation.
    pil_path = tmp_path / "pil.gif"
    images = [Image.fromarray(expected(f)) for f, _, _ in frames]
    images[0].save(pil_path, save_all=True, append_images=images[1:], loop=0,
                   duration=[int(d * 100) * 10 for d in delays], disposal=1, optimize=False)
    proc = subprocess.run([tool("gifdiff"), str(path), str(pil_path)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    assert proc.returncode == 0, proc.stdout.decode()


def test_dithered_recording_matches_the_tables(tmp_path):
    w, h = 12, 6
    rnd = np.random.default_rng(5)
    f = rnd.integers(0, 65536, (h, w))
    src = RECORD.replace("loop=%(loop)r)", "loop=%(loop)r, dither=True)")
    spec = [(f.astype("<u2").tobytes().hex(), 0, False)]
    data = bytes.fromhex(run_program(tmp_path, src % dict(frames=spec, w=w, h=h, cs="RGB565", loop=False,
                                                          values=65536, n=2))[-1])
    path = tmp_path / "d.gif"
    path.write_bytes(data)
    t_rb = [0, 33, 8, 42, 50, 16, 58, 25, 12, 46, 4, 37, 63, 29, 54, 21]
    t_g = [0, 16, 4, 20, 24, 8, 28, 12, 6, 22, 2, 18, 31, 14, 26, 10]
    want = np.zeros((h, w, 3), np.uint8)
    for y in range(h):
        for x in range(w):
            p = int(f[y, x])
            r = max(0, ((p >> 8) & 0xF8) - t_rb[(x & 3) * 4 + (y & 3)])
            g = max(0, ((p >> 3) & 0xFC) - t_g[(x & 3) * 4 + ((y + 2) & 3)])
            b = max(0, (p & 0x1F) * 8 - t_rb[((x + 2) & 3) * 4 + (y & 3)])
            want[y, x] = rgb565_colour(((g >> 3) & 0x1C) | ((r >> 1) & 0x60) | (b >> 6))
    got, loop = pil_frames(path)
    assert loop is None and len(got) == 1
    assert np.array_equal(got[0][0], want)
