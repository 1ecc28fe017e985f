# OnDiskBitmap over files on the drive: the shaders made for each depth, and
# the errors for files it cannot show.
import displayio

def err(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__, e)

def le(v, n):
    return (v & ((1 << (8 * n)) - 1)).to_bytes(n, "little")

def bmp(w, h, bpp, header=40, compression=0, colors=b"", count=0, pixels=b"", masks=b""):
    if header == 12:
        info = le(12, 4) + le(w, 2) + le(h, 2) + le(1, 2) + le(bpp, 2)
    else:
        info = (le(header, 4) + le(w, 4) + le(h, 4) + le(1, 2) + le(bpp, 2) + le(compression, 4) + le(0, 4) +
                le(2835, 4) + le(2835, 4) + le(count, 4) + le(0, 4))
        info += b"\0" * (header - 40)
    offset = 14 + len(info) + len(masks) + len(colors)
    body = info + masks + colors + pixels
    return b"BM" + le(14 + len(body), 4) + le(0, 4) + le(offset, 4) + body

def write(name, data):
    with open(name, "wb") as f:
        f.write(data)
    return name

def show(name):
    try:
        o = displayio.OnDiskBitmap(name)
    except Exception as e:
        print(name, type(e).__name__, e)
        return None
    s = o.pixel_shader
    if isinstance(s, displayio.Palette):
        print(name, o.width, o.height, "Palette", [hex(c) for c in s])
    else:
        print(name, o.width, o.height, type(s).__name__)
    return o

pal2 = le(0x000000, 4) + le(0x112233, 4)
show(write("/p1.bmp", bmp(3, 2, 1, colors=pal2, count=2, pixels=b"\xa0\0\0\0\x40\0\0\0")))
show(write("/p4.bmp", bmp(2, 1, 4, colors=pal2 + le(0xff, 4), count=3, pixels=b"\x12\0\0\0")))
show(write("/p8.bmp", bmp(1, 1, 8, colors=pal2, pixels=b"\x01\0\0\0")))  # no count: 256 entries, cut short
show(write("/one.bmp", bmp(1, 1, 1, colors=le(0x123456, 4), count=1, pixels=b"\0\0\0\0")))
show(write("/rgb.bmp", bmp(1, 1, 24, pixels=b"\x11\x22\x33\0")))
show(write("/top.bmp", bmp(1, -1, 24, pixels=b"\x11\x22\x33\0")))
show(write("/rgb16.bmp", bmp(1, 1, 16, compression=3, masks=le(0xf800, 4) + le(0x7e0, 4) + le(0x1f, 4), pixels=b"\0\0\0\0")))
show(write("/os2.bmp", bmp(2, 1, 1, header=12, colors=b"\0\0\0\xff\xff\xff", pixels=b"\x80\0\0\0")))
show(write("/v5.bmp", bmp(1, 1, 32, header=124, compression=3, pixels=b"\0\0\0\0")))
show(write("/rle.bmp", bmp(1, 1, 8, compression=1, colors=pal2, count=2)))
show(write("/os22.bmp", bmp(1, 1, 24, header=64)))
show(write("/depth0.bmp", bmp(1, 1, 0, pixels=b"\0\0\0\0")))
show(write("/wide.bmp", bmp(65537, 1, 24)))
show(write("/zero.bmp", bmp(0, 1, 24)))
show(write("/cut.bmp", bmp(4, 4, 24)[:30]))
show(write("/short.bmp", b"BM\0\0"))
show(write("/nobmp.bmp", b"PK" + b"\0" * 60))
show(write("/badpal.bmp", bmp(1, 1, 8, count=200, colors=le(1, 4) * 3)[:14 + 40 + 12]))
err(lambda: displayio.OnDiskBitmap("/missing.bmp"))
err(lambda: displayio.OnDiskBitmap(3))
with open("/p1.bmp", "r") as text:
    err(lambda: displayio.OnDiskBitmap(text))
with open("/p1.bmp", "rb") as f:
    o = displayio.OnDiskBitmap(f)
    print(o.width, o.height)

# A file on a volume whose block device is Python code is refused: its pixels
# would be read by running that code in the middle of a display's paint.
import os, storage


class RamDisk:
    def __init__(self, blocks):
        self.data = bytearray(512 * blocks)

    def readblocks(self, n, buf):
        buf[:] = self.data[n * 512:n * 512 + len(buf)]

    def writeblocks(self, n, buf):
        self.data[n * 512:n * 512 + len(buf)] = buf

    def ioctl(self, op, arg):
        return len(self.data) // 512 if op == 4 else 512 if op == 5 else 0


disk = RamDisk(128)
storage.VfsFat.mkfs(disk)
os.mkdir("/ram")
storage.mount(storage.VfsFat(disk), "/ram")
write("/ram/p1.bmp", open("/p1.bmp", "rb").read())
show("/ram/p1.bmp")
storage.umount("/ram")
