# The bus device helpers over the board's buses and over a Python stand-in
# that records the calls made to it.
import board
import digitalio
from brevorn_bus_device.i2c_device import I2CDevice
from brevorn_bus_device.spi_device import SPIDevice
import brevorn_bus_device

print(brevorn_bus_device.i2c_device.I2CDevice is I2CDevice, brevorn_bus_device.spi_device.__name__)

def err(f):
    try:
        print(f())
    except Exception as e:
        print(type(e).__name__, e)

i2c = board.I2C()
dev = I2CDevice(i2c, 0x48)
buf = bytearray(2)
with dev:
    dev.write_then_readinto(b"\x00", buf)
print(buf.hex(), i2c.try_lock())
i2c.unlock()
err(lambda: dev.readinto(buf))
err(lambda: I2CDevice(i2c, 0x50))
print(i2c.try_lock())
i2c.unlock()
I2CDevice(i2c, 0x50, probe=False)
# An address past seven bits is refused, not cut to another device.
err(lambda: I2CDevice(i2c, 0x148))
err(lambda: I2CDevice(i2c, -1))

class Recorder:
    def __init__(self, locks=1):
        self.calls = []
        self.fail_locks = locks - 1
    def try_lock(self):
        if self.fail_locks > 0:
            self.fail_locks -= 1
            self.calls.append("try_lock -> False")
            return False
        self.calls.append("try_lock")
        return True
    def unlock(self):
        self.calls.append("unlock")
    def probe(self, a):
        self.calls.append("probe %x" % a)
        return True
    def writeto(self, a, b, **kw):
        self.calls.append("writeto %x %r %r" % (a, bytes(b), sorted(kw.items())))
    def readfrom_into(self, a, b, **kw):
        self.calls.append("readfrom_into %x %r" % (a, sorted(kw.items())))
    def writeto_then_readfrom(self, a, o, i, **kw):
        self.calls.append("writeto_then_readfrom %x %r" % (a, sorted(kw)))
    def configure(self, **kw):
        self.calls.append("configure %r" % (sorted(kw.items()),))
    def write(self, b):
        self.calls.append("write %r" % bytes(b))

r = Recorder(locks=3)
d = I2CDevice(r, 0x21)
with d:
    d.write(b"abcd", start=2)
    d.write(b"abcd", start=2, end=4)
    d.readinto(bytearray(3))
    d.write_then_readinto(b"x", bytearray(2), in_end=1)
    d.write_then_readinto(b"x", bytearray(2))
for c in r.calls:
    print(c)

cs = digitalio.DigitalInOut(board.GP17)
spi = board.SPI()
sdev = SPIDevice(spi, cs, baudrate=1000000)
print(cs.direction, cs.value)
with sdev as bus:
    print(bus is spi, cs.value, spi.frequency)
    got = bytearray(4)
    bus.write_readinto(b"\x9f\x00\x00\x00", got)
print(got.hex(), cs.value, spi.try_lock())
spi.unlock()
hi = SPIDevice(spi, digitalio.DigitalInOut(board.GP20), cs_active_value=True)
err(lambda: SPIDevice(spi, board.GP21))
err(lambda: SPIDevice(spi, None, extra_clocks=-1))
for extra in (1, 9, 256):
    r = Recorder()
    with SPIDevice(r, None, extra_clocks=extra, polarity=1):
        pass
    print(extra, len([c for c in r.calls if c.startswith("write")]), r.calls[1], r.calls[-1])
r = Recorder()
try:
    with SPIDevice(r, cs) as b:
        raise OSError(5)
except OSError:
    pass
print(r.calls[-1], cs.value)

# A chip select deinitialised before the device is made, before it is
# entered, or inside the with block: refused, never driven, and the bus lock
# always given back.
gone = digitalio.DigitalInOut(board.GP21)
gone.deinit()
err(lambda: SPIDevice(spi, gone))
select = digitalio.DigitalInOut(board.GP21)
dev = SPIDevice(spi, select)
select.deinit()


def enter(device):
    with device:
        pass


err(lambda: enter(dev))
select = digitalio.DigitalInOut(board.GP21)
dev = SPIDevice(spi, select)
with dev as bus:
    select.deinit()
    bus.write(b"\x00")
print(spi.try_lock())
spi.unlock()
