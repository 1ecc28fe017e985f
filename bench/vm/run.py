#!/usr/bin/env python3
"""Times the benchmark programs in the simulator and in the host's Python.

usage: run.py [--no-ir] [--ir-only] [--runs N] TAZMEL PROGRAM_DIR [NAME...]

Each program prints one result line, which must agree between the two
interpreters. Every program runs several times in each, alternating; the
median CPU time is taken and the start-up of each interpreter (the median
time of the `empty` program) is subtracted, so the figures are the
programs' own running times. The simulator reports the peak size of the
interpreter heap of each run. The last line is the geometric mean of the
time ratios.

The machine is shared and its timings are noisy, so when valgrind is
installed each program also runs once in each interpreter under callgrind,
and the instructions it executed (start-up subtracted as well, in millions)
stand beside the times with their ratio: those counts do not depend on
what else the machine is doing. --no-ir leaves them out; --ir-only gives
them without the timed runs.
"""
import argparse
import math
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys


LOG_ARGS = []


def cpu_time():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run_once(cmd, cwd):
    # CPU time of the child rather than wall time: other work on the machine
    # then disturbs the figures less.
    t0 = cpu_time()
    proc = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return cpu_time() - t0, proc


def instructions(cmd, cwd):
    """Instructions the command executes, counted by callgrind."""
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + cmd, cwd=cwd,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    m = re.search(rb"Collected : (\d+)", proc.stderr)
    return int(m.group(1)) if m else None


def log_args(tazmel):
    """The options that send the simulator's kernel log (with the peak heap)
    to stderr: --run keeps no log unless asked where the option knows `-`."""
    proc = subprocess.run([tazmel, "--help"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return ["--log", "-"] if b"- for stderr" in proc.stdout else []


def measure(tazmel, prog, cwd, runs):
    ours, host = [], []
    out_ours = out_host = None
    peak = None
    for _ in range(runs):
        t, proc = run_once([tazmel] + LOG_ARGS + ["--run", prog], cwd)
        if proc.returncode != 0:
            return None, proc.stdout + proc.stderr
        ours.append(t)
        out_ours = proc.stdout
        m = re.search(rb"peak heap (\d+) bytes", proc.stderr)
        peak = int(m.group(1)) if m else None
        t, proc = run_once([sys.executable, prog], cwd)
        host.append(t)
        out_host = proc.stdout
    return (statistics.median(ours) if ours else 0.0, statistics.median(host) if host else 0.0,
            out_ours, out_host, peak), None


def count(tazmel, prog, cwd):
    return instructions([tazmel, "--run", prog], cwd), instructions([sys.executable, prog], cwd)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--no-ir", action="store_true", help="no instruction counts")
    ap.add_argument("--ir-only", action="store_true", help="instruction counts and peak heap only")
    ap.add_argument("--runs", type=int, default=7, help="timed runs of each program in each interpreter")
    ap.add_argument("tazmel")
    ap.add_argument("bench_dir")
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    tazmel, bench_dir = os.path.abspath(args.tazmel), args.bench_dir
    LOG_ARGS[:] = log_args(tazmel)
    with_ir = not args.no_ir and shutil.which("valgrind") is not None
    if args.ir_only and not with_ir:
        sys.exit("run.py: --ir-only needs valgrind")
    runs = 1 if args.ir_only else args.runs

    programs = sorted(p[:-3] for p in os.listdir(bench_dir) if p.endswith(".py"))
    if args.names:
        programs = [p for p in programs if p in args.names]
    base, _ = measure(tazmel, "empty.py", bench_dir, runs)
    base_ours, base_host = base[0], base[1]
    ir_base = count(tazmel, "empty.py", bench_dir) if with_ir else None
    if not args.ir_only:
        print("start-up: tazmel %.1f ms, host %.1f ms (subtracted below)" % (base_ours * 1e3, base_host * 1e3))
    header = "%-12s" % "program"
    if not args.ir_only:
        header += " %10s %10s %7s" % ("tazmel ms", "host ms", "ratio")
    if with_ir:
        header += " %9s %9s %7s" % ("tazmel Mi", "host Mi", "i-ratio")
    print(header + " %11s  %s" % ("peak heap B", "result"))
    ratios, ir_ratios = [], []
    for name in programs:
        if name == "empty":
            continue
        res, err = measure(tazmel, name + ".py", bench_dir, runs)
        if res is None:
            print("%-12s failed: %s" % (name, err.decode(errors="replace").strip()[-300:]))
            continue
        t_ours, t_host, out_ours, out_host, peak = res
        line = "%-12s" % name
        if not args.ir_only:
            t_ours = max(t_ours - base_ours, 1e-4)
            t_host = max(t_host - base_host, 1e-4)
            ratio = t_ours / t_host
            ratios.append(ratio)
            line += " %10.1f %10.1f %7.2f" % (t_ours * 1e3, t_host * 1e3, ratio)
        if with_ir:
            i_ours, i_host = count(tazmel, name + ".py", bench_dir)
            if None in (i_ours, i_host, ir_base[0], ir_base[1]):
                line += " %9s %9s %7s" % ("?", "?", "?")
            else:
                i_ours = max(i_ours - ir_base[0], 1)
                i_host = max(i_host - ir_base[1], 1)
                ir_ratios.append(i_ours / i_host)
                line += " %9.1f %9.1f %7.2f" % (i_ours / 1e6, i_host / 1e6, i_ours / i_host)
        result = out_ours.decode(errors="replace").strip()
        agree = "" if out_ours == out_host else "  (host printed %s)" % out_host.decode(errors="replace").strip()
        print(line + " %11s  %s%s" % ("%d" % peak if peak else "?", result, agree))
        sys.stdout.flush()
    if ratios:
        geo = math.exp(sum(math.log(r) for r in ratios) / len(ratios))
        print("geometric mean of the ratios: %.2f (below 1: faster than the host's Python)" % geo)
    if ir_ratios:
        geo = math.exp(sum(math.log(r) for r in ir_ratios) / len(ir_ratios))
        print("geometric mean of the instruction ratios: %.2f" % geo)


if __name__ == "__main__":
    main()
