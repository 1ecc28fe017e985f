#!/usr/bin/env python3
"""Measures what ovc-cross buys on the board (not part of the test suite).

1. The size of the .ovc files against their sources, over tests/py.
2. Importing a generated 2,000-line module (bigmodule.py) on the simulated
   board from /lib/big.ovc against from /lib/big.py: the time the import
   takes (the simulator's clock, median of several runs), the heap the run
   took from the memory pool (the firmware's own "peak heap" figure), the
   smallest memory pool in which the import succeeds, and what stays live.

usage: measure.py [BUILD]     (default: build)
"""
import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
TAZMEL = os.path.join(BUILD, "tazmel")
OVC_CROSS = os.path.join(BUILD, "ovc-cross")
DRIVE = "@@%d" % 0x181000
sys.path.insert(0, HERE)
import bigmodule  # noqa: E402

TIMED = """import time
t = time.monotonic_ns()
import big
t = time.monotonic_ns() - t
def clobber():
    return [0] * 64
clobber()
import gc
gc.collect()
print("result", t, gc.mem_alloc())
"""


def compile_file(src, out, name=None):
    args = [OVC_CROSS, "-o", out] + (["-s", name] if name else []) + [src]
    subprocess.run(args, check=True)
    return os.path.getsize(out)


def sizes(work):
    total_src = total_ovc = 0
    rows = []
    for path in sorted(glob.glob(os.path.join(ROOT, "tests", "py", "*", "*.py"))):
        out = os.path.join(work, "size.ovc")
        n_ovc = compile_file(path, out)
        n_src = os.path.getsize(path)
        total_src += n_src
        total_ovc += n_ovc
        rows.append((n_ovc / n_src, os.path.relpath(path, os.path.join(ROOT, "tests", "py")), n_src, n_ovc))
    print("1. .ovc size against source size over tests/py (%d programs)" % len(rows))
    print("   total: %d bytes of source, %d bytes of .ovc: %.1f%%" % (total_src, total_ovc,
                                                                      100.0 * total_ovc / total_src))
    rows.sort()
    for ratio, name, n_src, n_ovc in rows[:2] + rows[-2:]:
        print("   %-32s %7d -> %6d bytes (%.0f%%)" % (name, n_src, n_ovc, 100 * ratio))
    print("   median ratio %.0f%%" % (100 * statistics.median(r[0] for r in rows)))


def make_drive(work, name, files):
    image = os.path.join(work, name + ".bin")
    empty = os.path.join(work, "empty.py")
    open(empty, "w").close()
    subprocess.run([TAZMEL, "--flash", image, "--run", empty], check=True, stdout=subprocess.DEVNULL)
    for local, remote in files:
        subprocess.run(["mcopy", "-o", "-i", image + DRIVE, local, "::" + remote], check=True,
                       env=dict(os.environ, MTOOLS_SKIP_CHECK="1"))
    return image


def run(work, image, ram=None):
    prog = os.path.join(work, "timed.py")
    with open(prog, "w") as f:
        f.write(TIMED)
    log = os.path.join(work, "kernel.log")
    args = [TAZMEL, "--flash", image, "--log", log, "--run", prog] + (["--ram", str(ram)] if ram else [])
    proc = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    out = proc.stdout.decode("utf-8", "replace")
    m = re.search(r"^result (\d+) (\d+)$", out, re.M)
    peak = re.search(r"peak heap (\d+) bytes", open(log).read())
    return (int(m.group(1)) if m else None, int(m.group(2)) if m else None, int(peak.group(1)) if peak else None,
            out.strip().splitlines()[-1] if not m else "")


def smallest_pool(work, image):
    lo, hi = 8 * 1024, 2 * 1024 * 1024
    while hi - lo > 1024:
        mid = (lo + hi) // 2 // 1024 * 1024
        if run(work, image, mid)[0] is not None:
            hi = mid
        else:
            lo = mid
    return hi


def big_import(work):
    src = os.path.join(work, "big.py")
    with open(src, "w") as f:
        f.write(bigmodule.generate(2000))
    lines = open(src).read().count("\n")
    ovc = os.path.join(work, "big.ovc")
    n_ovc = compile_file(src, ovc, "/lib/big.py")
    print()
    print("2. importing a %d-line module (%d bytes of source, %d bytes of .ovc)" % (lines, os.path.getsize(src),
                                                                                     n_ovc))
    results = {}
    for kind, files in (("from .ovc", [(ovc, "/lib/big.ovc")]), ("from source", [(src, "/lib/big.py")])):
        image = make_drive(work, kind.split()[-1].strip("."), files)
        board = run(work, image)
        times, live, peak = [], None, None
        for _ in range(7):
            t, live, peak, _ = run(work, image, "4M")
            times.append(t / 1e6)
        results[kind] = (board, statistics.median(times), live, peak, smallest_pool(work, image))
    print("   %-12s %-34s %10s %12s %14s %12s" % ("", "on the board's 212 KB pool", "time ms", "peak heap",
                                                   "smallest pool", "live after"))
    for kind, (board, t, live, peak, pool) in results.items():
        on_board = ("imports, peak heap %d KB" % (board[2] // 1024)) if board[0] is not None else board[3]
        print("   %-12s %-34s %10.2f %9d KB %11d KB %9d KB" % (kind, on_board[:34], t, peak // 1024, pool // 1024,
                                                             live // 1024))
    print("   (time: the simulator's clock on this computer, median of 7 runs with a 4 MB pool; peak heap: the")
    print("   heap areas the run took from the pool, as the firmware logs it, with a 4 MB pool; smallest pool:")
    print("   the least memory pool, to 1 KB, in which the import succeeds)")


def main():
    for tool in (TAZMEL, OVC_CROSS):
        if not os.path.exists(tool):
            sys.exit("%s is missing: build first (ninja -C %s)" % (tool, BUILD))
    if shutil.which("mcopy") is None:
        sys.exit("mcopy is missing (apt-get install mtools)")
    with tempfile.TemporaryDirectory() as work:
        sizes(work)
        big_import(work)


if __name__ == "__main__":
    main()
