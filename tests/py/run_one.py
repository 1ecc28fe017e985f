#!/usr/bin/env python3
"""Runs one Python test program in the simulator and compares its output.

usage: run_one.py TAZMEL PROGRAM.py

The program's stdout must equal PROGRAM.exp byte for byte, and its exit
status must be 0, or the number in PROGRAM.exit when that file exists. On a
mismatch the difference is printed. A PROGRAM.toml beside it is the board's
wiring file for the run.
"""
import difflib
import os
import subprocess
import sys


def main():
    tazmel, program = sys.argv[1], sys.argv[2]
    base = program[:-3]
    with open(base + ".exp", "rb") as f:
        expected = f.read()
    want_status = 0
    if os.path.exists(base + ".exit"):
        with open(base + ".exit") as f:
            want_status = int(f.read().strip())
    try:
        # Run from the program's folder so tracebacks name the file alone.
        args = [os.path.abspath(tazmel), "--run", os.path.basename(program)]
        if os.path.exists(base + ".toml"):
            args += ["--wiring", os.path.basename(base) + ".toml"]
        proc = subprocess.run(args,
                              cwd=os.path.dirname(os.path.abspath(program)), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=100)
    except subprocess.TimeoutExpired:
        print("timed out")
        return 1
    ok = True
    if proc.stdout != expected:
        ok = False
        print("output differs (- expected, + got):")
        diff = difflib.unified_diff(expected.decode("utf-8", "replace").splitlines(True),
                                    proc.stdout.decode("utf-8", "replace").splitlines(True), "expected", "got")
        sys.stdout.writelines(diff)
    if proc.returncode != want_status:
        ok = False
        print("exit status %d, expected %d" % (proc.returncode, want_status))
    if not ok and proc.stderr:
        print("stderr:")
        print(proc.stderr.decode("utf-8", "replace")[-4000:])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
