"""The two USB serial channels as the host sees them: the data channel that
boot.py enables appears as a second serial device, carries binary data both
ways (0x03 included, which only the console takes as Ctrl-C), and runs beside
a raw-REPL client on the console without a byte crossing over."""
import os
import re
import select
import subprocess
import threading
import time

from conftest import TAZMEL, WAIT_TEXT
from rawrepl import RawRepl, open_console

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")
DATA_BOOT = "import usb_cdc\nusb_cdc.enable(console=True, data=True)\nprint(usb_cdc.console, usb_cdc.data)\n"


def put_files(tmp_path, files):
    """Writes files onto the drive of tmp_path/flash.bin with a --run program."""
    setup = tmp_path / "setup.py"
    setup.write_text("".join("open(%r, 'w').write(%r)\n" % (name, text) for name, text in files.items()))
    r = subprocess.run([TAZMEL, "--flash", str(tmp_path / "flash.bin"), "--run", str(setup)],
                       capture_output=True, timeout=60)
    assert r.returncode == 0, r


class CdcBoard:
    def __init__(self, tmp_path, *extra):
        self.log_path = tmp_path / "kernel.log"
        self.proc = subprocess.Popen([TAZMEL, "--console", "pty", "--flash", str(tmp_path / "flash.bin"),
                                      "--log", str(self.log_path), *extra],
                                     stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        m = re.match(r"tazmel: console on (\S+)", self.proc.stdout.readline())
        self.fd = open_console(m.group(1))
        self.repl = RawRepl(self.fd, timeout=20)
        self.data_fd = None

    def open_data(self):
        line = self.proc.stdout.readline()
        m = re.match(r"tazmel: data channel on (\S+)", line)
        assert m, line
        self.data_path = m.group(1)
        self.data_fd = open_console(self.data_path)
        return self.data_fd

    def close(self):
        os.close(self.fd)
        if self.data_fd is not None:
            os.close(self.data_fd)
        self.proc.kill()
        self.proc.wait()


def read_n(fd, n, timeout=20):
    data = b""
    deadline = time.monotonic() + timeout
    while len(data) < n:
        left = deadline - time.monotonic()
        assert left > 0, "only %d of %d bytes: %r" % (len(data), n, data[-60:])
        r, _, _ = select.select([fd], [], [], left)
        if r:
            data += os.read(fd, n - len(data))
    return data


def test_the_example_echoes_binary_data_and_only_the_console_takes_ctrl_c(tmp_path):
    put_files(tmp_path, {"/boot.py": open(os.path.join(EXAMPLES, "data_echo_boot.py")).read(),
                         "/code.py": open(os.path.join(EXAMPLES, "data_echo.py")).read()})
    b = CdcBoard(tmp_path)
    try:
        fd = b.open_data()
        b.repl.read_until(b"Echoing on the data channel; Ctrl-C here stops.\r\n")
        # Every byte value, Ctrl-C (0x03) and the REPL's other control bytes
        # among them, several times over.
        payload = bytes(range(256)) * 8 + b"\x03" * 64
        for i in range(0, len(payload), 100):
            os.write(fd, payload[i:i + 100])
        assert read_n(fd, len(payload)) == payload
        # The program reports on the console as it goes, and nothing stopped it.
        b.repl.read_until(b" bytes echoed\r\n")
        time.sleep(0.3)
        assert b"KeyboardInterrupt" not in b.repl.pending
        # The program still echoes, and Ctrl-C on the console stops it.
        os.write(fd, b"still here")
        assert read_n(fd, 10) == b"still here"
        b.repl.interrupt()
        tail = b.repl.read_until(WAIT_TEXT.encode())
        assert b"KeyboardInterrupt" in tail, tail
    finally:
        b.close()
    log = b.log_path.read_text()
    assert "usb: data channel (cdc_acm_1) on " + b.data_path in log
    assert "functions: cdc_acm_0 cdc_acm_1 msc_0" in log


SIDE_BY_SIDE = """\
import usb_cdc
d = usb_cdc.data
d.timeout = 5
n = 0
while n < %d:
    chunk = d.read(min(%d - n, max(1, d.in_waiting)))
    if not chunk:
        raise RuntimeError('the data stopped at %%d' %% n)
    d.write(chunk)
    n += len(chunk)
    print('at', n)
print('done')
"""


def test_a_raw_repl_client_and_a_data_echo_run_side_by_side(tmp_path):
    put_files(tmp_path, {"/boot.py": DATA_BOOT, "/code.py": "print('idle')\n"})
    b = CdcBoard(tmp_path)
    try:
        fd = b.open_data()
        b.repl.read_until(WAIT_TEXT.encode())
        b.repl.enter()
        # The console's raw-REPL bytes (Ctrl-A to Ctrl-E, the raw paste's
        # window grants) go on the data channel too, and console-like text.
        pattern = bytes(range(256)) + b"raw REPL; CTRL-B to exit\r\n>OK\x04\x04>"
        total = 24 * len(pattern)
        payload = (pattern * 24)[:total]
        echoed = []

        def host_side():
            time.sleep(0.5)  # the program is uploaded and starts meanwhile
            for i in range(0, total, 97):
                os.write(fd, payload[i:i + 97])
                time.sleep(0.002)
            echoed.append(read_n(fd, total, timeout=30))

        t = threading.Thread(target=host_side)
        t.start()
        out, err = b.repl.exec_paste(SIDE_BY_SIDE % (total, total))
        t.join(40)
        assert err == b""
        lines = out.decode().split("\r\n")
        assert lines[-2:] == ["done", ""], out[-200:]
        counts = [int(line.split()[1]) for line in lines[:-2]]
        assert all(line.startswith("at ") for line in lines[:-2])
        assert counts == sorted(counts) and counts[-1] == total
        assert echoed == [payload]
        # Nothing of the console came on the data channel afterwards either.
        r, _, _ = select.select([fd], [], [], 0.2)
        assert not r
        # The raw REPL goes on as before; the data channel still answers.
        assert b.repl.exec_raw("print(6 * 7)") == (b"42\r\n", b"")
        out, err = b.repl.exec_raw("import usb_cdc\nprint(usb_cdc.data.in_waiting)")
        assert (out, err) == (b"0\r\n", b"")
        # While boot.py ran, USB was not up yet: neither channel existed.
        out, err = b.repl.exec_raw("print(open('/boot_out.txt').read())")
        assert b"boot.py output:\r\nNone None\r\n" in out, out
    finally:
        b.close()


STUCK = """\
import usb_cdc
d = usb_cdc.data
while usb_cdc.data.in_waiting == 0:
    pass
d.read(1)
d.write_timeout = 0.2
print('took', d.write(bytes(60000)), 'of 60000')
d.write_timeout = None
print('writing until stopped')
d.write(bytes(60000))
"""


def test_a_data_channel_the_host_does_not_read_holds_writes_back(tmp_path):
    # A full channel waits as a USB endpoint does: the write timeout ends the
    # write with the count taken, and Ctrl-C on the console ends one without.
    put_files(tmp_path, {"/boot.py": DATA_BOOT, "/code.py": STUCK})
    b = CdcBoard(tmp_path)
    try:
        fd = b.open_data()
        b.repl.read_until(b"code.py output:\r\n")
        os.write(fd, b"!")  # the host is there, and then reads nothing
        took = b.repl.read_until(b" of 60000\r\n")
        n = int(took.split(b"took ")[-1])
        assert 0 < n < 60000
        b.repl.read_until(b"writing until stopped\r\n")
        time.sleep(0.3)
        b.repl.interrupt()
        tail = b.repl.read_until(WAIT_TEXT.encode())
        assert b"KeyboardInterrupt" in tail, tail
    finally:
        b.close()


def test_without_the_console_channel_the_host_gets_only_the_data_channel(tmp_path):
    put_files(tmp_path, {"/boot.py": "import usb_cdc\nusb_cdc.enable(console=False, data=True)\n",
                         "/code.py": "import usb_cdc\nprint('on no console')\nusb_cdc.data.read(1)\n"
                                     "usb_cdc.data.write(b'console is %r\\n' % (usb_cdc.console,))\n"})
    b = CdcBoard(tmp_path)
    try:
        fd = b.open_data()
        os.write(fd, b"?")
        line = b""
        while not line.endswith(b"\n"):
            line += read_n(fd, 1)
        assert line == b"console is None\n"
        time.sleep(0.5)
        r, _, _ = select.select([b.fd], [], [], 0)
        assert not r, os.read(b.fd, 1000)
    finally:
        b.close()
    assert "functions: cdc_acm_1 msc_0" in b.log_path.read_text()


TITLE = b"\x1b]0;\xf0\x9f\x90\x8d%s | 10.3.0-alpha.4\x1b\\"


def test_the_status_line_is_the_terminal_title_and_can_be_switched_off(tmp_path):
    put_files(tmp_path, {"/code.py": "import supervisor\nprint('first')\n"
                                     "supervisor.status_bar.console = False\nprint('second')\n"})
    b = CdcBoard(tmp_path)
    try:
        text = b.repl.read_until(b"second\r\n")
        # While code.py runs its name is the title; switching the title off
        # first clears the one shown.
        assert TITLE % b"code.py" + b"first\r\n\x1b]0;\x1b\\" in text, text
        b.repl.read_until(WAIT_TEXT.encode())
        b.repl.write(b"\r")
        text = b.repl.read_until(b">>> ")
        assert b"\x1b]0;" not in text
        b.repl.write(b"import supervisor; supervisor.status_bar.console = True\r")
        b.repl.read_until(TITLE % b"REPL")
    finally:
        b.close()


SHRINKING = """import usb_cdc
buf = bytearray(b'hello world\\n' * 10)
class Count:
    def __index__(self):
        buf[:] = b''
        global others
        others = [bytearray(b'Z' * 12) for i in range(100)]
        return 100
    __int__ = __index__
usb_cdc.data.read(1)
n = usb_cdc.data.write(buf, Count())
usb_cdc.data.write(b'wrote %d\\n' % n)
"""


def test_a_write_whose_count_empties_the_buffer_sends_nothing_of_freed_memory(tmp_path):
    # write(buf, n) converts n before it takes the buffer: an __index__ that
    # empties the buffer leaves nothing to send.
    put_files(tmp_path, {"/boot.py": DATA_BOOT, "/code.py": SHRINKING})
    b = CdcBoard(tmp_path)
    try:
        fd = b.open_data()
        os.write(fd, b"?")
        line = b""
        while not line.endswith(b"\n"):
            line += read_n(fd, 1)
        assert line == b"wrote 0\n"
    finally:
        b.close()
