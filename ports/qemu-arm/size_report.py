#!/usr/bin/env python3
"""Size report of the target build: sections per folder, the largest
functions, the static RAM beside the memory pool, and the calls to the
toolchain's division routines (the core has no divide instruction).

usage: size_report.py --elf ELF --map MAP --source-dir DIR --size SIZE --nm NM --objdump OBJDUMP

Per-folder figures come from the link map: every input section the link
kept, by the object it came from; they add up to the totals that
arm-none-eabi-size gives for the program's sections. The largest functions
come from `nm --size-sort`. Exits with status 1 when the pool would get
less than 212 KB.
"""
import argparse
import collections
import re
import subprocess
import sys

POOL_MIN = 212 * 1024
KINDS = ("text", "rodata", "data", "bss")
# Output sections of the program by kind; the rest are the main stack and
# the emulator's stand-in for the board's flash, which are no static data.
OUTPUT_KIND = {".text": "text", ".rodata": "rodata", ".ARM.exidx": "rodata", ".ARM.extab": "rodata",
               ".data": "data", ".bss": "bss"}
# Folders whose subfolders are listed one by one as well.
SPLIT = ("shared-bindings", "shared-module", "lib", "supervisor", "shared", "ports")
# Integer division routines by both of their names, 32-bit then 64-bit; then
# the floating-point ones the code calls most.
INTEGER_DIVISIONS = ("__aeabi_uidiv", "__udivsi3", "__aeabi_uidivmod", "__aeabi_idiv", "__divsi3",
                     "__aeabi_idivmod", "__aeabi_uldivmod", "__aeabi_ldivmod", "__udivdi3", "__divdi3",
                     "__udivmoddi4", "__divmoddi4")
DIVISION_ROUTINES = INTEGER_DIVISIONS + ("__aeabi_fdiv", "__aeabi_fmul", "__aeabi_ddiv", "__aeabi_dmul")
# The interpreter's hot paths: dispatch, calls, attribute and map lookups,
# allocation and collection.
HOT_FILES = ("py/vm.cpp", "py/map.cpp", "py/gc.cpp", "py/runtime.cpp", "py/runtime_ops.cpp", "py/objfun_bc.cpp",
             "py/qstr.cpp",
             "py/objtype.cpp", "py/obj.cpp", "py/objint.cpp", "py/smallint.cpp", "py/objstr.cpp",
             "py/objlist.cpp", "py/objdict.cpp")


def run(*cmd):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, text=True).stdout


def origin(path, source_dir):
    """Folder and file of an object path in the link map."""
    m = re.search(r"CMakeFiles/([^/]+)\.dir/(.+)\.obj$", path)
    if m:
        rel = m.group(2)
        if m.group(1) == "tazmel_libs":
            rel = "lib/" + rel
        if rel.startswith(source_dir.rstrip("/") + "/"):
            rel = rel[len(source_dir.rstrip("/")) + 1:]
        parts = rel.split("/")
        top = parts[0] if len(parts) > 1 else rel
        sub = "/".join(parts[:2]) if len(parts) > 2 and parts[0] in SPLIT else top
        return top, sub, rel
    m = re.search(r"/lib([^/]+)\.a\(", path)
    name = "toolchain: lib" + m.group(1) if m else "toolchain: other"
    return name, name, name


def parse_map(map_path, source_dir):
    """(kind, folder, subfolder, file, section, size) for each kept input section."""
    entries = []
    section = None
    pending = None
    in_layout = False
    with open(map_path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("Linker script and memory map"):
                in_layout = True
                continue
            if not in_layout:
                continue
            m = re.match(r"^(\.[\w.]+|/DISCARD/)\s+0x[0-9a-f]+\s+0x[0-9a-f]+", line)
            if m:
                section = m.group(1)
                pending = None
                continue
            if re.match(r"^(\.[\w.]+)\s*$", line):
                section = line.strip()
                continue
            if section not in OUTPUT_KIND:
                continue
            m = re.match(r"^ (\S+)\s*$", line)
            if m and not line.startswith(" *"):
                pending = m.group(1)
                continue
            m = re.match(r"^ (\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if m:
                name = m.group(1) or pending
                pending = None
                size = int(m.group(3), 16)
                if name == "*fill*":
                    top = sub = rel = "(alignment fill)"
                else:
                    top, sub, rel = origin(m.group(4).strip(), source_dir)
                entries.append((OUTPUT_KIND[section], top, sub, rel, name, size))
                continue
            m = re.match(r"^ \*fill\*\s+0x[0-9a-f]+\s+0x([0-9a-f]+)", line)
            if m:
                entries.append((OUTPUT_KIND[section], "(alignment fill)", "(alignment fill)", "", "*fill*",
                                int(m.group(1), 16)))
    return entries


def table(title, rows, key_width):
    print(title)
    print("  %-*s %9s %9s %7s %7s %9s" % (key_width, "folder", ".text", ".rodata", ".data", ".bss", "text+ro"))
    totals = collections.Counter()
    for key, c in rows:
        print("  %-*s %9d %9d %7d %7d %9d" % (key_width, key, c["text"], c["rodata"], c["data"], c["bss"],
                                            c["text"] + c["rodata"]))
        totals.update(c)
    print("  %-*s %9d %9d %7d %7d %9d" % (key_width, "total", totals["text"], totals["rodata"], totals["data"],
                                        totals["bss"], totals["text"] + totals["rodata"]))
    print()
    return totals


def main():
    ap = argparse.ArgumentParser()
    for opt in ("--elf", "--map", "--source-dir", "--size", "--nm", "--objdump"):
        ap.add_argument(opt, required=True)
    args = ap.parse_args()

    sections = {}
    for line in run(args.size, "-A", args.elf).splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0].startswith(".") and parts[1].isdigit():
            sections[parts[0]] = int(parts[1])
    print(run(args.size, "-B", args.elf).rstrip())
    print()

    entries = parse_map(args.map, args.source_dir)
    by_top = collections.defaultdict(collections.Counter)
    by_sub = collections.defaultdict(collections.Counter)
    for kind, top, sub, rel, name, size in entries:
        by_top[top][kind] += size
        by_sub[sub][kind] += size
    order = lambda d: sorted(d.items(), key=lambda kv: -(kv[1]["text"] + kv[1]["rodata"] + kv[1]["data"]))
    totals = table("Sections by folder (bytes, from the link map):", order(by_top), 28)
    table("By module and subfolder:", order(by_sub), 40)

    expected = collections.Counter()
    for name, size in sections.items():
        if name in OUTPUT_KIND:
            expected[OUTPUT_KIND[name]] += size
    for kind in KINDS:
        if expected[kind] != totals[kind]:
            # Equal string constants of different objects are merged by the link.
            print("  .%s in the program: %d (%+d by the link's merging of equal strings)" %
                  (kind, expected[kind], expected[kind] - totals[kind]))
    print()

    symbols = {}
    for line in run(args.nm, "--size-sort", "-S", "-C", args.elf).splitlines():
        m = re.match(r"^([0-9a-f]+) ([0-9a-f]+) (\w) (.+)$", line)
        if m:
            symbols[m.group(4)] = (int(m.group(1), 16), int(m.group(2), 16), m.group(3))
    functions = [(size, name) for name, (addr, size, t) in symbols.items() if t in "tTwW"]
    functions.sort(reverse=True)
    print("The 30 largest functions (nm --size-sort):")
    for size, name in functions[:30]:
        print("  %7d  %s" % (size, name[:110]))
    print()

    data = expected["data"]
    bss = expected["bss"]
    stack = sections.get(".stack", 0)
    raw = {}
    for line in run(args.nm, args.elf).splitlines():
        parts = line.split()
        if len(parts) == 3:
            raw[parts[2]] = int(parts[0], 16)
    pool = raw.get("_pool_end", 0) - raw.get("_pool_start", 0)
    print("RAM of the board (264 KB):")
    print("  static data outside the pool: %d bytes (.data %d, .bss %d)" % (data + bss, data, bss))
    print("  main stack: %d bytes" % stack)
    print("  memory pool: %d bytes (%.1f KB; at least %d needed)" % (pool, pool / 1024.0, POOL_MIN))
    print("  code and read-only data: %d bytes (%.1f KB) of the 1536 KB partition" %
          (expected["text"] + expected["rodata"], (expected["text"] + expected["rodata"]) / 1024.0))
    print()

    # Calls to the division routines, by the function that makes them.
    calls = collections.defaultdict(collections.Counter)
    current = None
    for line in run(args.objdump, "-d", "--no-show-raw-insn", "-C", args.elf).splitlines():
        m = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if m:
            current = m.group(1)
            continue
        m = re.search(r"\sbl\s+[0-9a-f]+ <([^>+]+)>", line)
        if m and m.group(1) in DIVISION_ROUTINES:
            calls[current][m.group(1)] += 1
    file_of = {}
    for kind, top, sub, rel, name, size in entries:
        if kind == "text" and name.startswith(".text."):
            file_of[name[len(".text."):]] = rel
    mangled = {}
    for line in run(args.nm, args.elf).splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tT":
            mangled[parts[0]] = parts[2]
    demangled_file = {}
    for line in run(args.nm, "-C", args.elf).splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in "tT" and parts[0] in mangled:
            demangled_file[parts[2]] = file_of.get(mangled[parts[0]], "")
    per_routine = collections.Counter()
    for fn, c in calls.items():
        per_routine.update(c)
    print("Call sites of the toolchain's division routines (and of float division and multiplication), in all:")
    for r in DIVISION_ROUTINES:
        if per_routine[r]:
            print("  %-18s %4d" % (r, per_routine[r]))
    print()
    print("Integer division call sites in the hot paths (%s):" % ", ".join(HOT_FILES))
    hot = []
    for fn, c in calls.items():
        src = demangled_file.get(fn, "")
        if src in HOT_FILES:
            n = sum(c[r] for r in INTEGER_DIVISIONS)
            if n:
                hot.append((src, fn, n, ", ".join("%s %d" % (r, c[r]) for r in INTEGER_DIVISIONS if c[r])))
    hot.sort()
    for src, fn, n, detail in hot:
        print("  %-16s %-60s %s" % (src, fn[:60], detail))
    print("  %d call sites in %d functions" % (sum(h[2] for h in hot), len(hot)))
    return 0 if pool >= POOL_MIN else 1


if __name__ == "__main__":
    sys.exit(main())
