"""Shared fixtures: a simulated board started as a user would start it."""
import os
import re
import sys
import time

import pexpect
import pytest

TAZMEL = os.environ.get("TAZMEL") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "tazmel")

WAIT_TEXT = "Press any key to enter the REPL. Use CTRL-D to reload.\r\n"
BANNER = "Brevorn Tazmel 10.3.0-alpha.4 on 2026-07-23; Raspberry Pi Pico with rp2040"


class Board:
    """One simulator process with its console on a pseudo-terminal."""

    def __init__(self, tmp_path, extra_args=(), timeout=20):
        self.log_path = tmp_path / "kernel.log"
        self.flash_path = tmp_path / "flash.bin"
        args = ["--log", str(self.log_path), "--flash", str(self.flash_path), *extra_args]
        self.started = time.monotonic()
        self.child = pexpect.spawn(TAZMEL, args, encoding="utf-8", codec_errors="replace",
                                   timeout=timeout, dimensions=(24, 200))

    def expect_exact(self, text, timeout=-1):
        return self.child.expect_exact(text, timeout=timeout)

    def send(self, text):
        self.child.send(text)

    def log(self):
        try:
            return self.log_path.read_text()
        except FileNotFoundError:
            return ""

    def led_changes(self):
        """(time in seconds, lit) for every LED change, short glitches dropped."""
        changes = [(float(t), state == "on") for t, state in
                   re.findall(r"\[\s*([\d.]+)\] sim: gpio0 25 \(LED\) (on|off)", self.log())]
        # Setting up the LED pin drives it high for an instant before the colour
        # is applied; a change undone within 2 ms is not something anyone sees.
        settled = []
        for t, lit in changes:
            if settled and t - settled[-1][0] < 0.002:
                settled.pop()
                if settled and settled[-1][1] == lit:
                    continue
            if settled and settled[-1][1] == lit:
                continue
            settled.append((t, lit))
        return settled

    def close(self):
        if self.child.isalive():
            self.child.terminate(force=True)


@pytest.fixture
def board(tmp_path):
    boards = []

    def start(*extra_args, **kw):
        b = Board(tmp_path, extra_args, **kw)
        boards.append(b)
        return b

    yield start
    for b in boards:
        b.close()
