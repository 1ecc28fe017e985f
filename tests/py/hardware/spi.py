# The board's SPI bus: locking, configuration, transfers with slices and
# chip selects, nine-bit words, and the errors.
import array
import board
import busio
import digitalio

spi = board.SPI()
print(spi is board.SPI(), spi.frequency)
cs = digitalio.DigitalInOut(board.GP17)
cs.switch_to_output(value=True)
cs2 = digitalio.DigitalInOut(board.GP20)
cs2.switch_to_output(value=False)

def err(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__, e)

err(lambda: spi.configure())
err(lambda: spi.write(b"\x00"))
print(spi.try_lock(), spi.try_lock())
spi.configure(baudrate=1000000)
spi.configure(baudrate=1000000)
print(spi.frequency)
err(lambda: spi.configure(bits=16))
err(lambda: spi.configure(polarity=2))
err(lambda: spi.configure(phase=-1))

def txn(out, n=None):
    cs.value = False
    got = bytearray(len(out))
    spi.write_readinto(out, got)
    cs.value = True
    return got.hex()

print(txn(b"\x9f\x00\x00\x00"))
print(txn(b"\x05\x00"))
cs.value = False
spi.write(b"\x9f")
got = bytearray(3)
spi.readinto(got)
cs.value = True
print(got.hex())
cs.value = False
spi.write(b"\x9f")
spi.readinto(got, write_value=0xAA, start=1)
cs.value = True
print(got.hex())
# Slices, item sizes and the empty cases.
cs.value = False
inbuf = array.array("H", [0, 0, 0])
spi.write_readinto(array.array("H", [0x009f, 0, 0]), inbuf, out_start=0, out_end=2, in_start=1)
cs.value = True
print([hex(v) for v in inbuf])
err(lambda: spi.write_readinto(bytes(4), bytearray(3)))
spi.write_readinto(bytes(4), bytearray(3), out_end=0, in_end=0)
spi.write(b"", start=0)
spi.readinto(bytearray(0))
err(lambda: spi.write(7))
# The second device selects on a high level and reads zeros back.
cs2.value = True
got = bytearray(2)
spi.write_readinto(b"\x12\x34", got)
cs2.value = False
print(got.hex())
# Nine-bit words travel in two bytes each.
spi.configure(baudrate=500000, bits=9, polarity=1, phase=1)
cs2.value = True
spi.write(array.array("H", [0x1ff, 0x0a5]))
cs2.value = False
print(spi.frequency)
spi.unlock()
spi.unlock()
print(spi.try_lock())
spi.unlock()

err(lambda: busio.SPI(board.GP18))
err(lambda: busio.SPI(board.GP18, board.GP19))
err(lambda: busio.SPI(board.GP18, MISO=board.GP16))
err(lambda: busio.SPI(1))
err(lambda: busio.SPI(board.GP18, 3))
