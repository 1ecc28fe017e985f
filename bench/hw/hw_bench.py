#!/usr/bin/env python3
"""Hardware figures of the simulated board: the GPIO toggle rate from Python
(toggles per second, and instructions per toggle counted by callgrind), the
I2C and SPI throughput of 1 KB writes at the simulated bus clock, and the
cost of time.sleep(0).

usage: bench/hw/hw_bench.py [build/tazmel]   (callgrind needs valgrind)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

TAZMEL = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/tazmel")

TOGGLE = """
import board, digitalio, time
p = digitalio.DigitalInOut(board.GP2)
p.switch_to_output()
t = time.monotonic_ns()
for _ in range(%d):
    p.value = not p.value
print((time.monotonic_ns() - t) / 1e9)
"""

BUSES = """
import board, digitalio, time
data = bytes(1024)
i2c = board.I2C(); i2c.try_lock()
spi = board.SPI(); spi.try_lock()
cs = digitalio.DigitalInOut(board.GP17); cs.switch_to_output(True)
def timed(f, n):
    t = time.monotonic_ns()
    for _ in range(n):
        f()
    return (time.monotonic_ns() - t) / 1e9 / n
print("i2c", timed(lambda: i2c.writeto(0x48, data), 5))
for hz in (100000, 1000000, 10000000):
    spi.configure(baudrate=hz)
    cs.value = False
    print("spi", hz, timed(lambda: spi.write(data), 5))
    cs.value = True
def sleep0():
    time.sleep(0)
def nothing():
    pass
n = 20000
print("sleep0", timed(sleep0, n) - timed(nothing, n))
"""

WIRING = '[[part]]\ntype = "i2c_registers"\naddress = 0x48\n[[part]]\ntype = "spi_recorder"\ncs = "GP17"\n'


def run(d, text, wrap=()):
    path = os.path.join(d, "prog.py")
    with open(path, "w") as f:
        f.write(text)
    r = subprocess.run([*wrap, TAZMEL, "--run", path, "--wiring", os.path.join(d, "w.toml")],
                       capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        sys.exit(r.stdout + r.stderr)
    return r


def callgrind_instructions(d, n):
    out = os.path.join(d, "cg.out")
    r = run(d, TOGGLE % n, ("valgrind", "--tool=callgrind", "--callgrind-out-file=" + out))
    m = re.search(r"Collected : (\d+)", r.stderr)
    return int(m.group(1))


def main():
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "w.toml"), "w") as f:
            f.write(WIRING)
        n = 1000000
        secs = float(run(d, TOGGLE % n).stdout)
        print("GPIO toggle: %.0f toggles/s (%d toggles in %.3f s)" % (n / secs, n, secs))
        if shutil.which("valgrind"):
            a, b = callgrind_instructions(d, 1000), callgrind_instructions(d, 21000)
            print("GPIO toggle: %.0f instructions per toggle (callgrind, all of the simulator)" % ((b - a) / 20000))
        for line in run(d, BUSES).stdout.splitlines():
            parts = line.split()
            if parts[0] == "i2c":
                t = float(parts[1])
                print("I2C writeto 1 KB at 100 kHz: %.1f ms, %.0f bytes/s (9 clocks a byte: %.0f bytes/s)"
                      % (t * 1e3, 1024 / t, 100000 / 9))
            elif parts[0] == "spi":
                hz, t = int(parts[1]), float(parts[2])
                print("SPI write 1 KB at %d Hz: %.2f ms, %.0f bytes/s (clock alone: %.0f bytes/s)"
                      % (hz, t * 1e3, 1024 / t, hz / 8))
            elif parts[0] == "sleep0":
                print("time.sleep(0): %.2f us a call (above an empty call)" % (float(parts[1]) * 1e6))


if __name__ == "__main__":
    main()
