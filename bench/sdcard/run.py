#!/usr/bin/env python3
"""Sequential write and read of a 1 MB file on a simulated SD card.

usage: run.py TAZMEL [CHUNK_BYTES]

The card is a high-capacity one in an image file, formatted FAT32 by
mkfs.fat with 32 KiB clusters, on spi0 at the clock the driver sets (8 MHz). Each phase runs in
its own simulator: mount only (the baseline), mount and write the file, and
mount and read it back. The program times its phase with time.monotonic(),
the board's uptime, in which every SPI transfer takes its clock time plus the
card's access and busy times (100 us per block read, 250 us per block
written), and the simulator's own work. The card's counters (kernel log at
exit) give the commands and the bytes clocked; the baseline's are
subtracted. The bus figure is what the clocked bytes alone take at 8 MHz.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

SIZE = 1024 * 1024
RUNS = 3

SETUP = """
import board, sdcardio, storage, time
sd = sdcardio.SDCard(board.SPI(), board.GP17)
storage.mount(storage.VfsFat(sd), "/sd")
"""
PHASES = {
    "baseline": "",
    "write": """
buf = bytes(range(256)) * (CHUNK // 256)
t = time.monotonic()
with open("/sd/bench.bin", "wb") as f:
    for i in range(SIZE // CHUNK):
        f.write(buf)
print("seconds", time.monotonic() - t)
""",
    "read": """
buf = bytearray(CHUNK)
n = 0
t = time.monotonic()
with open("/sd/bench.bin", "rb") as f:
    while True:
        got = f.readinto(buf)
        if not got:
            break
        n += got
print("seconds", time.monotonic() - t)
assert n == SIZE, n
""",
}


def card_stats(log):
    m = re.findall(r"sd_card: commands (\d+) (.*) read (\d+) written (\d+) bytes (\d+)", log)
    total, detail, read, written, clocked = m[-1]
    cmds = dict((k, int(v)) for k, v in re.findall(r"(A?CMD\d+)=(\d+)", detail))
    return {"commands": int(total), "by_command": cmds, "read": int(read), "written": int(written),
            "clocked": int(clocked)}


def run_phase(tazmel, work, phase, chunk):
    prog = os.path.join(work, phase + ".py")
    with open(prog, "w") as f:
        f.write("SIZE = %d\nCHUNK = %d\n" % (SIZE, chunk) + SETUP + PHASES[phase])
    log = os.path.join(work, phase + ".log")
    r = subprocess.run([tazmel, "--run", prog, "--wiring", os.path.join(work, "wiring.toml"), "--log", log],
                       cwd=work, capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        sys.exit("%s failed:\n%s%s" % (phase, r.stdout, r.stderr))
    seconds = None
    for line in r.stdout.splitlines():
        if line.startswith("seconds"):
            seconds = float(line.split()[1])
    with open(log) as f:
        return seconds, card_stats(f.read())


def main():
    tazmel = os.path.abspath(sys.argv[1])
    chunk = int(sys.argv[2]) if len(sys.argv) > 2 else 4096
    work = tempfile.mkdtemp(prefix="bench_sdcard_")
    try:
        image = os.path.join(work, "card.img")
        with open(os.path.join(work, "wiring.toml"), "w") as f:
            f.write('[[part]]\ntype = "sd_card"\ncs = "GP17"\nimage = "card.img"\nkind = "sdhc"\n')
        results = {}
        for phase in ("baseline", "write", "read"):
            times = []
            for _ in range(RUNS):
                if phase != "read":
                    with open(image, "wb") as f:
                        f.truncate(256 << 20)
                    subprocess.run(["mkfs.fat", "-F", "32", "-s", "64", image], check=True, capture_output=True)
                seconds, stats = run_phase(tazmel, work, phase, chunk)
                times.append(seconds)
                results[phase] = stats
            results[phase]["seconds"] = statistics.median(times) if times[0] is not None else None
        base = results["baseline"]
        kb = SIZE / 1024
        print("SD card, 1 MB file in %d-byte chunks, spi0 at 8 MHz, FAT32 with 32 KiB clusters (as SD cards come)" % chunk)
        for phase in ("write", "read"):
            r = results[phase]
            clocked = r["clocked"] - base["clocked"]
            cmds = r["commands"] - base["commands"]
            bus_s = clocked * 8 / 8e6
            print("  %-5s %7.1f KB/s (uptime, median of %d), bus alone %7.1f KB/s: %d bytes clocked, %d commands"
                  % (phase, kb / r["seconds"], RUNS, kb / bus_s, clocked, cmds))
            if phase == "write":
                by = {k: v - base["by_command"].get(k, 0) for k, v in r["by_command"].items()}
                by = {k: v for k, v in by.items() if v}
                print("        %.3f commands per KB written (%s), %d blocks written"
                      % (cmds / kb, ", ".join("%s %d" % kv for kv in sorted(by.items())),
                         r["written"] - base["written"]))
            else:
                by = {k: v - base["by_command"].get(k, 0) for k, v in r["by_command"].items()}
                by = {k: v for k, v in by.items() if v}
                print("        %.3f commands per KB read (%s), %d blocks begun by the card (a multi-block read stops inside the next one)"
                      % (cmds / kb, ", ".join("%s %d" % kv for kv in sorted(by.items())),
                         r["read"] - base["read"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
