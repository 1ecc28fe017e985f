# Bitmaps, palettes and colour converters as programs see them.
import displayio

def store(o, i, v):
    o[i] = v

def err(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__, e)

for count in (1, 2, 3, 4, 5, 16, 17, 256, 257, 65536):
    print(count, displayio.Bitmap(10, 10, count).bits_per_value)
print(len(bytes(memoryview(displayio.Bitmap(10, 10, 2)))))  # one word per row
z = displayio.Bitmap(0, 0, 1)
print(z.width, z.height)
err(lambda: displayio.Bitmap(32768, 1, 2))
err(lambda: displayio.Bitmap(1, 1, 0))
err(lambda: displayio.Bitmap(1, 1, 65537))
err(lambda: displayio.Bitmap(1, 1))

b = displayio.Bitmap(2, 3, 4)
b[3] = 1
print(b[1, 1], b[1], b[0, 1])
err(lambda: b[-1])
err(lambda: b[6])
err(lambda: b[2, 0])
err(lambda: b[0, 3])
err(lambda: store(b, (0, 0), 4))
err(lambda: store(b, (0, 0), "x"))
err(lambda: b[0:1])
def delete():
    del b[0]
err(delete)

f = displayio.Bitmap(16, 1, 4)
f.fill(1)
print(memoryview(f).tobytes() if hasattr(memoryview(f), "tobytes") else bytes(memoryview(f)))
err(lambda: f.fill(4))
w = displayio.Bitmap(3, 1, 300)
w[2] = 299
print(w[2], bytes(memoryview(w)))

b.deinit()
err(lambda: b.width)
err(lambda: b[0])

p = displayio.Palette(4)
print(len(p), bool(p), [c for c in p])
p[0] = (255, 0, 0)
p[1] = bytes((255, 0, 0, 0))
p[2] = 0xff0000
p[-1] = [1, 2, 3]
print([hex(c) for c in p])
err(lambda: store(p, 0, 0x1000000))
err(lambda: store(p, 0, -1))
err(lambda: store(p, 0, "red"))
err(lambda: store(p, 0, b"\x01\x02"))
err(lambda: store(p, 0, (1, 2, 300)))
err(lambda: p[4])
err(lambda: p[0:2])
p.make_transparent(1)
print(p.is_transparent(1), p.is_transparent(0))
p.make_opaque(1)
print(p.is_transparent(1))
err(lambda: p.make_transparent(4))
err(lambda: p.make_transparent("0"))
err(lambda: displayio.Palette(0))
print(displayio.Palette(2, dither=True).dither)

c = displayio.ColorConverter()
print(hex(c.convert(0xFF8040)), hex(c.convert(0xFFFFFF)), c.dither)
for cs in (displayio.Colorspace.RGB565, displayio.Colorspace.RGB565_SWAPPED, displayio.Colorspace.BGR565,
           displayio.Colorspace.RGB555, displayio.Colorspace.BGR555_SWAPPED, displayio.Colorspace.L8):
    c = displayio.ColorConverter(input_colorspace=cs)
    print(cs, hex(c.convert(0xF81F)), hex(c.convert(0x1234)))
c.make_transparent(0x10)
err(lambda: c.make_transparent(0x20))
c.make_opaque(0)
c.make_transparent(0x20)
err(lambda: displayio.ColorConverter(input_colorspace=1))
err(lambda: c.convert(1.5))

# A memoryview made before deinit() still owns the storage it shows: writing
# through it afterwards lands there, not in objects made since.
b = displayio.Bitmap(64, 64, 256)
view = memoryview(b)
b.deinit()
others = [bytearray(8) for i in range(300)]
for i in range(len(view)):
    view[i] = 0x41
print(len(view), bytes(view[:2]), others[0][:4], all(o == bytearray(8) for o in others))
err(lambda: b[0])
