"""The README's workflow with the example library: compile
examples/filters.py with ovc-cross, copy filters.ovc to /lib on the drive,
run examples/filters_demo.py, which imports it; its numbers checked against
Python's own statistics module."""
import os
import statistics

from ovcboard import ROOT, Drive, ovc_cross

EXAMPLES = os.path.join(ROOT, "examples")


def test_filters_library_compiled_and_imported(tmp_path):
    proc = ovc_cross("-o", tmp_path / "filters.ovc", os.path.join(EXAMPLES, "filters.py"))
    assert proc.returncode == 0, proc.stderr
    drive = Drive(tmp_path)
    drive.put("/lib/filters.ovc", (tmp_path / "filters.ovc").read_bytes())
    out, status = drive.run(open(os.path.join(EXAMPLES, "filters_demo.py")).read())
    assert status == 0, out
    lines = out.splitlines()
    readings = [20.0, 20.5, 35.0, 21.0, 20.8, 21.2, 5.0, 21.1, 22.9, 23.4, 23.1, 19.0]
    for i, r in enumerate(readings):
        value, avg, med = lines[i].split()
        assert float(value) == r
        # The board's floats are single precision: three decimals agree.
        assert abs(float(avg) - statistics.mean(readings[max(0, i - 3):i + 1])) < 2e-3
        assert abs(float(med) - statistics.median(readings[max(0, i - 2):i + 1])) < 1e-4
    assert lines[len(readings)] == "[(2, 'high'), (6, 'low'), (8, 'high'), (11, 'low')]"
    assert lines[len(readings) + 1] == "/lib/filters.ovc"
