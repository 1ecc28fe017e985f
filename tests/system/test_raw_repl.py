"""The raw REPL as a host tool uses it over the board's serial device: plain
runs and raw paste with its flow-control window, output and errors kept
apart, a refused paste, compile errors that must not leave pasted text
behind, Ctrl-C, a 64 KB program, and leaving for the friendly REPL."""
import os
import re
import subprocess

import pytest

from conftest import BANNER, TAZMEL, WAIT_TEXT
from rawrepl import RawRepl, open_console


@pytest.fixture(scope="module")
def device(tmp_path_factory):
    tmp = tmp_path_factory.mktemp("raw")
    p = subprocess.Popen([TAZMEL, "--console", "pty", "--flash", str(tmp / "flash.bin"),
                          "--log", str(tmp / "kernel.log")],
                         stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    try:
        m = re.match(r"tazmel: console on (\S+)", p.stdout.readline())
        assert m
        fd = open_console(m.group(1))
        client = RawRepl(fd)
        client.read_until(WAIT_TEXT.encode())
        yield client
        os.close(fd)
    finally:
        p.kill()
        p.wait()


@pytest.fixture
def raw(device):
    device.enter()
    yield device
    device.leave()
    device.read_until(b">>> ")


def test_plain_and_pasted_runs_give_output_and_errors_apart(raw):
    prog = "print('a')\nprint(6 * 7)\n"
    assert raw.exec_raw(prog) == (b"a\r\n42\r\n", b"")
    assert raw.exec_paste(prog) == (b"a\r\n42\r\n", b"")
    failing = "print('before')\nx = {}\nx['missing']\n"
    for run in (raw.exec_raw, raw.exec_paste):
        out, err = run(failing)
        assert out == b"before\r\n"
        assert err == (b"Traceback (most recent call last):\r\n"
                       b'  File "<stdin>", line 3, in <module>\r\n'
                       b"KeyError: missing\r\n")
    # Definitions stay for the next run of the same raw REPL.
    raw.exec_raw("def tripled(n):\n    return 3 * n\n")
    assert raw.exec_paste("print(tripled(5))") == (b"15\r\n", b"")


def test_raw_paste_grants_a_window_at_a_time(raw):
    # Sizes around whole windows: the end byte right after a full window must
    # not be lost.
    for size in (1, 127, 128, 129, 255, 256, 257, 1000):
        prog = b"#" * (size - 1) + b"\n"
        assert raw.exec_paste(prog) == (b"", b""), size
        assert raw.window == 128
        # One grant comes with the start, one more after every window's bytes.
        assert raw.grants == 1 + size // 128, size


def test_raw_paste_is_refused_for_an_unknown_mode(raw):
    raw.write(b"\x05B\x01")
    assert raw.read_exact(3) == b"R\x00>"
    assert raw.exec_raw("print('still here')") == (b"still here\r\n", b"")


def test_a_compile_error_in_a_long_paste_drains_the_rest(raw):
    # The error is on the first line; the rest must not run as raw-REPL input.
    lines = ["1 +* 2"] + ["print('must not run %d')" % i for i in range(200)]
    out, err = raw.exec_paste("\n".join(lines) + "\n")
    assert out == b""
    assert b"SyntaxError: invalid syntax" in err
    assert raw.exec_raw("print('in step')") == (b"in step\r\n", b"")


def test_ctrl_c_stops_a_running_program_and_a_paste(raw):
    raw.write(b"print('looping')\nwhile True:\n    pass\n\x04")
    assert raw.read_exact(2) == b"OK"
    assert raw.read_until(b"looping\r\n") == b""
    raw.interrupt()
    out, err = raw._collect()
    assert out == b""
    assert err.endswith(b"KeyboardInterrupt: \r\n")
    # Ctrl-C while a paste comes in ends the compile with KeyboardInterrupt.
    raw.write(b"\x05A\x01")
    assert raw.read_exact(5) == b"R\x01\x80\x00\x01"
    raw.write(b"print('never')\n\x03")
    assert raw.read_exact(1) == b"\x04"
    out, err = raw._collect()
    assert out == b""
    assert err == b"KeyboardInterrupt: \r\n"
    assert raw.exec_paste("print(1)") == (b"1\r\n", b"")


def test_64_kb_program_through_raw_paste(raw):
    lines = ["total = 0"]
    expected = 0
    i = 0
    while sum(len(l) + 1 for l in lines) < 64 * 1024:
        lines.append("total += %d  # %s" % (i, "pad " * 20))
        expected += i
        i += 1
    lines.append("print(total, %d)" % i)
    prog = ("\n".join(lines) + "\n").encode()
    assert len(prog) >= 64 * 1024
    out, err = raw.exec_paste(prog)
    assert err == b""
    assert out == b"%d %d\r\n" % (expected, i)
    assert raw.grants == 1 + len(prog) // raw.window


def test_plain_run_of_a_few_kilobytes(raw):
    prog = "".join("v%d = %d\n" % (i, i) for i in range(300)) + "print(v0 + v299)\n"
    assert len(prog) > 2048
    assert raw.exec_raw(prog) == (b"299\r\n", b"")


def test_soft_reset_in_the_raw_repl_and_leaving_it(device):
    device.enter()
    device.exec_raw("kept = 1")
    # Ctrl-D on an empty buffer: a soft reset into a new raw REPL run.
    device.write(b"\x04")
    assert device.read_until(b"soft reboot\r\n") == b"OK\r\n"
    device.read_until(b"raw REPL; CTRL-B to exit\r\n>")
    out, err = device.exec_raw("print(kept)")
    assert b"NameError" in err
    # Ctrl-A on a filled buffer starts over with the banner.
    device.write(b"print('dropped')\x01")
    device.read_until(b"raw REPL; CTRL-B to exit\r\n>")
    assert device.exec_raw("print('fresh')") == (b"fresh\r\n", b"")
    # Ctrl-B: back to the friendly REPL.
    device.write(b"\x02")
    assert device.read_until(b">>> ").endswith(b"\r\n" + BANNER.encode() + b"\r\n")

