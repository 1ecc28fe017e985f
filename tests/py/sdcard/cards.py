# sdcardio: card kinds and initialisation, block reads and writes, the
# failures the driver reports, and the card as a mounted FAT volume.
import board
import digitalio
import os
import sdcardio
import storage
import sys


def err(f, *args):
    try:
        f(*args)
    except Exception as e:
        return "%s %s" % (type(e).__name__, e.args[0] if e.args else "")
    return "no error"


spi = board.SPI()

# Arguments.
print(err(sdcardio.SDCard))
print(err(sdcardio.SDCard, None, board.GP17))
print(err(sdcardio.SDCard, spi, None))

# A high-capacity card: blocks addressed by number, capacity from CSD 2.0.
sd = sdcardio.SDCard(spi, board.GP17)
print("hc", sd.count())
block = bytes(range(256)) * 2
sd.writeblocks(10, block * 2)
rev = bytes(reversed(block))
sd.writeblocks(12, rev * 2)
sd.writeblocks(20, b"\xa5" * 512)
buf = bytearray(2048)
sd.readblocks(10, buf)
print(buf == block * 2 + rev * 2)
one = bytearray(512)
sd.readblocks(20, one)
print(one == b"\xa5" * 512)
sd.sync()
print(err(sd.readblocks, 0, bytearray(1000)))
print(err(sd.writeblocks, 0, bytes(513)))
print(err(sd.readblocks, 0, b"read-only buffer"))
print(err(sd.readblocks, sd.count(), one))     # past the end: the card refuses
print(err(sd.writeblocks, sd.count(), block))  # CMD25 refused: no data is sent
print(err(sd.writeblocks, sd.count() - 1, block * 2))
sd.readblocks(10, one)
print(one == block)
# A block number whose __index__ moves the buffer (it grows) or deinitialises
# the card: no block is read into freed storage, none from a dead card.
target = bytearray(1024)


class Growing:
    def __index__(self):
        target.extend(bytes(1024))
        global others
        others = [bytearray(16) for i in range(100)]
        return 10

    __int__ = __index__


print(err(sd.readblocks, Growing(), target), len(target), target[:2048] == buf, all(o == bytearray(16) for o in others))


class Deiniting:
    def __index__(self):
        gone.deinit()
        return 10

    __int__ = __index__


gone = sdcardio.SDCard(spi, board.GP17)
print(err(gone.readblocks, Deiniting(), one), err(gone.writeblocks, 0, one))
# A program holding the bus lock keeps the card waiting.
spi.try_lock()
print(err(sd.readblocks, 0, one))
spi.unlock()

# A FAT volume on the card, mounted beside the drive.
storage.VfsFat.mkfs(sd)
vfs = storage.VfsFat(sd)
storage.mount(vfs, "/sd")
print(os.listdir("/sd"))
os.mkdir("/sd/lib")
with open("/sd/lib/on_card.py", "w") as f:
    f.write("def hello():\n    return 'hello from the card'\n")
sys.path.append("/sd/lib")
import on_card
print(on_card.hello())
with open("/sd/data.bin", "wb") as f:
    for i in range(40):
        f.write(bytes([i]) * 100)
with open("/sd/data.bin", "rb") as f:
    data = f.read()
print(len(data), data[0], data[3999], os.stat("/sd/data.bin")[6])
os.rename("/sd/data.bin", "/sd/lib/moved.bin")
print(sorted(os.listdir("/sd")), sorted(os.listdir("/sd/lib")))
st = os.statvfs("/sd")
print(st[0], st[2], st[3] < st[2], st[9])
os.remove("/sd/lib/moved.bin")
print(sorted(os.listdir("/sd/lib")))
storage.umount("/sd")
print(err(os.listdir, "/sd/lib"))
# Mounted again, the same object sees what was written.
storage.mount(vfs, "/sd")
print(sorted(os.listdir("/sd/lib")))
storage.umount(vfs)
sd.deinit()
print(err(sd.count))
print(err(sd.sync))
sd.deinit()

# A card of the first version: byte addresses, capacity from CSD 1.0.
v1 = sdcardio.SDCard(spi, board.GP20, baudrate=4000000)
print("v1", v1.count())
v1.writeblocks(v1.count() - 2, block * 2)
v1.readblocks(v1.count() - 2, buf[:1024])
print(buf[:1024] == block * 2)
print(err(v1.readblocks, v1.count(), one))
v1.deinit()
sc = sdcardio.SDCard(spi, board.GP27)
print("sc", sc.count())
sc.deinit()

# Cards that do not come up, and a bus the program holds; the chip-select
# pin is free again afterwards.
print(err(sdcardio.SDCard, spi, board.GP21))
print(err(sdcardio.SDCard, spi, board.GP22))
spi.try_lock()
print(err(sdcardio.SDCard, spi, board.GP17))
spi.unlock()
for pin in (board.GP21, board.GP22, board.GP17):
    digitalio.DigitalInOut(pin).deinit()

# Reads and writes that fail on the card.
bad = sdcardio.SDCard(spi, board.GP26)
print(err(bad.readblocks, 4, bytearray(1024)))   # multi-block read: block 5's token never comes
print(err(bad.readblocks, 5, one))               # single block
print(err(bad.readblocks, 0, bytearray(1024)))   # the card still answers
print(err(bad.writeblocks, 6, block * 2))        # block 7: write error
print(err(bad.writeblocks, 9, block))            # block 9: no data response
print(err(bad.writeblocks, 10, block))
bad.readblocks(10, one)
print(one == block)
bad.deinit()

# With CRC checking on, the commands pass (their CRC7 is right); data
# blocks go with a dummy CRC and are refused.
crc = sdcardio.SDCard(spi, board.GP28)
print("crc", crc.count())
crc.readblocks(0, one)
print(err(crc.writeblocks, 0, block))
crc.deinit()
