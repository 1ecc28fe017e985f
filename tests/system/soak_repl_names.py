#!/usr/bin/python3
"""Soak of one long raw-REPL session in which every program interns a name
of its own (a new short string literal and a new global), as an editor that
sends many small programs does: the session must go on far past the point
where the interned strings of finished programs would fill the heap.

  soak_repl_names.py [--count N] [--ram SIZE] [--every N] [--shape names|literal]
                     [--tazmel PATH]

Prints the free heap every --every programs and exits non-zero at the first
program whose answer is wrong (a MemoryError among them).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rawrepl import RawRepl, RawReplError, open_console  # noqa: E402


def program(n, shape):
    """The n-th program and its answer. "k%x" stays short enough to be
    interned. In the "names" shape v%x is also a new global name, which the
    program deletes again, and `_last` a global that every program rebinds,
    so that the session keeps a value across programs."""
    if shape == "literal":
        return "print('k%x')\n" % n, b"k%x\r\n" % n
    return "v%x = 'k%x'\n_last = v%x + '!'\ndel v%x\nprint(_last)\n" % (n, n, n, n), b"k%x!\r\n" % n


def soak(tazmel, count, ram=None, every=0, log=print, limit=30, shape="names"):
    """Runs `count` programs; returns (programs that answered right, free
    heap at the end or None, the first wrong answer or None)."""
    with tempfile.TemporaryDirectory() as tmp:
        args = [tazmel, "--console", "pty", "--flash", os.path.join(tmp, "flash.bin"),
                "--log", os.path.join(tmp, "kernel.log")]
        if ram:
            args += ["--ram", str(ram)]
        proc = subprocess.Popen(args, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        try:
            m = re.match(r"tazmel: console on (\S+)", proc.stdout.readline())
            fd = open_console(m.group(1))
            repl = RawRepl(fd, timeout=limit)
            repl.read_until(b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n", timeout=60)
            repl.enter()
            free = None
            for n in range(count):
                try:
                    code, answer = program(n, shape)
                    out, err = repl.exec_raw(code)
                except RawReplError as e:
                    return n, free, "no answer: %s" % e
                if out != answer or err:
                    return n, free, "answer %d wrong: %r %r" % (n, out, err)
                if every and (n + 1) % every == 0:
                    out, err = repl.exec_raw("import gc\ngc.collect()\nprint(gc.mem_free())\n")
                    free = int(out.split()[0])
                    log("%d programs, %d bytes free" % (n + 1, free))
            out, _ = repl.exec_raw("import gc\ngc.collect()\nprint(gc.mem_free())\n")
            free = int(out.split()[0])
            return count, free, None
        finally:
            proc.kill()
            proc.wait()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--count", type=int, default=40000)
    ap.add_argument("--ram")
    ap.add_argument("--every", type=int, default=1000)
    ap.add_argument("--shape", choices=("names", "literal"), default="names")
    ap.add_argument("--tazmel", default=os.path.join(here, "..", "..", "build", "tazmel"))
    args = ap.parse_args()
    start = time.monotonic()
    done, free, error = soak(args.tazmel, args.count, args.ram, args.every, shape=args.shape)
    print("%d of %d programs in %.0f s, %s bytes free at the end" % (done, args.count, time.monotonic() - start,
                                                                     free))
    if error:
        print(error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
