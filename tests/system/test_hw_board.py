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
    for _ in range(3):                # into the REPL and out again: the LED is set up each time
        b.send("\r")
        b.expect_exact(">>> ")
        b.send("\x04")
        b.expect_exact(WAIT_TEXT)
    time.sleep(0.8)
    changes = raw_led_changes(b.log())
    assert any(s == "on" for _, s in changes), changes
    # Setting the pin up used to light it for an instant before the colour
    # applied: an "on" and an "off" within one tick of the log's clock, at every
    # set-up of a dark LED. A dark blip (off, then on at once) is no such flash:
    # it is one state ending dark and the next starting lit, which happens when
    # a key arrives while the LED is lit. One flash is allowed for a blink step
    # that by chance ends in the tick where it began; the fault gives many.
    flashes = []
    for (t1, s1), (t2, s2) in zip(changes, changes[1:]):
        assert s1 != s2, changes
        if s1 == "on" and t2 - t1 <= 0.00005:
            flashes.append(t1)
    assert len(flashes) <= 1, (flashes, changes)


def repl(b):
    b.expect_exact(WAIT_TEXT)
    b.send("\r")
    b.expect_exact(">>> ")


def test_ctrl_c_ends_a_uart_read_that_waits_forever(board):
    b = board()
    repl(b)
    b.send("import board, time\r")
    b.expect_exact(">>> ")
    b.send("u = board.UART(); t = time.monotonic()\r")
    b.expect_exact(">>> ")
    b.send("u.read(5)\r")
    time.sleep(0.5)
    b.send("\x03")
    b.expect_exact("KeyboardInterrupt", timeout=5)
    b.expect_exact(">>> ")
    b.send("print('waited', time.monotonic() - t < 5)\r")
    b.expect_exact("waited True")


def test_ctrl_c_ends_a_long_uart_write(board, tmp_path):
    wiring = tmp_path / "w.toml"
    wiring.write_text('[uart0]\nlink = "loopback"\nbaudrate = 300\n')
    b = board("--wiring", str(wiring))
    repl(b)
    b.send("import board; u = board.UART()\r")
    b.expect_exact(">>> ")
    b.send("n = 0\r")
    b.expect_exact(">>> ")
    # 1000 bytes at 300 baud would take half a minute.
    b.send("try:\r    n = u.write(bytes(1000))\rfinally:\r    print('wrote', n)\r\r")
    time.sleep(0.5)
    b.send("\x03")
    b.expect_exact("wrote 0", timeout=5)
    b.expect_exact("KeyboardInterrupt", timeout=5)


def test_ctrl_c_ends_a_long_spi_write(board, tmp_path):
    b = board()
    repl(b)
    b.send("import board, time; s = board.SPI(); s.try_lock()\r")
    b.expect_exact("True")
    b.expect_exact(">>> ")
    # 64 KB at the default 100 kHz take over five seconds; the write ends
    # with OSError 5 (the interrupt goes with the line that raised it).
    b.send("t = time.monotonic()\r")
    b.expect_exact(">>> ")
    b.send("s.write(bytes(65536))\r")
    time.sleep(0.5)
    b.send("\x03")
    b.expect_exact("OSError: [Errno 5]", timeout=5)
    b.expect_exact(">>> ")
    # Inside a handler, the interrupt follows the error.
    b.send("try:\r    s.write(bytes(65536))\rexcept OSError:\r    time.sleep(1)\r\r")
    time.sleep(0.5)
    b.send("\x03")
    b.expect_exact("KeyboardInterrupt", timeout=5)
    b.expect_exact(">>> ")
    b.send("print('ended', time.monotonic() - t < 2)\r")
    b.expect_exact("ended True")
    # The bus still works, and the lock survives the run as the bus does.
    b.send("s.try_lock(), s.write(b'x'), s.unlock()\r")
    b.expect_exact("(False, None, None)")


def test_ctrl_c_while_a_bus_device_waits_for_the_lock_leaves_the_lock_alone(board):
    b = board()
    repl(b)
    b.send("import board; from brevorn_bus_device.i2c_device import I2CDevice\r")
    b.expect_exact(">>> ")
    b.send("i2c = board.I2C(); i2c.try_lock(); d = I2CDevice(i2c, 0x48, probe=False)\r")
    b.expect_exact(">>> ")
    # The program holds the bus itself: the device waits for it forever.
    b.send("with d:\r    print('inside')\r\r")
    time.sleep(0.5)
    b.send("\x03")
    b.expect_exact("KeyboardInterrupt", timeout=5)
    b.expect_exact(">>> ")
    b.send("print(i2c.try_lock()); i2c.unlock(); print(i2c.try_lock())\r")
    b.expect_exact("False\r\nTrue")
    assert "inside" not in b.child.before


class Control:
    def __init__(self, path):
        deadline = time.monotonic() + 10
        while not os.path.exists(path):
            assert time.monotonic() < deadline, "no control socket"
            time.sleep(0.05)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(str(path))
        self.file = self.sock.makefile("rw", encoding="utf-8", newline="\n")

    def __call__(self, line):
        self.file.write(line + "\n")
        self.file.flush()
        return self.file.readline().rstrip("\n")


WIRING = """
[[part]]
type = "button"
name = "A"
pin = "GP14"

[[part]]
type = "led"
name = "red"
pin = "GP15"

[[part]]
type = "encoder"
name = "knob"
pins = ["GP10", "GP11"]

[[part]]
type = "i2c_registers"
name = "sensor"
address = 0x48
"""


def test_control_socket_sets_and_reads_pins_while_the_board_runs(board, tmp_path):
    wiring = tmp_path / "w.toml"
    wiring.write_text(WIRING)
    sock = tmp_path / "ctl"
    b = board("--wiring", str(wiring), "--control", str(sock))
    ctl = Control(sock)

    def do(line, want=None):
        b.send(line + "\r")
        if want:
            b.expect_exact(want)
        b.expect_exact(">>> ")

    repl(b)
    do("import board, digitalio, rotaryio")
    do("btn = digitalio.DigitalInOut(board.GP14); btn.switch_to_input(pull=digitalio.Pull.UP)")
    assert ctl("get GP14") == "1"
    assert ctl("part A press") == "ok"
    assert ctl("part A state") == "pressed"
    do("print('btn', btn.value)", "btn False")
    assert ctl("part A release") == "ok"
    do("print('btn', btn.value)", "btn True")

    # A pin driven from outside against the chip's pull.
    do("p = digitalio.DigitalInOut(board.GP3); p.switch_to_input(pull=digitalio.Pull.UP)")
    assert ctl("set GP3 0") == "ok"
    do("print('p', p.value)", "p False")
    assert ctl("set GP3 z") == "ok"
    do("print('p', p.value)", "p True")
    assert ctl("info GP3") == "level=1 direction=input drive=none pull=up chip_drives=0"

    # Outputs read back, the LED part follows, and the level outlasts the run.
    do("led = digitalio.DigitalInOut(board.GP15); led.switch_to_output(True)")
    assert ctl("get GP15") == "1"
    assert ctl("part red state") == "on"
    assert ctl("info GP15").startswith("level=1 direction=output drive=push_pull")
    b.send("\x04")
    b.expect_exact(WAIT_TEXT)
    assert ctl("get GP15") == "1"
    assert "sim: led red on" in b.log()

    # The knob turned at run time, registers set at run time.
    time.sleep(0.3)
    b.send("\r")
    b.expect_exact(">>> ")
    do("import board, rotaryio; e = rotaryio.IncrementalEncoder(board.GP10, board.GP11)")
    assert ctl("part knob turn 3") == "ok"
    time.sleep(0.3)
    do("print('pos', e.position)", "pos 3")
    assert ctl("part knob detents") == "3"
    assert ctl("part sensor set 5 0x2a") == "ok"
    do("i = board.I2C(); i.try_lock(); r = bytearray(1); i.writeto_then_readfrom(0x48, b'\\x05', r); "
       "print('reg', r[0])", "reg 42")
    assert ctl("part sensor get 5") == "42"
    assert ctl("wait GP15 1 100") == "ok"
    assert ctl("wait GP15 0 100") == "timeout"

    assert ctl("pins")[15] == "1" and len(ctl("pins")) == 30
    assert ctl("get GP99").startswith("error")
    assert ctl("set GP3 maybe").startswith("error")
    assert ctl("part nobody press").startswith("error")
    assert ctl("part A fly").startswith("error")
    assert ctl("frobnicate").startswith("error")


def test_bad_wiring_files_are_refused_with_their_line(tmp_path):
    cases = [
        ('[[part]]\ntype = "bogus"\n', "unknown part type 'bogus'"),
        ('[[part]]\ntype = "button"\npin = "GP99"\n', "is no pin of the board"),
        ('[[part]]\ntype = "button"\npin = "GP1"\ncolour = "red"\n', "unknown setting 'colour'"),
        ('[[part]]\ntype = "i2c_registers"\n', "needs 'address'"),
        ('[[part]]\ntype = "eeprom_24c02"\n[[part]]\ntype = "i2c_registers"\naddress = 0x50\n',
         "another device answers at that address"),
        ('[uart0]\nparity = "sometimes"\n', "'parity' must be"),
        ('[trace]\nsignals = ["GP40"]\n', "is no pin or bus"),
        ('[nonsense]\n', "unknown section 'nonsense'"),
        ('[[part]\n', "wiring"),
    ]
    (tmp_path / "p.py").write_text("print('ran')\n")
    for text, message in cases:
        (tmp_path / "w.toml").write_text(text)
        r = subprocess.run([TAZMEL, "--run", str(tmp_path / "p.py"), "--wiring", str(tmp_path / "w.toml")],
                           capture_output=True, text=True, timeout=20)
        assert r.returncode == 2, (text, r.stdout, r.stderr)
        assert message in r.stderr and "w.toml:" in r.stderr, (text, r.stderr)
        assert "ran" not in r.stdout


def test_an_unmatched_enable_interrupts_restarts_the_board(board):
    b = board()
    repl(b)
    b.send("import microcontroller\r")
    b.expect_exact(">>> ")
    # Two disables and two enables are balanced; the third enable is not.
    b.send("microcontroller.disable_interrupts(); microcontroller.disable_interrupts(); "
           "microcontroller.enable_interrupts(); microcontroller.enable_interrupts(); print('balanced')\r")
    b.expect_exact("balanced")
    b.expect_exact(">>> ")
    assert "reboot" not in b.log()
    # The restart carries the reason in the saved word: the board comes back
    # in safe mode and says why.
    b.send("microcontroller.enable_interrupts()\r")
    b.expect_exact("Interrupt error.", timeout=30)
    b.expect_exact(WAIT_TEXT)
    assert "sim: reboot (warm)" in b.log()
