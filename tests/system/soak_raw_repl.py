#!/usr/bin/python3
"""Soak of the console under an upload tool's load: thousands of programs of
random lengths (multiples of the raw-paste window and their neighbours
among them) sent through raw paste and the plain raw REPL, each answer
awaited with a time limit. A console that locks up fails at once; answers
that took long are counted.

  soak_raw_repl.py [--count N] [--seed S] [--limit SECONDS] [--mode mixed|paste|raw]
                   [--tazmel PATH]
"""
import argparse
import os
import random
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rawrepl import RawRepl, RawReplError, open_console  # noqa: E402

WINDOW = 128


def program(length, n):
    """A program of exactly `length` bytes that prints its number."""
    head = "print(%d)\n" % n  # no new interned strings per program
    pad = length - len(head)
    if pad <= 0:
        return head
    if pad == 1:
        return head + "\n"
    return head + "#" + "x" * (pad - 2) + "\n"


def lengths(rng, count):
    for _ in range(count):
        if rng.random() < 0.6:
            k = rng.randint(1, 12)
            yield max(16, k * WINDOW + rng.choice((-2, -1, 0, 1, 2)))
        else:
            yield rng.randint(16, 1600)


def soak(tazmel, count, seed, limit, slow_ms=30, log=print, mode="mixed"):
    rng = random.Random(seed)
    with tempfile.TemporaryDirectory() as tmp:
        proc = subprocess.Popen([tazmel, "--console", "pty", "--flash", os.path.join(tmp, "flash.bin"),
                                 "--log", os.path.join(tmp, "kernel.log")],
                                stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        try:
            m = re.match(r"tazmel: console on (\S+)", proc.stdout.readline())
            fd = open_console(m.group(1))
            repl = RawRepl(fd, timeout=limit)
            repl.read_until(b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n", timeout=30)
            repl.enter()
            slow = 0
            worst = 0.0
            for n, length in enumerate(lengths(rng, count)):
                code = program(length, n)
                paste = mode == "paste" or (mode == "mixed" and n % 4 != 3)
                start = time.monotonic()
                try:
                    out, err = repl.exec_paste(code) if paste else repl.exec_raw(code)
                except RawReplError as e:
                    raise SystemExit("answer %d (%s, %d bytes) not within %.1f s: %s"
                                     % (n, "raw paste" if paste else "raw", len(code), limit, e))
                took = time.monotonic() - start
                if out != b"%d\r\n" % n or err:
                    raise SystemExit("answer %d (%d bytes) wrong: %r %r" % (n, len(code), out, err))
                worst = max(worst, took)
                if took * 1000 > slow_ms:
                    slow += 1
            log("%d programs, %d answers over %d ms, slowest %.1f ms" % (count, slow, slow_ms, worst * 1000))
            return slow, worst
        finally:
            proc.kill()
            proc.wait()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--count", type=int, default=5000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--limit", type=float, default=5.0, help="seconds allowed per answer")
    ap.add_argument("--mode", choices=("mixed", "paste", "raw"), default="mixed",
                    help="raw paste, the plain raw REPL, or both in turn")
    ap.add_argument("--tazmel", default=os.path.join(os.path.dirname(__file__), "..", "..", "build", "tazmel"))
    args = ap.parse_args()
    soak(args.tazmel, args.count, args.seed, args.limit, mode=args.mode)


if __name__ == "__main__":
    main()
