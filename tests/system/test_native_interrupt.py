"""Ctrl-C on the console stops long loops inside native code (sums, searches
and sorts over iterators), as it stops Python loops:
KeyboardInterrupt at once, not when the native loop ends."""
import os
import subprocess
import time

import pytest

TAZMEL = os.environ.get("TAZMEL", os.path.join(os.path.dirname(__file__), "../../build/tazmel"))

# Each would run for minutes or more (a billion steps, or far longer on the
# chip) if nothing stopped it.
PROGRAMS = {
    "sum": "sum(range(2**31 - 1))",
    "max": "max(range(2**31 - 1), key=abs)",
    "all": "all(range(1, 2**31 - 1))",
    "sorted": "sorted(list(range(1000000)))",  # in order: the sort's slowest case
}


@pytest.mark.parametrize("name", sorted(PROGRAMS))
def test_ctrl_c_stops_a_native_loop(tmp_path, name):
    prog = tmp_path / "prog.py"
    prog.write_text("print('go')\n" + PROGRAMS[name] + "\nprint('finished')\n")
    proc = subprocess.Popen([TAZMEL, "--ram", "64M", "--log", str(tmp_path / "log"), "--run", str(prog)],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        assert proc.stdout.readline() == b"go\n"
        time.sleep(0.2)  # well inside the native loop
        proc.stdin.write(b"\x03")
        proc.stdin.flush()
        out, _ = proc.communicate(timeout=60)
    finally:
        proc.kill()
    text = out.decode()
    assert "finished" not in text
    assert text.rstrip().endswith("KeyboardInterrupt:"), text[-300:]
    assert proc.returncode == 1
