# The board UART looped back: writes come back as reads, at the line's
# pace; timeouts end waits, the receive queue holds 128 bytes.
import board
import busio
import time

uart = board.UART()
print(uart is board.UART(), board.UART0 is board.UART, type(uart))
print(uart.baudrate, uart.timeout, uart.write_timeout, uart.in_waiting)
print(uart.write(b"hello\nworld"))
# Eleven frames take about 14 ms at 9600 baud; a busy host may take longer.
t0 = time.monotonic()
while uart.in_waiting < 11 and time.monotonic() - t0 < 5:
    time.sleep(0.005)
print(uart.in_waiting, uart.readline(), uart.in_waiting)
uart.timeout = 0.01
print(uart.timeout, uart.read(10), uart.read(3))
t0 = time.monotonic()
print(uart.read(1), 0.005 < time.monotonic() - t0 < 0.5)
uart.baudrate = 115200
print(uart.baudrate)
# 12 bits per frame at 115200 baud: 200 bytes take about 21 ms.
t0 = time.monotonic()
data = bytes(range(0x20, 0x20 + 200))
print(uart.write(data))
print(time.monotonic() - t0 > 0.015)

def wait_for(n):
    # The last frames are still on the line when write returns; a busy host
    # may take longer than the line does.
    t0 = time.monotonic()
    while uart.in_waiting < n and time.monotonic() - t0 < 5:
        time.sleep(0.005)

wait_for(128)
buf = bytearray(300)
n = uart.readinto(buf)
print(n, buf[:n] == data[:128])
# The last frames of the write (up to the transmit FIFO's 32) may still be
# arriving; let the line finish before the queue is emptied.
time.sleep(0.1)
uart.reset_input_buffer()
print(uart.in_waiting)
# A slow line and a short write timeout: the write gives up part way.
uart.baudrate = 300
uart.write_timeout = 0.2
t0 = time.monotonic()
n = uart.write(bytes(100))
print(0 < n < 100, time.monotonic() - t0 < 1.5)
uart.write_timeout = None
print(uart.write_timeout)
uart.baudrate = 115200
time.sleep(0.2)
uart.reset_input_buffer()
uart.write(b"abc")
wait_for(3)
print(uart.readinto(bytearray(8), 2), uart.read())
uart.timeout = -3
print(uart.timeout)
uart.timeout = 0
print(uart.read(5), uart.readline())

def err(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)

err(lambda: setattr(uart, "baudrate", 10))
err(lambda: setattr(uart, "timeout", float("nan")))
err(lambda: setattr(uart, "timeout", 1e12))
err(lambda: setattr(uart, "timeout", "x"))
err(lambda: uart.write(5))
err(lambda: busio.UART(board.GP0, board.GP1))
uart.deinit()
print(uart.in_waiting)

# A count whose __index__ empties the buffer: nothing is read into the
# freed storage (the bytes stay waiting).
uart.write(b"XYZW")
wait_for(4)
target = bytearray(8)


class Emptying:
    def __index__(self):
        target[:] = b""
        global others
        others = [bytearray(8) for i in range(100)]
        return 4

    __int__ = __index__


print(uart.readinto(target, Emptying()), len(target), all(o == bytearray(8) for o in others), uart.read())
