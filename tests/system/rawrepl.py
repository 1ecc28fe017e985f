"""A raw-REPL client, talking to the board the way an editor or an upload
tool does over its serial device: enter the raw REPL, run code as a whole or
through raw paste within the flow-control windows the board grants, collect
the program's output and its error output, and leave again."""
import os
import select
import time

RAW_BANNER = b"raw REPL; CTRL-B to exit\r\n>"


class RawReplError(Exception):
    pass


class RawRepl:
    def __init__(self, fd, timeout=20):
        self.fd = fd
        self.timeout = timeout
        self.pending = b""
        # The last raw paste's window size and the grants received for it;
        # this client never sends beyond what was granted.
        self.window = 0
        self.grants = 0

    # ---- bytes ----

    def write(self, data):
        while data:
            n = os.write(self.fd, data)
            data = data[n:]

    def _fill(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            raise RawReplError("timeout; received so far: %r" % self.pending[-300:])
        r, _, _ = select.select([self.fd], [], [], left)
        if r:
            chunk = os.read(self.fd, 4096)
            if not chunk:
                raise RawReplError("the board closed the line")
            self.pending += chunk

    def read_until(self, marker, timeout=None):
        """The bytes before `marker`; the marker itself is consumed."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while marker not in self.pending:
            self._fill(deadline)
        data, _, self.pending = self.pending.partition(marker)
        return data

    def read_exact(self, n, timeout=None):
        deadline = time.monotonic() + (timeout or self.timeout)
        while len(self.pending) < n:
            self._fill(deadline)
        data, self.pending = self.pending[:n], self.pending[n:]
        return data

    def _byte_ready(self):
        if self.pending:
            return True
        r, _, _ = select.select([self.fd], [], [], 0)
        return bool(r)

    # ---- the protocol ----

    def enter(self):
        # Enter (or a key that leaves the post-run wait), Ctrl-C twice to stop
        # whatever runs, then Ctrl-A.
        self.write(b"\r\x03\x03")
        time.sleep(0.2)
        self.write(b"\x01")
        self.read_until(RAW_BANNER)
        self.pending = b""

    def leave(self):
        self.write(b"\x02")
        self.read_until(b"\r\n")

    def _collect(self):
        out = self.read_until(b"\x04")
        err = self.read_until(b"\x04")
        self.read_until(b">")
        return out, err

    def exec_raw(self, code, chunk=None, pause=0.0):
        """Runs code sent as a whole; returns (output, error output). The raw
        REPL has no flow control of its own; the USB channel holds back what
        the board has no room for. A host may still send in paced chunks."""
        if isinstance(code, str):
            code = code.encode()
        chunk = chunk or max(len(code), 1)
        for i in range(0, len(code), chunk):
            self.write(code[i:i + chunk])
            if pause:
                time.sleep(pause)
        self.write(b"\x04")
        ok = self.read_exact(2)
        if ok != b"OK":
            raise RawReplError("expected OK, got %r" % (ok + self.pending))
        return self._collect()

    def exec_paste(self, code):
        """Runs code through raw paste; returns (output, error output)."""
        if isinstance(code, str):
            code = code.encode()
        self.write(b"\x05A\x01")
        answer = self.read_exact(2)
        if answer == b"R\x00":
            raise RawReplError("raw paste refused")
        if answer != b"R\x01":
            raise RawReplError("unexpected answer to raw paste: %r" % answer)
        self.window = int.from_bytes(self.read_exact(2), "little")
        self.grants = 0
        credit = 0
        sent = 0
        ended_early = False
        while sent < len(code):
            # Take every grant that has arrived; wait for one when out of credit.
            while credit == 0 or self._byte_ready():
                b = self.read_exact(1)
                if b == b"\x01":
                    credit += self.window
                    self.grants += 1
                elif b == b"\x04":
                    ended_early = True  # the board stopped reading (a compile error)
                    break
                else:
                    raise RawReplError("unexpected byte during raw paste: %r" % b)
            if ended_early:
                break
            n = min(credit, len(code) - sent, 256)
            self.write(code[sent:sent + n])
            sent += n
            credit -= n
        self.write(b"\x04")
        if not ended_early:
            # Further grants may come before the board confirms the end.
            while True:
                b = self.read_exact(1)
                if b == b"\x04":
                    break
                if b != b"\x01":
                    raise RawReplError("unexpected byte at the end of raw paste: %r" % b)
                self.grants += 1
        return self._collect()

    def interrupt(self):
        self.write(b"\x03")


def open_console(path):
    """Opens the board's serial device in raw mode, as a terminal program would."""
    import tty
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    return fd
