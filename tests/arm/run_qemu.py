#!/usr/bin/env python3
"""Runs one Python test program in the emulated ARM board and compares its output.

usage: run_qemu.py --qemu QEMU --elf FIRMWARE.elf [--stack-log DIR] PROGRAM.py

The firmware reads PROGRAM.py from the host through semihosting and runs it
as the simulator's --run does; its console (the board's UART) is this
process's stdout, its kernel log stderr. The output must equal PROGRAM.exp
byte for byte and the exit status must be 0, or the number in PROGRAM.exit.
The deepest main stack the run needed (from the stack's paint) is printed and,
with --stack-log, written to DIR/AREA.NAME.tsv as "AREA/NAME<TAB>BYTES<TAB>PEAK_HEAP"
(`cat DIR/*.tsv` is the table of every program's last run).
"""
import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys


def qemu_command(qemu, elf, program_arg=None):
    semihosting = "enable=on,target=native"
    if program_arg is not None:
        # The first word is the program image's name, as argv[0].
        semihosting += ",arg=tazmel,arg=" + program_arg
    # Ctrl-C on a terminal is the console's byte, not a signal to the emulator.
    return [qemu, "-M", "mps2-an385", "-nographic", "-monitor", "none",
            "-chardev", "stdio,id=console,signal=off", "-serial", "chardev:console",
            "-semihosting-config", semihosting, "-kernel", elf]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qemu", required=True)
    ap.add_argument("--elf", required=True)
    ap.add_argument("--stack-log")
    ap.add_argument("program")
    args = ap.parse_args()
    if shutil.which(args.qemu) is None:
        print("%s not found: install qemu-system-arm (tools/dev test does)" % args.qemu)
        return 1
    program = os.path.abspath(args.program)
    base = program[:-3]
    with open(base + ".exp", "rb") as f:
        expected = f.read()
    want_status = 0
    if os.path.exists(base + ".exit"):
        with open(base + ".exit") as f:
            want_status = int(f.read().strip())
    try:
        # Run from the program's folder so tracebacks name the file alone.
        proc = subprocess.run(qemu_command(args.qemu, os.path.abspath(args.elf), os.path.basename(program)),
                              cwd=os.path.dirname(program), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=100)
    except subprocess.TimeoutExpired:
        print("timed out")
        return 1
    log = proc.stderr.decode("utf-8", "replace")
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
    stack = re.search(r"stack used (\d+) of (\d+) bytes", log)
    heap = re.search(r"peak heap (\d+) bytes", log)
    if stack:
        print("main stack: %s of %s bytes used" % (stack.group(1), stack.group(2)))
        if args.stack_log:
            name = os.path.relpath(base, os.path.dirname(os.path.dirname(program)))
            os.makedirs(args.stack_log, exist_ok=True)
            with open(os.path.join(args.stack_log, name.replace("/", ".") + ".tsv"), "w") as f:
                f.write("%s\t%s\t%s\n" % (name, stack.group(1), heap.group(1) if heap else "-"))
    else:
        ok = False
        print("the run ended without its stack report")
    if not ok and log:
        print("kernel log:")
        print(log[-4000:])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
