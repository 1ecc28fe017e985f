# classes: bases, super(), class and instance attributes, special methods,
# properties, static and class methods, decorators
class Shape:
    sides = 0
    count = 0

    def __init__(self, name):
        self.name = name
        Shape.count += 1

    def area(self):
        return 0

    def __repr__(self):
        return "%s(%r)" % (type(self).__name__, self.name)

    def __eq__(self, other):
        return type(self) is type(other) and self.area() == other.area()


class Rect(Shape):
    sides = 4

    def __init__(self, w, h):
        super().__init__("rect")
        self.w, self.h = w, h

    def area(self):
        return self.w * self.h

    @property
    def ratio(self):
        return self.w / self.h

    @staticmethod
    def unit():
        return Rect(1, 1)

    @classmethod
    def square(cls, s):
        return cls(s, s)


class Square(Rect):
    def __init__(self, s):
        super().__init__(s, s)
        self.name = "square"

    def area(self):
        return super().area() + 0


def tag(label):
    def wrap(cls):
        cls.label = label
        return cls
    return wrap


@tag("marked")
class Marked(Square):
    pass


shapes = [Rect(2, 3), Square(4), Rect.unit(), Rect.square(2), Marked(1)]
print(shapes, [s.area() for s in shapes], Shape.count)
print(Rect(4, 2).ratio, Rect.sides, Square.sides, Shape.sides, Marked.label)
print(Rect(2, 2) == Square(2), Rect(1, 2) == Rect(2, 1), Square(3) == Rect(3, 3))
print(isinstance(Marked(2), Rect), issubclass(Marked, Shape), type(Marked(2)).__name__)
print(Marked.__qualname__, Rect.__module__, hasattr(Square, "ratio"))
try:
    Rect(1, 0).ratio
except ZeroDivisionError as e:
    print("ZeroDivisionError", e)
