# A card pulled out while it is mounted: reads, writes and listings fail with
# an I/O error, nothing hangs, and the run still ends normally with a file
# left open on it.
import board
import os
import sdcardio
import storage
import time

sd = sdcardio.SDCard(board.SPI(), board.GP17)
storage.VfsFat.mkfs(sd)
storage.mount(storage.VfsFat(sd), "/sd")
with open("/sd/before.txt", "w") as f:
    f.write("written before\n")
print(os.listdir("/sd"))
left_open = open("/sd/open.txt", "w")
left_open.write("never closed\n")
while time.monotonic() < 1.2:
    time.sleep(0.05)
for f, args in ((os.listdir, ("/sd",)), (sd.readblocks, (0, bytearray(512))),
                (sd.writeblocks, (0, bytes(512))), (open, ("/sd/after.txt", "w"))):
    try:
        f(*args)
        print("no error")
    except OSError as e:
        print("OSError", e.args[0])
print("done")
