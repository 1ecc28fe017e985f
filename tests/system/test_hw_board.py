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
