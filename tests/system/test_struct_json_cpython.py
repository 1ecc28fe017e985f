"""struct and json against Python's own modules."""
import json
import math
import random
import struct

from simrun import board_bits, board_float, run_program

STANDARD = {"b": (-128, 127), "B": (0, 255), "h": (-2**15, 2**15 - 1), "H": (0, 2**16 - 1),
            "i": (-2**31, 2**31 - 1), "I": (0, 2**32 - 1), "l": (-2**31, 2**31 - 1), "L": (0, 2**32 - 1),
            "q": (-2**63, 2**63 - 1), "Q": (0, 2**64 - 1)}
# The board's native sizes: each value aligned to its own size, l and L 4 bytes.
NATIVE_SIZE = {"b": 1, "B": 1, "x": 1, "h": 2, "H": 2, "e": 2, "i": 4, "I": 4, "l": 4, "L": 4, "f": 4,
               "q": 8, "Q": 8, "d": 8}


def random_float(rng):
    """A float the board holds exactly (so both sides pack the same bits)."""
    while True:
        bits = board_bits(rng.getrandbits(32))
        f = struct.unpack("<f", struct.pack("<I", bits))[0]
        if math.isfinite(f):
            return f


def random_half(rng):
    while True:
        f = struct.unpack("<e", rng.getrandbits(16).to_bytes(2, "little"))[0]
        if math.isfinite(f):
            return f


def random_record(rng):
    items, values = [], []
    for _ in range(rng.randint(1, 6)):
        code = rng.choice("bBhHiIlLqQfdesx")
        count = rng.choice([1, 1, 1, 2, 3, 0])
        items.append("%d%s" % (count, code) if count != 1 else code)
        if code == "s":
            values.append(bytes(rng.getrandbits(8) for _ in range(rng.randint(0, count + 2))))
        elif code in STANDARD:
            lo, hi = STANDARD[code]
            values += [rng.choice([lo, hi, 0, rng.randint(lo, hi)]) for _ in range(count)]
        elif code in "fd":
            values += [random_float(rng) for _ in range(count)]
        elif code == "e":
            values += [random_half(rng) for _ in range(count)]
    return "".join(items), values


def native_layout(fmt, values):
    """The board's '@' record: CPython's '<' bytes with the board's padding."""
    out = b""
    vi = 0
    for count, code in struct_items(fmt):
        if code == "s":
            out += struct.pack("<%ds" % count, values[vi])
            vi += 1
            continue
        for _ in range(count):
            out += b"\0" * (-len(out) % NATIVE_SIZE[code])
            if code == "x":
                out += b"\0"
            else:
                out += struct.pack("<" + code, values[vi])
                vi += 1
    return out


def struct_items(fmt):
    num = ""
    for ch in fmt:
        if ch.isdigit():
            num += ch
        else:
            yield (int(num) if num else 1), ch
            num = ""


def test_struct_matches_cpython(tmp_path):
    rng = random.Random(21)
    cases = []
    for _ in range(300):
        fmt, values = random_record(rng)
        cases.append((rng.choice("<>!"), fmt, values))
    # Floats travel as their bits: decimal text would test the number reader.
    def encode(v):
        return ("F", struct.pack(">f", v).hex()) if isinstance(v, float) else v
    sent = [(m + f, [encode(v) for v in vals]) for m, f, vals in cases]
    program = "import struct\ncases = %r\n" % sent + """
def decode(v):
    return struct.unpack(">f", bytes.fromhex(v[1]))[0] if isinstance(v, tuple) else v
for fmt, values in cases:
    values = [decode(v) for v in values]
    data = struct.pack(fmt, *values)
    back = struct.unpack(fmt, data)
    print("%d|%s|%s" % (struct.calcsize(fmt), data.hex(), struct.pack(fmt, *back).hex()))
    native = "@" + fmt[1:]
    print("%d|%s" % (struct.calcsize(native), struct.pack(native, *values).hex()))
"""
    lines = run_program(tmp_path, program)
    assert len(lines) == 2 * len(cases)
    for i, (mode, fmt, values) in enumerate(cases):
        want = struct.pack(mode + fmt, *values)
        assert lines[2 * i].split("|") == [str(len(want)), want.hex(), want.hex()], (mode + fmt, values)
        native = native_layout(fmt, values)
        assert lines[2 * i + 1].split("|") == [str(len(native)), native.hex()], ("@" + fmt, values)


def test_half_floats_match_cpython(tmp_path):
    # Every binary16 pattern: unpacked to the board's float and packed again.
    program = """import struct
out = []
for p in range(65536):
    v = struct.unpack("<e", p.to_bytes(2, "little"))[0]
    out.append(struct.pack("<f", v).hex() + struct.pack("<e", v).hex())
    if len(out) == 64:
        print(" ".join(out))
        out = []
"""
    got = " ".join(run_program(tmp_path, program)).split()
    assert len(got) == 65536
    for p in range(65536):
        v = struct.unpack("<e", p.to_bytes(2, "little"))[0]
        f32, half = got[p][:8], got[p][8:]
        if math.isnan(v):
            # The board has one NaN word: any NaN comes back as the quiet NaN.
            assert half == "007e" and f32 == "0000c07f", (p, got[p])
            continue
        assert f32 == struct.pack("<f", v).hex(), (hex(p), got[p])
        assert half == p.to_bytes(2, "little").hex(), (hex(p), got[p])


def test_half_float_range_edges(tmp_path):
    # Values that are not halves: nearest-value rounding as Python's, except
    # that ties go up (away from zero) and what overflows becomes infinity
    # where Python raises OverflowError.
    edges = [2**-14, 2**-15, 2**-16, 2**-24, 0.75 * 2**-24, 2**-26, 1.25 * 2**-24, 65504, 65505, 65519,
             65536, 1e10, 1e-10, 1.0009765625, 1 + 2**-12, 2047.75, 3e-5, 6.1e-5, 2**-14 - 2**-25,
             2**-14 - 2**-26]
    edges += [-x for x in edges]
    ties = {1 + 2**-11: 0x3c01, 2049: 0x6801, 65520: 0x7c00, 2**-25: 0x0001, 1.5 * 2**-24: 0x0002,
            -(1 + 2**-11): 0xbc01, -65520: 0xfc00}
    values = [board_float(v) for v in edges] + list(ties)
    # Sent as their single-precision bits (each is a float the board holds).
    program = ("import struct\nfor b in %r:\n    v = struct.unpack('>f', bytes.fromhex(b))[0]\n"
               "    print(struct.pack('<e', v).hex())\n" % [struct.pack(">f", v).hex() for v in values])
    got = run_program(tmp_path, program)
    for v, h in zip(values, got):
        if v in ties:
            want = ties[v]
        else:
            try:
                want = int.from_bytes(struct.pack("<e", v), "little")
            except (OverflowError, struct.error):
                want = 0x7c00 if v > 0 else 0xfc00
        assert h == want.to_bytes(2, "little").hex(), (v, h, hex(want))


def random_json_value(rng, depth=0):
    kind = rng.randrange(9 if depth < 4 else 6)
    if kind == 0:
        return rng.choice([0, -1, 2**31, -2**63, 10**30, rng.randint(-10**6, 10**6)])
    if kind == 1:
        return board_float(rng.choice([random_float(rng), 0.5, -0.0, 3.4028234663852886e38, 1.1754943508222875e-38,
                                       1.401298464324817e-45, -3.4028234663852886e38, 1e-7, 123456.78]))
    if kind == 2:
        return "".join(rng.choice(["a", "é", "€", "\U0001d11e", "\"", "\\", "\n", "\t", "\x01", "\x1f", "/", " ",
                                   "\u2028", "\ufeff"]) for _ in range(rng.randint(0, 12)))
    if kind == 3:
        return rng.choice([True, False, None])
    if kind in (4, 5):
        return ""
    if kind == 6:
        return [random_json_value(rng, depth + 1) for _ in range(rng.randint(0, 5))]
    if kind == 7:
        return {"k%d%s" % (i, rng.choice(["", "é", "\"q\""])): random_json_value(rng, depth + 1)
                for i in range(rng.randint(0, 5))}
    return [random_json_value(rng, depth + 1), {"nested": [random_json_value(rng, depth + 1)]}]


def equal_up_to_float(a, b):
    """b (read by CPython from what the board wrote) equals a up to the
    board's float precision."""
    if isinstance(a, float) or isinstance(b, float):
        return isinstance(b, (int, float)) and board_float(float(b)) == board_float(float(a))
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(map(equal_up_to_float, a, b))
    if isinstance(a, dict):
        return isinstance(b, dict) and a.keys() == b.keys() and all(equal_up_to_float(a[k], b[k]) for k in a)
    return type(a) is type(b) and a == b


def test_json_round_trips_with_cpython(tmp_path):
    rng = random.Random(9)
    values = [random_json_value(rng) for _ in range(120)]
    # Texts CPython writes, in its different styles; the board reads each and
    # writes it back, and CPython reads that.
    texts = []
    for i, v in enumerate(values):
        style = i % 4
        if style == 0:
            texts.append(json.dumps(v))
        elif style == 1:
            texts.append(json.dumps(v, ensure_ascii=False))
        elif style == 2:
            texts.append(json.dumps(v, indent=2))
        else:
            texts.append(json.dumps(v, separators=(",", ":"), ensure_ascii=False))
    program = "import json\ntexts = %r\n" % texts + """
for t in texts:
    v = json.loads(t)
    print(json.dumps(v))
    print(json.dumps(v, separators=(",", ":")))
"""
    lines = run_program(tmp_path, program)
    assert len(lines) == 2 * len(values)
    for i, v in enumerate(values):
        for line in lines[2 * i:2 * i + 2]:
            assert equal_up_to_float(v, json.loads(line)), (texts[i], line)


def test_json_numbers_at_the_float_limits(tmp_path):
    numbers = ["3.4028234663852886e38", "-3.4028234663852886e38", "1.1754943508222875e-38", "1.401298464324817e-45",
               "1e-50", "0.1", "16777217", "-0.0", "2.5e+3", "1E2", "123456789012345678901234567890",
               "-9223372036854775809"]
    program = "import json\nfor t in %r:\n    v = json.loads(t)\n    print(type(v).__name__, json.dumps(v))\n" % numbers
    for text, line in zip(numbers, run_program(tmp_path, program)):
        kind, written = line.split(" ", 1)
        want = json.loads(text)
        assert kind == type(want).__name__
        if kind == "int":
            assert int(written) == want
        else:
            assert board_float(float(written)) == board_float(want), (text, written)
