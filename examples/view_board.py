# The board of examples/view_board.toml as the live view shows it: a scene on
# the panel, the lamp lit while button A is held, and the knob's position
# shown on the panel's bar and printed whenever it changes.
import board
import busdisplay
import digitalio
import displayio
import fourwire
import rotaryio
import time

displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, reset=board.GP21,
                        baudrate=24000000)
init = bytes([0x01, 0x80, 0x96, 0x11, 0x80, 0xFF, 0x3A, 0x01, 0x55, 0x36, 0x01, 0x00, 0x29, 0x80, 0x14])
display = busdisplay.BusDisplay(bus, init, width=320, height=240)

# Stripes of colour, a checker in the middle and a marker that the knob moves.
stripes = displayio.Bitmap(320, 240, 8)
colors = displayio.Palette(8)
for i, c in enumerate((0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFFA500, 0x8020C0, 0x20A0A0)):
    colors[i] = c
for y in range(240):
    for x in range(320):
        if 80 <= x < 240 and 60 <= y < 180:
            stripes[x, y] = 4 if ((x // 10) + (y // 10)) % 2 else 0
        else:
            stripes[x, y] = 1 + (x // 40 + y // 40) % 7
marker = displayio.Bitmap(8, 8, 2)
marker_colors = displayio.Palette(2)
marker_colors[1] = 0xFFFF00
marker.fill(1)
root = displayio.Group()
root.append(displayio.TileGrid(stripes, pixel_shader=colors))
marker_grid = displayio.TileGrid(marker, pixel_shader=marker_colors, x=156, y=228)
root.append(marker_grid)
display.root_group = root
time.sleep(0.1)
print("scene shown")

button = digitalio.DigitalInOut(board.GP14)
button.switch_to_input(pull=digitalio.Pull.UP)
lamp = digitalio.DigitalInOut(board.GP15)
lamp.switch_to_output()
knob = rotaryio.IncrementalEncoder(board.GP10, board.GP11)

was_pressed = False
position = knob.position
while True:
    pressed = not button.value
    if pressed != was_pressed:
        was_pressed = pressed
        lamp.value = pressed
        print("button", "pressed" if pressed else "released")
    if knob.position != position:
        position = knob.position
        marker_grid.x = 156 + max(-19, min(19, position)) * 8
        print("knob", position)
    time.sleep(0.005)
