# bitmaptools: the documented cases, argument errors, and the limits that
# keep wide bitmaps, large fills and odd factors from crashing the board.
import displayio, bitmaptools, io


def pixels(b):
    return [(x, y) for y in range(b.height) for x in range(b.width) if b[x, y]]


def err(f, *args, **kw):
    try:
        f(*args, **kw)
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


b = displayio.Bitmap(8, 4, 2)
bitmaptools.draw_line(b, 0, 0, 3, 1, 1)
print(pixels(b))
b = displayio.Bitmap(11, 11, 2)
bitmaptools.draw_circle(b, 5, 5, 0, 1)
print(pixels(b))
b.fill(0)
bitmaptools.draw_circle(b, 5, 5, 2, 1)
print(sorted(pixels(b)))
err(bitmaptools.draw_circle, b, 12, 5, 2, 1)
err(bitmaptools.draw_circle, b, 5, 5, -1, 1)

b = displayio.Bitmap(10, 10, 4)
bitmaptools.fill_region(b, 2, 3, None, None, 1)
print(sum(b[i] for i in range(100)), b[2, 3], b[1, 3], b[2, 2])
err(bitmaptools.fill_region, b, 11, 3, None, None, 1)
err(bitmaptools.fill_region, b, 5, 3, 4, None, 1)
err(bitmaptools.fill_region, b, 0, 0, 1, 1, 4)
err(bitmaptools.fill_region, b, "0", 0, 1, 1, 1)
err(bitmaptools.fill_region, 5, 0, 0, 1, 1, 1)

# A fill on a pixel that already has the value changes nothing.
b = displayio.Bitmap(6, 6, 4)
b.fill(2)
bitmaptools.boundary_fill(b, 3, 3, 2)
print(sum(b[i] for i in range(36)))
err(bitmaptools.boundary_fill, b, 3, 3, 4)
err(bitmaptools.boundary_fill, b, 3, 3, 1, 4)
err(bitmaptools.boundary_fill, b, 6, 3, 1)
# A wide open area: every pixel joins the queue once, none is lost.
big = displayio.Bitmap(300, 200, 2)
bitmaptools.fill_region(big, 100, 0, 101, 199, 1)
bitmaptools.boundary_fill(big, 150, 100, 1)
print(sum(big[i] for i in range(300 * 200)))

b = displayio.Bitmap(3, 3, 4)
b[4] = 2
bitmaptools.replace_color(b, 0, 3)
print([b[i] for i in range(9)])
err(bitmaptools.replace_color, b, 0, 4)

s = displayio.Bitmap(4, 4, 65536)
d = displayio.Bitmap(4, 4, 256)
err(bitmaptools.blit, d, s, 0, 0)
err(bitmaptools.blit, s, d, 5, 0)
err(bitmaptools.blit, s, d, 0, 0, x1=3, x2=2)

b = displayio.Bitmap(4, 2, 16)
bitmaptools.arrayblit(b, bytearray([1, 2, 3, 4, 5, 6, 7, 8]))
print([b[i] for i in range(8)])
bitmaptools.arrayblit(b, bytearray([9, 0, 9, 0]), 1, 0, 3, 2, skip_index=0)
print([b[i] for i in range(8)])
err(bitmaptools.arrayblit, b, bytearray(3), 0, 0, 2, 2)

b = displayio.Bitmap(16, 1, 2)
bitmaptools.readinto(b, io.BytesIO(bytes([0x01, 0x80])), 1)
print(pixels(b))
bitmaptools.readinto(b, io.BytesIO(bytes([0x01, 0x80])), 1, reverse_pixels_in_element=True)
print(pixels(b))
err(bitmaptools.readinto, b, io.BytesIO(b""), 3)
err(bitmaptools.readinto, b, io.BytesIO(b""), 8, 3)
err(bitmaptools.readinto, b, io.BytesIO(b""), 24, 2)
err(bitmaptools.readinto, b, io.BytesIO(b"\x01"), 1)

red = displayio.Bitmap(1, 1, 65536)
red[0] = 0xF800
black = displayio.Bitmap(1, 1, 65536)
out = displayio.Bitmap(1, 1, 65536)
bitmaptools.alphablend(out, red, black, displayio.Colorspace.RGB565, 0.5, 0.5)
print(hex(out[0]))
bitmaptools.alphablend(out, red, black, displayio.Colorspace.RGB565, 0.5, 0.5, skip_source2_index=0)
print(hex(out[0]))
# Factors are limited to 0..1: beyond them the weights would overflow.
for f1, f2 in ((5.0, 0.0), (1.0, 0.0), (-3.0, 2.0), (0.0, 1.0), (2.0, -2.0)):
    bitmaptools.alphablend(out, red, black, displayio.Colorspace.RGB565, f1, f2)
    print(f1, f2, hex(out[0]))
l1 = displayio.Bitmap(2, 1, 256)
l1[0] = 200
l1[1] = 10
l2 = displayio.Bitmap(2, 1, 256)
l2[0] = 100
l2[1] = 250
lo = displayio.Bitmap(2, 1, 256)
bitmaptools.alphablend(lo, l1, l2, displayio.Colorspace.L8, 0.25)
print(lo[0], lo[1])
bitmaptools.alphablend(lo, l1, l2, displayio.Colorspace.L8, 0.5, 0.5, blendmode=bitmaptools.BlendMode.Screen)
print(lo[0], lo[1])
bitmaptools.alphablend(lo, l1, l2, displayio.Colorspace.L8, 7.0, 9.0, blendmode=bitmaptools.BlendMode.Screen)
print(lo[0], lo[1])
err(bitmaptools.alphablend, lo, l1, red, displayio.Colorspace.L8)
err(bitmaptools.alphablend, lo, l1, l2, displayio.Colorspace.RGB565)
err(bitmaptools.alphablend, out, red, black, displayio.Colorspace.L8)
err(bitmaptools.alphablend, out, red, black, displayio.Colorspace.RGB888)
err(bitmaptools.alphablend, out, red, black, displayio.Colorspace.RGB565, mask=displayio.Bitmap(1, 1, 2))
err(bitmaptools.alphablend, out, red, black, displayio.Colorspace.RGB565, mask=displayio.Bitmap(2, 1, 256))

src = displayio.Bitmap(4, 1, 256)
for i in range(4):
    src[i] = 128
d = displayio.Bitmap(4, 1, 2)
bitmaptools.dither(d, src, displayio.Colorspace.L8, bitmaptools.DitherAlgorithm.FloydStenberg)
print([d[i] for i in range(4)])
bitmaptools.dither(d, src, displayio.Colorspace.L8)
print([d[i] for i in range(4)])
white = displayio.Bitmap(5, 3, 65536)
white.fill(0xFFFF)
d = displayio.Bitmap(5, 3, 65536)
bitmaptools.dither(d, white, displayio.Colorspace.RGB565)
print(set(d[i] for i in range(15)))
err(bitmaptools.dither, displayio.Bitmap(4, 2, 2), src, displayio.Colorspace.L8)
err(bitmaptools.dither, displayio.Bitmap(4, 1, 4), src, displayio.Colorspace.L8)
err(bitmaptools.dither, displayio.Bitmap(4, 1, 2), src, displayio.Colorspace.RGB565)
err(bitmaptools.dither, displayio.Bitmap(4, 1, 2), src, displayio.Colorspace.RGB555)
# A wide row: the error rows live on the heap, not on the stack.
wide = displayio.Bitmap(6000, 1, 256)
wide.fill(128)
wd = displayio.Bitmap(6000, 1, 2)
bitmaptools.dither(wd, wide, displayio.Colorspace.L8, bitmaptools.DitherAlgorithm.FloydStenberg)
print(sum(wd[i] for i in range(6000)))
del wide, wd
huge = displayio.Bitmap(32767, 1, 256)
err(bitmaptools.dither, displayio.Bitmap(32767, 1, 2), huge, displayio.Colorspace.L8)
del huge

s = displayio.Bitmap(4, 4, 16)
d = displayio.Bitmap(4, 4, 16)
err(bitmaptools.rotozoom, d, s, scale=0)
err(bitmaptools.rotozoom, d, s, scale=float("nan"))
err(bitmaptools.rotozoom, d, s, angle=float("inf"))
err(bitmaptools.rotozoom, d, s, dest_clip0=5)
err(bitmaptools.rotozoom, displayio.Bitmap(4, 4, 2), s)
s[0, 0] = 5
bitmaptools.rotozoom(d, s, scale=-2.0)
print([d[i] for i in range(16)])

b = displayio.Bitmap(4, 4, 2)
bitmaptools.draw_polygon(b, bytearray([0, 3, 3]), bytearray([0, 0, 3]), 1)
print(pixels(b))
b.fill(0)
bitmaptools.draw_polygon(b, bytearray([0, 3, 3]), bytearray([0, 0, 3]), 1, close=False)
print(pixels(b))
err(bitmaptools.draw_polygon, b, bytearray([0, 3]), bytearray([0, 0, 3]), 1)
import array
err(bitmaptools.draw_polygon, b, array.array("h", [0, 3, 3]), bytearray([0, 0, 3]), 1)

# A released bitmap is refused, not written through.
gone = displayio.Bitmap(4, 4, 2)
gone.deinit()
err(bitmaptools.fill_region, gone, 0, 0, 1, 1, 1)
print(bitmaptools.BlendMode.Normal, bitmaptools.BlendMode.Screen, bitmaptools.DitherAlgorithm.Atkinson)


# Python code run while the arguments are read (a value's __index__ or
# __float__) that deinitialises a bitmap or resizes a coordinate buffer: the
# operation is refused, never drawn through freed or missing storage.
class Deiniting:
    def __init__(self, bitmap, value):
        self.bitmap, self.value = bitmap, value

    def __index__(self):
        self.bitmap.deinit()
        return int(self.value)

    __int__ = __index__

    def __float__(self):
        self.bitmap.deinit()
        return float(self.value)


def source():
    return displayio.Bitmap(8, 8, 256)


def store(b, index, value):
    b[index] = value


for name, call in (
    ("fill_region", lambda b: bitmaptools.fill_region(b, 0, 0, 10, 10, Deiniting(b, 1))),
    ("draw_line value", lambda b: bitmaptools.draw_line(b, 0, 0, 10, 10, Deiniting(b, 1))),
    ("draw_line y2", lambda b: bitmaptools.draw_line(b, 0, 0, 10, Deiniting(b, 10), 1)),
    ("draw_circle", lambda b: bitmaptools.draw_circle(b, 5, 5, 3, Deiniting(b, 1))),
    ("boundary_fill", lambda b: bitmaptools.boundary_fill(b, 5, 5, Deiniting(b, 1))),
    ("replace_color", lambda b: bitmaptools.replace_color(b, 0, Deiniting(b, 1))),
    ("rotozoom angle", lambda b: bitmaptools.rotozoom(b, source(), angle=Deiniting(b, 1))),
    ("rotozoom ox", lambda b: bitmaptools.rotozoom(b, source(), ox=Deiniting(b, 1))),
    ("blit source", lambda b: bitmaptools.blit(source(), b, 0, 0, skip_source_index=Deiniting(b, 1))),
    ("alphablend", lambda b: bitmaptools.alphablend(b, b, b, displayio.Colorspace.L8, Deiniting(b, 0.5))),
    ("draw_polygon", lambda b: bitmaptools.draw_polygon(b, bytearray([0, 5, 9]), bytearray([0, 9, 0]), Deiniting(b, 1))),
    ("arrayblit", lambda b: bitmaptools.arrayblit(b, bytearray(400), skip_index=Deiniting(b, 1))),
    ("fill", lambda b: b.fill(Deiniting(b, 1))),
    ("store", lambda b: store(b, (1, 1), Deiniting(b, 1))),
    ("store by index", lambda b: store(b, 3, Deiniting(b, 1))),
):
    print(name, end=": ")
    err(call, displayio.Bitmap(20, 20, 256))

xs = bytearray([0, 7, 7, 0])


class Shrinking:
    def __index__(self):
        xs[:] = b""
        return 1

    __int__ = __index__


b = displayio.Bitmap(8, 8, 2)
err(bitmaptools.draw_polygon, b, xs, bytearray([0, 0, 7, 7]), Shrinking())
print(len(xs), pixels(b)[:4])
data = bytearray(range(64))


class Emptying:
    def __index__(self):
        data[:] = b""
        return 300

    __int__ = __index__


b = displayio.Bitmap(8, 8, 256)
err(bitmaptools.arrayblit, b, data, skip_index=Emptying())
print(b[7, 7])

# readinto from a file on a Python block device, whose readblocks
# deinitialises the bitmap while the rows are read: refused after that row.
import os, storage


class RamDisk:
    def __init__(self, blocks):
        self.data = bytearray(512 * blocks)
        self.hook = None

    def readblocks(self, n, buf):
        if self.hook:
            hook, self.hook = self.hook, None
            hook()
        buf[:] = self.data[n * 512:n * 512 + len(buf)]

    def writeblocks(self, n, buf):
        self.data[n * 512:n * 512 + len(buf)] = buf

    def ioctl(self, op, arg):
        return len(self.data) // 512 if op == 4 else 512 if op == 5 else 0


disk = RamDisk(128)
storage.VfsFat.mkfs(disk)
os.mkdir("/ram")
storage.mount(storage.VfsFat(disk), "/ram")
with open("/ram/raw", "wb") as f:
    f.write(bytes(range(256)) * 40)
b = displayio.Bitmap(100, 100, 256)
with open("/ram/raw", "rb") as f:
    disk.hook = b.deinit
    err(bitmaptools.readinto, b, f, 8)
storage.umount("/ram")
