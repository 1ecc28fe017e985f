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
    "delay_us": "import microcontroller\nmicrocontroller.delay_us(2**31 - 1)",  # a busy wait of 36 minutes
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


# A display as large as the coordinates allow: refreshing it, by hand or in
# the background, would take many minutes.
DISPLAY = """import board, busdisplay, displayio, fourwire, time
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, baudrate=24000000)
d = busdisplay.BusDisplay(bus, b"", width=32767, height=32767, auto_refresh=%s)
d.root_group = displayio.Group()
print('go')
%s
print('finished')
"""
PANEL = '[[part]]\ntype = "tft_panel"\ncs = "GP17"\ndc = "GP20"\nwidth = 240\nheight = 135\n'


@pytest.mark.parametrize("how", ["refresh", "background"])
def test_ctrl_c_stops_a_display_refresh(tmp_path, how):
    prog = tmp_path / "prog.py"
    prog.write_text(DISPLAY % (("False", "d.refresh()") if how == "refresh" else ("True", "time.sleep(600)")))
    wiring = tmp_path / "panel.toml"
    wiring.write_text(PANEL)
    proc = subprocess.Popen([TAZMEL, "--log", str(tmp_path / "log"), "--wiring", str(wiring), "--run", str(prog)],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        assert proc.stdout.readline() == b"go\n"
        time.sleep(0.5)  # inside the refresh
        proc.stdin.write(b"\x03")
        proc.stdin.flush()
        out, _ = proc.communicate(timeout=60)
    finally:
        proc.kill()
    text = out.decode()
    assert "finished" not in text
    assert text.rstrip().endswith("KeyboardInterrupt:"), text[-300:]
    assert proc.returncode == 1


def test_ctrl_c_ends_a_slow_spi_write(tmp_path):
    # A clock as slow as can be asked for runs at the controller's slowest
    # (125 MHz / (254 x 256)): a piece of the write takes a fraction of a
    # second, not minutes, and Ctrl-C ends the write after it.
    prog = tmp_path / "prog.py"
    prog.write_text("import board\nspi = board.SPI()\nspi.try_lock()\nspi.configure(baudrate=1)\nprint('go')\n"
                    "spi.write(bytes(100000))\nprint('finished')\n")
    proc = subprocess.Popen([TAZMEL, "--log", str(tmp_path / "log"), "--run", str(prog)],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        assert proc.stdout.readline() == b"go\n"
        time.sleep(0.5)
        proc.stdin.write(b"\x03")
        proc.stdin.flush()
        out, _ = proc.communicate(timeout=60)
    finally:
        proc.kill()
    text = out.decode()
    assert "finished" not in text
    # The wait ends with OSError 5, the keyboard interrupt pending behind it
    # (raised first when it comes between two pieces).
    assert text.rstrip().endswith(("KeyboardInterrupt:", "OSError: [Errno 5] Input/output error")), text[-300:]
