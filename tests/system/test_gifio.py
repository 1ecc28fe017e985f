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
import time

import numpy as np
import pytest
from PIL import Image

from simrun import TAZMEL, run_program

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
    """Every frame of a GIF as PIL renders it (RGB), with its delay. Where PIL
    leaves the canvas transparent (a frame cleared to the background), a
    canvas without alpha shows the background colour of the global table."""
    out = []
    with Image.open(path) as im:
        pal = im.getpalette() or [0] * 768
        bg = im.info.get("background", 0)
        bg_rgb = np.array(pal[3 * bg:3 * bg + 3] or [0, 0, 0], np.uint8)
        for i in range(im.n_frames):
            im.seek(i)
            rgba = np.array(im.convert("RGBA"))
            rgb = rgba[..., :3].copy()
            rgb[rgba[..., 3] == 0] = bg_rgb
            out.append((rgb, im.info.get("duration", 0)))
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
    frame_list = [(f.astype("<u%d" % n).tobytes().hex(), d, b) for f, d, b in frames]
    src = RECORD % dict(frames=frame_list, w=w, h=h, cs=cs, loop=loop, values=256 if n == 1 else 65536, n=n)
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
    frame_list = [(f.astype("<u2").tobytes().hex(), 0, False)]
    data = bytes.fromhex(run_program(tmp_path, src % dict(frames=frame_list, w=w, h=h, cs="RGB565", loop=False,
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


PLAY = """
import gifio
data = bytes.fromhex(%(data)r)
with open("/p.gif", "wb") as f:
    f.write(data)
del data
o = gifio.OnDiskGif("/p.gif", use_palette=%(pal)r)
print(o.width, o.height, o.frame_count, round(o.duration * 1000), round(o.min_delay * 1000), round(o.max_delay * 1000))
for i in range(o.frame_count):
    d = o.next_frame()
    pal = o.palette
    print(round(d * 1000), bytes(memoryview(o.bitmap)).hex(), "" if pal is None else
          ",".join("%%06x%%s" %% (pal[k], "t" if pal.is_transparent(k) else "") for k in range(256)))
"""


def play(tmp_path, path, use_palette=False):
    out = run_program(tmp_path, PLAY % dict(data=path.read_bytes().hex(), pal=use_palette))
    w, h, count, duration, lo, hi = map(int, out[0].split())
    frames = []
    stride = (w * (8 if use_palette else 16) + 31) // 32 * 4
    for line in out[1:1 + count]:
        parts = line.split(" ")
        raw = np.frombuffer(bytes.fromhex(parts[1]), np.uint8).reshape(h, stride)
        if use_palette:
            idx = raw[:, :w].astype(np.int64)
            pal = [(int(c[:6], 16), c.endswith("t")) for c in parts[2].split(",")]
            frames.append((int(parts[0]), idx, pal))
        else:
            frames.append((int(parts[0]), raw[:, :2 * w].copy().view("<u2").astype(np.int64), None))
    return (w, h, count, duration, lo, hi), frames


def to565(rgb):
    r, g, b = (rgb[..., i].astype(np.int64) for i in range(3))
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def make_frames(w, h, n, seed, colours=None, still=False):
    """n RGB frames: moving rectangles over a gradient (the same in every frame when still)."""
    rnd = random.Random(seed)
    frames = []
    for i in range(n):
        im = Image.new("RGB", (w, h))
        px = im.load()
        for y in range(h):
            for x in range(w):
                px[x, y] = ((x * 255) // w // 32 * 32, (y * 255) // h // 32 * 32, 0 if still else (i * 40) % 256)
        for _ in range(3):
            x0, y0 = rnd.randrange(w), rnd.randrange(h)
            c = tuple(rnd.randrange(256) for _ in range(3)) if colours is None else colours[rnd.randrange(len(colours))]
            for y in range(y0, min(h, y0 + rnd.randrange(2, 9))):
                for x in range(x0, min(w, x0 + rnd.randrange(2, 9))):
                    px[x, y] = c
        frames.append(im)
    return frames


def check_against_pil(tmp_path, path, use_palette=False):
    (w, h, count, duration, lo, hi), got = play(tmp_path, path, use_palette)
    want, _ = pil_frames(path)
    assert (w, h) == Image.open(path).size
    assert count == len(want)
    delays = [d for _, d in want]
    assert duration == sum(delays) and lo == min(delays) and hi == max(delays)
    for i, ((delay, frame, pal), (img, pil_delay)) in enumerate(zip(got, want)):
        assert delay == pil_delay
        if use_palette:
            colours = np.array([[c >> 16, (c >> 8) & 255, c & 255] for c, _ in pal], np.uint8)
            rendered = colours[frame]
        else:
            rendered = None
            frame_rgb = frame
        if use_palette:
            assert np.array_equal(rendered, img), "frame %d" % i
        else:
            bad = np.argwhere(frame_rgb != to565(img))
            assert not len(bad), "frame %d: %d pixels differ, first at %s: %04x, PIL %04x" % (
                i, len(bad), bad[0][::-1], frame_rgb[tuple(bad[0])], to565(img)[tuple(bad[0])])
    return got


def test_plays_pil_animations_with_global_palette_and_disposals(tmp_path):
    frames = make_frames(37, 23, 5, 1)
    path = tmp_path / "pil.gif"
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=[50, 120, 80, 200, 30], loop=0,
                   disposal=[0, 1, 2, 1, 2], optimize=False)
    check_against_pil(tmp_path, path)


def test_plays_gifsicle_optimised_interlaced_and_local_palettes(tmp_path):
    rnd = np.random.default_rng(2)
    singles = []
    for i in range(4):
        # 180 colours of its own in each frame: together more than one table
        # holds, so the merged file gives frames local tables.
        colours = rnd.integers(0, 256, (180, 3), dtype=np.uint8)
        f = Image.fromarray(colours[rnd.integers(0, 180, (30, 40))])
        p = tmp_path / ("f%d.gif" % i)
        f.quantize(colors=180 - i, method=Image.Quantize.FASTOCTREE).save(p, interlace=False)
        singles.append(str(p))
    merged = tmp_path / "merged.gif"
    run_tool("gifsicle", "--delay", "7", "--loopcount=forever", *singles, "-o", str(merged))
    assert "local color table" in run_tool("gifsicle", "--info", str(merged)).decode()
    check_against_pil(tmp_path, merged)
    for opts, name in ((["-O3"], "opt.gif"), (["--interlace"], "inter.gif"), (["-O2", "--interlace"], "both.gif")):
        out = tmp_path / name
        run_tool("gifsicle", *opts, str(merged), "-o", str(out))
        check_against_pil(tmp_path, out)


def test_transparency_and_palette_mode(tmp_path):
    w, h = 24, 16
    base = Image.new("P", (w, h))
    pal = [0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255] + [9, 9, 9] * 252
    base.putpalette(pal)
    frames = []
    for i in range(4):
        im = base.copy()
        px = im.load()
        for y in range(h):
            for x in range(w):
                px[x, y] = (x + y + i) % 4
        frames.append(im)
    path = tmp_path / "t.gif"
    # Index 3 is transparent after the first frame: earlier pixels show through.
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=100, loop=0, transparency=3,
                   disposal=1, optimize=False)
    got = play(tmp_path, path)[1]
    want, _ = pil_frames(path)
    for i in range(1, 4):
        # Where a later frame is transparent, the canvas keeps the frame before.
        assert np.array_equal(got[i][1], to565(want[i][0])), i
    # Palette mode: the indices are stored, and the transparent one marked so.
    got = play(tmp_path, path, use_palette=True)[1]
    for delay, idx, palette in got:
        assert palette[3][1] and not palette[1][1]
        assert palette[1][0] == 0xff0000 and palette[2][0] == 0x00ff00
    assert np.array_equal(got[2][1], np.array(frames[2]))


def test_plays_gifsicle_sub_rectangles_with_transparency_and_disposal(tmp_path):
    frames = make_frames(48, 32, 6, 3, still=True)
    path = tmp_path / "still.gif"
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=60, loop=0, optimize=False)
    # (Clearing to the background is checked on PIL's files: where a frame
    # with a transparent colour is cleared, PIL paints that colour's table
    # entry, the player the background colour.)
    for opts, name in ((["-O3"], "o3.gif"), (["-O2"], "o2.gif"),
                       (["-O3", "--interlace", "--disposal", "none"], "o3i.gif")):
        out = tmp_path / name
        run_tool("gifsicle", *opts, str(path), "-o", str(out))
        info = run_tool("gifsicle", "--info", str(out)).decode()
        # Later frames are rectangles inside the canvas.
        assert re.search(r"image #\d+ \d+x\d+ at \d+,\d+", info), info
        check_against_pil(tmp_path, out)


def test_plays_gif87a_and_full_code_tables(tmp_path):
    # Noise of 256 colours fills the 4096-entry code table several times, so
    # the encoder resets it with clear codes; code sizes run from 9 to 12 bits.
    rnd = np.random.default_rng(7)
    im = Image.fromarray(rnd.integers(0, 256, (90, 100), dtype=np.uint8), "P")
    im.putpalette(list(rnd.integers(0, 256, 768, dtype=np.uint8)))
    path = tmp_path / "noise.gif"
    im.save(path, interlace=False)
    assert path.read_bytes()[:6] == b"GIF87a"
    check_against_pil(tmp_path, path)
    check_against_pil(tmp_path, path, use_palette=True)
    # Two colours: the smallest code size; interlaced.
    im = Image.fromarray((rnd.integers(0, 2, (37, 29)) * 255).astype(np.uint8)).convert("1")
    path = tmp_path / "bw.gif"
    im.save(path, interlace=True)
    check_against_pil(tmp_path, path)


def lzw_constant(index, n, min_size=8):
    """LZW codes for n pixels of one colour, each code one pixel longer than
    the last until the table is full, then the longest again and again: a
    few kilobytes for millions of pixels. Packed, not yet in sub-blocks."""
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    size, next_code, bits, nbits, out = min_size + 1, eoi + 1, 0, 0, bytearray()

    def put(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 255)
            bits >>= 8
            nbits -= 8

    put(clear)
    put(index)
    done = 1
    while done < n:
        if next_code < 4096:
            length = next_code - eoi + 1  # the string the code about to be defined stands for
            code = next_code if length <= n - done else None
        else:
            length = min(4095 - eoi + 1, n - done)
            code = None
        if code is None:
            length = min(length, n - done)
            code = index if length == 1 else eoi + length - 1
        put(code)
        done += length
        if next_code < 4096:
            next_code += 1
            if next_code == 1 << size and size < 12:
                size += 1
    put(eoi)
    if nbits:
        out.append(bits & 255)
    return bytes(out)


def sub_blocks(data):
    return b"".join(bytes((len(data[i:i + 255]),)) + data[i:i + 255] for i in range(0, len(data), 255))


def test_ctrl_c_stops_a_long_frame(tmp_path):
    # A 320 x 2 canvas under a red first frame of 320 x 65535 pixels (21
    # million, decoded though only two rows show) and a green second frame.
    # Ctrl-C while the first is being decoded stops the player at its next
    # read (8 KB of codes after the end of the picture keep it reading), so
    # that the next call plays the first frame again; a player that finished
    # the frame would go on to the green one.
    gif = bytearray(b"GIF89a" + bytes((0x40, 1, 2, 0, 0x80, 0, 0)) + bytes((255, 0, 0, 0, 255, 0)))
    gif += b"\x2c" + bytes((0, 0, 0, 0, 0x40, 1, 0xff, 0xff, 0)) + b"\x08"
    gif += sub_blocks(lzw_constant(0, 320 * 65535) + bytes(8192)) + b"\x00"
    gif += b"\x2c" + bytes((0, 0, 0, 0, 0x40, 1, 2, 0, 0)) + b"\x08" + sub_blocks(lzw_constant(1, 640)) + b"\x00"
    gif += b"\x3b"
    path = tmp_path / "long.gif"
    path.write_bytes(gif)
    assert "2 images" in run_tool("gifsicle", "--info", str(path)).decode()
    prog = tmp_path / "prog.py"
    prog.write_text("""
import gifio
data = bytes.fromhex(%r)
with open("/long.gif", "wb") as f:
    f.write(data)
del data
o = gifio.OnDiskGif("/long.gif")
print(o.frame_count)
for i in range(2):
    o.next_frame()
    print(hex(o.bitmap[319, 1]))
print("go")
try:
    while True:
        o.next_frame()
except KeyboardInterrupt:
    o.next_frame()
    print("then", hex(o.bitmap[0, 0]))
""" % gif.hex())
    proc = subprocess.Popen([os.path.abspath(TAZMEL), "--run", prog.name], cwd=tmp_path, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        lines = [proc.stdout.readline().decode().strip() for _ in range(4)]
        assert lines == ["2", "0xf800", "0x7e0", "go"], lines
        time.sleep(0.5)
        proc.stdin.write(b"\x03")
        proc.stdin.flush()
        out, err = proc.communicate(timeout=60)
    finally:
        proc.kill()
    assert out.decode().split("\n")[:1] == ["then 0xf800"], (out, err)
