#!/usr/bin/python3
"""Throughput of the library modules, simulator against the system's Python.

usage: run.py TAZMEL

Cases, on the same data on both sides:
  json.loads / json.dumps   a 20 KB JSON document (records of strings,
                            numbers, booleans and nested lists)
  msgpack unpack / pack     the same document as MessagePack, through an
                            in-memory stream (python3-msgpack on the host)
  sha256                    16 KB buffers into one running digest
  aes-ctr                   16 KB buffers, AES-128 in CTR mode (pycryptodome
                            on the host)
  zlib.decompress           a stream that inflates to 100 KB
The simulator's time is its CPU time for the work repeated REPEAT times, with
a run that only prepares the data subtracted, median of RUNS runs. The
host's is the median of time.process_time over the same repetitions. MB/s
count the document, buffer or decompressed bytes. The simulator runs on the
host CPU, far faster than the board: these figures compare the firmware's
code with CPython's C modules on one machine, not the board's speed.
"""
import hashlib
import io
import json
import os
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

import msgpack
from Cryptodome.Cipher import AES

RUNS = 5
REPEAT = {"json.loads": 40, "json.dumps": 40, "msgpack.unpack": 40, "msgpack.pack": 40, "sha256": 200,
          "aes-ctr": 20, "zlib.decompress": 20}


def document():
    rng = random.Random(20)
    words = ["sensor", "alpha", "température", "north", "valve", "état", "pump", "ok", "fault", "idle"]
    records = []
    while len(json.dumps(records)) < 20 * 1024:
        records.append({"id": len(records), "name": " ".join(rng.choice(words) for _ in range(3)),
                        "value": rng.randint(-100000, 100000), "ratio": round(rng.uniform(-1, 1), 4),
                        "on": rng.random() < 0.5, "tags": [rng.choice(words) for _ in range(rng.randint(0, 4))],
                        "pos": [rng.randint(0, 1000), rng.randint(0, 1000)], "note": None})
    return records[:-1]


DOC = document()
TEXT = json.dumps(DOC)
PACKED = msgpack.packb(DOC, use_bin_type=True, use_single_float=True)
BUF = bytes(random.Random(1).randbytes(16 * 1024))
KEY, NONCE = bytes(range(16)), bytes(range(16, 32))
PLAIN = (TEXT.encode() * 6)[:100 * 1024]
DEFLATED = zlib.compress(PLAIN, 6)

SIZES = {"json.loads": len(TEXT.encode()), "json.dumps": len(TEXT.encode()), "msgpack.unpack": len(PACKED),
         "msgpack.pack": len(PACKED), "sha256": len(BUF), "aes-ctr": len(BUF), "zlib.decompress": len(PLAIN)}

# The board's programs: SETUP prepares the data, WORK runs once per repetition.
BOARD = {
    "json.loads": ("import json\ntext = %r\n" % TEXT, "json.loads(text)"),
    "json.dumps": ("import json\nobj = json.loads(%r)\n" % TEXT, "json.dumps(obj)"),
    "msgpack.unpack": ("import io, msgpack\ndata = bytes.fromhex(%r)\n" % PACKED.hex(),
                       "msgpack.unpack(io.BytesIO(data))"),
    "msgpack.pack": ("import io, msgpack\nobj = msgpack.unpack(io.BytesIO(bytes.fromhex(%r)))\n" % PACKED.hex(),
                     "msgpack.pack(obj, io.BytesIO())"),
    "sha256": ("import hashlib\nbuf = bytes(range(256)) * 64\nh = hashlib.new('sha256')\n", "h.update(buf)"),
    "aes-ctr": ("import aesio\nsrc = bytes(range(256)) * 64\ndst = bytearray(len(src))\n"
                "a = aesio.AES(bytes(range(16)), aesio.MODE_CTR, bytes(range(16, 32)))\n", "a.encrypt_into(src, dst)"),
    "zlib.decompress": ("import zlib\ndata = %r\n" % DEFLATED, "zlib.decompress(data)"),
}


def host_once(name):
    if name == "json.loads":
        return lambda: json.loads(TEXT)
    if name == "json.dumps":
        return lambda: json.dumps(DOC)
    if name == "msgpack.unpack":
        return lambda: msgpack.unpack(io.BytesIO(PACKED))
    if name == "msgpack.pack":
        return lambda: msgpack.pack(DOC, io.BytesIO(), use_single_float=True)
    if name == "sha256":
        h = hashlib.sha256()
        return lambda: h.update(BUF)
    if name == "aes-ctr":
        c = AES.new(KEY, AES.MODE_CTR, nonce=b"", initial_value=NONCE)
        out = bytearray(len(BUF))
        return lambda: c.encrypt(BUF, output=out)
    return lambda: zlib.decompress(DEFLATED)


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


# The 100 KB output does not fit beside the inflater's 32 KB window in the
# board's pool, so that case runs with more RAM (speed, not size, is measured).
RAM = {"zlib.decompress": "1M"}


def board_time(tazmel, tmp, name, repeat):
    setup, work = BOARD[name]
    times = {}
    for label, body in (("base", setup), ("work", setup + "for _ in range(%d):\n    %s\n" % (repeat, work))):
        path = os.path.join(tmp, label + ".py")
        with open(path, "w") as f:
            f.write(body)
        runs = []
        for _ in range(RUNS):
            t0 = children_cpu()
            ram = ["--ram", RAM[name]] if name in RAM else []
            proc = subprocess.run([tazmel, *ram, "--run", path], stdin=subprocess.DEVNULL, capture_output=True)
            runs.append(children_cpu() - t0)
            if proc.returncode:
                sys.exit("%s failed:\n%s" % (name, (proc.stdout + proc.stderr).decode()[-2000:]))
        times[label] = statistics.median(runs)
    return max(times["work"] - times["base"], 1e-6) / repeat


def host_time(name, repeat):
    once = host_once(name)
    runs = []
    for _ in range(RUNS):
        t0 = time.process_time()
        for _ in range(repeat):
            once()
        runs.append(time.process_time() - t0)
    return statistics.median(runs) / repeat


def main():
    tazmel = os.path.abspath(sys.argv[1])
    tmp = tempfile.mkdtemp(prefix="bench_library_")
    print("%-16s %9s %12s %12s %8s" % ("case", "bytes", "board MB/s", "host MB/s", "ratio"))
    for name in BOARD:
        t_board = board_time(tazmel, tmp, name, REPEAT[name])
        t_host = host_time(name, REPEAT[name])
        mb = SIZES[name] / 1e6
        print("%-16s %9d %12.1f %12.1f %8.2f" % (name, SIZES[name], mb / t_board, mb / t_host, t_host / t_board))


if __name__ == "__main__":
    main()
