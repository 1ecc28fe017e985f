# OnDiskGif: playing, timing figures, palette mode, frames that do not fit
# the canvas, damaged files, read errors and the released object.
import io
import displayio
import gifio

def err(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__, e)

def record(w, h, frames, cs=displayio.Colorspace.RGB565):
    s = io.BytesIO()
    with gifio.GifWriter(s, w, h, cs, loop=True) as g:
        for data, delay in frames:
            g.add_frame(data, delay)
    return bytearray(s.getvalue())

def save(name, data):
    with open(name, "wb") as f:
        f.write(data)
    return name

def px(v):
    return bytes((v & 255, v >> 8))

RED, GREEN, BLUE, WHITE = 0xf800, 0x07e0, 0x001f, 0xffff
# 8 x 4 frames: column x of row y holds a colour picked by (x + y) % 4.
cols = (RED, GREEN, BLUE, WHITE)
f1 = b"".join(px(cols[(x + y) % 4]) for y in range(4) for x in range(8))
f2 = b"".join(px(cols[(x * y) % 4]) for y in range(4) for x in range(8))
data = record(8, 4, [(f1, 0.05), (f2, 0.25), (f1, 0)])
save("/anim.gif", data)

with gifio.OnDiskGif("/anim.gif") as o:
    print(o.width, o.height, o.frame_count, o.duration, o.min_delay, o.max_delay, o.palette, o.bitmap.bits_per_value)
    for i in range(4):
        d = o.next_frame()
        b = o.bitmap
        print(d, all(b[x, y] == cols[((x + y) if i % 3 != 1 else (x * y)) % 4] for y in range(4) for x in range(8)))
err(lambda: o.next_frame())
err(lambda: o.bitmap)
err(lambda: o.frame_count)

# Palette mode: 8-bit indices into a 256-entry palette.
o = gifio.OnDiskGif(open("/anim.gif", "rb"), use_palette=True)
o.next_frame()
p = o.palette
print(len(p), o.bitmap.bits_per_value, hex(p[o.bitmap[0, 0]]), hex(p[o.bitmap[1, 0]]), hex(p[o.bitmap[3, 0]]))
o.deinit()

# A frame larger than the canvas, placed off the corner: only what lies on
# the canvas is drawn, nothing past the bitmap's storage.
big = bytearray(data)
big[6:10] = b"\x04\x00\x02\x00"          # the canvas becomes 4 x 2
desc = big.index(b"\x2c\x00\x00")
big[desc + 1:desc + 5] = b"\x02\x00\x01\x00"   # the first frame at (2, 1)
save("/big.gif", big)
o = gifio.OnDiskGif("/big.gif")
guard = bytearray(64)
o.next_frame()
print(o.width, o.height, [hex(o.bitmap[x, y]) for y in range(2) for x in range(4)], guard == bytearray(64))

# A 3 x 2 canvas, whose bitmap rows end in a pixel of padding, under an
# 8 x 4 first frame at (1, 0) that asks to be cleared to the background: the
# padding keeps what was put there, through the drawing and the clearing.
odd = bytearray(data)
odd[6:10] = b"\x03\x00\x02\x00"
gce = odd.index(b"\x21\xf9\x04")
odd[gce + 3] = 0x08                       # disposal 2
desc = odd.index(b"\x2c\x00\x00")
odd[desc + 1:desc + 3] = b"\x01\x00"
o = gifio.OnDiskGif(save("/odd.gif", odd))
mv = memoryview(o.bitmap)
mv[3] = mv[7] = 0xbeef
for i in range(2):
    o.next_frame()
    print(len(mv), [hex(v) for v in mv])
o.deinit()

# Canvas wider than 320 pixels.
wide = bytearray(data)
wide[6:8] = b"\x41\x01"
err(lambda: gifio.OnDiskGif(save("/wide.gif", wide)))
# Not a GIF; a text-mode file; something that is no file.
err(lambda: gifio.OnDiskGif(save("/no.gif", b"GIF88a" + bytes(20))))
err(lambda: gifio.OnDiskGif(open(save("/t.txt", b"x"), "r")))
err(lambda: gifio.OnDiskGif(io.BytesIO(data)))
# Cut inside the first frame's codes: the frame fails, and no delay is given for it.
o = gifio.OnDiskGif(save("/cut.gif", data[:13 + 384 + 19 + 8 + 10 + 1 + 20]))
print("cut", o.frame_count)
err(lambda: o.next_frame())
# A code that is not yet in the table.
bad = bytearray(data)
start = 13 + 384 + 19 + 8 + 10 + 1
bad[start + 2] = 0xfe
o = gifio.OnDiskGif(save("/bad.gif", bad))
err(lambda: o.next_frame())
# The file closed under the player: a read error from the drive.
save("/long.gif", record(32, 32, [(bytes(2048), 0.1)] * 4))
f = open("/long.gif", "rb")
o = gifio.OnDiskGif(f)
o.next_frame()
f.close()
err(lambda: o.next_frame())
err(lambda: o.next_frame())
o.deinit()
print("done")
