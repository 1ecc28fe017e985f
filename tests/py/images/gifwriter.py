# GifWriter: the bytes of the stream it writes, the codes of pixels and
# colour-table entries, and its argument and state errors.
import io
import displayio
import gifio

CS = displayio.Colorspace

def err(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__, e)

def frame_bytes(w, h, colorspace, frames, loop=False, dither=False):
    s = io.BytesIO()
    with gifio.GifWriter(s, w, h, colorspace, loop=loop, dither=dither) as g:
        for f, d in frames:
            g.add_frame(f, d)
    return s.getvalue()

# A 16 x 8 RGB565 frame: two sub-blocks of 127 and 3 bytes, then the end code.
px = bytearray(2 * 128)
px[0:2] = b"\x00\xf8"         # pure red
px[2:4] = b"\xe0\x07"         # pure green
px[4:6] = b"\x1f\x00"         # pure blue
px[254:256] = b"\xff\xff"     # white, the last pixel
d = frame_bytes(16, 8, CS.RGB565, [(px, 0)])
print(d[:6], d[6:13].hex(), len(d))
table = d[13:13 + 384]
print("entry 0x60", table[3 * 0x60:3 * 0x60 + 3].hex(), "entry 127", table[381:384].hex())
img = d[13 + 384:]
print(img[:11].hex())          # descriptor and code size: no control extension for delay 0
blk = img[11:]
print(blk[0], hex(blk[1]), blk[2:5].hex(), blk[128], hex(blk[129]), blk[130:132].hex(), blk[132:].hex())

# BGR565: the same value is blue, and entry 0x60 is blue.
d = frame_bytes(16, 8, CS.BGR565, [(px, 0.25)])
print("bgr entry 0x60", d[13 + 3 * 0x60:13 + 3 * 0x60 + 3].hex())
img = d[13 + 384:]
print("control", img[:8].hex())

# Swapped bytes, loop extension.
sw = bytearray(2 * 4)
sw[0:2] = b"\xf8\x00"
d = frame_bytes(2, 2, CS.RGB565_SWAPPED, [(sw, 1)], loop=True)
print("loop", d[13 + 384:13 + 384 + 19])
print("swapped red", hex(d[13 + 384 + 19 + 8 + 10 + 1 + 2]), d[-1:])

# L8: 0xFF codes to 127, whose entry is white; entry 64 is grey 129.
d = frame_bytes(2, 1, CS.L8, [(b"\xff\x80", 0)])
print("l8", d[13 + 381:13 + 384].hex(), d[13 + 3 * 64:13 + 3 * 64 + 3].hex(), d[13 + 384 + 10 + 1 + 2:][:2].hex())

# Dithering: white takes the tables' offsets, black stays black.
d = frame_bytes(4, 4, CS.RGB565, [(b"\xff\xff" * 8 + b"\x00\x00" * 8, 0)], dither=True)
print("dither", d[13 + 384 + 10 + 1 + 2:][:16].hex())

# Bitmaps are read row by row: a 3-wide 16-bit bitmap (rows padded to 2 words).
b = displayio.Bitmap(3, 2, 65536)
for i, v in enumerate((0xf800, 0x07e0, 0x001f, 0xffff, 0x0000, 0xf800)):
    b[i] = v
d = frame_bytes(3, 2, CS.RGB565, [(b, 0)])
print("bitmap 16", d[13 + 384 + 10 + 1 + 2:][:6].hex())
b8 = displayio.Bitmap(5, 2, 256)
for i in range(10):
    b8[i] = i * 25
d = frame_bytes(5, 2, CS.L8, [(b8, 0)])
print("bitmap 8", d[13 + 384 + 10 + 1 + 2:][:10].hex())

# Errors.
s = io.BytesIO()
err(lambda: gifio.GifWriter(s, 4, 4, CS.RGB888))
err(lambda: gifio.GifWriter(s, 4, 4, 1))
err(lambda: gifio.GifWriter(io.StringIO(), 4, 4, CS.RGB565))
# A frame whose staging size passes 32 bits (it would wrap to 1 KB).
err(lambda: gifio.GifWriter(s, 65535, 64513, CS.RGB565))
g = gifio.GifWriter(s, 4, 4, CS.RGB565)
err(lambda: g.add_frame(bytes(31)))
err(lambda: g.add_frame(bytes(32), -1))
err(lambda: g.add_frame(bytes(32), 656))
err(lambda: g.add_frame(displayio.Bitmap(4, 4, 256)))
err(lambda: g.add_frame(displayio.Bitmap(3, 4, 65536)))
err(lambda: g.add_frame(displayio.Bitmap(4, 3, 65536)))
g.add_frame(bytes(32), 655)
print("delay 655", s.getvalue()[-40:-32].hex())
g.deinit()
g.deinit()
err(lambda: g.add_frame(bytes(32)))
print(s.getvalue()[-1:], len(s.getvalue()))

# A stream of a class derived from BytesIO takes the same bytes.
class Sub(io.BytesIO):
    pass
s = Sub()
with gifio.GifWriter(s, 16, 8, CS.RGB565, loop=False) as g:
    g.add_frame(px, 0)
print("subclass", s.getvalue() == frame_bytes(16, 8, CS.RGB565, [(px, 0)]))

# Owning its file: opened by path, closed at the end.
with gifio.GifWriter("/t.gif", 2, 2, CS.L8) as g:
    g.add_frame(b"\x00\x40\x80\xff", 0.5)
with open("/t.gif", "rb") as f:
    data = f.read()
print(len(data), data[:6], data[-1:])
