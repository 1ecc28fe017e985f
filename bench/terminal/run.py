#!/usr/bin/env python3
"""Console output speed with the console shown on a display, and without one.

usage: run.py TAZMEL [LINES]

A program in the simulator (`tazmel --run`) writes LINES lines of 50
characters (49 and a newline, so every line scrolls the console terminal)
to the console with sys.stdout.write, three ways:
  none     no display: the bytes go to the USB console only
  panel    a 320x240 TFT panel on spi0 at 24 MHz showing the console
           terminal (53 x 19 cells), refreshing itself in the background
  burst    the same display, but its refresh is held off while writing
           (auto_refresh off), then one refresh shows the end result
Characters per second are in the board's own time (its uptime clock, in
which SPI transfers take the time their clock needs); the extra cost per
console byte is the difference from `none`, in board time and in the
simulator's host CPU time (user + system, start-up run subtracted).
"""
import os
import resource
import subprocess
import sys
import tempfile

WIRING = """[[part]]
type = "tft_panel"
bus = "spi0"
cs = "GP17"
dc = "GP20"
width = 320
height = 240
"""
DISPLAY = """import board, busdisplay, fourwire
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, baudrate=24000000)
display = busdisplay.BusDisplay(bus, bytes([0x11, 0x00, 0x3a, 0x01, 0x55, 0x29, 0x00]), width=320, height=240,
                                auto_refresh={auto})
"""
WRITE = """import supervisor, sys
line = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLM\\n"
t0 = supervisor.ticks_ms()
for i in range({lines}):
    sys.stdout.write(line)
{after}
print("elapsed", (supervisor.ticks_ms() - t0) & 0x1fffffff)
"""
CASES = {
    "none": ("", ""),
    "panel": (DISPLAY.format(auto=True), ""),
    "burst": (DISPLAY.format(auto=False), "display.refresh()"),
}


def run(tazmel, tmp, setup, after, lines):
    with open(os.path.join(tmp, "wiring.toml"), "w") as f:
        f.write(WIRING)
    with open(os.path.join(tmp, "prog.py"), "w") as f:
        f.write(setup + (WRITE.format(lines=lines, after=after) if lines else ""))
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = subprocess.run([tazmel, "--wiring", "wiring.toml", "--run", "prog.py"], cwd=tmp, capture_output=True,
                         text=True, timeout=900, check=True).stdout
    after_usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after_usage.ru_utime - before.ru_utime) + (after_usage.ru_stime - before.ru_stime)
    ms = [int(l.split()[1]) for l in out.splitlines() if l.startswith("elapsed")]
    return (ms[0] if ms else 0), cpu


def main():
    tazmel = os.path.abspath(sys.argv[1])
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 400
    chars = lines * 50
    console_bytes = lines * 51  # each newline goes out as CR LF
    with tempfile.TemporaryDirectory() as tmp:
        results = {}
        for case, (setup, after) in CASES.items():
            _, start_cpu = run(tazmel, tmp, setup, after, 0)
            ms, cpu = run(tazmel, tmp, setup, after, lines)
            results[case] = (ms, cpu - start_cpu)
        print("%d lines of 50 characters (%d console bytes), each line scrolling" % (lines, console_bytes))
        base_ms, base_cpu = results["none"]
        for case, (ms, cpu) in results.items():
            print("%-6s %9.0f characters/s on the board  %7.1f ms  extra %6.2f us/byte on the board, "
                  "%6.2f us/byte host CPU" % (case, chars * 1000.0 / max(ms, 1), ms,
                                              (ms - base_ms) * 1000.0 / console_bytes,
                                              (cpu - base_cpu) * 1e6 / console_bytes))


if __name__ == "__main__":
    main()
