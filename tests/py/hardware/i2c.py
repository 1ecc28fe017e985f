# The board's I2C bus: locking, scanning, reads and writes with slices,
# errors, and a 24C02's page-write rules.
import array
import board
import busio
import time

i2c = board.I2C()
print(board.I2C() is i2c, board.I2C0 is board.I2C, type(i2c))

def err(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__, e)

err(lambda: i2c.scan())
err(lambda: i2c.writeto(0x48, b"\x00"))
print(i2c.try_lock(), i2c.try_lock())
print(i2c.scan())
print(i2c.probe(0x48), i2c.probe(0x49), i2c.probe(0x148))

buf = bytearray(2)
i2c.writeto_then_readfrom(0x48, b"\x00", buf)
print(buf.hex())
i2c.writeto(0x48, bytes([7]))
i2c.readfrom_into(0x48, buf, end=1)
print(buf.hex())
# Slices: start=-3 is the last three bytes, end past the end is clamped, an
# end before the start gives nothing.
i2c.writeto(0x48, bytes([0x10, 1, 2, 3, 4]), start=-3)
i2c.writeto_then_readfrom(0x48, b"\x02", buf)
print(buf.hex())
i2c.writeto(0x48, bytes([0x20, 9, 8, 7]), end=100)
big = bytearray(4)
i2c.writeto_then_readfrom(0x48, b"\x20", big, in_start=1)
print(big.hex())
i2c.writeto(0x48, b"\x30\x55", start=3, end=1)
i2c.writeto(0x48, b"")
a = array.array("H", [0x0130, 0x3322, 0x5544, 0x7766])
i2c.writeto(0x48, a, start=1, end=3)
i2c.writeto_then_readfrom(0x48, b"\x22", buf)
print(buf.hex())
err(lambda: i2c.readfrom_into(0x48, bytearray(0)))
err(lambda: i2c.writeto_then_readfrom(0x48, b"\x00", bytearray(4), in_start=4))
err(lambda: i2c.readfrom_into(0x51, buf))
err(lambda: i2c.writeto(0x51, b"\x00"))
err(lambda: i2c.writeto(0x48, 5))

# 24C02: eight-byte pages; the address wraps within the page, the write
# cycle after a STOP refuses the address until it ends (5 ms): a poll that
# starts within 4 ms of the write, as it does unless the host stalls the
# program, must be refused.
started = time.monotonic_ns()
i2c.writeto(0x50, bytes([0x06, 1, 2, 3, 4]))
busy = 0
first_poll_in_time = None
while True:
    try:
        i2c.writeto(0x50, b"\x00")
        break
    except OSError:
        busy += 1
    finally:
        if first_poll_in_time is None:
            first_poll_in_time = time.monotonic_ns() - started < 4000000
print("busy while writing", busy > 0 or not first_poll_in_time)
data = bytearray(10)
i2c.readfrom_into(0x50, data)
print(list(data))
i2c.unlock()
i2c.unlock()
print(i2c.try_lock())
i2c.unlock()
with i2c:
    pass
i2c.deinit()
print(i2c.try_lock())
i2c.unlock()

err(lambda: busio.I2C(board.GP5, board.GP4))
err(lambda: busio.I2C(1, 2))
err(lambda: busio.I2C(board.GP5, 2))
err(lambda: busio.UART())
