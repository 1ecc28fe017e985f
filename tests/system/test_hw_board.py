"""The wired board seen from outside: the status LED's changes in the kernel
log, the control socket, and a program driving pins while it is talked to."""
import os
import re
import socket
import subprocess
import time

from conftest import TAZMEL, WAIT_TEXT


def raw_led_changes(log):
    return [(float(t), s) for t, s in re.findall(r"\[\s*([\d.]+)\] sim: gpio0 25 \(LED\) (on|off)", log)]


def test_status_led_never_flashes_while_it_is_set_up(board):
    b = board()
    b.expect_exact(WAIT_TEXT)
    time.sleep(0.3)                   # past the first flash
    b.send("\r")                      # into the REPL and out again: the LED is set up each time
    b.expect_exact(">>> ")
    b.send("\x04")
    b.expect_exact(WAIT_TEXT)
    time.sleep(0.8)
    changes = raw_led_changes(b.log())
    assert any(s == "on" for _, s in changes), changes
    # Setting the pin up used to light it for an instant before the colour
    # applied: two changes within one tick of the log's clock.
    for (t1, s1), (t2, s2) in zip(changes, changes[1:]):
        assert s1 != s2, changes
        assert t2 - t1 > 0.00005, ("a flash of %.4f s" % (t2 - t1), changes)
