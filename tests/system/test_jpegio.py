"""jpegio judged by libjpeg-turbo's tools and PIL.

JPEG files made by cjpeg at several qualities and samplings (grey, 4:4:4,
4:2:2, 4:2:0, with restart markers) are put on the board's drive with
mtools and decoded by JpegDecoder at every scale; djpeg decodes the same
files with the integer transform and plain replication of the chroma
(`-dct int -nosmooth`, and `-scale 1/2`, `1/4`, `1/8`), and the two RGB565
images must agree within a stated PSNR. Progressive and arithmetic-coded
files are refused with the decoder's errors.

The figures measured when this test was written are beside CASES.
"""
import math
import os
import subprocess
import time

import numpy as np
import pytest
from PIL import Image, ImageDraw, ImageFilter

from simrun import TAZMEL, run_program
from test_drive import DRIVE_BLOCKS, install_volume, mtools, tool


def cjpeg(src_ppm, out, *opts):
    subprocess.run(["cjpeg", *opts, "-outfile", str(out), str(src_ppm)], check=True)
    return out


def djpeg(path, scale=None):
    args = ["djpeg", "-dct", "int", "-nosmooth", "-ppm"]
    if scale:
        args += ["-scale", scale]
    out = subprocess.run(args + [str(path)], check=True, stdout=subprocess.PIPE).stdout
    import io
    return np.array(Image.open(io.BytesIO(out)).convert("RGB"))


def scene(w, h, seed=1):
    """A picture with smooth gradients, sharp edges, text-like detail and noise."""
    rnd = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w]
    r = (128 + 100 * np.sin(x / 23.0) * np.cos(y / 31.0))
    g = (x * 255.0 / max(1, w - 1))
    b = (y * 255.0 / max(1, h - 1))
    im = Image.fromarray(np.stack([r, g, b], -1).clip(0, 255).astype(np.uint8))
    d = ImageDraw.Draw(im)
    for i in range(12):
        x0, y0 = int(rnd.integers(0, w)), int(rnd.integers(0, h))
        c = tuple(int(v) for v in rnd.integers(0, 256, 3))
        if i % 3 == 0:
            d.ellipse([x0, y0, x0 + w // 6, y0 + h // 6], fill=c)
        elif i % 3 == 1:
            d.rectangle([x0, y0, x0 + w // 8, y0 + h // 10], outline=c, width=2)
        else:
            d.line([x0, y0, w - x0, h - y0], fill=c, width=1)
    arr = np.array(im.filter(ImageFilter.SMOOTH)).astype(np.int16)
    arr += rnd.integers(-6, 7, arr.shape).astype(np.int16)
    return Image.fromarray(arr.clip(0, 255).astype(np.uint8))


def to565(rgb):
    r, g, b = (rgb[..., i].astype(np.int64) for i in range(3))
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def expand565(p):
    """RGB565 values as 8-bit channels (low bits zero)."""
    return np.stack([(p >> 11) << 3, ((p >> 5) & 63) << 2, (p & 31) << 3], -1).astype(np.float64)


def psnr(a565, b565):
    mse = np.mean((expand565(a565) - expand565(b565)) ** 2)
    return float("inf") if mse == 0 else 10 * math.log10(255.0 ** 2 / mse)


def drive_with(tmp_path, files):
    """A flash image whose drive holds these files (name -> path on the host)."""
    vol = tmp_path / "vol.img"
    subprocess.run([tool("mkfs.fat"), "-C", "-n", "TAZMEL", "-h", "1", "-S", "512", str(vol), str(DRIVE_BLOCKS // 2)],
                   check=True, stdout=subprocess.DEVNULL)
    for name, src in files.items():
        mtools("mcopy", vol, str(src), "::/" + name)
    flash = tmp_path / "flash.bin"
    install_volume(vol, flash)
    return flash


DECODE = """
import displayio, jpegio
d = jpegio.JpegDecoder()
for name, scale in %(cases)r:
    w, h = d.open("/" + name)
    sw, sh = (w + (1 << scale) - 1) >> scale, (h + (1 << scale) - 1) >> scale
    b = displayio.Bitmap(sw, sh, 65536)
    d.decode(b, scale)
    print(name, scale, w, h)
    mv = memoryview(b)
    stride = len(mv) // sh  # 16-bit items
    for y in range(sh):
        print(bytes(mv[y * stride:y * stride + sw]).hex())
    del mv  # a view would keep the storage of the deinitialised bitmap
    b.deinit()
"""


def decode_all(tmp_path, files, cases):
    """{(name, scale): h x w array of RGB565 values} as JpegDecoder gives them."""
    flash = drive_with(tmp_path, files)
    out = run_program(tmp_path, DECODE % dict(cases=cases), flash=flash, timeout=300)
    result, i = {}, 0
    while i < len(out):
        name, scale, w, h = out[i].split()
        scale, w, h = int(scale), int(w), int(h)
        sh = (h + (1 << scale) - 1) >> scale
        rows = [np.frombuffer(bytes.fromhex(line), "<u2") for line in out[i + 1:i + 1 + sh]]
        result[(name, scale)] = (np.array(rows).astype(np.int64), (w, h))
        i += 1 + sh
    return result


SCALES = {0: None, 1: "1/2", 2: "1/4", 3: "1/8"}

# (file, cjpeg options). Measured on the 93 x 61 scene when this test was
# written, PSNR in dB at 1/1, 1/2, 1/4, 1/8 ("exact": equal images):
#   q90_420 66.1 69.5 60.7 exact     q90_422 61.5 59.5 56.7 exact
#   q90_444 62.2 60.5 58.9 exact     q50_420 58.5 59.9 55.6 exact
#   q75_422r 66.6 60.2 59.7 exact    q95_grey 68.9 62.5 exact exact
#   q80_444r 62.4 60.2 57.7 exact    q90_440 60.1 58.0 54.4 exact
# and on the 320 x 240 one at quality 90, 4:2:0: 51.7 and 52.2 at 1/1, 1/2.
# Every case must reach 50 dB (the floor asked for is 40 at quality 90).
PSNR_FLOOR = 50
CASES = [
    ("q90_420.jpg", ["-quality", "90", "-sample", "2x2"]),
    ("q90_422.jpg", ["-quality", "90", "-sample", "2x1"]),
    ("q90_444.jpg", ["-quality", "90", "-sample", "1x1"]),
    ("q50_420.jpg", ["-quality", "50", "-sample", "2x2"]),
    ("q75_422r.jpg", ["-quality", "75", "-sample", "2x1", "-restart", "2"]),
    ("q95_grey.jpg", ["-quality", "95", "-grayscale"]),
    ("q80_444r.jpg", ["-quality", "80", "-sample", "1x1", "-restart", "5B"]),
    ("q90_440.jpg", ["-quality", "90", "-sample", "1x2"]),
]


def test_decodes_like_djpeg_at_every_scale(tmp_path):
    # 93 x 61: edges that fall inside MCUs at every sampling and scale.
    src = tmp_path / "scene.ppm"
    scene(93, 61).save(src)
    files = {name: cjpeg(src, tmp_path / name, *opts) for name, opts in CASES}
    got = decode_all(tmp_path, files, [(name, s) for name, _ in CASES for s in range(4)])
    report = []
    for name, _ in CASES:
        for s in range(4):
            ours, (w, h) = got[(name, s)]
            assert (w, h) == (93, 61)
            ref = to565(djpeg(files[name], SCALES[s]))
            assert ours.shape == ref.shape, (name, s, ours.shape, ref.shape)
            p = psnr(ours, ref)
            report.append("%s 1/%d: %.1f dB" % (name, 1 << s, p))
            assert p >= PSNR_FLOOR, "%s at 1/%d: %.1f dB" % (name, 1 << s, p)
    print("\n".join(report))


def test_full_size_picture_and_scaled_area(tmp_path):
    src = tmp_path / "big.ppm"
    scene(320, 240, 3).save(src)
    jpg = cjpeg(src, tmp_path / "big.jpg", "-quality", "90", "-sample", "2x2")
    got = decode_all(tmp_path, {"big.jpg": jpg}, [("big.jpg", 0), ("big.jpg", 1)])
    full, (w, h) = got[("big.jpg", 0)]
    assert (w, h) == (320, 240) and full.shape == (240, 320)
    assert psnr(full, to565(djpeg(jpg))) >= PSNR_FLOOR
    half, _ = got[("big.jpg", 1)]
    assert half.shape == (120, 160)
    assert psnr(half, to565(djpeg(jpg, "1/2"))) >= PSNR_FLOOR


def test_refuses_progressive_and_arithmetic_coding(tmp_path):
    src = tmp_path / "s.ppm"
    scene(40, 24).save(src)
    files = {"prog.jpg": cjpeg(src, tmp_path / "prog.jpg", "-progressive"),
             "arith.jpg": cjpeg(src, tmp_path / "arith.jpg", "-arithmetic"),
             "ok.jpg": cjpeg(src, tmp_path / "ok.jpg", "-quality", "60")}
    prog = """
import displayio, jpegio
d = jpegio.JpegDecoder()
for name in ("prog.jpg", "arith.jpg"):
    try:
        d.open("/" + name)
    except RuntimeError as e:
        print(name, e)
    try:
        d.decode(displayio.Bitmap(4, 4, 65536))
    except RuntimeError as e:
        print(name, e)
print(d.open("/ok.jpg"))
"""
    out = run_program(tmp_path, prog, flash=drive_with(tmp_path, files))
    assert out == ["prog.jpg Unsupported JPEG (may be progressive)", "prog.jpg decode() without open()",
                   "arith.jpg Right format but not supported", "arith.jpg decode() without open()",
                   "(40, 24)"]


def test_ctrl_c_stops_a_long_decode(tmp_path):
    # An 8192 x 1024 grey picture of flat blocks: a small file that takes a
    # while to decode, again and again into a bitmap one pixel wide. Ctrl-C
    # stops the decoder where it is: the bitmap's last row keeps the fill,
    # and the KeyboardInterrupt comes out of decode itself.
    src = tmp_path / "flat.pgm"
    Image.new("L", (8192, 1024), 200).save(src)
    jpg = cjpeg(src, tmp_path / "flat.jpg", "-grayscale", "-quality", "50")
    prog = tmp_path / "prog.py"
    prog.write_text("""
import displayio, jpegio
d = jpegio.JpegDecoder()
b = displayio.Bitmap(1, 1024, 65536)
print(d.open("/flat.jpg"))
d.decode(b)
print(hex(b[0, 0]), hex(b[0, 1023]))
print("go")
n = 0
where = "loop"
while True:
    try:
        while True:
            b.fill(0x1234)
            d.open("/flat.jpg")
            n += 1
            where = "decode"
            d.decode(b)
            where = "loop"
    except KeyboardInterrupt:
        if where == "decode":
            print("stopped", n > 0, hex(b[0, 1023]))
            break
        print("again")  # came between two decodes: the test sends another
try:
    d.decode(b)
except RuntimeError as e:
    print(e)
""")
    flash = drive_with(tmp_path, {"flat.jpg": jpg})
    proc = subprocess.Popen([os.path.abspath(TAZMEL), "--flash", str(flash), "--run", prog.name], cwd=tmp_path,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        lines = [proc.stdout.readline().decode().strip() for _ in range(3)]
        assert lines == ["(8192, 1024)", "0xce59 0xce59", "go"], lines
        time.sleep(0.5)
        # A Ctrl-C that comes between two decodes (a busy host may hold the
        # program there) is sent again, a few times at most.
        for _ in range(5):
            proc.stdin.write(b"\x03")
            proc.stdin.flush()
            line = proc.stdout.readline().decode().strip()
            if line != "again":
                break
            time.sleep(0.2)
        after = proc.stdout.readline().decode().strip()
        proc.wait(timeout=60)
    finally:
        proc.kill()
    assert [line, after] == ["stopped True 0x1234", "decode() without open()"]
