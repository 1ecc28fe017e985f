#!/usr/bin/python3
"""Measures the live view (--view) with the page open in headless Chromium:
  - frames per second the page shows while a program animates the whole
    320x240 panel as fast as it can, and the refreshes the program gets done
    and the simulator's CPU time with the page and without it;
  - the delay from a panel's frame to the page's drawing of it (ms);
  - the simulator's cost of serving the page: a program that refreshes the
    panel 30 times a second and counts the work it gets done between
    refreshes, run without a page, with a client that makes the page's
    requests (no browser), with the page in Chromium, and with Chromium at a
    lower priority (nice 10) than the simulator; the work done with a page
    must be at least 90% of that without. The simulator's CPU time, and the
    firmware thread's work per CPU second (which shows whether it waits for
    the view, or only gets less of a busy host's time), are printed too,
    with the CPU time of the simulator's other threads (the panels' frame
    clock and the view's server) and the host's load.
Usage: bench/view/view_bench.py [build/tazmel]"""
import http.client
import os
import pathlib
import statistics
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "system"))
from viewpage import Browser, ViewedBoard  # noqa: E402

TAZMEL = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build", "tazmel"))

WIRING = '''[[part]]
type = "tft_panel"
bus = "spi0"
cs = "GP17"
dc = "GP20"
width = 320
height = 240
'''

SETUP = '''
import board, busdisplay, displayio, fourwire, time
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, baudrate=62500000)
display = busdisplay.BusDisplay(bus, bytes([0x11, 0x00, 0x3a, 0x01, 0x55, 0x29, 0x00]), width=320, height=240,
                                auto_refresh=False)
'''

# The whole screen changes every frame: two full-screen colours in turn.
FULL_SCREEN = SETUP + '''
b = displayio.Bitmap(320, 240, 2)
p = displayio.Palette(2)
p[0] = 0x2040A0
p[1] = 0xF0C020
g = displayio.Group()
g.append(displayio.TileGrid(b, pixel_shader=p))
display.root_group = g
print("ready")
frames = 0
start = time.monotonic()
while True:
    b.fill(frames % 2)
    display.refresh()
    frames += 1
    if frames % 10 == 0:
        print("fps %.1f" % (frames / (time.monotonic() - start)))
'''

# 30 refreshes a second of a moving 32x32 square; between them the program
# counts loops of plain Python work.
PACED = SETUP + '''
b = displayio.Bitmap(32, 32, 1)
p = displayio.Palette(1)
p[0] = 0xF0C020
back = displayio.Bitmap(320, 240, 1)
bp = displayio.Palette(1)
bp[0] = 0x102040
g = displayio.Group()
g.append(displayio.TileGrid(back, pixel_shader=bp))
sq = displayio.TileGrid(b, pixel_shader=p)
g.append(sq)
display.root_group = g
display.refresh()
print("ready")
while True:
    work = 0
    frames = 0
    end = time.monotonic() + SECONDS
    due = time.monotonic()
    while time.monotonic() < end:
        if time.monotonic() >= due:
            sq.x = (sq.x + 7) % 288
            sq.y = (sq.y + 3) % 208
            display.refresh()
            frames += 1
            due += 1 / 30
        else:
            for i in range(10):
                work += 1
    print("round frames %d work %d" % (frames, work))
'''


def cpu_seconds(pid, task=None):
    path = "/proc/%d/stat" % pid if task is None else "/proc/%d/task/%s/stat" % (pid, task)
    fields = open(path).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def thread_cpu(pid):
    """CPU seconds of each of the process's threads."""
    out = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            out[task] = cpu_seconds(pid, task)
        except OSError:
            pass
    return out


class RawClient(threading.Thread):
    """What the page asks for, without a browser: the event stream, and each
    panel frame it announces, fetched as the page does."""

    def __init__(self, board):
        super().__init__(daemon=True)
        self.board, self.stop, self.frames = board, False, 0

    def run(self):
        try:
            conn = http.client.HTTPConnection("127.0.0.1", self.board.port)
            conn.request("GET", "/events?t=" + self.board.token)
            events = conn.getresponse()
            fetch = http.client.HTTPConnection("127.0.0.1", self.board.port)
            while not self.stop:
                line = events.fp.readline()
                if line.startswith(b"event: frame"):
                    fetch.request("GET", "/panel?id=0&t=" + self.board.token)
                    fetch.getresponse().read()
                    self.frames += 1
        except OSError:
            pass  # the simulator ended the round


def start(tmp, program):
    (tmp / "panel.toml").write_text(WIRING)
    (tmp / "program.py").write_text(program)
    return ViewedBoard(tmp, ["--run", str(tmp / "program.py"), "--wiring", str(tmp / "panel.toml")],
                       tazmel=TAZMEL)


def rounds(board, n):
    """The work counts of the next n rounds, with the simulator's CPU time
    and the firmware thread's (the busiest) in them, per second."""
    board.expect("ready")
    seen = board.output().count("round ")
    while board.output().count("round ") == seen:
        time.sleep(0.01)
    seen += 1
    cpu0, threads0, t0 = cpu_seconds(board.proc.pid), thread_cpu(board.proc.pid), time.monotonic()
    while board.output().count("round ") < seen + n:
        time.sleep(0.01)
    span = time.monotonic() - t0
    cpu = (cpu_seconds(board.proc.pid) - cpu0) / span
    threads = thread_cpu(board.proc.pid)
    firmware = max(threads[t] - threads0.get(t, 0) for t in threads) / span
    lines = [l for l in board.output().split("\n") if l.startswith("round ")][seen:seen + n]
    return sum(int(l.split()[4]) for l in lines), sum(int(l.split()[2]) for l in lines), cpu, firmware


def refreshes(board):
    """The full-screen program's refreshes in 3 s, with the simulator's CPU
    time (s/s) and the part of it outside the firmware thread."""
    def count():
        lines = [l for l in board.output().split("\n") if l.startswith("fps ")]
        return len(lines) * 10
    board.expect("fps ")
    cpu0, threads0, n0, t0 = cpu_seconds(board.proc.pid), thread_cpu(board.proc.pid), count(), time.monotonic()
    time.sleep(3)
    span = time.monotonic() - t0
    cpu = (cpu_seconds(board.proc.pid) - cpu0) / span
    threads = thread_cpu(board.proc.pid)
    firmware = max(threads[t] - threads0.get(t, 0) for t in threads) / span
    return (count() - n0) / span, cpu, cpu - firmware


# Whole frames fetched and drawn one after another for 3 s, as fast as the
# page can (not waiting for the panel's frames): the page's headroom.
WHOLE_FRAMES = """
const done = arguments[arguments.length - 1];
const p = window.tazmelView.panels[0];
const token = new URLSearchParams(location.search).get("t");
const ctx = Object.assign(document.createElement("canvas"), {width: p.width, height: p.height}).getContext("2d");
(async () => {
  const end = performance.now() + 3000;
  let n = 0;
  while (performance.now() < end) {
    const r = await fetch("/panel?id=0&t=" + token, {cache: "no-store"});
    const [x, y, w, h] = r.headers.get("X-Rect").split(" ").map(Number);
    ctx.putImageData(new ImageData(new Uint8ClampedArray(await r.arrayBuffer()), w, h), x, y);
    n += w * h === p.width * p.height ? 1 : 0;
  }
  done(n / 3);
})();
"""


def load():
    return "load average %.1f (1 min) on %d CPUs" % (os.getloadavg()[0], os.cpu_count())


def main():
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="view-bench-"))
    browser = Browser()
    print("host:", load())
    try:
        # Full-screen animation: what the page shows, and how late; and what
        # the program gets done without the page and with it.
        alone, watched, shown = [], [], []
        for turn in range(3):
            sub = tmp / ("alone%d" % turn)
            sub.mkdir()
            board = start(sub, FULL_SCREEN)
            alone.append(refreshes(board))
            board.close()
            sub = tmp / ("watched%d" % turn)
            sub.mkdir()
            board = start(sub, FULL_SCREEN)
            browser.driver.get(board.url)
            browser.wait("return window.tazmelView.connected && window.tazmelView.panels[0]", "the page")
            board.expect("ready")
            browser.wait("return window.tazmelView.panels[0].frames > 10", "frames on the page", 30)
            watched.append(refreshes(board))
            m = browser.js("return window.tazmelView.measure(0, 3000)")
            m["whole"] = browser.driver.execute_async_script(WHOLE_FRAMES)
            shown.append(m)
            board.close()
            print("  page shows %.1f frames/s (%.0f%% of the glass each on average), delay median %.1f ms, "
                  "90%% below %.1f ms; whole frames on demand %.1f/s"
                  % (m["fps"], 100 * m["area"], m["delay_median"], m["delay_p90"], m["whole"]))
        med = lambda key: statistics.median(m[key] for m in shown)  # noqa: E731
        print("full-screen animation: page shows %.1f frames/s of the panel's 60 (each redrawing %.0f%% of the glass "
              "on average); whole 320x240 frames fetched and drawn on demand: %.1f/s" % (med("fps"), 100 * med("area"),
                                                                                          med("whole")))
        print("delay from the panel's frame to the page: median %.1f ms, 90%% below %.1f ms"
              % (med("delay_median"), med("delay_p90")))
        for case, runs in (("without a page", alone), ("with the page", watched)):
            print("  program %s: %.1f refreshes/s, simulator CPU %.2f s/s, outside the firmware thread %.2f s/s"
                  % ((case,) + tuple(statistics.median(r[i] for r in runs) for i in range(3))))

        # The cost of an open page to a program paced at 30 refreshes a second.
        paced = PACED.replace("SECONDS", "2")
        niced = Browser(nice=10)
        cases = ("without", "raw client", "with", "with, niced")
        work = {c: [] for c in cases}
        cpus = {c: [] for c in cases}
        rates = {c: [] for c in cases}
        others = {c: [] for c in cases}
        for turn in range(5):
            for case in cases:
                sub = tmp / ("%s%d" % (case.replace(" ", "_"), turn))
                sub.mkdir()
                board = start(sub, paced)
                client = None
                browser.driver.get("about:blank")
                niced.driver.get("about:blank")
                if case.startswith("with"):
                    b = browser if case == "with" else niced
                    b.driver.get(board.url)
                    b.wait("return window.tazmelView.connected", "the page")
                else:
                    if case == "raw client":
                        client = RawClient(board)
                        client.start()
                w, frames, cpu, firmware = rounds(board, 2)
                if client:
                    client.stop = True
                board.close()
                work[case].append(w)
                cpus[case].append(cpu)
                rates[case].append(w / firmware)
                others[case].append(cpu - firmware)
                print("  %-11s %d refreshes in 4 s, work %d, simulator CPU %.2f s/s (firmware thread %.2f), "
                      "work per firmware CPU second %.0f" % (case, frames, w, cpu, firmware, w / firmware))
        base = statistics.median(work["without"])
        for case in cases[1:]:
            print("30 refreshes/s, %s: %.1f%% of the work done without a page (target: at least 90%%)"
                  % (case, 100 * statistics.median(work[case]) / base))
        print("simulator CPU (s/s): " + ", ".join("%s %.2f" % (c, statistics.median(cpus[c])) for c in cases))
        print("simulator CPU outside the firmware thread (s/s): " + ", ".join(
            "%s %.3f" % (c, statistics.median(others[c])) for c in cases))
        print("work per CPU second of the firmware thread, relative: " + ", ".join(
            "%s %.1f%%" % (c, 100 * statistics.median(rates[c]) / statistics.median(rates["without"])) for c in cases))
        print("host:", load())
        niced.close()
    finally:
        browser.close()


main()
