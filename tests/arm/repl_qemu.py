#!/usr/bin/env python3
"""The board's run loop on the emulated ARM board, driven through its console.

usage: repl_qemu.py --qemu QEMU --elf FIRMWARE.elf

Boots the firmware without a program to run: the first boot makes the drive
and runs its code.py; a key enters the REPL, which evaluates a line, sees the
tick advance, stops an endless loop at Ctrl-C (the byte comes through the
UART's receive interrupt while the VM runs) and reloads at Ctrl-D.
"""
import argparse
import os
import shutil
import sys

import pexpect

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_qemu import qemu_command  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qemu", required=True)
    ap.add_argument("--elf", required=True)
    args = ap.parse_args()
    if shutil.which(args.qemu) is None:
        print("%s not found: install qemu-system-arm (tools/dev test does)" % args.qemu)
        return 1
    cmd = qemu_command(args.qemu, os.path.abspath(args.elf))
    # The terminal adds a carriage return to each line feed of the console's
    # "\r\n": the patterns allow for it.
    child = pexpect.spawn(cmd[0], cmd[1:], timeout=30, encoding="utf-8", codec_errors="replace")
    child.logfile_read = sys.stdout
    try:
        child.expect_exact("Hello World!")
        child.expect_exact("Press any key to enter the REPL. Use CTRL-D to reload.")
        child.send("\r")
        child.expect_exact(">>> ")
        child.send("print(6 * 7)\r")
        child.expect(r"\r\n42\r+\n>>> ")
        # The tick: a busy loop of the emulated core takes real milliseconds.
        child.send("import supervisor; t = supervisor.ticks_ms(); sum(range(200000)); "
                   "print('ticked', supervisor.ticks_ms() - t > 0)\r")
        child.expect(r"\r\nticked True\r+\n>>> ")
        child.send("while True: pass\r")
        child.send("\r")
        child.expect_exact("... ")
        child.send("\r")
        child.send("\x03")
        child.expect_exact("KeyboardInterrupt")
        child.expect_exact(">>> ")
        child.send("\x04")
        child.expect_exact("soft reboot")
        child.expect_exact("Hello World!")
    except (pexpect.TIMEOUT, pexpect.EOF) as e:
        print("\nconsole did not show what was expected: %s" % type(e).__name__)
        return 1
    finally:
        child.terminate(force=True)
    print("\nrun loop, REPL, tick, interrupt and reload worked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
