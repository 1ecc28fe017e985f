# operator overloading and other special methods
class Vec:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def __repr__(self):
        return "Vec(%r, %r)" % (self.x, self.y)

    def __add__(self, other):
        return Vec(self.x + other.x, self.y + other.y)

    def __sub__(self, other):
        return Vec(self.x - other.x, self.y - other.y)

    def __mul__(self, k):
        return Vec(self.x * k, self.y * k)

    def __rmul__(self, k):
        return self * k

    def __neg__(self):
        return Vec(-self.x, -self.y)

    def __eq__(self, other):
        return isinstance(other, Vec) and self.x == other.x and self.y == other.y

    def __hash__(self):
        return hash((self.x, self.y))

    def __len__(self):
        return 2

    def __getitem__(self, i):
        return (self.x, self.y)[i]

    def __iter__(self):
        yield self.x
        yield self.y

    def __bool__(self):
        return self.x != 0 or self.y != 0

    def __lt__(self, other):
        return (self.x, self.y) < (other.x, other.y)


a = Vec(1, 2)
b = Vec(3, 4)
print(a + b, b - a, a * 3, 2 * a, -a)
print(a == Vec(1, 2), a != b, a == 5, len(a), a[1], list(a), bool(Vec(0, 0)), bool(a))
print(sorted([b, a]), hash(a) == hash(Vec(1, 2)))
x, y = a
print(x, y)
a += b
print(a)

class Str:
    def __str__(self):
        return "as str"

    def __repr__(self):
        return "as repr"

s = Str()
print(s, str(s), repr(s), [s])

class OnlyRepr:
    def __repr__(self):
        return "only repr"

print(OnlyRepr(), str(OnlyRepr()))

class Box:
    def __init__(self):
        self.items = {}

    def __setitem__(self, k, v):
        self.items[k] = v

    def __delitem__(self, k):
        del self.items[k]

    def __contains__(self, k):
        return k in self.items

    def __call__(self, *args):
        return sum(args)

box = Box()
box["a"] = 1
box["b"] = 2
del box["a"]
print("a" in box, "b" in box, box(1, 2, 3), callable(box), callable(5))

class Seq:
    def __getitem__(self, i):
        if i >= 3:
            raise IndexError
        return i * 10

print(list(Seq()), 20 in Seq())

class Eq:
    def __eq__(self, other):
        return True

try:
    hash(Eq())
except TypeError:
    print("unhashable")
print(Eq() == 1)

class Ctx:
    def __enter__(self):
        print("enter")
        return self

    def __exit__(self, t, v, tb):
        print("exit", t is not None)
        return True

with Ctx() as c:
    print("body", isinstance(c, Ctx))
with Ctx():
    raise ValueError("swallowed")
print("after with")
