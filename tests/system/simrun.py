"""Runs a program in the simulator (`tazmel --run`) and returns its output,
for tests that compare the firmware's modules with independent ones."""
import os
import subprocess

TAZMEL = os.environ.get("TAZMEL") or os.path.join(os.path.dirname(__file__), "..", "..", "build", "tazmel")


def run_program(tmp_path, source, timeout=120, ram=None, flash=None):
    """The program's stdout lines; the run must end normally. `ram` gives the
    port pool another size (the board's is about 212 KB); `flash` names a
    flash image that keeps the drive from one run to the next."""
    path = tmp_path / "prog.py"
    path.write_text(source)
    extra = ["--ram", ram] if ram else []
    if flash:
        extra += ["--flash", str(flash)]
    proc = subprocess.run([os.path.abspath(TAZMEL), *extra, "--run", path.name], cwd=tmp_path, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    out = proc.stdout.decode("utf-8", "replace")
    assert proc.returncode == 0, out[-3000:] + proc.stderr.decode("utf-8", "replace")[-3000:]
    return out.split("\n")[:-1] if out.endswith("\n") else out.split("\n")


def board_bits(bits):
    """A single-precision pattern as the board's float word keeps it: the two
    lowest mantissa bits are dropped, and read back as copies of the two
    above them."""
    t = bits & ~3
    return t | ((t >> 2) & 3)


def board_float(x):
    """x as the board keeps a float (NaN stays NaN)."""
    import struct
    bits = struct.unpack("<I", struct.pack("<f", x))[0]
    if (bits & 0x7f800000) == 0x7f800000 and bits & 0x7fffff:
        return float("nan")
    return struct.unpack("<f", struct.pack("<I", board_bits(bits)))[0]
