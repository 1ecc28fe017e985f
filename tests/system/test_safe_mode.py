"""Safe mode after a fatal fault: the reason travels across the restart in
the saved word (the chip's watchdog scratch register), so the board comes
back once, in safe mode, and says why; a fault met again in safe mode stops
the board instead of restarting it, and the RUN pin starts afresh."""
import os
import signal
import subprocess
import time

import pytest

from conftest import BANNER, TAZMEL, WAIT_TEXT

SAFE = "\r\nYou are in safe mode because:\r\n"
CRASH = "Tazmel core code crashed hard. Whoops!\r\n"


def put_files(tmp_path, files):
    setup = tmp_path / "setup.py"
    setup.write_text("".join("open(%r, 'w').write(%r)\n" % (name, text) for name, text in files.items()))
    r = subprocess.run([TAZMEL, "--flash", str(tmp_path / "flash.bin"), "--run", str(setup)],
                       capture_output=True, timeout=60)
    assert r.returncode == 0, r


def reboots(b):
    return b.log().count("sim: reboot (")


FAULTS = [
    # An enable_interrupts() without its disable.
    ("interrupt", {"/code.py": "import microcontroller\nmicrocontroller.enable_interrupts()\n"}, (),
     CRASH + "Interrupt error."),
    # A frame stack so large that no heap fits beside it, on a board whose
    # memory is the platform's small heap alone: every run would meet it.
    ("no heap", {"/settings.toml": "TAZMEL_PYSTACK_SIZE = 10000\n", "/code.py": "print('never')\n"},
     ("--ram", "512"), CRASH + "Unable to allocate to the heap."),
    ("asked for", {"/code.py": "import microcontroller\n"
                                "microcontroller.on_next_reset(microcontroller.RunMode.SAFE_MODE)\n"
                                "microcontroller.reset()\n"}, (),
     "The `microcontroller` module was used to boot into safe mode."),
]


@pytest.mark.parametrize("files,args,reason", [f[1:] for f in FAULTS], ids=[f[0] for f in FAULTS])
def test_a_fault_restarts_the_board_once_into_safe_mode_with_its_reason(board, tmp_path, files, args, reason):
    put_files(tmp_path, files)
    b = board(*args)
    b.expect_exact("Auto-reload is off.\r\nRunning in safe mode! Not running saved code.\r\n" + SAFE + reason,
                   timeout=30)
    b.expect_exact("\r\nPress reset to exit safe mode.\r\n\r\n" + WAIT_TEXT)
    assert reboots(b) == 1
    # The REPL works in safe mode (with the default memory sizes), and the
    # safe mode stays for every run until a reset.
    b.send("\r")
    b.expect_exact(">>> ")
    b.send("print(6 * 7)\r")
    b.expect_exact("42\r\n>>> ")
    b.send("\x04")
    b.expect_exact("soft reboot\r\n")
    b.expect_exact(SAFE + reason)
    b.expect_exact(WAIT_TEXT)
    assert "never" not in b.child.before and reboots(b) == 1


def test_a_second_fault_in_safe_mode_stops_the_board_without_a_restart(board, tmp_path):
    put_files(tmp_path, FAULTS[1][1])
    b = board("--ram", "512")
    b.expect_exact(WAIT_TEXT, timeout=30)
    b.send("\r")
    b.expect_exact(">>> ")
    b.send("import microcontroller; microcontroller.enable_interrupts()\r")
    t0 = time.monotonic()
    while "Current safe mode: 9" not in b.log():
        assert time.monotonic() - t0 < 20, b.log()[-2000:]
        time.sleep(0.1)
    log = b.log()
    assert "Already in safe mode\nReason: 5\nCurrent safe mode: 9\n" in log
    time.sleep(1)
    assert reboots(b) == 1


def test_the_run_pin_clears_a_request_that_a_software_reset_keeps(board, tmp_path):
    put_files(tmp_path, {"/code.py": "import microcontroller\n"
                                     "microcontroller.on_next_reset(microcontroller.RunMode.SAFE_MODE)\n"
                                     "print('asked')\n"})
    b = board()
    b.expect_exact("asked\r\n")
    b.expect_exact(WAIT_TEXT)
    # A chip-level reset clears the watchdog's scratch registers: the request
    # is gone and the program runs again (and asks again).
    os.kill(b.child.pid, signal.SIGUSR1)
    b.expect_exact("asked\r\n", timeout=30)
    b.expect_exact(WAIT_TEXT)
    assert "safe mode" not in b.child.before
    # A software reset keeps them.
    b.send("\r")
    b.expect_exact(">>> ")
    b.send("import microcontroller; microcontroller.reset()\r")
    b.expect_exact(SAFE + "The `microcontroller` module was used to boot into safe mode.", timeout=30)
    b.expect_exact(WAIT_TEXT)
    log = b.log()
    assert "watchdog scratch registers cleared" in log and "reboot (warm)" in log


def window_blinks(b):
    """The LED's lit phases before USB came up: those of the reset window."""
    import re
    m = re.search(r"\[\s*([\d.]+)\] sim: usb: device ", b.log())
    assert m, b.log()[-2000:]
    end = float(m.group(1))
    return [t for t, lit in b.led_changes() if lit and t < end]


@pytest.mark.parametrize("delay,blinks", [
    ("0", 0), ("0.5", 2), ("1.0", 4),
    # Outside 0 to 2**32 seconds: the default second.
    ("-1", 4), ("nan", 4), ("inf", 4), ("1e10", 4),
    ("'soon'", 4),  # not a number: reported, and the default applies
])
def test_the_reset_window_lasts_as_the_setting_says(board, tmp_path, delay, blinks):
    put_files(tmp_path, {"/settings.toml": "TAZMEL_SAFE_MODE_DELAY = %s\n" % delay})
    b = board()
    b.expect_exact(WAIT_TEXT, timeout=30)
    on = window_blinks(b)
    assert len(on) == blinks, (delay, on)
    # Lit for the first 125 ms of every 250 ms.
    for k, t in enumerate(on):
        assert abs(t - on[0] - 0.25 * k) < 0.02, on


def test_a_window_longer_than_the_millisecond_count_is_held_at_its_longest(board, tmp_path):
    # 4294968 s is 4294968000 ms, past 2**32: it does not wrap to a short
    # window (704 ms) but stays the longest one, about 49 days.
    put_files(tmp_path, {"/settings.toml": "TAZMEL_SAFE_MODE_DELAY = 4294968\n"})
    b = board()
    time.sleep(3)
    assert "sim: usb: device " not in b.log()
    assert len([1 for _, lit in b.led_changes() if lit]) >= 8
