#!/usr/bin/env python3
"""Times the benchmark programs in the simulator and in the host's Python.

usage: run.py TAZMEL PROGRAM_DIR [NAME...]

Each program prints one result line, which must agree between the two
interpreters. The best CPU time of several runs is taken, and the start-up
of each interpreter (the best time of the `empty` program) is subtracted,
so the figures are the programs' own running times.
"""
import glob
import os
import subprocess
import sys
import resource

RUNS = 5


def cpu_time():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def best_time(cmd, cwd):
    # CPU time of the child rather than wall time: other work on the machine
    # then disturbs the figures less.
    best = None
    out = None
    for _ in range(RUNS):
        t0 = cpu_time()
        proc = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        t = cpu_time() - t0
        if proc.returncode != 0:
            return None, proc.stdout
        best = t if best is None else min(best, t)
        out = proc.stdout
    return best, out


def main():
    tazmel, bench_dir = os.path.abspath(sys.argv[1]), sys.argv[2]
    names = sys.argv[3:]
    programs = sorted(glob.glob(os.path.join(bench_dir, "*.py")))
    if names:
        programs = [p for p in programs if os.path.basename(p)[:-3] in names]
    base_ours, _ = best_time([tazmel, "--run", "empty.py"], bench_dir)
    base_host, _ = best_time([sys.executable, "empty.py"], bench_dir)
    print("start-up: tazmel %.1f ms, host %.1f ms (subtracted below)" % (base_ours * 1e3, base_host * 1e3))
    print("%-14s %10s %10s %7s  %s" % ("program", "tazmel ms", "host ms", "ratio", "result"))
    for prog in programs:
        name = os.path.basename(prog)[:-3]
        if name == "empty":
            continue
        t_ours, out_ours = best_time([tazmel, "--run", os.path.basename(prog)], bench_dir)
        t_host, out_host = best_time([sys.executable, os.path.basename(prog)], bench_dir)
        if t_ours is None:
            print("%-14s failed: %s" % (name, out_ours.decode(errors="replace").strip()[-200:]))
            continue
        t_ours = max(t_ours - base_ours, 1e-6)
        t_host = max(t_host - base_host, 1e-6)
        result = out_ours.decode(errors="replace").strip()
        agree = "" if out_ours == out_host else "  (host printed %s)" % out_host.decode(errors="replace").strip()
        print("%-14s %10.1f %10.1f %7.2f  %s%s" % (name, t_ours * 1e3, t_host * 1e3, t_ours / t_host, result, agree))


if __name__ == "__main__":
    main()
