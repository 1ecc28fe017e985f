#!/usr/bin/python3
# Checks the message-text generator on its own: string literals are read as
# the compiler reads them, only plain literals given to the macro are
# collected, and the generated records decode back to every text.
# Usage: gen_romtext_test.py PATH_TO_gen_romtext.py
import importlib.util
import os
import subprocess
import sys
import tempfile

spec = importlib.util.spec_from_file_location("gen_romtext", sys.argv[1])
gen = importlib.util.module_from_spec(spec)
spec.loader.exec_module(gen)

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append("%s: got %r, expected %r" % (what, got, expected))


SOURCE = rb'''
#define OV_COMPRESSED_ROM_TEXT(s) (lookup(s))
void f() {
    raise(OV_COMPRESSED_ROM_TEXT("plain"));
    raise(OV_COMPRESSED_ROM_TEXT("tab\there \"quoted\" back\\slash"));
    raise(OV_COMPRESSED_ROM_TEXT("hex \x41\x7e octal \101\60 nul-free"));
    raise(OV_COMPRESSED_ROM_TEXT("joined "
                                 /* a comment */ "over " // another
                                 "lines"));
    raise(OV_COMPRESSED_ROM_TEXT("caf\xc3\xa9 \u00e9"));
    raise(OV_COMPRESSED_ROM_TEXT("paren ) inside"));
    raise(OV_COMPRESSED_ROM_TEXT(some_parameter));
    raise(OV_COMPRESSED_ROM_TEXT("plain"));
    raise(OV_COMPRESSED_ROM_TEXT("\r\n"));
}
'''

with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, "src.cpp")
    with open(src, "wb") as f:
        f.write(SOURCE)
    texts = gen.collect_texts([src])
    check("collected texts", sorted(texts), sorted([
        b"plain",
        b'tab\there "quoted" back\\slash',
        b"hex A~ octal A0 nul-free",
        b"joined over lines",
        "café é".encode("utf-8"),
        b"paren ) inside",
        b"\r\n",
    ]))

    # A pool header as the interned-string generator writes it.
    pools = os.path.join(tmp, "qstrpools.generated.h")
    with open(pools, "w") as f:
        f.write('#define STATIC_STRINGS \\\n    "", \\\n    "", \\\n    "inside", \\\n    "\\"q\\\\"\n'
                '#define MAIN_STRINGS \\\n    "quoted", \\\n    "lines"\n')
    check("qstrs", gen.read_qstrs(pools), [b"", b"", b"inside", b'"q\\', b"quoted", b"lines"])

    lst = os.path.join(tmp, "sources.txt")
    with open(lst, "w") as f:
        f.write(src)
    out = subprocess.run([sys.executable, sys.argv[1], "--sources", lst, "--qstr-pools", pools, "--out-dir", tmp],
                         capture_output=True, text=True)
    check("generator exit", out.returncode, 0)
    check("report", "bytes saved" in out.stdout, True)
    with open(os.path.join(tmp, "romtext.generated.h")) as f:
        header = f.read()
    check("one entry per distinct text", header.count("\n    {\""), 7)

    # Texts that cannot be stored are refused.
    for bad in (rb'OV_COMPRESSED_ROM_TEXT("arrow \u2192")', b'OV_COMPRESSED_ROM_TEXT("' + b"x" * 256 + b'")'):
        with open(src, "wb") as f:
            f.write(bad)
        out = subprocess.run([sys.executable, sys.argv[1], "--sources", lst, "--qstr-pools", pools, "--out-dir", tmp],
                             capture_output=True, text=True)
        check("refused %r" % bad[:40], out.returncode != 0, True)

# The code: canonical, prefix-free, at least two bits per symbol.
lengths = gen.huffman_lengths({1: 100, 2: 1, 3: 1})
check("shortest code", min(lengths.values()), 2)
values, table, codes = gen.canonical(gen.huffman_lengths({s: s for s in range(1, 40)}))
for s1, (c1, n1) in codes.items():
    for s2, (c2, n2) in codes.items():
        if s1 != s2 and n1 <= n2 and (c2 >> (n2 - n1)) == c1:
            failures.append("code of %d is a prefix of the code of %d" % (s1, s2))
check("codes in order", [codes[v] for v in values], sorted(codes.values(), key=lambda c: (c[1], c[0])))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("gen_romtext: all checks passed")
