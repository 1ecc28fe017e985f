# A picture on a three-colour e-paper panel (black, white and red) on the
# SPI bus: the controller's memories are written, the glass refreshes once,
# and the program waits while the panel is busy. E-paper may be refreshed
# only every so often: a second refresh right away is refused.
#   tools/dev run --wiring examples/epaper.toml --panel-png /tmp/paper.png --run examples/epaper.py
import board
import displayio
import epaperdisplay
import fourwire
import time
import vectorio

displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, reset=board.GP21,
                        baudrate=4000000)
# Software reset (then 20 ms), x and y counting up, border white.
start = bytes([0x12, 0x80, 0x14, 0x11, 0x01, 0x03, 0x3C, 0x01, 0x05])
stop = bytes([0x10, 0x81, 0x01, 0x64])  # deep sleep
refresh = bytes([0x22, 0x01, 0xF7, 0x20, 0x00])  # update with the full waveform, then activate
display = epaperdisplay.EPaperDisplay(
    bus, start, stop, width=128, height=296, ram_width=128, ram_height=296,
    set_column_window_command=0x44, set_row_window_command=0x45, set_current_column_command=0x4E,
    set_current_row_command=0x4F, write_black_ram_command=0x24, write_color_ram_command=0x26,
    highlight_color=0xFF0000, refresh_display_command=refresh, busy_pin=board.GP22,
    address_little_endian=True, refresh_time=0.3, seconds_per_frame=5)

ink = displayio.Palette(3)
ink[0] = 0xFFFFFF
ink[1] = 0x000000
ink[2] = 0xFF0000
card = displayio.Group()
card.append(vectorio.Rectangle(pixel_shader=ink, width=128, height=296, color_index=0))
card.append(vectorio.Rectangle(pixel_shader=ink, width=108, height=4, x=10, y=40, color_index=1))
card.append(vectorio.Circle(pixel_shader=ink, radius=40, x=64, y=140, color_index=2))
card.append(vectorio.Polygon(pixel_shader=ink, points=[(0, 0), (30, 52), (-30, 52)], x=64, y=200, color_index=1))
display.root_group = card

display.refresh()
try:
    display.refresh()
except RuntimeError as e:
    print("second refresh:", e)
while display.busy:
    time.sleep(0.05)
print("refreshed; next one in about", round(display.time_to_refresh), "s")
