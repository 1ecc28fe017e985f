# bitmapfilter: the documented cases, the weight types, argument errors, and
# the limits on lookup tables and masks.
import displayio, bitmapfilter


def err(f, *args, **kw):
    try:
        f(*args, **kw)
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


def swapped(rgb565):
    return ((rgb565 & 0xff) << 8) | (rgb565 >> 8)


def image(values, w=4):
    b = displayio.Bitmap(w, len(values) // w, 65536)
    for i, v in enumerate(values):
        b[i] = swapped(v)
    return b


def pixels(b):
    return [hex(swapped(b[i])) for i in range(b.width * b.height)]


ramp = [0x0000, 0x1234, 0xf800, 0x07e0, 0x001f, 0xffff, 0x8410, 0x39e7]
b = image(ramp)
print(bitmapfilter.morph(b, (0, 0, 0, 0, 1, 0, 0, 0, 0)) is b, pixels(b) == [hex(v) for v in ramp])
err(bitmapfilter.morph, b, [1] * 8)
err(bitmapfilter.morph, b, 5)
err(bitmapfilter.morph, b, [1, 2, 3, 4])
flat = image([0x8410] * 8)
bitmapfilter.morph(flat, [1] * 9, threshold=True)
print(pixels(flat))
flat = image([0x8410] * 8)
bitmapfilter.morph(flat, [1] * 9, threshold=True, invert=True)
print(pixels(flat))
edge = image([0x0000, 0xffff, 0x0000, 0xffff] * 2)
bitmapfilter.morph(edge, [1, 1, 1, 1, 1, 1, 1, 1, 1])
print(pixels(edge))

b = image(ramp)
bitmapfilter.mix(b, bitmapfilter.ChannelScale(1, 1, 1))
print(pixels(b) == [hex(v) for v in ramp])
bitmapfilter.mix(b, bitmapfilter.ChannelScaleOffset(1, 1, 1, 1, 0, 0))
print(pixels(b))
b = image(ramp)
bitmapfilter.mix(b, bitmapfilter.ChannelMixer(0, 0, 1, 0, 1, 0, 1, 0, 0))
print(pixels(b))
b = image(ramp)
bitmapfilter.mix(b, bitmapfilter.ChannelMixerOffset(0.5, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, -0.5))
print(pixels(b))
err(bitmapfilter.mix, b, (1, 1, 1))
w = bitmapfilter.ChannelScale(r=0.5, g=1, b=2)
print(w, w.g, w[2], len(bitmapfilter.ChannelMixerOffset(*range(12))))

b = image(ramp)
bitmapfilter.solarize(b)
print(pixels(b))
b = image([0x8410, 0x8c51, 0x4208, 0xffff])
bitmapfilter.solarize(b, threshold=0.5)
print(pixels(b))

b = image(ramp)
bitmapfilter.lookup(b, lambda v: 1 - v)
print(pixels(b))
b = image(ramp)
# Functions that leave 0..1 give table entries limited to their channel.
bitmapfilter.lookup(b, (lambda v: v * 5 - 2, lambda v: v, lambda v: -v))
print(pixels(b))
err(bitmapfilter.lookup, b, (abs, abs))

pal = displayio.Palette(256)
for i in range(256):
    pal[i] = (i << 16) | ((255 - i) << 8) | (i // 2)
b = image(ramp)
bitmapfilter.false_color(b, pal)
print(pixels(b))
err(bitmapfilter.false_color, b, displayio.Palette(16))
err(bitmapfilter.false_color, b, 5)

t = bitmapfilter.blend_precompute(lambda a, b: 2.0)
print(type(t).__name__, len(t), set(t))
t = bitmapfilter.blend_precompute(lambda a, b: a * 0.5 + b * 0.5, bytearray(4096))
print(t[0], t[63], t[63 * 64], t[4095])
err(bitmapfilter.blend_precompute, abs, bytearray(10))
err(bitmapfilter.blend_precompute, abs, b"x" * 4096)
a = image(ramp)
c = image(list(reversed(ramp)))
d = image([0] * 8)
m = displayio.Bitmap(4, 2, 2)
m[0] = 1
m[5] = 1
bitmapfilter.blend(d, a, c, t, mask=m)
print(pixels(d))
bitmapfilter.blend(d, a, c, lambda x, y: y)
print(pixels(d) == pixels(c))
err(bitmapfilter.blend, d, a, image([0] * 4), t)
err(bitmapfilter.blend, d, a, c, 5)
err(bitmapfilter.blend, d, a, c, bytearray(100))

# A mask of another size is refused; masked pixels stay.
err(bitmapfilter.solarize, a, mask=displayio.Bitmap(3, 2, 2))
b = image(ramp)
bitmapfilter.mix(b, bitmapfilter.ChannelScale(0, 0, 0), mask=m)
print(pixels(b))
err(bitmapfilter.mix, displayio.Bitmap(4, 2, 256), bitmapfilter.ChannelScale(0, 0, 0))
err(bitmapfilter.morph, 5, [1])
# A table of bytes from a program: entries above 63 are limited to 6 bits.
bitmapfilter.blend(d, a, c, bytearray(b"\xff" * 4096))
print(pixels(d))

# Python code run while a filter is set up (the lookup function, a weight's
# __float__) that deinitialises the bitmap, or resizes the table being
# filled: refused, never filtered through missing or freed storage.
def deiniting(b, result):
    def f(*args):
        b.deinit()
        return result
    return f


class DeinitingWeight:
    def __init__(self, b):
        self.b = b

    def __float__(self):
        self.b.deinit()
        return 1.0


for name, call in (
    ("lookup", lambda b: bitmapfilter.lookup(b, deiniting(b, 0.5))),
    ("mix", lambda b: bitmapfilter.mix(b, bitmapfilter.ChannelScale(1, DeinitingWeight(b), 1))),
    ("solarize", lambda b: bitmapfilter.solarize(b, threshold=DeinitingWeight(b))),
    ("morph", lambda b: bitmapfilter.morph(b, [1] * 9, mul=DeinitingWeight(b))),
    ("blend", lambda b: bitmapfilter.blend(b, image(ramp), image(ramp), deiniting(b, 0.5))),
):
    print(name, end=": ")
    err(call, image(ramp))
table = bytearray(4096)


def shrinking(x, y):
    table[:] = b""
    return x


err(bitmapfilter.blend_precompute, shrinking, table)
print(len(table))
