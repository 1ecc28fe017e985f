#!/usr/bin/env python3
"""Drawing speed in the simulator, in host CPU time.

usage: run.py TAZMEL

Each case is a program run with `tazmel --run` (with a port pool of 2 MB:
two 320x240 16-bit bitmaps are more than the board's RAM holds); its CPU
time (user + system) minus that of the same program without the timed loop,
divided by the work done:
  fill_region  bitmaptools.fill_region of a whole 320x240 16-bit bitmap
  blit         bitmaptools.blit of one 320x240 16-bit bitmap onto another
  rotozoom     bitmaptools.rotozoom of 320x240 onto 320x240, 0.5 rad, scale 1
               (destination pixels of the rotated box)
  morph        bitmapfilter.morph with a 3x3 kernel on 320x240
  vectorio     a scene of 50 shapes (circles, rectangles, polygons) on a
               320x240 RGB565 TFT panel, every shape moved, one refresh
"""
import os
import resource
import subprocess
import sys
import tempfile

BITMAPS = """import displayio, bitmaptools, bitmapfilter
a = displayio.Bitmap(320, 240, 65536)
b = displayio.Bitmap(320, 240, 65536)
for y in range(0, 240, 8):
    bitmaptools.fill_region(b, 0, y, 320, y + 4, 0x1234 + y)
"""
CASES = {
    "fill_region": (BITMAPS, "for i in range({n}):\n    bitmaptools.fill_region(a, 0, 0, 320, 240, i)\n", 320 * 240, 5000),
    "blit": (BITMAPS, "for i in range({n}):\n    bitmaptools.blit(a, b, 0, 0)\n", 320 * 240, 10000),
    "rotozoom": (BITMAPS, "for i in range({n}):\n    bitmaptools.rotozoom(a, b, angle=0.5)\n", None, 300),
    "morph": (BITMAPS, "for i in range({n}):\n    bitmapfilter.morph(a, (1, 2, 1, 2, 4, 2, 1, 2, 1))\n", 320 * 240, 40),
}
SCENE = """import board, busdisplay, displayio, fourwire, vectorio
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, baudrate=62500000)
display = busdisplay.BusDisplay(bus, bytes([0x11, 0x00, 0x3a, 0x01, 0x55, 0x29, 0x00]), width=320, height=240,
                                auto_refresh=False)
pal = displayio.Palette(8)
for i in range(8):
    pal[i] = 0x203040 * i & 0xffffff
root = displayio.Group()
shapes = []
for i in range(50):
    x, y = (i * 37) % 300, (i * 53) % 220
    if i % 3 == 0:
        s = vectorio.Circle(pixel_shader=pal, radius=8 + i % 12, x=x, y=y, color_index=i % 8)
    elif i % 3 == 1:
        s = vectorio.Rectangle(pixel_shader=pal, width=20 + i % 15, height=12 + i % 9, x=x, y=y, color_index=i % 8)
    else:
        s = vectorio.Polygon(pixel_shader=pal, points=[(0, 0), (24, 4), (12, 20), (4, 10)], x=x, y=y,
                             color_index=i % 8)
    shapes.append(s)
    root.append(s)
display.root_group = root
display.refresh()
"""
SCENE_LOOP = ("for f in range({n}):\n    for s in shapes:\n        s.x = (s.x + 3) % 300\n"
              "    display.refresh()\n")
WIRING = """[[part]]
type = "tft_panel"
bus = "spi0"
cs = "GP17"
dc = "GP20"
width = 320
height = 240
"""


def cpu_of(tazmel, source, wiring=None):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "prog.py")
        with open(path, "w") as f:
            f.write(source)
        args = [tazmel, "--ram", "2M", "--run", "prog.py"]
        if wiring:
            with open(os.path.join(d, "wiring.toml"), "w") as f:
                f.write(wiring)
            args += ["--wiring", "wiring.toml"]
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        proc = subprocess.run(args, cwd=d, capture_output=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if proc.returncode != 0:
            sys.exit("case failed: " + proc.stdout.decode() + proc.stderr.decode())
        return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    tazmel = os.path.abspath(sys.argv[1])
    for name, (setup, loop, pixels, n) in CASES.items():
        base = min(cpu_of(tazmel, setup) for _ in range(2))
        t = min(cpu_of(tazmel, setup + loop.format(n=n)) for _ in range(2)) - base
        if pixels is None:
            # The rotated box of a 320x240 image turned by 0.5 rad, cut to 320x240.
            pixels = 320 * 240
        print("%-12s %8.1f Mpixel/s  (%d x %d pixels in %.3f s)" % (name, n * pixels / t / 1e6, n, pixels, t))
    base = min(cpu_of(tazmel, SCENE, WIRING) for _ in range(2))
    frames = 30
    t = min(cpu_of(tazmel, SCENE + SCENE_LOOP.format(n=frames), WIRING) for _ in range(2)) - base
    print("%-12s %8.2f ms per refresh of 50 moved shapes (%.1f refreshes/s)" % ("vectorio", t / frames * 1e3,
                                                                               frames / t))


if __name__ == "__main__":
    main()
