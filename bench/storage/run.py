#!/usr/bin/env python3
"""Sequential write and read of a 200 KB file on the simulated drive, and
the time a flush takes on the chip.

usage: run.py TAZMEL [CHUNK_BYTES]

Each case runs in a fresh simulator (`tazmel --run` with a flash image):
  write, fresh   the file written once into the erased space of a new drive
  write, reused  the file removed and written again, REPEAT times, into
                 clusters that hold old data and must be erased
  read           the file read back, REPEAT times
  flush          one block of a file rewritten and flushed, FLUSHES times
Times are CPU seconds of the simulator, median of several runs, with the
time of a run that only opens the drive subtracted, divided by the times the
work was done. The simulator runs far faster than the board: the figures
compare versions of the firmware, not the board's speed. Erases and
programs come from the simulated chip's counters (the kernel log's last
line), per 200 KB written. The flush time is the chip's busy time at the
part's datasheet timing (45 ms per sector erase, 0.4 ms per 256-byte
program), as the chip counts it, or, from a simulator that does not, as
its counts give it; and, where the simulator has --flash-timing real, the
wall time of the flushes at that timing.
"""
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

SIZE = 200 * 1024
RUNS = 15
REPEAT = 50
FLUSHES = 40

PROGRAMS = {
    "empty": "",
    "write": """
buf = bytes(range(256)) * (CHUNK // 256)
with open("/bench.bin", "wb") as f:
    for i in range(SIZE // CHUNK):
        f.write(buf)
""",
    "rewrite": """
import os
buf = bytes(range(256)) * (CHUNK // 256)
for r in range(REPEAT):
    os.remove("/bench.bin")
    with open("/bench.bin", "wb") as f:
        for i in range(SIZE // CHUNK):
            f.write(buf)
""",
    "flush": """
with open("/flush.bin", "wb") as f:
    f.write(bytes(8192))
block = bytes(range(256)) * 2
with open("/flush.bin", "r+b") as f:
    for i in range(FLUSHES):
        f.seek(512 * (i % 16))
        f.write(block)
        f.flush()
""",
    "read": """
buf = bytearray(CHUNK)
for r in range(REPEAT):
    n = 0
    with open("/bench.bin", "rb") as f:
        while True:
            got = f.readinto(buf)
            if not got:
                break
            n += got
    assert n == SIZE, n
""",
}


def cpu_time():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run(tazmel, flash, prog, log, extra=()):
    t0 = cpu_time()
    proc = subprocess.run([tazmel, "--flash", flash, "--log", log, *extra, "--run", prog],
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    t = cpu_time() - t0
    if proc.returncode != 0:
        sys.exit("%s failed:\n%s" % (prog, (proc.stdout + proc.stderr).decode()))
    with open(log) as f:
        text = f.read()
    m = re.findall(r"flash: (\d+) reads, (\d+) programs of (\d+) bytes, (\d+) pages erased", text)
    reads, programs, programmed, erases = map(int, m[-1])
    busy = re.findall(r"programs refused, ([\d.]+) ms busy", text)
    # Without the chip's own count: every program of that firmware is of
    # whole 512-byte blocks.
    busy_ms = float(busy[-1]) if busy else erases * 45.0 + programmed / 256 * 0.4
    return t, erases, programs, programmed, busy_ms


def has_real_timing(tazmel):
    proc = subprocess.run([tazmel, "--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return b"--flash-timing" in proc.stdout


def main():
    tazmel = os.path.abspath(sys.argv[1])
    chunk = int(sys.argv[2]) if len(sys.argv) > 2 else 4096
    tmp = tempfile.mkdtemp(prefix="bench_storage_")
    try:
        progs = {}
        for name, body in PROGRAMS.items():
            progs[name] = os.path.join(tmp, name + ".py")
            with open(progs[name], "w") as f:
                f.write("SIZE = %d\nCHUNK = %d\nREPEAT = %d\nFLUSHES = %d\n" % (SIZE, chunk, REPEAT, FLUSHES) + body)
        log = os.path.join(tmp, "log")
        # Images: a new drive; one holding the file; one where it was written twice.
        new = os.path.join(tmp, "new.bin")
        run(tazmel, new, progs["empty"], log)
        written = os.path.join(tmp, "written.bin")
        shutil.copy(new, written)
        run(tazmel, written, progs["write"], log)

        def case(image, prog):
            times, counts = [], None
            for _ in range(RUNS):
                work = os.path.join(tmp, "work.bin")
                shutil.copy(image, work)
                t, *counts = run(tazmel, work, prog, log)
                counts = counts[:3]
                times.append(t)
            return statistics.median(times), counts

        base, _ = case(new, progs["empty"])
        print("200 KB file, %d-byte writes and reads; simulator CPU time, start-up (%.1f ms) subtracted"
              % (chunk, base * 1000))
        for label, image, prog, times, writes in (("write, fresh", new, "write", 1, True),
                                                  ("write, reused", written, "rewrite", REPEAT, True),
                                                  ("read", written, "read", REPEAT, False)):
            t, (erases, programs, programmed) = case(image, progs[prog])
            work = t - base
            t = max(work, 1e-6) / times
            line = "%-14s %8.0f KB/s%s" % (label, SIZE / 1024 / t, " (rough: under 1 ms of work)" if work < 1e-3 else "")
            if writes:
                kb = SIZE / 1024 * times
                line += "   %.3f erases per KB written (%d pages per 200 KB), %.2f KB programmed per KB" % (
                    erases / kb, round(erases / times), programmed / 1024 / kb)
            print(line)

        # The flush: the chip's time, and the wall time at its real timing.
        work = os.path.join(tmp, "work.bin")
        shutil.copy(new, work)
        _, _, _, _, setup_busy = run(tazmel, work, progs["empty"], log)
        shutil.copy(new, work)
        _, erases, programs, _, busy = run(tazmel, work, progs["flush"], log)
        # The file's creation is part of the run: a run that only creates it
        # is subtracted.
        create = os.path.join(tmp, "create.py")
        with open(create, "w") as f:
            f.write("FLUSHES = 0\n" + PROGRAMS["flush"])
        shutil.copy(new, work)
        _, c_erases, c_programs, _, c_busy = run(tazmel, work, create, log)
        line = "flush          %.1f ms of chip time per flush of one rewritten block, %.2f erases per flush" % (
            (busy - c_busy) / FLUSHES, (erases - c_erases) / FLUSHES)
        if has_real_timing(tazmel):
            import time
            walls = []
            for p in (create, progs["flush"]):
                shutil.copy(new, work)
                t0 = time.monotonic()
                run(tazmel, work, p, log, ("--flash-timing", "real"))
                walls.append(time.monotonic() - t0)
            line += "; %.1f ms of wall time each at --flash-timing real" % ((walls[1] - walls[0]) * 1000 / FLUSHES)
        print(line)
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
