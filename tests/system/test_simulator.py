"""The simulator program itself: its options and its console on a
pseudo-terminal that a terminal program opens and closes."""
import os
import re
import select
import subprocess
import time
import tty

import pytest

from conftest import TAZMEL, WAIT_TEXT


@pytest.mark.parametrize("args", [
    ["--bogus"],
    ["--ram"],
    ["--ram", "lots"],
    ["--ram", "-5"],
    ["--console", "serial"],
    ["--flash", ""],
])
def test_bad_options_print_usage_and_exit_2(args):
    r = subprocess.run([TAZMEL, *args], capture_output=True, text=True, timeout=10)
    assert r.returncode == 2
    assert "usage: tazmel" in r.stderr


def test_help_lists_the_options():
    r = subprocess.run([TAZMEL, "--help"], capture_output=True, text=True, timeout=10)
    assert r.returncode == 0
    for opt in ("--flash", "--ram", "--console", "--log", "--help"):
        assert opt in r.stdout


def test_a_missing_flash_image_is_created_erased(tmp_path):
    flash = tmp_path / "new.bin"
    p = subprocess.Popen([TAZMEL, "--console", "pty", "--flash", str(flash), "--log", str(tmp_path / "log")],
                         stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    try:
        p.stdout.readline()
        deadline = time.monotonic() + 10
        while (not flash.exists() or flash.stat().st_size < 2 * 1024 * 1024) and time.monotonic() < deadline:
            time.sleep(0.05)
        data = flash.read_bytes()
        assert len(data) == 2 * 1024 * 1024
        assert data[:4096] == b"\xff" * 4096
    finally:
        p.kill()
        p.wait()


def read_until(fd, text, timeout=15):
    buf = b""
    deadline = time.monotonic() + timeout
    while text.encode() not in buf:
        left = deadline - time.monotonic()
        assert left > 0, buf
        r, _, _ = select.select([fd], [], [], left)
        if r:
            chunk = os.read(fd, 4096)
            assert chunk, buf
            buf += chunk
    return buf.decode(errors="replace")


def test_pty_console_prints_the_wait_text_again_after_a_reconnect(tmp_path):
    p = subprocess.Popen([TAZMEL, "--console", "pty", "--flash", str(tmp_path / "f.bin"),
                          "--log", str(tmp_path / "log")],
                         stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    try:
        line = p.stdout.readline()
        m = re.match(r"tazmel: console on (\S+)", line)
        assert m, line
        path = m.group(1)
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        read_until(fd, WAIT_TEXT)
        os.close(fd)
        time.sleep(0.3)  # the board sees the port closed
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        read_until(fd, WAIT_TEXT)
        # Input works over the pty too: a key opens the REPL.
        os.write(fd, b"k")
        read_until(fd, ">>> ")
        os.close(fd)
        log = (tmp_path / "log").read_text()
        assert "cdc_acm_uart0 disconnected" in log
    finally:
        p.kill()
        p.wait()


def test_input_piped_into_a_script_run_arrives_whole(tmp_path):
    # Piped before the program reads, and far more than the console's
    # receive queue holds: nothing is lost.
    prog = tmp_path / "read.py"
    prog.write_text("import sys\ndata = sys.stdin.read(5000)\nprint(len(data), data.count('y'), data[-2:] == 'y\\n')\n")
    text = ("y" * 99 + "\n") * 50
    done = subprocess.run([TAZMEL, "--run", str(prog)], input=text.encode(), capture_output=True, timeout=30)
    assert done.returncode == 0
    assert done.stdout.decode() == "5000 4950 True\n"


def test_the_log_goes_beside_the_flash_image_and_a_script_run_is_quiet(tmp_path):
    flash = tmp_path / "board.bin"
    p = subprocess.Popen([TAZMEL, "--console", "pty", "--flash", str(flash)],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    try:
        assert p.stderr.readline() == "tazmel: kernel log in %s\n" % (tmp_path / "board.log")
        deadline = time.monotonic() + 10
        while "Init heap at" not in ((tmp_path / "board.log").read_text() if (tmp_path / "board.log").exists()
                                     else "") and time.monotonic() < deadline:
            time.sleep(0.05)
        assert "Init heap at" in (tmp_path / "board.log").read_text()
    finally:
        p.kill()
        p.wait()
    prog = tmp_path / "hello.py"
    prog.write_text("print('hi')\n")
    done = subprocess.run([TAZMEL, "--run", str(prog)], capture_output=True, text=True, timeout=30)
    assert (done.returncode, done.stdout, done.stderr) == (0, "hi\n", "")
