#!/usr/bin/env python3
"""The terminal's screen against pyte's VT100 emulator.

usage: test_terminal_pyte.py TERMINAL_SCREEN

Random byte streams made only of what the console terminal handles (printable
ASCII, CR, LF, backspace, cursor left, cursor position, erase in line, erase
in display) go through the firmware's terminal (the terminal_screen helper)
and through pyte; the visible cells and the cursor must agree after each.

The console terminal differs from a VT100 on purpose in these points; the
model below feeds pyte the VT100 equivalent of each:
1. It starts with the cursor on the bottom row; every stream therefore
   begins with ESC [ 2 J ESC [ H, which homes both to the top left.
2. Writing the last column wraps at once (no pending wrap): the cursor moves
   to the start of the next row, scrolling at the bottom. pyte gets CR LF
   after a character that fills a row.
3. A line feed on the bottom row also returns to column 0 (it scrolls and
   starts the new row); elsewhere it keeps the column. pyte gets CR LF for a
   line feed on its bottom row.
4. ESC [ 2 J also homes the cursor (a VT100 leaves it): pyte gets ESC [ H.
5. ESC [ D and ESC [ 0 D move nothing (a VT100 moves one cell): pyte gets
   nothing for them.
Tabs are left out: the terminal writes four spaces, a VT100 moves to the
next multiple of 8.
"""
import random
import subprocess
import sys

try:
    import pyte
except ImportError:
    sys.exit("test_terminal_pyte.py: python3-pyte is missing (tools/dev installs it)")

SIZES = [(10, 4), (53, 19), (7, 2), (21, 4)]


def tokens(rng, w, h):
    """One stream as (bytes for the terminal, bytes for pyte's VT100) pieces."""
    out = [(b"\033[2J\033[H", b"\033[2J\033[H")]
    for _ in range(rng.randint(1, 80)):
        kind = rng.random()
        if kind < 0.45:
            text = bytes(rng.randint(0x20, 0x7E) for _ in range(rng.randint(1, 2 * w)))
            out.extend((bytes([c]), "print") for c in text)
        elif kind < 0.55:
            out.append((b"\r", b"\r"))
        elif kind < 0.67:
            out.append((b"\n", "lf"))
        elif kind < 0.72:
            out.append((b"\r\n", None))
        elif kind < 0.77:
            out.append((b"\b", b"\b"))
        elif kind < 0.83:
            n = rng.choice([None, 0, 1, 2, 5, 99])
            seq = b"\033[D" if n is None else b"\033[%dD" % n
            out.append((seq, seq if n else b""))
        elif kind < 0.91:
            r = rng.choice([None, 0, 1, rng.randint(1, h), h + 3])
            c = rng.choice([None, 0, 1, rng.randint(1, w), w + 7])
            if r is None and c is None:
                seq = b"\033[H"
            elif c is None:
                seq = b"\033[%dH" % r
            else:
                seq = b"\033[%s;%dH" % (b"" if r is None else b"%d" % r, c)
            out.append((seq, seq))
        elif kind < 0.97:
            out.append((b"\033[K", b"\033[K"))
        else:
            out.append((b"\033[2J", b"\033[2J\033[H"))
    return out


def pyte_screen(pieces, w, h):
    screen = pyte.Screen(w, h)
    stream = pyte.ByteStream(screen)

    def feed(b):
        stream.feed(b)

    for ours, theirs in pieces:
        if ours == b"\r\n":
            feed(b"\r")
            theirs = "lf"
        if theirs == "print":
            feed(ours)
            if screen.cursor.x >= w:
                feed(b"\r")
                feed(b"\r\n" if screen.cursor.y == h - 1 else b"\n")
        elif theirs == "lf":
            feed(b"\r\n" if screen.cursor.y == h - 1 else b"\n")
        else:
            feed(theirs)
    rows = [line.ljust(w)[:w] for line in screen.display]
    return rows + ["cursor %d %d" % (screen.cursor.x, screen.cursor.y)]


def main():
    helper = sys.argv[1]
    rng = random.Random(18)
    streams = []
    for i in range(400):
        w, h = SIZES[i % len(SIZES)]
        streams.append((w, h, tokens(rng, w, h)))
    feed = bytearray()
    for w, h, pieces in streams:
        data = b"".join(p[0] for p in pieces)
        feed += b"%d %d %d\n" % (w, h, len(data)) + data
    out = subprocess.run([helper], input=bytes(feed), stdout=subprocess.PIPE, check=True, timeout=120).stdout
    lines = out.decode("ascii").split("\n")
    pos = 0
    failures = 0
    for n, (w, h, pieces) in enumerate(streams):
        ours = lines[pos:pos + h + 1]
        pos += h + 1
        theirs = pyte_screen(pieces, w, h)
        if ours != theirs:
            failures += 1
            if failures <= 3:
                data = b"".join(p[0] for p in pieces)
                print("stream %d (%dx%d) differs: %r" % (n, w, h, data))
                for a, b in zip(ours, theirs):
                    print("  ours %r%s pyte %r" % (a, "   " if a == b else " !=", b))
    print("%d streams, %d differ" % (len(streams), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
