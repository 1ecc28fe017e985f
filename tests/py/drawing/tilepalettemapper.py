# tilepalettemapper: binding to one grid, tile addressing, mappings and
# their limits, and the faults of an unbound mapper and a refused grid.
import displayio, tilepalettemapper


def err(f, *args, **kw):
    try:
        f(*args, **kw)
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


def setitem(o, i, v):
    o[i] = v


pal = displayio.Palette(4)
m = tilepalettemapper.TilePaletteMapper(pal, 4)
print(m.width, m.height, m.tilegrid, m.pixel_shader is pal)
# Unbound: no tiles, every index refused (no division by a width of 0).
err(lambda: m[0])
err(lambda: m[3, 0])
bitmap = displayio.Bitmap(6, 4, 4)
grid = displayio.TileGrid(bitmap, pixel_shader=m, width=3, height=2, tile_width=2, tile_height=2)
print(m.width, m.height, m.tilegrid is grid, grid.pixel_shader is m)
print(m[0], m[4] == m[(1, 1)])
err(lambda: m[6])
err(lambda: m[(3, 0)])
err(lambda: m[(0, -1)])
err(lambda: m[0:2])
err(lambda: m[(1, 2, 3)])
m[(0, 0)] = [3, 2]
print(m[0])
m[5] = []
print(m[5])
err(setitem, m, 0, [4])
err(setitem, m, 0, [0, 1, 2, 3, 0])
err(setitem, m, 0, [1, "2"])
print(m[0])
err(setitem, m, 0, None)
err(setitem, m, 0, (1, 2))
err(displayio.TileGrid, bitmap, pixel_shader=m, width=3, height=2, tile_width=2, tile_height=2)
err(setattr, displayio.TileGrid(bitmap, pixel_shader=pal), "pixel_shader", m)

cc = tilepalettemapper.TilePaletteMapper(displayio.ColorConverter(), 3)
g2 = displayio.TileGrid(bitmap, pixel_shader=pal, width=2, height=1, tile_width=3, tile_height=4)
g2.pixel_shader = cc
print(cc.width, cc.height, cc[1])
cc[1] = [0xFF0000]
print(cc[1])
err(setitem, cc, 1, [0x1000000])

err(tilepalettemapper.TilePaletteMapper, pal, 0)
err(tilepalettemapper.TilePaletteMapper, pal, 65536)
err(tilepalettemapper.TilePaletteMapper, bitmap, 2)
# A grid refused by its own checks leaves the mapper unbound.
free = tilepalettemapper.TilePaletteMapper(pal, 2)
err(displayio.TileGrid, bitmap, pixel_shader=free, tile_width=4)
print(free.tilegrid, free.width)

# A value whose __index__ empties the mapping list being stored: the values
# are read as the list was, not from its freed storage.
import gc
mapper = tilepalettemapper.TilePaletteMapper(displayio.Palette(4), 4)
grid = displayio.TileGrid(displayio.Bitmap(2, 2, 4), pixel_shader=mapper)


class Emptying(int):
    def __index__(self):
        mapping.clear()
        gc.collect()
        global others
        others = [object() for i in range(40)]
        return 1

    __int__ = __index__


mapping = [Emptying(1), 2, 3, 1]
setitem(mapper, 0, mapping)
print(mapper[0], mapping)
# The same for an index given as a list, and for a grid's contains().
mapper = tilepalettemapper.TilePaletteMapper(displayio.Palette(4), 4)
grid = displayio.TileGrid(displayio.Bitmap(2, 2, 4), pixel_shader=mapper, width=2, height=2)
mapping = [Emptying(1), 1]
print(mapper[mapping])
mapping = [Emptying(1), 1, 0]
print(grid.contains(mapping))
