# Text on a display: a terminal of the built-in font, twice the size, in its
# own colours, on the TFT panel of terminal_text.toml. Run it with
#   build/tazmel --wiring examples/terminal_text.toml --panel-png glass.png --run examples/terminal_text.py
import board
import busdisplay
import displayio
import fourwire
import terminalio

bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, reset=board.GP21)
display = busdisplay.BusDisplay(bus, bytes([0x01, 0x80, 0x05, 0x11, 0x80, 0x05, 0x3A, 0x01, 0x55, 0x29, 0x00]),
                                width=320, height=240, auto_refresh=False)

font = terminalio.FONT
cell_w, cell_h = font.get_bounding_box()
palette = displayio.Palette(2)
palette[0] = 0x102060  # background
palette[1] = 0xFFE040  # ink
grid = displayio.TileGrid(font.bitmap, pixel_shader=palette, width=320 // (2 * cell_w), height=240 // (2 * cell_h),
                          tile_width=cell_w, tile_height=cell_h)
screen = displayio.Group(scale=2)
screen.append(grid)
terminal = terminalio.Terminal(grid, font)
terminal.write("\033[2J\033[H")
terminal.write("Hello from Tazmel!\r\n")
for n in range(1, 4):
    terminal.write("line %d of the demo\r\n" % n)
display.root_group = screen
display.refresh()
print("shown", grid.width, "x", grid.height, "cells")
