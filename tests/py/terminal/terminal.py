# terminalio.Terminal and fontio.BuiltinFont from Python: the built-in font,
# writing, the cursor, and the constructor's checks.
import displayio
import fontio
import terminalio

font = terminalio.FONT
print(type(font) is fontio.BuiltinFont, font.get_bounding_box())
print(font.bitmap.width, font.bitmap.height, font.bitmap.bits_per_value)
g = font.get_glyph(65)
print(g)
print(g.tile_index, g.width, g.height, g.shift_x, g[1], len(g), tuple(g)[2:])
print(font.get_glyph(0x263A), font.get_glyph(-1), font.get_glyph(0x7F))
print(fontio.Glyph(None, 1, 2, 3, 4, 5, 6, 7) == (None, 1, 2, 3, 4, 5, 6, 7))

palette = displayio.Palette(2)
grid = displayio.TileGrid(font.bitmap, pixel_shader=palette, width=10, height=4, tile_width=6, tile_height=12)
status = displayio.TileGrid(font.bitmap, pixel_shader=palette, width=8, height=1, tile_width=6, tile_height=12)
t = terminalio.Terminal(grid, font, status_bar=status)
print(t.write("hello"), t.cursor_x, t.cursor_y)
print(t.write(b"\r\nworld!"), t.cursor_x, t.cursor_y)
# Tile row 0 holds the first line, row 1 the second.
print("".join(chr(grid[x, 0] + 32) for x in range(10)))
print("".join(chr(grid[x, 1] + 32) for x in range(10)))
t.write("\033]0;title\033\\")
print("".join(chr(status[x] + 32) for x in range(8)))
print(t.write("é"), t.cursor_x)


def error(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__, e)


error(lambda: terminalio.Terminal(font.bitmap, font))
error(lambda: terminalio.Terminal(grid, font, status_bar=palette))
error(lambda: terminalio.Terminal(grid, palette))
tiny = displayio.TileGrid(font.bitmap, pixel_shader=palette, tile_width=6, tile_height=12)
error(lambda: terminalio.Terminal(tiny, font))
error(lambda: font.get_glyph("A"))
error(lambda: fontio.BuiltinFont())
error(lambda: setattr(t, "cursor_x", 1))
error(lambda: [line for line in t])
