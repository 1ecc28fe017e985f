#!/usr/bin/python3
"""Decoding speed and memory of the image decoders, against djpeg and PIL.

usage: run.py BENCH_DECODERS TAZMEL

Files: a 320x240 JPEG (cjpeg, quality 90, 4:2:0) of a picture with
gradients, edges and noise, and a 50-frame 160x120 GIF (PIL) of moving
rectangles over a gradient. Figures, each the median of RUNS runs:
  lib/jpeg at 1/1, 1/2, 1/4, 1/8  frames per second on the host CPU (the
                                  decoder alone, blocks copied into a canvas)
  djpeg -dct int -nosmooth        the same file and scales, to /dev/null
                                  (its process's CPU time, start-up included,
                                  less that of decoding a 1x1 image)
  PIL                             Image.open, draft for the scale, load
  jpegio in the simulator         JpegDecoder.open and decode into a Bitmap
                                  (CPU time of the firmware, less a run that
                                  only opens the file)
  lib/gif, PIL, gifio             every frame of the GIF
Memory: each decoder's state, its work area (what the JPEG decoder used of
its 3500 bytes) and the deepest stack its calls reached; and in the
simulator the heap the Python objects take (the decoders allocate none).
"""
import io
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

RUNS = 5
# One djpeg process decodes the picture in a fraction of its start-up time:
# more runs keep the difference steady.
DJPEG_RUNS = 41
JPEG_REPEAT = 40
GIF_REPEAT = 4


def scene(w, h):
    rnd = np.random.default_rng(1)
    y, x = np.mgrid[0:h, 0:w]
    arr = np.stack([128 + 100 * np.sin(x / 23.0) * np.cos(y / 31.0), x * 255.0 / (w - 1), y * 255.0 / (h - 1)], -1)
    im = Image.fromarray(arr.clip(0, 255).astype(np.uint8))
    d = ImageDraw.Draw(im)
    for i in range(40):
        x0, y0 = int(rnd.integers(0, w)), int(rnd.integers(0, h))
        d.ellipse([x0, y0, x0 + 30, y0 + 20], fill=tuple(int(v) for v in rnd.integers(0, 256, 3)))
    a = np.array(im.filter(ImageFilter.SMOOTH)).astype(np.int16) + rnd.integers(-6, 7, (h, w, 3))
    return Image.fromarray(a.clip(0, 255).astype(np.uint8))


def gif_frames(w, h, n):
    rnd = np.random.default_rng(2)
    base = np.zeros((h, w, 3), np.uint8)
    base[..., 0] = (np.arange(w) * 255 // w)[None, :] // 32 * 32
    base[..., 1] = (np.arange(h) * 255 // h)[:, None] // 32 * 32
    out = []
    for i in range(n):
        f = base.copy()
        for k in range(6):
            x0, y0 = (i * 3 + k * 25) % w, (i * 2 + k * 17) % h
            f[y0:y0 + 20, x0:x0 + 24] = rnd.integers(0, 256, 3)
        out.append(Image.fromarray(f))
    return out


def child_cpu(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def ours(bench, args):
    out = subprocess.run([bench, *args], check=True, stdout=subprocess.PIPE, text=True).stdout.split()
    return {k: float(v) for k, v in (f.split("=") for f in out)}


def drive_with(tmp, files):
    """A flash image whose drive holds these host files (as the drive tests lay it out)."""
    vol, flash = os.path.join(tmp, "vol.img"), os.path.join(tmp, "flash.bin")
    subprocess.run(["/usr/sbin/mkfs.fat", "-C", "-n", "TAZMEL", "-h", "1", "-S", "512", vol, "504"], check=True,
                   stdout=subprocess.DEVNULL)
    for name, path in files.items():
        subprocess.run(["mcopy", "-i", vol, path, "::/" + name], check=True, env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
    image = bytearray(b"\xff" * (2 * 1024 * 1024))
    data = open(vol, "rb").read()
    image[0x181000:0x181000 + len(data)] = data
    with open(flash, "wb") as f:
        f.write(image)
    return flash


def sim_cpu(tazmel, flash, source, tmp):
    prog = os.path.join(tmp, "prog.py")
    with open(prog, "w") as f:
        f.write(source)
    return child_cpu([tazmel, "--flash", flash, "--run", prog])


# Heap use of the Python objects (their blocks, as gc counts them): each
# figure the allocated bytes after a step less those before it.
HEAP = """
import gc, displayio, jpegio, gifio
def used():
    gc.collect()
    return gc.mem_alloc()
a = used()
o = gifio.OnDiskGif('/a.gif')
b1 = used()
for i in range(50):
    o.next_frame()
gif = (b1 - a, used() - b1)
o.deinit()
del o
b = displayio.Bitmap(320, 240, 65536)
a = used()
d = jpegio.JpegDecoder()
b1 = used()
d.open('/s.jpg')
b2 = used()
d.decode(b)
print(b1 - a, b2 - b1, used() - b2, *gif)
"""


def sim_out(tazmel, flash, source, tmp):
    prog = os.path.join(tmp, "prog.py")
    with open(prog, "w") as f:
        f.write(source)
    return subprocess.run([tazmel, "--flash", flash, "--run", prog], check=True, stdout=subprocess.PIPE,
                          text=True).stdout


def main():
    bench, tazmel = sys.argv[1], sys.argv[2]
    tmp = tempfile.mkdtemp()
    ppm, jpg, tiny = (os.path.join(tmp, n) for n in ("s.ppm", "s.jpg", "tiny.jpg"))
    scene(320, 240).save(ppm)
    subprocess.run(["cjpeg", "-quality", "90", "-sample", "2x2", "-outfile", jpg, ppm], check=True)
    Image.new("RGB", (1, 1)).save(tiny, quality=90)
    gif = os.path.join(tmp, "a.gif")
    fr = gif_frames(160, 120, 50)
    fr[0].save(gif, save_all=True, append_images=fr[1:], duration=40, loop=0)
    print("JPEG 320x240 (%d bytes), 50-frame 160x120 GIF (%d bytes); host CPU time, median of %d runs"
          % (os.path.getsize(jpg), os.path.getsize(gif), RUNS))
    print("%-28s %10s %10s %10s %10s" % ("frames per second", "1/1", "1/2", "1/4", "1/8"))

    row = []
    mem = None
    for s in range(4):
        r = [ours(bench, ["jpeg", jpg, str(s), str(JPEG_REPEAT)]) for _ in range(RUNS)]
        row.append(statistics.median(x["fps"] for x in r))
        if s == 0:
            mem = r[0]
    print("%-28s" % "lib/jpeg" + "".join("%11.0f" % v for v in row))

    row = []
    for s in range(4):
        scale = [] if s == 0 else ["-scale", "1/%d" % (1 << s)]
        base = statistics.median(child_cpu(["djpeg", "-dct", "int", "-nosmooth", "-outfile", "/dev/null", tiny])
                                 for _ in range(DJPEG_RUNS))
        t = statistics.median(child_cpu(["djpeg", "-dct", "int", "-nosmooth", *scale, "-outfile", "/dev/null", jpg])
                              for _ in range(DJPEG_RUNS))
        row.append(1 / max(t - base, 1e-6))
    print("%-28s" % "djpeg -dct int -nosmooth" + "".join("%11.0f" % v for v in row))

    data = open(jpg, "rb").read()
    row = []
    for s in range(4):
        def once():
            im = Image.open(io.BytesIO(data))
            if s:
                im.draft("RGB", (320 >> s, 240 >> s))
            im.load()
        times = []
        for _ in range(RUNS):
            t0 = time.process_time()
            for _ in range(JPEG_REPEAT):
                once()
            times.append((time.process_time() - t0) / JPEG_REPEAT)
        row.append(1 / statistics.median(times))
    print("%-28s" % "PIL (draft, load)" + "".join("%11.0f" % v for v in row))

    # The firmware's path: jpegio in the simulator, the file on its drive.
    flash = drive_with(tmp, {"s.jpg": jpg, "a.gif": gif})
    row = []
    n = 10
    for s in range(4):
        setup = ("import displayio, jpegio\nd = jpegio.JpegDecoder()\nb = displayio.Bitmap(%d, %d, 65536)\n"
                 % (320 >> s, 240 >> s))
        work = setup + "for i in range(%d):\n    d.open('/s.jpg')\n    d.decode(b, %d)\n" % (n, s)
        only_open = setup + "for i in range(%d):\n    d.open('/s.jpg')\n" % n
        t = statistics.median(sim_cpu(tazmel, flash, work, tmp) for _ in range(RUNS))
        t0 = statistics.median(sim_cpu(tazmel, flash, only_open, tmp) for _ in range(RUNS))
        row.append(n / max(t - t0, 1e-6))
    print("%-28s" % "jpegio (simulator)" + "".join("%11.0f" % v for v in row))

    g = [ours(bench, ["gif", gif, str(GIF_REPEAT)]) for _ in range(RUNS)]
    gfps = statistics.median(x["fps"] for x in g)
    times = []
    for _ in range(RUNS):
        t0 = time.process_time()
        with Image.open(gif) as im:
            for i in range(im.n_frames):
                im.seek(i)
                im.load()
        times.append(time.process_time() - t0)
    pil_gif = 50 / statistics.median(times)
    m = 2
    play = "import gifio\no = gifio.OnDiskGif('/a.gif')\nfor i in range(%d):\n    o.next_frame()\n"
    t = statistics.median(sim_cpu(tazmel, flash, play % (50 * m), tmp) for _ in range(RUNS))
    t0 = statistics.median(sim_cpu(tazmel, flash, play % 0, tmp) for _ in range(RUNS))
    print("GIF frames per second: lib/gif %.0f, PIL %.0f, gifio.OnDiskGif (simulator) %.0f"
          % (gfps, pil_gif, 50 * m / max(t - t0, 1e-6)))
    print("Memory: JPEG decoder state %d bytes + work area %d of %d bytes, deepest stack %d bytes;"
          % (mem["state"], mem["work"], 3500, mem["stack"]))
    print("        GIF player state %d bytes (no work area), deepest stack %d bytes (host, 32-bit)"
          % (g[0]["state"], g[0]["stack"]))
    heap = sim_out(tazmel, flash, HEAP, tmp).split()
    print("Heap in the simulator: JpegDecoder %s bytes; open from a path %s more (its file), decode %s"
          " (the file released); OnDiskGif %s bytes (object, canvas, file), 50 frames played %s more"
          % tuple(heap[:5]))


if __name__ == "__main__":
    main()
