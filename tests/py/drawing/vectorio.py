# vectorio: the inside tests of the three shapes through contains(), their
# properties and argument errors, and the polygon's point-list limits.
import displayio, vectorio

pal = displayio.Palette(4)


def err(f, *args, **kw):
    try:
        f(*args, **kw)
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


def covered(shape, lo=-40, hi=40):
    return sorted((x, y) for y in range(lo, hi) for x in range(lo, hi) if shape.contains(x, y))


c = vectorio.Circle(pixel_shader=pal, radius=1)
print(covered(c, -4, 4))
c.radius = 2
print(len(covered(c, -5, 5)))
c.radius = -5
print(c.radius, len(covered(c, -8, 8)))
print(c.color_index, c.x, c.y, c.location, c.hidden, c.pixel_shader is pal)
c.color_index = -1
print(c.color_index)
c.color_index = 2
c.location = (10, -3)
print(c.location, c.contains(10, -3), c.contains(0, 0))

r = vectorio.Rectangle(pixel_shader=pal, width=3, height=2, x=5)
print(covered(r, 0, 12))
r.width = -4
r.height = 1
print(r.width, r.height, covered(r, 0, 12))

sq = vectorio.Polygon(pixel_shader=pal, points=[(0, 0), (10, 0), (10, 10), (0, 10)])
cells = covered(sq, -2, 14)
print(len(cells), min(cells), max(cells))
bow = vectorio.Polygon(pixel_shader=pal, points=[(0, 0), (10, 10), (10, 0), (0, 10)])
print(bow.contains(1, 5), bow.contains(9, 5), bow.contains(5, 1), bow.contains(5, 9), len(covered(bow, -2, 14)))
print(bow.points)
# A five-pointed star drawn in one stroke: the centre is wound twice, still inside.
star = vectorio.Polygon(pixel_shader=pal, points=[(0, -20), (12, 16), (-19, -6), (19, -6), (-12, 16)])
print(star.contains(0, 0), star.contains(0, -15), star.contains(15, 10))
# Coordinates far apart: the winding products need more than 32 bits.
far = vectorio.Polygon(pixel_shader=pal, points=[(-32768, -32768), (32767, -32768), (32767, 32767), (-32768, 32767)])
print(far.contains(0, 0), far.contains(32000, -32000), far.contains(-32768, 0))
thin = vectorio.Polygon(pixel_shader=pal, points=[(-30000, -1), (30000, 0), (-30000, 1)])
print(thin.contains(0, 0), thin.contains(29000, 1))

err(vectorio.Polygon, pixel_shader=pal, points=[(0, 0), (1, 1)])
err(vectorio.Polygon, pixel_shader=pal, points=[(0, 0), [1, 1], (2, 0)])
err(vectorio.Polygon, pixel_shader=pal, points=[(0, 0), (1, 1, 1), (2, 0)])
err(vectorio.Polygon, pixel_shader=pal, points=[(0, 0), (1, 1.5), (2, 0)])
err(vectorio.Polygon, pixel_shader=pal, points=[(0, 0), (40000, 1), (2, 0)])
err(vectorio.Polygon, pixel_shader=pal, points=((0, 0), (1, 1), (2, 0)))
# A refused list leaves the points the polygon had.
err(setattr, sq, "points", [(0, 0), (5, 5), "x"])
print(sq.points)
err(setattr, sq, "points", [(1, 1)] * 32768)
print(len(sq.points))
sq.points = [(1, 1)] * 40 + [(3, 1), (3, 3)]
print(len(sq.points), sq.contains(2, 2))

err(vectorio.Circle, pixel_shader=displayio.Bitmap(2, 2, 2), radius=3)
err(vectorio.Circle, pixel_shader=pal, radius=0)
err(vectorio.Circle, pal, 3)
err(vectorio.Rectangle, pixel_shader=pal, width=3, height=0)
err(vectorio.Rectangle, pixel_shader=pal, width=3, height=2, x=40000)
err(setattr, r, "x", 32768)
err(setattr, r, "location", [1, 2])
err(setattr, r, "location", (1, 2, 3))
err(setattr, r, "location", (1, "2"))
err(setattr, r, "pixel_shader", 5)
err(r.contains, 0, 40000)
r.pixel_shader = displayio.ColorConverter()
print(type(r.pixel_shader).__name__)

# In a group: the group's scale moves the shape's origin, not its size.
root = displayio.Group()
g = displayio.Group(scale=2, x=1)
root.append(g)
s = vectorio.Rectangle(pixel_shader=pal, width=2, height=1, x=3)
g.append(s)
print(s.contains(7, 0), s.contains(8, 0), s.contains(6, 0), s.contains(9, 0))
err(g.append, s)
err(displayio.Group().append, s)
g.remove(s)
print(s.contains(3, 0), s.contains(7, 0))

# A coordinate whose __index__ grows the list of points while it is read:
# the polygon takes as many points as the list had, never writing past them.
points = [(0, 0), (5, 0), (0, 5)]


class Growing(int):
    def __index__(self):
        points.extend([(1, 1)] * 50)
        return 3

    __int__ = __index__


points[0] = (Growing(1), Growing(1))
poly = vectorio.Polygon(pixel_shader=pal, points=points)
others = [bytearray(8) for i in range(50)]
print(poly.points, len(points), all(o == bytearray(8) for o in others))
