#!/usr/bin/env python3
"""Refresh speed of a 320x240 RGB565 TFT panel over the simulated SPI bus.

usage: run.py TAZMEL [BAUDRATE]

Two cases, each a program run in the simulator (`tazmel --run`) with the
panel wired to spi0 at BAUDRATE (default 24 MHz):
  full    the whole screen repainted from one 320x240 bitmap, FRAMES times
          (a palette change makes every pixel change)
  sprite  a 16x16 sprite moved one pixel right per frame across that
          bitmap, FRAMES times
Frames per second are in the board's own time (its uptime clock, in which
every SPI transfer takes the time its clock needs); bytes per frame are the
bytes the panel received, counted by the panel; host CPU per frame is the
simulator's user and system time for the case minus that of a run that
stops before the frames, divided by FRAMES.
"""
import os
import re
import resource
import subprocess
import sys
import tempfile

FRAMES = 60
WIRING = """[[part]]
type = "tft_panel"
bus = "spi0"
cs = "GP17"
dc = "GP20"
width = 320
height = 240
"""
SETUP = """import board, busdisplay, displayio, fourwire, supervisor
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, baudrate=%d)
display = busdisplay.BusDisplay(bus, bytes([0x11, 0x00, 0x3a, 0x01, 0x55, 0x29, 0x00]), width=320, height=240,
                                auto_refresh=False)
b = displayio.Bitmap(320, 240, 2)
for x in range(320):
    b[x, x * 240 // 320] = 1
p = displayio.Palette(2)
p[0] = 0x102040
p[1] = 0xffffff
root = displayio.Group()
root.append(displayio.TileGrid(b, pixel_shader=p))
s = displayio.Bitmap(16, 16, 2)
s.fill(1)
sp = displayio.Palette(2)
sp[1] = 0xff8000
sprite = displayio.TileGrid(s, pixel_shader=sp, x=0, y=100)
root.append(sprite)
display.root_group = root
display.refresh()
FRAMES = %d
"""
CASES = {
    "setup": "",
    "full": """
t0 = supervisor.ticks_ms()
for i in range(FRAMES):
    p[0] = 0x102041 - (i & 1)  # a new colour every frame
    display.refresh()
print((supervisor.ticks_ms() - t0) & 0x1fffffff)
""",
    "sprite": """
t0 = supervisor.ticks_ms()
for i in range(FRAMES):
    sprite.x += 1
    display.refresh()
print((supervisor.ticks_ms() - t0) & 0x1fffffff)
""",
}


def run(tazmel, baudrate, case, tmp):
    with open(os.path.join(tmp, "wiring.toml"), "w") as f:
        f.write(WIRING)
    with open(os.path.join(tmp, "prog.py"), "w") as f:
        f.write(SETUP % (baudrate, FRAMES) + CASES[case])
    log = os.path.join(tmp, "kernel.log")
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run([tazmel, "--wiring", "wiring.toml", "--log", log, "--run", "prog.py"], cwd=tmp,
                         capture_output=True, text=True, timeout=600, check=True).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    with open(log) as f:
        counts = re.findall(r"tft_panel: (\d+) bytes", f.read())
    return out.strip(), cpu, int(counts[-1])


def main():
    tazmel = sys.argv[1]
    baudrate = int(sys.argv[2]) if len(sys.argv) > 2 else 24000000
    with tempfile.TemporaryDirectory() as tmp:
        _, base_cpu, base_bytes = run(tazmel, baudrate, "setup", tmp)
        print("320x240 RGB565 over SPI at %.1f MHz, %d frames each" % (baudrate / 1e6, FRAMES))
        for case in ("full", "sprite"):
            ms, cpu, n = run(tazmel, baudrate, case, tmp)
            frame_bytes = (n - base_bytes) / FRAMES
            wire_ms = frame_bytes * 8 / baudrate * 1000
            print("%-7s %7.1f frames/s  %8.0f bytes/frame  %6.2f ms/frame on the board (%.2f ms of it "
                  "clocking bytes)  %6.2f ms host CPU/frame" % (
                      case, FRAMES * 1000.0 / int(ms), frame_bytes, int(ms) / FRAMES, wire_ms,
                      (cpu - base_cpu) * 1000 / FRAMES))


if __name__ == "__main__":
    main()
