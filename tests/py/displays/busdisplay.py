# Bus displays and their buses as programs see them: the two slots, the
# checks on every argument, rotation, brightness, root groups, frame pacing.
import board
import busdisplay
import displayio
import fourwire
import gc
import i2cdisplaybus
import supervisor
import time

def err(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__, e)

INIT = bytes([0x11, 0x00, 0x3a, 0x01, 0x55, 0x29, 0x00])
spi = board.SPI()
err(lambda: fourwire.FourWire(3))
err(lambda: fourwire.FourWire(spi, polarity=2))
err(lambda: fourwire.FourWire(spi, command=3))
bus = fourwire.FourWire(spi, command=board.GP20, chip_select=board.GP17, reset=board.GP21)
err(lambda: fourwire.FourWire(spi))
err(lambda: i2cdisplaybus.I2CDisplayBus(board.I2C(), device_address=0x3d))
bus.reset()
bus.send(0x29, b"")
bus.send(0x2a, bytes([0, 0, 0, 10]), toggle_every_byte=True)
err(lambda: bus.send(256, b""))

err(lambda: busdisplay.BusDisplay(bus, INIT, width=240, height=135, rotation=45))
err(lambda: busdisplay.BusDisplay(bus, INIT, width=64, height=32, SH1107_addressing=True))
err(lambda: busdisplay.BusDisplay(bus, bytes([0x3a, 0x05, 0x55]), width=64, height=32))
err(lambda: busdisplay.BusDisplay(bus, bytes([0x11, 0x80]), width=64, height=32))
err(lambda: busdisplay.BusDisplay(bus, INIT, width=64, height=32, native_frames_per_second=0))
err(lambda: busdisplay.BusDisplay(bus, INIT, width=0, height=32))
err(lambda: busdisplay.BusDisplay(bus, INIT, width=64, height=32, color_depth=3))
err(lambda: busdisplay.BusDisplay(bus, 5, width=64, height=32))
err(lambda: busdisplay.BusDisplay(spi, INIT, width=64, height=32))  # the slot stays free
d = busdisplay.BusDisplay(bus, INIT, width=240, height=135, auto_refresh=False)
err(lambda: busdisplay.BusDisplay(bus, INIT, width=64, height=32))
print(d.width, d.height, d.rotation, d.auto_refresh, d.bus is bus, d.root_group is displayio.TAZMEL_TERMINAL)
d.rotation = 90
print(d.width, d.height, d.rotation)
d.rotation = -90
print(d.width, d.height, d.rotation)
err(lambda: setattr(d, "rotation", 100))
d.rotation = 0
err(lambda: d.show(displayio.Group()))
err(lambda: d.brightness)
err(lambda: setattr(d, "brightness", 0.5))
err(lambda: setattr(d, "brightness", 1.5))

g = displayio.Group()
d.root_group = g
print(d.root_group is g, displayio.TAZMEL_TERMINAL in [d.root_group])
err(lambda: setattr(d, "root_group", displayio.Bitmap(2, 2, 2)))
inner = displayio.Group()
g.append(inner)
err(lambda: setattr(d, "root_group", inner))
d.root_group = g  # the same group again
err(lambda: displayio.Group().append(g))
big = displayio.Group(scale=10)
big.append(displayio.Group(scale=20))
err(lambda: setattr(d, "root_group", big))
d.root_group = None
print(d.root_group)

# The root group and everything under it survive a collection.
def scene():
    root = displayio.Group()
    b = displayio.Bitmap(240, 135, 2)
    b.fill(1)
    p = displayio.Palette(2)
    p[1] = 0x123456
    root.append(displayio.TileGrid(b, pixel_shader=p))
    return root
d.root_group = scene()
junk = [bytes(100) for i in range(50)]
junk = None
gc.collect()
row = bytearray(480)
print(d.fill_row(3, row) is row, row[:4])
err(lambda: d.fill_row(0, bytearray(400)))
err(lambda: d.fill_row(135, row))

print(d.refresh())  # the first manual refresh is not paced
err(lambda: d.refresh(target_frames_per_second=0))
time.sleep(0.2)
print(d.refresh(target_frames_per_second=10))  # fell behind: skipped
time.sleep(0.05)
err(lambda: d.refresh(target_frames_per_second=60, minimum_frames_per_second=30))
print(d.refresh(target_frames_per_second=10))
d.auto_refresh = True
print(d.auto_refresh, d.refresh(target_frames_per_second=10))
d.auto_refresh = False

print(supervisor.runtime.display)
supervisor.runtime.display = d
print(supervisor.runtime.display is d)
err(lambda: setattr(supervisor.runtime, "display", 3))
supervisor.runtime.display = None

displayio.release_displays()
print(supervisor.runtime.display, type(d).__name__)  # the slot is free again
err(lambda: i2cdisplaybus.I2CDisplayBus(board.I2C(), device_address=0x3c))
err(lambda: i2cdisplaybus.I2CDisplayBus(board.I2C(), device_address=0x13c))
oled_bus = i2cdisplaybus.I2CDisplayBus(board.I2C(), device_address=0x3d)
err(lambda: oled_bus.reset())
oled_bus.send(0xaf, b"")
oled = busdisplay.BusDisplay(oled_bus, bytes([0xaf, 0x00, 0x20, 0x01, 0x00]), width=128, height=64, color_depth=1,
                             grayscale=True, pixels_in_byte_share_row=False, set_column_command=0x21,
                             set_row_command=0x22, data_as_commands=True, single_byte_bounds=True,
                             brightness_command=0x81, brightness=0.25, auto_refresh=False)
print(oled.width, oled.height, oled.brightness)
oled.brightness = 1
print(oled.brightness, oled.refresh())
err(lambda: oled.fill_row(0, bytearray(256)))
displayio.release_displays()
bus = fourwire.FourWire(spi, chip_select=board.GP17)  # nine-bit words, no reset pin
err(lambda: bus.reset())
displayio.release_displays()

# Groups nested deeper than the machine stack can walk: appended one below
# the other under the shown root group, then refreshed by hand and in the
# background, moved and hidden. The walks stop short of the stack's end
# instead of overflowing it.
bus = fourwire.FourWire(spi, command=board.GP20, chip_select=board.GP17, reset=board.GP21)
d = busdisplay.BusDisplay(bus, INIT, width=240, height=135, auto_refresh=False)
root = displayio.Group()
d.root_group = root
g = root
for i in range(1000):
    h = displayio.Group()
    g.append(h)
    g = h
leaf = displayio.Bitmap(4, 4, 2)
leaf.fill(1)
g.append(displayio.TileGrid(leaf, pixel_shader=displayio.Palette(2)))
print(d.refresh())
root.x = 5
root.hidden = True
root.hidden = False
print(d.refresh())
d.auto_refresh = True
time.sleep(0.1)
displayio.release_displays()
del root, g, h
gc.collect()
