# Shows a JPEG photo from the drive on a 320x240 colour TFT panel on the SPI
# bus: the photo is decoded at the largest of 1/1, 1/2, 1/4 and 1/8 that fits
# the screen and centred on it. Put a baseline JPEG named photo.jpg on the
# drive first.
#   tools/dev run --wiring examples/jpeg_show.toml --panel-png /tmp/glass.png --run examples/jpeg_show.py
import board
import busdisplay
import displayio
import fourwire
import jpegio
import time

displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, reset=board.GP21,
                        baudrate=24000000)
init = bytes([0x01, 0x80, 0x96, 0x11, 0x80, 0xFF, 0x3A, 0x01, 0x55, 0x36, 0x01, 0x00, 0x29, 0x80, 0x14])
display = busdisplay.BusDisplay(bus, init, width=320, height=240)

screen = displayio.Bitmap(320, 240, 65536)
decoder = jpegio.JpegDecoder()
try:
    width, height = decoder.open("/photo.jpg")
except OSError:
    print("no /photo.jpg on the drive")
    raise SystemExit(1)
scale = 0
while scale < 3 and ((width + (1 << scale) - 1) >> scale > 320 or (height + (1 << scale) - 1) >> scale > 240):
    scale += 1
w, h = (width + (1 << scale) - 1) >> scale, (height + (1 << scale) - 1) >> scale
x, y = max(0, (320 - w) // 2), max(0, (240 - h) // 2)
decoder.decode(screen, scale=scale, x=x, y=y)

group = displayio.Group()
group.append(displayio.TileGrid(screen, pixel_shader=displayio.ColorConverter(input_colorspace=displayio.Colorspace.RGB565)))
display.root_group = group
time.sleep(0.3)  # the refresh runs in the background
print("photo.jpg %dx%d shown at 1/%d, %dx%d at (%d, %d)" % (width, height, 1 << scale, w, h, x, y))
