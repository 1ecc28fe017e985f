# A 128x64 monochrome OLED on the I2C bus at 0x3C: a frame, a diagonal and
# a checker, drawn into a 1-bit bitmap. The controller is set to mirror its
# columns and rows (as modules mount their glass), so the display turns the
# picture by 180 degrees to show it upright.
#   tools/dev run --wiring examples/oled.toml --panel-png /tmp/oled.png
import board
import busdisplay
import displayio
import i2cdisplaybus

displayio.release_displays()
bus = i2cdisplaybus.I2CDisplayBus(board.I2C(), device_address=0x3C)
init = bytes([
    0xAE, 0x00,        # display off
    0xD5, 0x01, 0x80,  # clock
    0xA8, 0x01, 0x3F,  # 64 rows
    0xD3, 0x01, 0x00,  # no offset
    0x40, 0x00,        # start line 0
    0x8D, 0x01, 0x14,  # charge pump on
    0x20, 0x01, 0x00,  # horizontal addressing
    0xA1, 0x00,        # columns mirrored
    0xC8, 0x00,        # rows scanned upwards
    0xA6, 0x00,        # normal, not inverse
    0xAF, 0x00,        # display on
])
display = busdisplay.BusDisplay(bus, init, width=128, height=64, rotation=180, color_depth=1, grayscale=True,
                                pixels_in_byte_share_row=False, set_column_command=0x21, set_row_command=0x22,
                                data_as_commands=True, single_byte_bounds=True, brightness_command=0x81,
                                auto_refresh=False)
picture = displayio.Bitmap(128, 64, 2)
for x in range(128):
    picture[x, 0] = picture[x, 63] = 1
for y in range(64):
    picture[0, y] = picture[127, y] = 1
    picture[y * 2, y] = 1
for y in range(8, 24):
    for x in range(96, 120):
        picture[x, y] = ((x // 4) + (y // 4)) % 2
white = displayio.Palette(2)
white[1] = 0xFFFFFF
root = displayio.Group()
root.append(displayio.TileGrid(picture, pixel_shader=white))
display.root_group = root
display.brightness = 0.5
display.refresh()
print("oled", display.width, display.height, display.brightness)
