# calls with keyword arguments and defaults, to functions and methods
def area(width, height, scale=1, *, offset=0):
    return width * height * scale + offset


class Shape:
    def __init__(self, kind, size=1):
        self.kind = kind
        self.size = size

    def resize(self, factor=2, limit=1000):
        self.size = min(self.size * factor, limit)
        return self.size


def run():
    total = 0
    s = Shape(kind="box")
    for i in range(200000):
        total += area(i, 3, offset=1) + area(height=2, width=i, scale=3)
        total += s.resize(factor=1, limit=i + 1)
    return total

print(run())
