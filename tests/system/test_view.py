"""The live view of the board (--view) in a real browser, headless Chromium:
the panel as the page draws it against the panel's own PNG, the LEDs, a
button held with the mouse, the knob turned by dragging, the console typed
into, and the server's refusals (token, Origin, Host, other addresses)."""
import base64
import http.client
import io
import math
import os
import re
import signal
import socket
import subprocess
import sys
import textwrap
import threading
import time
import tty

import numpy as np
import pytest
from PIL import Image
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import TAZMEL
from viewpage import Browser, ViewedBoard

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")


@pytest.fixture(scope="module")
def browser():
    b = Browser()
    yield b
    b.close()


@pytest.fixture
def viewed(tmp_path):
    boards = []

    def start(*args, **kw):
        b = ViewedBoard(tmp_path, list(args), **kw)
        boards.append(b)
        return b

    yield start
    for b in boards:
        b.close()


def open_page(browser, board):
    browser.driver.get(board.url)
    browser.wait("return window.tazmelView && window.tazmelView.connected", "the event stream")


def canvas_image(browser, panel=0):
    url = browser.js("return window.tazmelView.panels[arguments[0]].canvas.toDataURL('image/png')", panel)
    return Image.open(io.BytesIO(base64.b64decode(url.split(",", 1)[1]))).convert("RGB")


def page_equals_png(browser, path, panel=0):
    """Waits until the glass settles and the page shows it exactly; returns it."""
    end = time.monotonic() + 20
    while True:
        png = Image.open(path).convert("RGB")
        shown = canvas_image(browser, panel)
        differing = sum(1 for a, b in zip(png.getdata(), shown.getdata()) if a != b)
        if shown.size == png.size and differing == 0:
            return png
        assert time.monotonic() < end, "%d pixels differ from the panel's picture" % differing
        time.sleep(0.1)


def example_board(viewed, tmp_path):
    return viewed("--run", os.path.join(EXAMPLES, "view_board.py"), "--wiring",
                  os.path.join(EXAMPLES, "view_board.toml"), "--panel-png", str(tmp_path / "glass.png"))


def test_panel_on_the_page_equals_its_png(browser, viewed, tmp_path):
    board = example_board(viewed, tmp_path)
    open_page(browser, board)
    board.expect("scene shown")
    png = page_equals_png(browser, tmp_path / "glass.png")
    colours = set(png.getdata())
    assert len(colours) >= 8, "the scene should have its stripes and checker"
    caption = browser.driver.find_element(By.CSS_SELECTOR, "#panel-list figcaption").text
    assert caption.startswith("screen (tft_panel, 320")


def test_small_panel_is_scaled_up_and_exact(browser, viewed, tmp_path):
    # The example, kept running after it has drawn so that the page can connect.
    program = tmp_path / "oled.py"
    keep_running = "\nimport time\nwhile True:\n    time.sleep(1)\n"
    program.write_text(open(os.path.join(EXAMPLES, "oled.py")).read() + keep_running)
    board = viewed("--run", str(program), "--wiring", os.path.join(EXAMPLES, "oled.toml"),
                   "--panel-png", str(tmp_path / "oled.png"))
    open_page(browser, board)
    png = page_equals_png(browser, tmp_path / "oled.png")
    assert png.size == (128, 64) and len(set(png.getdata())) == 2
    canvas = browser.driver.find_element(By.CSS_SELECTOR, "canvas.glass")
    assert (canvas.size["width"], canvas.size["height"]) == (384, 192)  # shown three times as large


TWO_PANELS_WIRING = """
[[part]]
type = "tft_panel"
name = "big"
bus = "spi0"
cs = "GP17"
dc = "GP20"
width = 320
height = 240
png = "big.png"

[[part]]
type = "oled_panel"
name = "small"
bus = "i2c0"
address = 0x3C
png = "small.png"
"""

# The OLED written to directly over I2C, the TFT through displayio.
TWO_PANELS = """
import board, busdisplay, displayio, fourwire, time
displayio.release_displays()
i2c = board.I2C()
while not i2c.try_lock():
    pass
i2c.writeto(0x3C, bytes([0x00, 0x8D, 0x14, 0x20, 0x00, 0x21, 0, 127, 0x22, 0, 7, 0xAF]))
i2c.writeto(0x3C, bytes([0x40]) + bytes((c * 37 + p * 11) & 0xFF for p in range(8) for c in range(128)))
i2c.unlock()
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, baudrate=24000000)
tft = busdisplay.BusDisplay(bus, bytes([0x11, 0x00, 0x3a, 0x01, 0x55, 0x29, 0x00]), width=320, height=240,
                            auto_refresh=False)
b = displayio.Bitmap(320, 240, 4)
for y in range(240):
    for x in range(320):
        b[x, y] = (x // 40 + y // 30) % 4
p = displayio.Palette(4)
for i, c in enumerate((0x000000, 0xFF2000, 0x20FF40, 0x4060FF)):
    p[i] = c
g = displayio.Group()
g.append(displayio.TileGrid(b, pixel_shader=p))
tft.root_group = g
tft.refresh()
print("drawn")
while True:
    time.sleep(1)
"""


def test_every_panel_of_the_wiring_file(browser, viewed, tmp_path):
    (tmp_path / "two.toml").write_text(TWO_PANELS_WIRING)
    (tmp_path / "two.py").write_text(TWO_PANELS)
    board = viewed("--run", str(tmp_path / "two.py"), "--wiring", str(tmp_path / "two.toml"))
    open_page(browser, board)
    board.expect("drawn")
    captions = [e.text for e in browser.driver.find_elements(By.CSS_SELECTOR, "#panel-list figcaption")]
    assert [c.split(" (")[0] for c in captions] == ["big", "small"], captions
    sizes = [(c.size["width"], c.size["height"]) for c in browser.driver.find_elements(By.CSS_SELECTOR, "canvas.glass")]
    assert sizes == [(320, 240), (384, 192)]
    big = page_equals_png(browser, tmp_path / "big.png", 0)
    small = page_equals_png(browser, tmp_path / "small.png", 1)
    assert big.size == (320, 240) and len(set(big.getdata())) == 4
    assert small.size == (128, 64) and len(set(small.getdata())) == 2


def test_epaper_is_shown_on_its_refresh_only(browser, viewed, tmp_path):
    program = tmp_path / "epaper.py"
    program.write_text(open(os.path.join(EXAMPLES, "epaper.py")).read() + "\nwhile True:\n    time.sleep(1)\n")
    board = viewed("--run", str(program), "--wiring", os.path.join(EXAMPLES, "epaper.toml"),
                   "--panel-png", str(tmp_path / "paper.png"))
    open_page(browser, board)
    board.expect("refreshed")
    png = page_equals_png(browser, tmp_path / "paper.png")
    assert png.size == (128, 296) and len(set(png.getdata())) == 3  # white, black and the colour
    # The memories were written in many transfers; the glass changed once.
    assert browser.js("return window.tazmelView.panels[0].shown") == 1


def test_memory_display_is_shown_twice_as_large(browser, viewed, tmp_path):
    import test_memory_lcd as lcd
    (tmp_path / "lcd.toml").write_text(lcd.WIRING.split("[trace]")[0])
    (tmp_path / "lcd.py").write_text(lcd.SETUP + "print('drawn')\nwhile True:\n    time.sleep(1)\n")
    board = viewed("--run", str(tmp_path / "lcd.py"), "--wiring", str(tmp_path / "lcd.toml"))
    open_page(browser, board)
    board.expect("drawn")
    png = page_equals_png(browser, tmp_path / "lcd.png")
    assert png.size == (lcd.W, lcd.H) and (np.array(png.convert("L")) == lcd.composed(20)).all()
    canvas = browser.driver.find_element(By.CSS_SELECTOR, "canvas.glass")
    assert (canvas.size["width"], canvas.size["height"]) == (2 * lcd.W, 2 * lcd.H)


def test_status_led_follows_a_blink(browser, viewed):
    board = viewed("--run", os.path.join(EXAMPLES, "blink.py"))
    open_page(browser, board)
    # The page's record of what its LED element showed, change by change.
    history = browser.wait("""
        const h = window.tazmelView.history.filter(e => e[1] === 'status').map(e => e[2]);
        return h.length >= 5 ? h : null;""", "five changes of the status LED", timeout=20)
    assert all(a != b for a, b in zip(history, history[1:])), history
    lamp = browser.driver.find_element(By.CSS_SELECTOR, '[data-led="status"]')
    # And the element itself follows: both states are seen on it.
    for want in (True, False, True):
        browser.wait("return arguments[0].classList.contains('on') === arguments[1]", "the lamp %s" % want, 10,
                     lamp, want)
    # The kernel log's pane: closed at first and not drawn until opened; then
    # the log as its file has it, and still following.
    assert browser.js("return document.getElementById('log').open") is False
    assert browser.js("return document.getElementById('log-text').textContent") == ""
    browser.driver.find_element(By.CSS_SELECTOR, "#log summary").click()
    lit = "return document.getElementById('log-text').textContent.split('gpio0 25 (LED) on').length - 1"
    before = browser.wait(lit, "the LED's lines in the log pane")
    browser.wait(lit + " > %d" % before, "more of the log in the open pane", 10)
    shown = browser.js("return document.getElementById('log-text').textContent")
    board.close()
    log = board.log_path.read_text()
    assert log.count("gpio0 25 (LED) on") >= 3
    assert shown.count("\n") >= 3 and log.startswith(shown), (shown, log)


def test_button_held_with_the_mouse_and_knob_turned(browser, viewed, tmp_path):
    board = example_board(viewed, tmp_path)
    open_page(browser, board)
    board.expect("scene shown")
    button = browser.driver.find_element(By.CSS_SELECTOR, '[data-button="A"]')
    lamp = browser.driver.find_element(By.CSS_SELECTOR, '[data-led="lamp"]')
    ActionChains(browser.driver).click_and_hold(button).perform()
    board.expect("button pressed")
    # Held while the mouse is down: the program lights the lamp and the page shows it.
    browser.wait("return arguments[0].classList.contains('on')", "the lamp lit", 10, lamp)
    assert "button released" not in board.output()
    # The pins as the page shows them: the button's input pulled up and held
    # low, the lamp's output driven high.
    pin = "return [arguments[0].dataset.level, arguments[0].dataset.dir, arguments[0].textContent]"
    gp14 = browser.driver.find_element(By.CSS_SELECTOR, '[data-pin="GP14"]')
    gp15 = browser.driver.find_element(By.CSS_SELECTOR, '[data-pin="GP15"]')
    assert browser.js(pin, gp14) == ["0", "in", "GP14in \u2191"]
    assert browser.js(pin, gp15) == ["1", "out", "GP15out"]
    ActionChains(browser.driver).release().perform()
    board.expect("button released")
    browser.wait("return !arguments[0].classList.contains('on')", "the lamp dark", 10, lamp)

    # A quarter turn clockwise by dragging the knob's rim: five detents of 18 degrees.
    knob = browser.driver.find_element(By.CSS_SELECTOR, '[data-encoder="knob"]')
    r = knob.size["width"] * 0.4
    chain = ActionChains(browser.driver, duration=10).move_to_element_with_offset(knob, 0, -int(r)).click_and_hold()
    for step in range(1, 31):
        a = math.radians(-90 + step * 3.2)
        chain.move_to_element_with_offset(knob, int(r * math.cos(a)), int(r * math.sin(a)))
    chain.release().perform()
    browser.wait("return document.querySelector('[data-count=\"knob\"]').textContent === '5'",
                 "the knob's count at 5", 10)
    board.expect("knob 5\n")
    # The program moved its marker: the page, drawing only what changed, still
    # shows the glass exactly.
    page_equals_png(browser, tmp_path / "glass.png")


def test_console_as_the_page_terminal(browser, viewed, tmp_path):
    board = viewed("--console", "view", "--flash", str(tmp_path / "flash.bin"))
    open_page(browser, board)
    screen = "return window.tazmelView.screen()"
    browser.wait(screen + ".includes('Press any key to enter the REPL')", "the wait message")
    keys = browser.driver.find_element(By.CSS_SELECTOR, ".xterm-helper-textarea")
    keys.send_keys(Keys.ENTER)
    browser.wait(screen + ".includes('>>> ')", "the prompt")
    keys.send_keys("print(6*7)" + Keys.ENTER)
    browser.wait(screen + ".split('\\n').includes('42')", "42")
    keys.send_keys("while True: pass" + Keys.ENTER + Keys.ENTER)
    browser.wait(screen + ".includes('... ')", "the loop to start")
    keys.send_keys(Keys.CONTROL + "c")
    browser.wait(screen + ".includes('KeyboardInterrupt')", "Ctrl-C to stop the loop")
    browser.wait(screen + ".trimEnd().endsWith('>>>')", "the prompt after Ctrl-C")
    # Pasted text arrives as typed.
    browser.js("window.tazmelView.term.paste('print(\"pa\" + \"sted\")\\r')")
    browser.wait(screen + ".split('\\n').includes('pasted')", "the pasted line's output")

    # A hard reset restarts the firmware in a new program image: the page
    # reconnects to it, keeps what it showed, and types into the new run.
    board.proc.send_signal(signal.SIGUSR1)
    browser.wait(screen + ".split('Press any key to enter the REPL').length === 3", "the board to start again")
    keys.send_keys(Keys.ENTER)
    browser.wait(screen + ".split('>>> ').length >= 5", "a prompt after the reset")
    keys.send_keys("print(6*8)" + Keys.ENTER)
    browser.wait(screen + ".split('\\n').includes('48')", "48 after the reset")
    assert "print(6*7)" in browser.js(screen)  # the earlier session is still on the page


def test_other_console_kinds_are_mirrored_read_only(browser, viewed, tmp_path):
    # The console on a pseudo-terminal of its own: the page copies what the
    # firmware writes there, and what is typed on the page goes nowhere.
    board = viewed("--console", "pty", "--flash", str(tmp_path / "flash.bin"))
    open_page(browser, board)
    board.expect("tazmel: console on ")
    pty = re.search(r"tazmel: console on (\S+)", board.output()).group(1)
    screen = "return window.tazmelView.screen()"
    browser.wait(screen + ".includes('Hello World!')", "the program's output")
    assert "read-only" in browser.driver.find_element(By.ID, "console-kind").text
    fd = os.open(pty, os.O_RDWR | os.O_NOCTTY)
    try:
        tty.setraw(fd)
        browser.wait(screen + ".includes('Press any key to enter the REPL')", "the wait message")
        keys = browser.driver.find_element(By.CSS_SELECTOR, ".xterm-helper-textarea")
        keys.send_keys("print(6*9)" + Keys.ENTER)
        os.write(fd, b"\r")
        browser.wait(screen + ".includes('>>> ')", "the prompt on the page")
        os.write(fd, b"print(6*7)\r")
        browser.wait(screen + ".split('\\n').includes('42')", "42 on the page")
        browser.wait(screen + ".split('>>> ').length === 3", "the prompt after 42")
        # The page's keys never reached the board: the REPL began with the terminal's.
        text = browser.js(screen)
        assert "54" not in text and "6*9" not in text, text
    finally:
        os.close(fd)


def request(board, path, headers=None, method="GET", body=None, host=None):
    conn = http.client.HTTPConnection("127.0.0.1", board.port, timeout=10)
    h = {"Host": host or "127.0.0.1:%d" % board.port}
    h.update(headers or {})
    conn.request(method, path, body=body, headers=h)
    r = conn.getresponse()
    data = r.read()
    conn.close()
    return r.status, data


class ConsoleStream:
    """The console's text as a page's event stream brings it, read by a thread."""

    def __init__(self, board):
        self.conn = http.client.HTTPConnection("127.0.0.1", board.port, timeout=30)
        self.conn.request("GET", "/events?t=" + board.token)
        self.reply = self.conn.getresponse()
        assert self.reply.status == 200
        self.text = ""
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        event = None
        try:
            for line in self.reply:
                line = line.decode().rstrip("\n")
                if line.startswith("event: "):
                    event = line[7:]
                elif line.startswith("data: ") and event == "console":
                    self.text += base64.b64decode(line[6:]).decode("utf-8", "replace")
        except Exception:  # noqa: BLE001 (how the reply ends when the test closes it)
            pass

    def wait_for(self, text, timeout=20):
        end = time.monotonic() + timeout
        while text not in self.text:
            assert time.monotonic() < end, "timed out waiting for %r in the stream's %r" % (text, self.text[-300:])
            time.sleep(0.05)

    def close(self):
        self.conn.sock.shutdown(socket.SHUT_RDWR)
        self.conn.close()


def test_console_of_a_closed_page_never_holds_up_the_board(viewed, tmp_path):
    # --console view with no page open: what the REPL writes, far more than
    # the console's buffers hold, goes nowhere instead of stopping it.
    board = viewed("--console", "view", "--flash", str(tmp_path / "flash.bin"))
    page = ConsoleStream(board)
    page.wait_for("Press any key to enter the REPL")
    page.close()
    keys = {"X-Tazmel-Token": board.token}
    for text in ("\r", "for i in range(500): print('x' * 2000)\r\r", "print('fin' + 'ished')\r"):
        assert request(board, "/console", keys, "POST", text) == (200, b"%d\n" % len(text))
    # A page opened later finds the end of it.
    page = ConsoleStream(board)
    page.wait_for("\r\nfinished\r\n", timeout=60)
    page.close()


def test_requests_need_the_token_and_the_page_origin(viewed):
    board = viewed("--run", os.path.join(EXAMPLES, "blink.py"))
    t = board.token
    ok = [("/?t=" + t, {}), ("/view.js?t=" + t, {}), ("/xterm.js", {"X-Tazmel-Token": t}),
          ("/?t=" + t, {"Origin": "http://127.0.0.1:%d" % board.port}), ("/?t=" + t, {"Sec-Fetch-Site": "same-origin"})]
    for path, headers in ok:
        assert request(board, path, headers)[0] == 200, (path, headers)
    assert request(board, "/?t=" + t, host="localhost:%d" % board.port)[0] == 200
    refused = [
        ("/", {}),                                               # no token
        ("/?t=" + "0" * len(t), {}),                             # a wrong one
        ("/?t=" + t[:-1], {}),                                   # a shorter one
        ("/events", {}),
        ("/panel?id=0", {}),
        ("/?t=" + t, {"Origin": "http://evil.example"}),         # another web page
        ("/?t=" + t, {"Origin": "null"}),
        ("/events?t=" + t, {"Origin": "http://127.0.0.1:1"}),
        ("/?t=" + t, {"Sec-Fetch-Site": "cross-site"}),
    ]
    for path, headers in refused:
        assert request(board, path, headers)[0] == 403, (path, headers)
    # A name that an outside page rebound to this machine.
    assert request(board, "/?t=" + t, host="evil.example:%d" % board.port)[0] == 403
    assert request(board, "/?t=" + t, host="127.0.0.1:1")[0] == 403
    # Changes take the token in a header only, never from the address.
    assert request(board, "/part?name=A&do=press&t=" + t, method="POST", body="")[0] == 403
    assert request(board, "/console", {"X-Tazmel-Token": t, "Origin": "http://evil.example"}, "POST", "x")[0] == 403
    # Another console kind: the page's terminal is a read-only copy.
    assert request(board, "/console", {"X-Tazmel-Token": t}, "POST", "x")[0] == 403
    assert request(board, "/?t=" + t, method="PUT", body="x")[0] in (403, 404, 405)
    # No file of the host: only the page's own assets.
    for path in ("/etc/passwd", "/../../../../etc/passwd", "/view.js/../../CMakeLists.txt", "/index.html",
                 "/xterm.js.map", "/tazmel"):
        status = request(board, path, {"X-Tazmel-Token": t})[0]
        assert status in (400, 404), (path, status)


def test_view_option_refuses_bad_addresses_and_busy_ports(tmp_path):
    blink = os.path.join(EXAMPLES, "blink.py")
    for arg in ("", "abc", "8080x", "127.0.0.1:65536", "::1:8080", "[::1]8080", "[::1", "example.org:8080"):
        out = subprocess.run([TAZMEL, "--run", blink, "--view", arg], capture_output=True, text=True, timeout=10)
        assert out.returncode == 2 and "bad --view address '%s'" % arg in out.stderr, (arg, out.stderr)
    # A port another program listens on is not taken over (nor shared).
    held = socket.socket()
    held.bind(("127.0.0.1", 0))
    held.listen()
    port = held.getsockname()[1]
    out = subprocess.run([TAZMEL, "--run", blink, "--view", str(port)], capture_output=True, text=True, timeout=10)
    held.close()
    assert out.returncode == 1 and "cannot serve the view on 127.0.0.1 port %d" % port in out.stderr, out.stderr


NETNS_CHILD = r"""
import re, socket, subprocess, sys, time
subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
subprocess.run(["ip", "addr", "add", "10.213.0.1/32", "dev", "lo"], check=True)
def reachable(addr, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(5)
    try:
        s.connect((addr, port))
        return True
    except OSError:
        return False
    finally:
        s.close()
for arg in ("0", "10.213.0.1:0"):
    p = subprocess.Popen([sys.argv[1], "--run", sys.argv[2], "--view", arg], stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    line = p.stderr.readline()
    port = int(re.search(r":(\d+)/", line).group(1))
    print(arg, reachable("127.0.0.1", port), reachable("10.213.0.1", port), flush=True)
    p.kill()
    p.wait()
"""


def test_reachable_on_another_address_only_when_asked(tmp_path):
    # A network namespace of the test's own, whose loopback device also has
    # an address outside 127/8: nothing leaves the namespace.
    script = tmp_path / "child.py"
    script.write_text(NETNS_CHILD)
    out = subprocess.run(["unshare", "-rn", sys.executable, str(script), TAZMEL, os.path.join(EXAMPLES, "blink.py")],
                         capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr
    lines = out.stdout.split("\n")
    assert lines[0] == "0 True False", out.stdout           # the default: loopback only
    assert lines[1] == "10.213.0.1:0 False True", out.stdout  # the address asked for


STALL_PROGRAM = """
import board, busdisplay, digitalio, displayio, fourwire, time
displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, baudrate=24000000)
display = busdisplay.BusDisplay(bus, bytes([0x11, 0x00, 0x3a, 0x01, 0x55, 0x29, 0x00]), width=320, height=240,
                                auto_refresh=False)
b = displayio.Bitmap(320, 240, 2)
p = displayio.Palette(2)
p[1] = 0xFFFFFF
g = displayio.Group()
g.append(displayio.TileGrid(b, pixel_shader=p))
display.root_group = g
go = digitalio.DigitalInOut(board.GP2)
go.switch_to_input(pull=digitalio.Pull.DOWN)
print("ready")
while not go.value:
    time.sleep(0.01)
line = "x" * 2000
for i in range(10):
    b.fill(i % 2)
    display.refresh()
    for j in range(300):
        print(line)
print("finished")
"""


def test_a_page_that_reads_nothing_never_holds_up_the_board(viewed, tmp_path):
    program = tmp_path / "stall.py"
    program.write_text(STALL_PROGRAM)
    wiring = tmp_path / "panel.toml"
    wiring.write_text('[[part]]\ntype = "tft_panel"\nbus = "spi0"\ncs = "GP17"\ndc = "GP20"\nwidth = 320\n'
                      'height = 240\n')
    control = str(tmp_path / "control.sock")
    board = viewed("--run", str(program), "--wiring", str(wiring), "--control", control)
    board.expect("ready")
    # Event streams that are opened and never read, with the smallest buffers.
    stalled = []
    for _ in range(3):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
        s.connect(("127.0.0.1", board.port))
        s.sendall(("GET /events?t=%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (board.token, board.port)).encode())
        stalled.append(s)
    c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    c.connect(control)
    c.sendall(b"set GP2 1\n")
    assert c.recv(100) == b"ok\n"
    c.close()
    # Ten frames and 6 MB of output, more than the connections' buffers
    # hold, reach their end with nobody reading them.
    board.expect("finished", timeout=60)
    for s in stalled:
        s.close()


def open_streams(board, n):
    """Event streams opened as a page opens them, their replies' heads read."""
    streams = []
    for _ in range(n):
        s = socket.create_connection(("127.0.0.1", board.port), timeout=10)
        s.sendall(("GET /events?t=%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (board.token, board.port)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += s.recv(1)
        assert head.startswith(b"HTTP/1.1 200"), head
        streams.append(s)
    return streams


def test_closed_pages_let_go_of_the_board(browser, viewed, tmp_path):
    # Every stream the board can serve, from pages that then close while the
    # board is quiet: they are noticed within a moment, the buttons they held
    # are let go, and a page that was turned away meanwhile connects then.
    board = example_board(viewed, tmp_path)
    board.expect("scene shown")
    streams = open_streams(board, 8)
    assert request(board, "/events?t=" + board.token)[0] == 503
    press = {"X-Tazmel-Token": board.token}
    assert request(board, "/part?name=A&do=press", press, "POST", "")[0] == 200
    board.expect("button pressed")
    time.sleep(0.5)  # the lamp lit and the line printed reach the streams: then nothing changes
    for s in streams:
        s.close()
    board.expect("button released", timeout=8)

    streams = open_streams(board, 8)
    browser.driver.get(board.url)
    time.sleep(1)
    assert browser.js("return window.tazmelView.connected") is False
    for s in streams:
        s.close()
    browser.wait("return window.tazmelView.connected", "the page to connect", 10)
    page_equals_png(browser, tmp_path / "glass.png")
