#!/usr/bin/env python3
"""Times the benchmark programs in the simulator and in the host's Python.

usage: run.py TAZMEL PROGRAM_DIR [NAME...]

Each program prints one result line, which must agree between the two
interpreters. Every program runs several times in each, alternating; the
median CPU time is taken and the start-up of each interpreter (the median
time of the `empty` program) is subtracted, so the figures are the
programs' own running times. The simulator reports the peak size of the
interpreter heap of each run. The last line is the geometric mean of the
time ratios.
"""
import glob
import math
import os
import re
import resource
import statistics
import subprocess
import sys

RUNS = 7


def cpu_time():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run_once(cmd, cwd):
    # CPU time of the child rather than wall time: other work on the machine
    # then disturbs the figures less.
    t0 = cpu_time()
    proc = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return cpu_time() - t0, proc


def measure(tazmel, prog, cwd):
    ours, host = [], []
    out_ours = out_host = None
    peak = None
    for _ in range(RUNS):
        t, proc = run_once([tazmel, "--run", prog], cwd)
        if proc.returncode != 0:
            return None, proc.stdout + proc.stderr
        ours.append(t)
        out_ours = proc.stdout
        m = re.search(rb"peak heap (\d+) bytes", proc.stderr)
        peak = int(m.group(1)) if m else None
        t, proc = run_once([sys.executable, prog], cwd)
        host.append(t)
        out_host = proc.stdout
    return (statistics.median(ours), statistics.median(host), out_ours, out_host, peak), None


def main():
    tazmel, bench_dir = os.path.abspath(sys.argv[1]), sys.argv[2]
    names = sys.argv[3:]
    programs = sorted(glob.glob(os.path.join(bench_dir, "*.py")))
    if names:
        programs = [p for p in programs if os.path.basename(p)[:-3] in names]
    base, _ = measure(tazmel, "empty.py", bench_dir)
    base_ours, base_host = base[0], base[1]
    print("start-up: tazmel %.1f ms, host %.1f ms (subtracted below)" % (base_ours * 1e3, base_host * 1e3))
    print("%-12s %10s %10s %7s %10s  %s" % ("program", "tazmel ms", "host ms", "ratio", "peak heap", "result"))
    ratios = []
    for prog in programs:
        name = os.path.basename(prog)[:-3]
        if name == "empty":
            continue
        res, err = measure(tazmel, os.path.basename(prog), bench_dir)
        if res is None:
            print("%-12s failed: %s" % (name, err.decode(errors="replace").strip()[-300:]))
            continue
        t_ours, t_host, out_ours, out_host, peak = res
        t_ours = max(t_ours - base_ours, 1e-4)
        t_host = max(t_host - base_host, 1e-4)
        ratio = t_ours / t_host
        ratios.append(ratio)
        result = out_ours.decode(errors="replace").strip()
        agree = "" if out_ours == out_host else "  (host printed %s)" % out_host.decode(errors="replace").strip()
        print("%-12s %10.1f %10.1f %7.2f %10s  %s%s" % (name, t_ours * 1e3, t_host * 1e3, ratio,
                                                      "%d KB" % (peak // 1024) if peak else "?", result, agree))
    if ratios:
        geo = math.exp(sum(math.log(r) for r in ratios) / len(ratios))
        print("geometric mean of the ratios: %.2f (below 1: faster than the host's Python)" % geo)


if __name__ == "__main__":
    main()
