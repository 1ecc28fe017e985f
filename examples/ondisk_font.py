# Text in a font from the drive: /fonts/demo.lvfontbin, made on the computer
# by the npm package lv_font_conv from any TrueType font, for example
#   lv_font_conv --font DejaVuSansMono.ttf -r 0x20-0x7E --size 16 --bpp 1 \
#       --format bin --no-compress --no-kerning -o demo.lvfontbin
# and copied to the drive's fonts folder. The same file named in settings.toml
# as TAZMEL_TERMINAL_FONT = "/fonts/demo.lvfontbin" becomes the console's font.
# Shown on the TFT panel of terminal_text.toml.
import board
import busdisplay
import displayio
import fourwire
import lvfontio
import terminalio

bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, reset=board.GP21)
display = busdisplay.BusDisplay(bus, bytes([0x01, 0x80, 0x05, 0x11, 0x80, 0x05, 0x3A, 0x01, 0x55, 0x29, 0x00]),
                                width=320, height=240, auto_refresh=False)

font = lvfontio.OnDiskFont("/fonts/demo.lvfontbin", max_glyphs=64)
cell_w, cell_h = font.get_bounding_box()
palette = displayio.Palette(2)
palette[1] = 0xFFFFFF
grid = displayio.TileGrid(font.bitmap, pixel_shader=palette, width=320 // cell_w, height=240 // cell_h,
                          tile_width=cell_w, tile_height=cell_h)
terminal = terminalio.Terminal(grid, font)
terminal.write("\033[2J\033[HFonts from the drive,\r\nread a glyph at a time.")
root = displayio.Group()
root.append(grid)
display.root_group = root
display.refresh()
print("cell", cell_w, "x", cell_h)
