# sharpdisplay.SharpMemoryFramebuffer and framebufferio.FramebufferDisplay:
# the frame buffer's layout, the display-bus and display slots, and the
# display's argument errors.
import board, displayio, framebufferio, sharpdisplay


def err(f, *args, **kw):
    try:
        f(*args, **kw)
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


spi = board.SPI()
err(sharpdisplay.SharpMemoryFramebuffer, 5, board.GP17, 144, 168)
fb = sharpdisplay.SharpMemoryFramebuffer(spi, board.GP17, 144, 168)
b = bytes(fb)
print(len(b), hex(b[0]), hex(b[1]), hex(b[21]), hex(b[41]))
err(sharpdisplay.SharpMemoryFramebuffer, spi, board.GP16, 144, 168)
def poke(m):
    m[0] = 1


err(poke, memoryview(fb))
err(framebufferio.FramebufferDisplay, 5)
err(framebufferio.FramebufferDisplay, fb, rotation=45)
d = framebufferio.FramebufferDisplay(fb, auto_refresh=False)
print(d.width, d.height, d.rotation, d.framebuffer is fb, d.auto_refresh)
err(lambda: d.brightness)
err(setattr, d, "brightness", 0.5)
err(setattr, d, "brightness", 2)
err(d.fill_row, 0, bytes(10))
err(d.fill_row, 0, bytearray(400))
err(d.show, displayio.Group())
g = displayio.Group()
d.root_group = g
other = displayio.Group()
other.append(displayio.Group())
err(setattr, d, "root_group", other[0])
print(d.refresh(), d.refresh(target_frames_per_second=1000))
d.rotation = 90
print(d.width, d.height)
err(framebufferio.FramebufferDisplay, fb)
displayio.release_displays()
jdi = sharpdisplay.SharpMemoryFramebuffer(spi, board.GP17, 144, 168, jdi_display=True)
b = bytes(jdi)
print(len(b), hex(b[0]), b[1], b[75], b[149])
displayio.release_displays()

# deinit() of a buffer a display still shows: the object reads as None (its
# slot free for another bus), and the display draws nothing through the
# cleared record nor into another buffer put in its place.
fb = sharpdisplay.SharpMemoryFramebuffer(spi, board.GP17, 144, 168)
d = framebufferio.FramebufferDisplay(fb, auto_refresh=False)
g = displayio.Group()
d.root_group = g
full = displayio.Bitmap(144, 168, 2)
full.fill(1)
colours = displayio.Palette(2)
colours[1] = 0xFFFFFF
g.append(displayio.TileGrid(full, pixel_shader=colours))
print(d.refresh())
fb.deinit()
full.fill(0)
print(fb, d.refresh())
err(lambda: fb.deinit())
err(bytes, fb)
small = sharpdisplay.SharpMemoryFramebuffer(spi, board.GP17, 8, 2)
full.fill(1)
print(d.refresh(), bytes(small)[2:4])
displayio.release_displays()
