"""The run loop seen on the console: the main program's run, the wait, a key
entering the REPL, Ctrl-D reloading, and the LED pattern after a run."""
import os
import signal
import time
import termios

import pexpect

from conftest import BANNER, WAIT_TEXT


def test_boot_runs_the_main_program_then_waits(board):
    b = board()
    b.expect_exact("code.py output:\r\n")
    b.expect_exact("\r\nCode done running.\r\n")
    b.expect_exact("Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n")
    b.expect_exact("\r\n" + WAIT_TEXT)


def test_the_heading_follows_an_erase_line_sequence(board):
    b = board()
    b.expect_exact("code.py output:")
    assert b.child.before.endswith("\x1b[2K\x1b[0G")


def test_a_key_enters_the_repl_and_ctrl_d_reloads(board):
    b = board()
    b.expect_exact(WAIT_TEXT)
    b.send("x")  # swallowed: it only opens the REPL
    b.expect_exact("\r\n" + BANNER + "\r\n")
    b.expect_exact(">>> ")
    b.send("'abc'\r")
    b.expect_exact("'abc'\r\n'abc'\r\n>>> ")
    b.send("\x04")
    b.expect_exact("soft reboot\r\n")
    b.expect_exact("code.py output:\r\n")
    b.expect_exact(WAIT_TEXT)


def test_ctrl_d_during_the_wait_runs_the_program_again(board):
    b = board()
    b.expect_exact(WAIT_TEXT)
    b.send("\x04")
    b.expect_exact("soft reboot\r\n")
    b.expect_exact("code.py output:\r\n")
    b.expect_exact("\r\nCode done running.\r\n")
    b.expect_exact(WAIT_TEXT)


def test_raw_repl_placeholder_soft_reboots_into_a_new_raw_repl(board):
    b = board()
    b.expect_exact(WAIT_TEXT)
    b.send("x")
    b.expect_exact(">>> ")
    b.send("\x01")
    b.expect_exact("raw REPL; CTRL-B to exit\r\n>")
    b.send("\x04")
    # A soft reset in raw mode does not run the main program.
    b.expect_exact("OK\r\n")
    b.expect_exact("soft reboot\r\n")
    b.expect_exact("raw REPL; CTRL-B to exit\r\n>")
    b.send("\x02")
    b.expect_exact(BANNER)


def test_led_blinks_green_once_per_burst_after_a_normal_end(board):
    b = board()
    b.expect_exact(WAIT_TEXT)
    # The pattern starts with the wait: a 100 ms flash, then dark until the
    # next burst 400 + 5000 ms later. Wait for three flashes.
    time.sleep(11.5)
    changes = b.led_changes()
    flashes = [(on, off) for (on, lit), (off, _) in zip(changes, changes[1:]) if lit]
    assert len(flashes) >= 3, changes
    last = flashes[-3:]
    for on, off in last:
        assert 0.09 <= off - on <= 0.13, (on, off, changes)
    for (a, _), (b2, _) in zip(last, last[1:]):
        assert 5.35 <= b2 - a <= 5.5, (a, b2, changes)


def test_terminal_is_restored_when_the_simulator_is_killed(board):
    b = board()
    b.expect_exact(WAIT_TEXT)
    # The simulator switched the terminal to raw mode.
    assert not termios.tcgetattr(b.child.child_fd)[3] & termios.ICANON
    b.child.kill(15)
    b.child.expect(pexpect.EOF)
    assert termios.tcgetattr(b.child.child_fd)[3] & termios.ICANON


def test_ctrl_close_bracket_leaves_and_restores_the_terminal(board):
    b = board()
    b.expect_exact(WAIT_TEXT)
    b.send("\x1d")
    b.child.expect(pexpect.EOF)
    b.child.close()
    assert b.child.exitstatus == 0


def test_a_key_in_the_dark_phase_of_the_wait_is_seen_at_once(board):
    b = board()
    b.expect_exact(WAIT_TEXT)
    # The LED's next change is about 5 s away now; the key must not wait for it.
    time.sleep(0.5)
    sent = time.monotonic()
    b.send("x")
    b.expect_exact(BANNER, timeout=1.5)
    assert time.monotonic() - sent < 1.0


def test_reset_pin_restarts_the_firmware_in_the_same_process_with_fresh_state(board):
    b = board()
    b.expect_exact(WAIT_TEXT)
    b.send("\x04")  # a soft reboot first, so the run loop is past its first run
    b.expect_exact("soft reboot\r\n")
    b.expect_exact(WAIT_TEXT)
    pid = b.child.pid
    os.kill(pid, signal.SIGUSR1)
    b.expect_exact("code.py output:\r\n")
    # A fresh start: its first run has no "soft reboot" before it.
    assert "soft reboot" not in b.child.before
    b.expect_exact(WAIT_TEXT)
    assert b.child.pid == pid and b.child.isalive()
    log = b.log()
    assert "RUN pin pulled low" in log and "reboot (cold)" in log
    # The kernel log continues in the same file.
    assert log.count("Init heap at") == 2


def test_the_last_programs_traceback_outlives_repl_runs(board, tmp_path):
    # The program on the drive fails; the REPL that follows (and a REPL
    # error of its own) still sees the program's traceback text.
    import subprocess
    from conftest import TAZMEL
    flash = tmp_path / "flash.bin"
    prog = tmp_path / "setup.py"
    prog.write_text("with open('/code.py', 'w') as f:\n"
                    "    f.write('print(\"about to fail\")\\ndef f():\\n    raise ValueError(\"bad value\")\\nf()\\n')\n")
    subprocess.run([TAZMEL, "--flash", str(flash), "--log", str(tmp_path / "setup.log"), "--run", str(prog)],
                   stdin=subprocess.DEVNULL, check=True, timeout=30, capture_output=True)
    b = board()
    b.expect_exact("about to fail\r\n")
    b.expect_exact("ValueError: bad value\r\n")
    b.expect_exact(WAIT_TEXT)
    b.send("x")
    b.expect_exact(">>> ")
    b.send("1/0\r")
    b.expect_exact("ZeroDivisionError")
    b.expect_exact(">>> ")
    b.send("import supervisor; print(supervisor.get_previous_traceback())\r")
    b.expect_exact('File "code.py", line 3, in f\r\n')
    b.expect_exact("ValueError: bad value\r\n")
    b.expect_exact(">>> ")


def test_a_program_that_ends_with_interrupts_off_leaves_the_next_run_working(board, tmp_path):
    import subprocess
    from conftest import TAZMEL
    prog = tmp_path / "setup.py"
    prog.write_text("open('/code.py', 'w').write('import microcontroller\\n"
                    "microcontroller.disable_interrupts()\\nmicrocontroller.disable_interrupts()\\n"
                    "print(\"switched off\")\\n')\n")
    subprocess.run([TAZMEL, "--flash", str(tmp_path / "flash.bin"), "--run", str(prog)],
                   stdin=subprocess.DEVNULL, check=True, timeout=30, capture_output=True)
    b = board()
    b.expect_exact("switched off\r\n")
    b.expect_exact(WAIT_TEXT)
    # The key reaches the board: the run's end switched interrupts back on.
    b.send("\r")
    b.expect_exact(BANNER)
    b.expect_exact(">>> ")
    b.send("import microcontroller\r")
    b.expect_exact(">>> ")
    # Nothing of the program's two levels is left: the REPL's own pair
    # balances, and one more enable is the unmatched one.
    b.send("microcontroller.disable_interrupts(); microcontroller.enable_interrupts(); print('balanced')\r")
    b.expect_exact("balanced\r\n>>> ")
    b.send("microcontroller.enable_interrupts()\r")
    b.expect_exact("Interrupt error.", timeout=30)
