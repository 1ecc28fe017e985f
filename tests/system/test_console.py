"""The console under an upload tool's load: many raw pastes and raw-REPL
programs each answered in time, input larger than the heap answered with
MemoryError instead of a reboot, and a hard reset that drops what was
queued before it."""
import os
import re
import signal
import subprocess
import time

import pytest

from conftest import TAZMEL, WAIT_TEXT
from rawrepl import RawRepl, open_console
import soak_raw_repl


def test_many_uploads_are_each_answered_in_time():
    # The long run of the same (thousands of programs) is soak_raw_repl.py.
    soak_raw_repl.soak(TAZMEL, count=300, seed=7, limit=10.0, log=lambda *_: None)


class PtyBoard:
    def __init__(self, tmp_path):
        self.proc = subprocess.Popen([TAZMEL, "--console", "pty", "--flash", str(tmp_path / "flash.bin"),
                                      "--log", str(tmp_path / "kernel.log")],
                                     stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        m = re.match(r"tazmel: console on (\S+)", self.proc.stdout.readline())
        self.fd = open_console(m.group(1))
        self.repl = RawRepl(self.fd, timeout=20)

    def close(self):
        os.close(self.fd)
        self.proc.kill()
        self.proc.wait()


@pytest.fixture
def pty_board(tmp_path):
    b = PtyBoard(tmp_path)
    yield b
    b.close()


def test_a_program_larger_than_the_heap_is_answered_with_memory_error(pty_board):
    repl = pty_board.repl
    repl.read_until(WAIT_TEXT.encode())
    repl.enter()
    big = b"x = 1\n" + b"#" * 400_000 + b"\n"
    out, err = repl.exec_raw(big, chunk=4096)
    assert out == b""
    assert err.startswith(b"MemoryError:"), err
    # The board stays in this raw REPL run: no reboot, the next program runs.
    out, err = repl.exec_raw("print(6 * 7)")
    assert (out, err) == (b"42\r\n", b"")
    out, err = repl.exec_paste("print('after')")
    assert (out, err) == (b"after\r\n", b"")
    assert b"soft reboot" not in repl.pending


def test_a_paste_larger_than_the_heap_is_reported_and_dropped(pty_board):
    repl = pty_board.repl
    repl.read_until(WAIT_TEXT.encode())
    repl.write(b"\r")
    repl.read_until(b">>> ")
    repl.write(b"\x05")
    repl.read_until(b"=== ")
    line = b"y = 2  # " + b"z" * 1000 + b"\r"
    text = b""
    for _ in range(400):
        repl.write(line)
        text += repl.read_until(b"\r\n=== ")  # the echo, read as a terminal would
    repl.write(b"print('pasted')\r\x04")
    text += repl.read_until(b">>> ", timeout=60)
    assert b"MemoryError:" in text
    assert b"pasted\r\n" not in text.split(b"MemoryError:")[1]
    repl.write(b"print(1 + 1)\r")
    assert b"2\r\n" in repl.read_until(b">>> ")
    assert b"soft reboot" not in text


def test_a_hard_reset_drops_the_bytes_queued_before_it(pty_board):
    repl = pty_board.repl
    # A program that reads nothing: whatever is typed meanwhile waits.
    repl.read_until(WAIT_TEXT.encode())
    repl.enter()
    repl.leave()
    repl.write(b"while True: pass\r\r")
    repl.read_until(b"... \r\n")
    time.sleep(0.3)
    # More than the board's queues hold, and a program behind it.
    repl.write(b"\rprint(12345 * 2)\r" * 40)
    time.sleep(0.5)
    pty_board.proc.send_signal(signal.SIGUSR1)
    repl.read_until(WAIT_TEXT.encode(), timeout=30)
    time.sleep(1.0)
    repl.write(b"\r")
    text = repl.read_until(b">>> ")
    repl.write(b"print('alive')\r")
    text += repl.read_until(b"alive\r\n>>> ")
    assert b"24690" not in text + repl.pending
