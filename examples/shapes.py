# Vector shapes on a 320x240 colour TFT panel on the SPI bus: a sky, a sun,
# a house with a polygon roof, and a ball that rolls across while the
# display refreshes itself; only the rectangles that change are sent.
#   tools/dev run --wiring examples/shapes.toml --panel-png /tmp/glass.png --run examples/shapes.py
import board
import busdisplay
import displayio
import fourwire
import time
import vectorio

displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, reset=board.GP21,
                        baudrate=24000000)
init = bytes([0x01, 0x80, 0x96, 0x11, 0x80, 0xFF, 0x3A, 0x01, 0x55, 0x36, 0x01, 0x00, 0x29, 0x80, 0x14])
display = busdisplay.BusDisplay(bus, init, width=320, height=240)

colors = displayio.Palette(6)
colors[0] = 0x6090E0  # sky
colors[1] = 0x308030  # grass
colors[2] = 0xFFD020  # sun
colors[3] = 0xC04020  # roof
colors[4] = 0xE0D0B0  # wall
colors[5] = 0xFF2060  # ball

scene = displayio.Group()
scene.append(vectorio.Rectangle(pixel_shader=colors, width=320, height=240, color_index=0))
scene.append(vectorio.Rectangle(pixel_shader=colors, width=320, height=80, y=160, color_index=1))
scene.append(vectorio.Circle(pixel_shader=colors, radius=24, x=260, y=50, color_index=2))
scene.append(vectorio.Rectangle(pixel_shader=colors, width=80, height=60, x=40, y=110, color_index=4))
scene.append(vectorio.Polygon(pixel_shader=colors, points=[(0, 40), (50, 0), (100, 40)], x=30, y=70, color_index=3))
ball = vectorio.Circle(pixel_shader=colors, radius=10, x=150, y=200, color_index=5)
scene.append(ball)
display.root_group = scene

for step in range(30):
    ball.x += 5
    time.sleep(0.02)
time.sleep(0.1)  # a last refresh in the background
print("ball at", ball.location, "sun holds (260, 50):", scene[2].contains(260, 50))
