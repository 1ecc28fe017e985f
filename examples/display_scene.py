# A scene on a 320x240 colour TFT panel on the SPI bus: a background of
# tiles, a palette with a transparent colour, and a sprite that moves while
# the display refreshes itself in the background at its frame rate.
#   tools/dev run --wiring examples/display_scene.toml --panel-png /tmp/glass.png
# (or with --run examples/display_scene.py), then look at /tmp/glass.png.
import board
import busdisplay
import displayio
import fourwire
import time

displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, reset=board.GP21,
                        baudrate=24000000)
# Software reset, sleep out, 16-bit pixels, no mirroring, display on.
init = bytes([0x01, 0x80, 0x96, 0x11, 0x80, 0xFF, 0x3A, 0x01, 0x55, 0x36, 0x01, 0x00, 0x29, 0x80, 0x14])
display = busdisplay.BusDisplay(bus, init, width=320, height=240)

# Two 16x16 tiles side by side: a checker and a plain square.
tiles = displayio.Bitmap(32, 16, 4)
for y in range(16):
    for x in range(16):
        tiles[x, y] = 1 + ((x // 4 + y // 4) % 2)
        tiles[16 + x, y] = 3
colors = displayio.Palette(4)
colors[1] = 0x203040
colors[2] = 0x304860
colors[3] = 0x102010
background = displayio.TileGrid(tiles, pixel_shader=colors, width=20, height=15, tile_width=16, tile_height=16)
for i in range(20 * 15):
    background[i] = (i // 20 + i % 20) % 2

# A ball drawn in a 16x16 bitmap; colour 0 is transparent.
ball = displayio.Bitmap(16, 16, 2)
for y in range(16):
    for x in range(16):
        if (x - 7.5) ** 2 + (y - 7.5) ** 2 < 56:
            ball[x, y] = 1
ball_colors = displayio.Palette(2)
ball_colors.make_transparent(0)
ball_colors[1] = 0xFF8000
sprite = displayio.TileGrid(ball, pixel_shader=ball_colors, x=10, y=10)

root = displayio.Group()
root.append(background)
root.append(sprite)
display.root_group = root

dx, dy = 7, 5
for step in range(40):
    sprite.x += dx
    sprite.y += dy
    if not 0 <= sprite.x <= 320 - 16:
        dx = -dx
    if not 0 <= sprite.y <= 240 - 16:
        dy = -dy
    time.sleep(0.02)
time.sleep(0.1)  # a last refresh in the background
print("ball at", sprite.x, sprite.y)
