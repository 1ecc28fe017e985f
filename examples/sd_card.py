# An SD card on the SPI bus, mounted at /sd beside the drive: a blank card
# is formatted first; then a log file is written and read back, a module is
# imported from /sd/lib, and the card's free space is shown.
import board
import os
import sdcardio
import storage
import sys

sd = sdcardio.SDCard(board.SPI(), board.GP17)
print("card of", sd.count() * 512 // (1024 * 1024), "MiB")
try:
    storage.mount(storage.VfsFat(sd), "/sd")
except OSError:
    print("no file system on the card: formatting it")
    storage.VfsFat.mkfs(sd)
    storage.mount(storage.VfsFat(sd), "/sd")

if "lib" not in os.listdir("/sd"):
    os.mkdir("/sd/lib")
with open("/sd/lib/greeting.py", "w") as f:
    f.write("def greet(name):\n    return 'hello, ' + name\n")
sys.path.append("/sd/lib")
import greeting
print(greeting.greet("card"))

with open("/sd/log.txt", "a") as f:
    for i in range(3):
        f.write("reading %d\n" % i)
with open("/sd/log.txt") as f:
    print(f.read(), end="")
print("files:", sorted(os.listdir("/sd")))
st = os.statvfs("/sd")
print("free:", st[0] * st[3] // 1024, "KiB")
