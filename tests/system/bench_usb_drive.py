#!/usr/bin/python3
"""Measures the drive as the USB host sees it (not part of ctest):

- sequential read and write of the whole disk with nbdcopy through the NBD
  server of the mass-storage function, in MB/s (1 MB = 10**6 bytes), each
  the median of several runs; the figure "net" takes off the time of an
  nbdinfo call on the same socket (process start and NBD handshake);
- the time from the host's flush (nbdcopy --flush returning) to the first
  output line of the program it saved, minus the 750 ms quiet time of the
  automatic reload.

  bench_usb_drive.py [--tazmel PATH] [--runs N] [--flash-timing instant|real]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rawrepl import RawRepl, open_console  # noqa: E402

WAIT_TEXT = b"Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
DISK_BYTES = 1009 * 512
QUIET_S = 0.75
MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")


def tool(name):
    path = shutil.which(name)
    if not path:
        raise SystemExit("%s is missing: tools/dev installs it" % name)
    return path


def timed(*args):
    t = time.perf_counter()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=MTOOLS_ENV)
    return time.perf_counter() - t


def fsck_tool():
    return shutil.which("fsck.fat") or "/usr/sbin/fsck.fat"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tazmel", default=os.path.join(os.path.dirname(__file__), "..", "..", "build", "tazmel"))
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--flash-timing", default="instant")
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        sock = os.path.join(tmp, "drive.sock")
        uri = "nbd+unix:///?socket=" + sock
        proc = subprocess.Popen([a.tazmel, "--console", "pty", "--flash", os.path.join(tmp, "flash.bin"),
                                 "--log", os.path.join(tmp, "kernel.log"), "--drive-socket", sock,
                                 "--flash-timing", a.flash_timing],
                                stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        try:
            m = re.match(r"tazmel: console on (\S+)", proc.stdout.readline())
            fd = open_console(m.group(1))
            repl = RawRepl(fd, timeout=30)
            repl.read_until(WAIT_TEXT)
            while not os.path.exists(sock):
                time.sleep(0.05)
            disk = os.path.join(tmp, "disk.img")
            nbdcopy, nbdinfo = tool("nbdcopy"), tool("nbdinfo")

            handshake = statistics.median(timed(nbdinfo, "--size", uri) for _ in range(a.runs))
            reads = [timed(nbdcopy, uri, disk) for _ in range(a.runs)]
            assert os.path.getsize(disk) == DISK_BYTES
            # Writing the whole disk, with a new random file filling most of
            # the volume each time, so that nearly every flash page changes:
            # every block goes through the disk glue and the flash block
            # device (the boot record is made up and dropped); the flush
            # starts a reload, which is awaited.
            vol = os.path.join(tmp, "vol.img")
            big = os.path.join(tmp, "big.bin")
            subprocess.run(["dd", "if=" + disk, "of=" + vol, "bs=512", "skip=1", "status=none"], check=True)
            listing = subprocess.run([tool("mdir"), "-i", vol, "::/"], check=True, capture_output=True, text=True,
                                     env=MTOOLS_ENV).stdout
            free = int(re.search(r"([\d ]+) bytes free", listing).group(1).replace(" ", ""))
            writes = []
            big_kb = (free - 16384) // 1024
            for _ in range(a.runs):
                with open(big, "wb") as f:
                    f.write(os.urandom(free - 16384))
                subprocess.run([tool("mcopy"), "-o", "-i", vol, big, "::/big.bin"], check=True, env=MTOOLS_ENV)
                subprocess.run(["dd", "if=" + vol, "of=" + disk, "bs=512", "seek=1", "conv=notrunc",
                                "status=none"], check=True)
                writes.append(timed(nbdcopy, "--flush", disk, uri))
                repl.read_until(WAIT_TEXT)

            # Saving a new program: the flush's return to its first line.
            latencies = []
            for n in range(a.runs):
                src = os.path.join(tmp, "code.py")
                with open(src, "w") as f:
                    f.write("print('run %d')\n" % n)
                subprocess.run(["dd", "if=" + disk, "of=" + vol, "bs=512", "skip=1", "status=none"], check=True)
                subprocess.run([tool("mcopy"), "-o", "-i", vol, src, "::/code.py"], check=True, env=MTOOLS_ENV)
                subprocess.run(["dd", "if=" + vol, "of=" + disk, "bs=512", "seek=1", "conv=notrunc",
                                "status=none"], check=True)
                repl.pending = b""
                subprocess.run([nbdcopy, "--flush", disk, uri], check=True)
                flushed = time.perf_counter()
                repl.read_until(b"run %d\r\n" % n)
                latencies.append(time.perf_counter() - flushed - QUIET_S)
                repl.read_until(WAIT_TEXT)
            # What the board holds is still a clean volume.
            subprocess.run([nbdcopy, uri, disk], check=True)
            subprocess.run(["dd", "if=" + disk, "of=" + vol, "bs=512", "skip=1", "status=none"], check=True)
            fsck = subprocess.run([fsck_tool(), "-n", vol], capture_output=True, text=True)
            if fsck.returncode != 0:
                raise SystemExit("fsck.fat finds damage:\n" + fsck.stdout)
        finally:
            proc.kill()
            proc.wait()

    def mbps(t):
        return DISK_BYTES / t / 1e6

    r, w = statistics.median(reads), statistics.median(writes)
    print("flash timing: %s; %d runs each; disk %d bytes" % (a.flash_timing, a.runs, DISK_BYTES))
    print("nbdinfo (process start + handshake): %.1f ms" % (handshake * 1000))
    print("read  whole disk: %.1f ms, %.3g MB/s (net of handshake: %.3g MB/s)"
          % (r * 1000, mbps(r), mbps(max(r - handshake, 1e-6))))
    print("write whole disk (%d KB file new each time) + flush: %.1f ms, %.3g MB/s (net of handshake: %.3g MB/s)"
          % (big_kb, w * 1000, mbps(w), mbps(max(w - handshake, 1e-6))))
    print("flush to first line of the new program, minus %d ms quiet time: median %.1f ms, min %.1f, max %.1f"
          % (QUIET_S * 1000, statistics.median(latencies) * 1000, min(latencies) * 1000, max(latencies) * 1000))


if __name__ == "__main__":
    main()
