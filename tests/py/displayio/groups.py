# Groups and tile grids as programs see them: membership, indexing, tiles,
# and the checks on sizes, shaders and scales.
import displayio

def err(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__, e)

def store(o, i, v):
    o[i] = v

bitmap = displayio.Bitmap(12, 4, 4)
palette = displayio.Palette(4)
grid = displayio.TileGrid(bitmap, pixel_shader=palette, width=3, height=2, tile_width=4, tile_height=2, x=5, y=-3)
print(grid.width, grid.height, grid.tile_width, grid.tile_height, grid.x, grid.y)
print(grid.bitmap is bitmap, grid.pixel_shader is palette, grid.flip_x, grid.flip_y, grid.transpose_xy, grid.hidden)
grid[5] = 5
print(grid[2, 1], grid[5], grid[0])
err(lambda: grid[3, 0])
err(lambda: grid[0, 2])
err(lambda: grid[-1])
err(lambda: store(grid, 0, 6))
err(lambda: grid[0:1])
def delete():
    del grid[0]
err(delete)
print(grid.contains((5, -3, 0)), grid.contains((16, -2, 0)), grid.contains((17, 0, 0)), grid.contains((4, 0, 0)))
err(lambda: grid.contains((1, 2)))
grid.flip_x = True
grid.transpose_xy = True
print(grid.flip_x, grid.transpose_xy)
err(lambda: setattr(grid, "bitmap", displayio.Bitmap(4, 4, 2)))
grid.bitmap = displayio.Bitmap(12, 4, 2)
err(lambda: setattr(grid, "pixel_shader", None))
grid.pixel_shader = displayio.ColorConverter()

err(lambda: displayio.TileGrid(palette, pixel_shader=palette))
err(lambda: displayio.TileGrid(bitmap, pixel_shader=None))
err(lambda: displayio.TileGrid(bitmap))
err(lambda: displayio.TileGrid(bitmap, pixel_shader=palette, tile_width=5))
err(lambda: displayio.TileGrid(bitmap, pixel_shader=palette, tile_height=3))
err(lambda: displayio.TileGrid(bitmap, pixel_shader=palette, tile_width=4, default_tile=3))
err(lambda: displayio.TileGrid(bitmap, pixel_shader=palette, tile_width=4, default_tile=-1))
err(lambda: displayio.TileGrid(bitmap, pixel_shader=palette, width=-1))
err(lambda: displayio.TileGrid(bitmap, pixel_shader=palette, width=3000))
# A bitmap of no pixels makes a grid that shows nothing and has no tiles.
empty = displayio.TileGrid(displayio.Bitmap(0, 0, 1), pixel_shader=palette, width=0)
print(empty.width, empty.tile_width)
err(lambda: empty[0])
err(lambda: store(empty, (0, 0), 0))
big = displayio.TileGrid(displayio.Bitmap(300, 1, 2), pixel_shader=palette, tile_width=1, default_tile=299, width=2)
print(big[0], big[1])
big[1] = 257
print(big[1])

g = displayio.Group(scale=2, x=3, y=4)
print(len(g), bool(g), g.scale, g.x, g.y, g.hidden)
g.append(grid)
inner = displayio.Group()
g.insert(0, inner)
print(len(g), bool(g), g.index(grid), g.index(inner), g[0] is inner, g[-1] is grid)
err(lambda: g.append(grid))
err(lambda: displayio.Group().append(inner))
err(lambda: g.append(bitmap))
err(lambda: g.append(3))
err(lambda: g.index(bitmap))
err(lambda: g[0:1])
err(lambda: g[2])
print(g.pop() is grid, len(g))
g.append(grid)
g.remove(inner)
print(len(g), g[0] is grid)
inner.append(displayio.TileGrid(bitmap, pixel_shader=palette))
g[0] = inner
print(g[0] is inner, len(g))
displayio.Group().append(grid)  # grid left g when it was replaced
g.insert(1, displayio.Group())
g.insert(-1, displayio.Group(x=7))
print([x.x for x in g])
g.sort(key=lambda layer: -layer.x)
print([x.x for x in g])
del g[0]
print(len(g))
for layer in g:
    print(type(layer).__name__)

err(lambda: displayio.Group(scale=0))
err(lambda: displayio.Group(1))
err(lambda: setattr(g, "scale", 0))
err(lambda: setattr(g, "scale", 128))
# Nested scales multiply; the product must stay within the transform's range.
outer = displayio.Group(scale=10)
middle = displayio.Group(scale=10)
outer.append(middle)
root = displayio.Group(scale=2)
err(lambda: root.append(outer))
g.x = 70000
print(g.x)

class Layer(displayio.Group):
    def __init__(self):
        super().__init__(x=2, scale=3)
        self.label = "layer"

class Lazy(displayio.Group):
    def __init__(self):
        pass

layer = Layer()
layer.append(displayio.TileGrid(bitmap, pixel_shader=palette))
print(layer.label, len(layer), layer.scale, layer.x)
g.append(layer)
print(g[-1] is layer)
print(len(Lazy()))
err(lambda: displayio.Group.append(3, grid))
print(len(displayio.TAZMEL_TERMINAL))
err(lambda: displayio.TAZMEL_TERMINAL.append(displayio.Group()))
err(lambda: setattr(displayio.TAZMEL_TERMINAL, "x", 3))

# A group put inside itself, directly or below, is refused (every walk of the
# tree would be endless); the groups stay as they were.
outer = displayio.Group()
inner = displayio.Group()
outer.append(inner)
deepest = displayio.Group()
inner.append(deepest)
err(lambda: outer.append(outer))
err(lambda: inner.append(outer))
err(lambda: deepest.insert(0, outer))
err(lambda: store(inner, 0, outer))
print(len(outer), len(inner), len(deepest), inner[0] is deepest)
outer.x = 3
outer.hidden = True
print(outer.x, inner.hidden)
